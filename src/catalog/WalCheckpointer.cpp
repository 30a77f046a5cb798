#include "WalCheckpointer.h"

#include "SQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>

namespace qm {

WalCheckpointer::WalCheckpointer(const QString& path, sqlite3* writer)
    : writer_(writer), conn_(std::make_unique<SQLiteConnection>(path))
{
    // The file's page size, which every connection on it reads alike.
    const int64_t pageSize = std::max<int64_t>(1, conn_->scalarInt(QStringLiteral("PRAGMA page_size")));
    requestPages_ = int(std::max<int64_t>(1, requestBytes / pageSize));
    inlinePages_ = int(std::max<int64_t>(1, inlineBytes / pageSize));
    // The copy is the database's own durability step: keep it as careful as
    // the writer's commits.
    conn_->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    conn_->exec(QStringLiteral("PRAGMA cache_size=-2048"));
    thread_ = std::thread([this] { loop(); });
    // Installing a hook replaces SQLite's automatic checkpoint of the writer.
    sqlite3_wal_hook(writer_, &WalCheckpointer::onCommit, this);
}

void WalCheckpointer::detach()
{
    if (!writer_)
        return;
    sqlite3_wal_autocheckpoint(writer_, requestPages_);
    writer_ = nullptr;
}

WalCheckpointer::~WalCheckpointer()
{
    detach();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

int WalCheckpointer::completed() const
{
    std::lock_guard lock(mutex_);
    return completed_;
}

// Runs on the writer's thread after each commit, with the log's size.
int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int pages)
{
    auto* me = static_cast<WalCheckpointer*>(self);
    if (pages >= me->inlinePages_) {
        // What SQLite's automatic checkpoint does; its outcome is no
        // concern of the commit that just succeeded.
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (pages >= me->requestPages_) {
        {
            std::lock_guard lock(me->mutex_);
            me->requested_ = true;
        }
        me->wake_.notify_one();
    }
    return SQLITE_OK;
}

void WalCheckpointer::loop()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || requested_; });
            if (stopping_)
                return;
            requested_ = false;
        }
        // Passive: never waits for the writer or the readers, and copies
        // what it can; the next request copies the rest.
        sqlite3_wal_checkpoint_v2(conn_->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        ++completed_;
    }
}

} // namespace qm
