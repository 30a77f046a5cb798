#pragma once
// Batch writes of one scan that share a transaction. A first scan of a
// folder into a catalog that already holds many rows spent most of its
// time writing the same index pages again for every batch it committed
// (the pages of an index its new rows spread all over, such as name and
// size), and copying them back from the write-ahead log: a transaction
// that holds many batches writes each such page once.
//
// Each batch still lands whole or not at all (it runs under a savepoint of
// its own). The transaction is committed once it holds `rowLimit` rows or
// has been open for `secondsLimit`, when the group ends, and before any
// other work of the writer's queue runs, so no other write ever waits for
// it or becomes part of it. A killed scan loses the batches of the open
// transaction, as it lost its last batch before: the catalog is as its
// last commit left it, and the next scan writes those items again.
//
// What a batch has left to do once it is committed (telling the change
// listener, removing replaced previews) waits for the commit, and is
// handed by takeCommitted() to the thread that writes the next batch or
// ends the group. Everything but takeCommitted() runs on the writer's
// thread, inside bodies of its queue.
#include "SearchStampSteps.h"

#include <QElapsedTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class SQLiteConnection;

class GroupedWrites {
public:
    using AfterCommit = std::function<void()>;

    // What the owner does to each transaction: just after it is opened,
    // just before its COMMIT (inside it), and once it has ended either way.
    struct Hooks {
        std::function<void(SQLiteConnection&)> opened;
        std::function<void(SQLiteConnection&)> committing;
        std::function<void(SQLiteConnection&)> ended;
    };
    // Batches the thread `owner` writes from now on share transactions of
    // up to `rowLimit` rows and `secondsLimit` seconds. One group at a time:
    // raises if one is active.
    void begin(std::thread::id owner, int64_t rowLimit, double secondsLimit, Hooks hooks = {});
    // Whether batches of the thread `writer` join the group; any other
    // writer's work commits the open transaction first.
    bool takes(std::thread::id writer) const { return active_ && writer == owner_; }
    // `body` as one batch of `rows` rows: in the open transaction (opened
    // first when none is), under a savepoint that a failure rolls back
    // alone before it is raised. Raises first the failure of a commit that
    // lost earlier batches.
    void write(SQLiteConnection& c, int64_t rows, const std::function<void()>& body);
    // What the batch just written leaves for its commit.
    void afterCommit(AfterCommit a);
    // Commits once the open transaction has reached a limit; raises if that
    // commit failed (the batch just written was lost with it).
    void commitIfDue(SQLiteConnection& c);
    // Commits the open transaction, if any. A failed commit rolls it back
    // and is kept for the next write() or end() to raise: the batches it
    // held are lost.
    void commit(SQLiteConnection& c);
    // Commits and ends the group; raises a kept failure.
    void end(SQLiteConnection& c);

    // Any thread: what the committed batches left to do, oldest first, and
    // the search stamp's moves their commits made.
    struct Committed {
        std::vector<AfterCommit> done;
        std::vector<SearchStampStep> steps;
    };
    Committed takeCommitted();

private:
    void raiseFailure();

    bool active_ = false;
    std::thread::id owner_;
    bool open_ = false;
    int64_t rowLimit_ = 0;
    double secondsLimit_ = 0;
    Hooks hooks_;
    int64_t rows_ = 0; // in the open transaction
    QElapsedTimer opened_;
    std::exception_ptr failure_;
    std::vector<AfterCommit> pending_; // of the open transaction
    std::mutex committedLock_;
    Committed committed_; // guarded by committedLock_
};

} // namespace qm
