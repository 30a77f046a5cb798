/*
 * Runs batches as savepoints inside a shared SQLite transaction. write() opens the transaction on
 * demand, afterCommit() queues work in pending_, and commit() moves that work to committed_ once
 * COMMIT has succeeded, where takeCommitted() collects it under the lock. A failed commit drops
 * pending_ and parks its exception in failure_ for a later call to raise.
 */
#include "GroupedWrites.h"

#include "SQLiteConnection.h"

#include <stdexcept>

namespace qm {

void GroupedWrites::begin(std::thread::id owner, int64_t rowLimit, double secondsLimit, Hooks hooks)
{
    if (active_)
        throw std::logic_error("batches of another writer already share transactions");
    active_ = true;
    owner_ = owner;
    hooks_ = std::move(hooks);
    rowLimit_ = rowLimit;
    secondsLimit_ = secondsLimit;
}

void GroupedWrites::raiseFailure()
{
    // The exchange empties failure_ before throwing, so a lost commit is reported once.
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void GroupedWrites::write(SQLiteConnection& c, int64_t rows, const std::function<void()>& body)
{
    raiseFailure();
    if (!open_) {
        // IMMEDIATE takes the write lock here rather than at the first change. open_ is set
        // afterwards, so a failed BEGIN leaves no transaction recorded.
        c.exec(QStringLiteral("BEGIN IMMEDIATE"));
        open_ = true;
        rows_ = 0;
        opened_.start();
        if (hooks_.opened)
            hooks_.opened(c);
    }
    c.exec(QStringLiteral("SAVEPOINT grouped_batch"));
    try {
        body();
        c.exec(QStringLiteral("RELEASE grouped_batch"));
    } catch (...) {
        // The batches before it stay in the transaction; a rollback that
        // fails leaves the whole transaction to the commit's own fate.
        try {
            c.exec(QStringLiteral("ROLLBACK TO grouped_batch"));
            // ROLLBACK TO undoes the changes but keeps the savepoint on the stack; RELEASE removes
            // it.
            c.exec(QStringLiteral("RELEASE grouped_batch"));
        } catch (...) {
        }
        throw;
    }
    rows_ += rows;
}

void GroupedWrites::afterCommit(AfterCommit a)
{
    pending_.push_back(std::move(a));
}

void GroupedWrites::commitIfDue(SQLiteConnection& c)
{
    // elapsed() is in milliseconds: a limit of 2.5 seconds is due at 2500.
    if (open_ && (rows_ >= rowLimit_ || double(opened_.elapsed()) >= secondsLimit_ * 1000.0)) {
        commit(c);
        raiseFailure();
    }
}

void GroupedWrites::commit(SQLiteConnection& c)
{
    if (!open_)
        return;
    // Cleared before anything can fail, so the next write() begins a new transaction either way.
    open_ = false;
    bool committed = true;
    try {
        if (hooks_.committing)
            hooks_.committing(c);
        c.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            c.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        pending_.clear();
        // The inner handler is finished, so this is the error of the hook or COMMIT, not of
        // ROLLBACK.
        failure_ = std::current_exception();
        committed = false;
    }
    if (hooks_.ended)
        hooks_.ended(c);
    if (!committed)
        return;
    // The commit's move of the stamp is told with the batches it committed,
    // whichever body of the writer's queue committed them.
    std::vector<SearchStampStep> steps = c.takeStampSteps();
    std::lock_guard lock(committedLock_);
    // Appended, since several commits may pass before takeCommitted() is called.
    for (AfterCommit& a : pending_)
        committed_.done.push_back(std::move(a));
    pending_.clear();
    for (SearchStampStep& s : steps)
        committed_.steps.push_back(std::move(s));
}

void GroupedWrites::end(SQLiteConnection& c)
{
    commit(c);
    active_ = false;
    owner_ = {};
    hooks_ = {};
    // Raised last, so the group is already inactive when this throws.
    raiseFailure();
}

GroupedWrites::Committed GroupedWrites::takeCommitted()
{
    std::lock_guard lock(committedLock_);
    return std::exchange(committed_, {});
}

} // namespace qm
