#pragma once
// A request, made from any thread, that long work on SQLite connections end
// early: a backup's integrity checks and copies when the program quits.
//
// While a Watch lives, the statements of its connection end with
// "interrupted" once the request is made. One running at that moment is cut
// short at once (sqlite3_interrupt, which also stops an integrity check in
// the middle of its walk of a b-tree); one begun after it is refused by the
// progress handler, since SQLite forgets an interrupt that arrives between
// two statements; the handler is first asked after a thousand steps, and a
// step can be long (an integrity check's walk of a whole b-tree is one), so
// long work asks the watch with stopNow() before each statement. Outside a
// watch a request touches
// nothing: the next body of a shared queue, run on the same connection
// after the watched one, is never interrupted by it.
//
// A request is made once and stays made; each piece of work that may be
// stopped gets a request of its own.
#include <atomic>
#include <mutex>
#include <vector>

struct sqlite3;

namespace qm {

class SQLiteConnection;

class StopRequest {
public:
    StopRequest() = default;
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    void request();
    bool requested() const { return requested_.load(); }

    class Watch {
    public:
        // Raises SQLiteError "interrupted" when the request is made already.
        // `request` may be null: nothing is watched then.
        Watch(StopRequest* request, SQLiteConnection& connection);
        ~Watch();
        // Raises SQLiteError "interrupted" when the request is made.
        void stopNow() const;
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        StopRequest* request_;
        sqlite3* handle_;
    };

private:
    static int progress(void* request);

    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::vector<sqlite3*> watched_; // guarded by mutex_
};

} // namespace qm
