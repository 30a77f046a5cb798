#pragma once
// Copies the catalog's write-ahead log back into the database file on a
// thread of its own. SQLite would otherwise do it inside the commit that
// crosses the log's size limit, on the writer's thread, and a scan's writer
// then spends as long copying pages as it does writing them.
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace qm {

class SQLiteConnection;

class WalCheckpointer {
public:
    // Log size at which a checkpoint is asked for: SQLite's own automatic
    // threshold (1000 pages) at its default page size. It is kept in bytes,
    // so a file of larger pages keeps as small a log.
    static constexpr int64_t requestBytes = 1000 * 4096;
    // Log size at which the writer no longer waits for this thread and
    // checkpoints itself, so the log stays bounded when this thread cannot
    // keep up.
    static constexpr int64_t inlineBytes = 16 * requestBytes;

    // Opens a connection of its own on `path` and takes over the automatic
    // checkpoints of `writer` (an open connection on the same file).
    WalCheckpointer(const QString& path, sqlite3* writer);
    // Gives the writer back its automatic checkpoints; call it on the
    // writer's thread or while the writer is idle, before the writer closes.
    void detach();
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Checkpoints run here so far (tests and benchmarks read it).
    int completed() const;

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
    void loop();

    sqlite3* writer_ = nullptr;
    // The limits above in the writer's pages.
    int requestPages_ = 0;
    int inlinePages_ = 0;
    std::unique_ptr<SQLiteConnection> conn_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    int completed_ = 0;
    std::thread thread_;
};

} // namespace qm
