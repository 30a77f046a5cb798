// The write-ahead log copied back on the checkpointer's thread: the writer's
// commits ask for it, the log stays bounded, nothing written is lost, and a
// detached writer checkpoints for itself again.
#include "SQLiteConnection.h"
#include "TempDir.h"
#include "WalCheckpointer.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace qm;

namespace {

struct WalFixture {
    qm::test::TempDir dir;
    QString path = dir.path() + "/db.sqlite";
    SQLiteConnection writer{path};
    WalFixture()
    {
        writer.exec("PRAGMA journal_mode=WAL");
        writer.exec("PRAGMA synchronous=NORMAL");
        writer.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
    }
    // One commit of `pages` pages of new rows (roughly).
    void commit(int pages)
    {
        writer.exec("BEGIN");
        for (int i = 0; i < pages; ++i)
            writer.run("INSERT INTO t(v) VALUES(zeroblob(3500))");
        writer.exec("COMMIT");
    }
    int64_t walBytes() const { return QFileInfo(path + "-wal").size(); }
};

bool waitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

TEST(WalCheckpointer, ACommitPastTheLimitIsCopiedBackOnItsThreadAndTheLogStartsOver)
{
    WalFixture f;
    WalCheckpointer checkpointer(f.path, f.writer.handle());
    f.commit(WalCheckpointer::requestPages / 2);
    EXPECT_EQ(checkpointer.completed(), 0);
    f.commit(WalCheckpointer::requestPages);
    ASSERT_TRUE(waitFor([&] { return checkpointer.completed() > 0; }));
    // Everything was copied back, so the next commits write the log from its
    // start again instead of growing it.
    const int64_t grown = f.walBytes();
    for (int round = 0; round < 40; ++round)
        f.commit(10);
    EXPECT_EQ(f.walBytes(), grown);
    SQLiteConnection reader(f.path);
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM t"), WalCheckpointer::requestPages * 3 / 2 + 400);
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check='ok'"), 1);
}

TEST(WalCheckpointer, ADetachedWriterCheckpointsForItselfAgain)
{
    WalFixture f;
    WalCheckpointer checkpointer(f.path, f.writer.handle());
    checkpointer.detach();
    int64_t largest = 0;
    for (int round = 0; round < 20; ++round) {
        f.commit(WalCheckpointer::requestPages / 2);
        largest = std::max(largest, f.walBytes());
    }
    EXPECT_EQ(checkpointer.completed(), 0);
    // SQLite's own checkpoint at the usual limit: the log never holds much
    // more than twice the limit.
    EXPECT_LT(largest, int64_t(2 * WalCheckpointer::requestPages) * 4096 * 11 / 10);
}
