/*
 * Guards two flags with one mutex; cancel() changes both under a single lock, so no other access
 * falls between the two writes.
 */
#include "ScanControl.h"

namespace qm {

bool ScanControl::paused() const
{
    std::lock_guard guard(lock_);
    return paused_;
}

bool ScanControl::cancelled() const
{
    std::lock_guard guard(lock_);
    return cancelled_;
}

void ScanControl::setPaused(bool paused)
{
    std::lock_guard guard(lock_);
    paused_ = paused;
}

void ScanControl::cancel()
{
    std::lock_guard guard(lock_);
    cancelled_ = true;
    paused_ = false;
}

} // namespace qm
