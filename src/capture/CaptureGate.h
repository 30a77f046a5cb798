#pragma once
// A limit on how many captures run one memory-hungry step at once (a
// text-recognition engine with its page, a full-size HEIF or raw decode): up
// to six captures run in parallel, and six of these steps side by side cost
// more memory than a user's laptop should give a scan, while the other
// captures go on with their cheaper steps. Each turn taken costs time, so
// the label detector, most of a Standard scan's work, takes none.
#include <semaphore>

namespace qm {

class CaptureGate {
public:
    // While one lives, its holder is one of the gate's permitted few.
    class Pass {
    public:
        explicit Pass(CaptureGate& gate) : gate_(gate) { gate_.permits_.acquire(); }
        ~Pass() { gate_.permits_.release(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        CaptureGate& gate_;
    };

    explicit CaptureGate(int permits) : permits_(permits) {}

private:
    std::counting_semaphore<64> permits_;
};

} // namespace qm
