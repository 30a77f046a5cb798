#pragma once
// The pause and cancel flags of one scan, shared between the coordinator on
// the main thread (which writes them) and the scan's background work (which
// reads them). Each access takes the lock for that one access only; the lock
// is never held across a wait, a sleep or a call out, so a reader polling in
// its pause loop never blocks the interface.
//
// Cancelling also clears `paused`, so a scan that sleeps in its pause loop
// sees the cancel at its next check instead of staying asleep. `cancelled`
// never goes back to false.
#include <memory>
#include <mutex>

namespace qm {

class ScanControl {
public:
    ScanControl() = default;
    ScanControl(const ScanControl&) = delete;
    ScanControl& operator=(const ScanControl&) = delete;

    bool paused() const;
    bool cancelled() const;
    void setPaused(bool paused);
    void cancel();

private:
    mutable std::mutex lock_;
    bool paused_ = false;    // guarded by lock_
    bool cancelled_ = false; // guarded by lock_
};

using ScanControlPtr = std::shared_ptr<ScanControl>;

} // namespace qm
