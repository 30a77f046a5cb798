#pragma once
// One time budget for the regular-expression tests of a whole search, over
// every statement it runs: regexp() tests names only until the deadline,
// each within its own step limit as well. A name it did not test (the
// deadline had passed, or its own test ran out of time) answers no match
// and is counted, so that the search can say how many names went untested
// instead of calling them unmatched. The statements of a search test the
// same names (the page, then its count), so the figure kept is the most any
// one statement left untested.
//
// Shared between the search and the statements it runs; the counts are
// atomic. A statement tests within the budget set on the thread that steps
// it (Scope) when it began, else within one of its own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

namespace qm {

struct RegexBudget {
    using Clock = std::chrono::steady_clock;
    // The whole budget of one search.
    static constexpr std::chrono::milliseconds whole{2000};

    explicit RegexBudget(Clock::time_point deadline = Clock::now() + whole) : deadline(deadline) {}

    bool spent() const { return Clock::now() >= deadline; }
    // Called as each statement ends with the names it left untested.
    void noteStatement(int64_t untested)
    {
        int64_t seen = mostUntested.load();
        while (untested > seen && !mostUntested.compare_exchange_weak(seen, untested)) {
        }
    }
    int64_t untested() const { return mostUntested.load(); }

    const Clock::time_point deadline;
    std::atomic<int64_t> mostUntested{0};

    // The budget of the statements this thread steps while it lives.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<RegexBudget> budget) : previous_(std::exchange(current(), std::move(budget))) {}
        ~Scope() { current() = std::move(previous_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<RegexBudget> previous_;
    };
    // The budget set on this thread, or null.
    static std::shared_ptr<RegexBudget>& current()
    {
        thread_local std::shared_ptr<RegexBudget> budget;
        return budget;
    }
};

} // namespace qm
