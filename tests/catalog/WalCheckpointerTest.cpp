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
    int pageSize;
    explicit WalFixture(int pageSize) : pageSize(pageSize)
    {
        writer.exec(QStringLiteral("PRAGMA page_size=%1").arg(pageSize));
        writer.exec("PRAGMA journal_mode=WAL");
        writer.exec("PRAGMA synchronous=NORMAL");
        writer.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
    }
    // The checkpointer's limits in this file's pages.
    int requestPages() const { return int(WalCheckpointer::requestBytes / pageSize); }
    // Rows of 3,500 bytes, each filling about 4 KiB: how many make one of
    // this file's pages.
    int rowsPerPage() const { return pageSize / 4096; }
    // One commit of `pages` pages of new rows (roughly).
    void commit(int pages)
    {
        writer.exec("BEGIN");
        for (int i = 0; i < pages * rowsPerPage(); ++i)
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

// The limits hold in bytes, whatever the file's page size.
class WalCheckpointerTest : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(PageSizes, WalCheckpointerTest, testing::Values(4096, 16384));

TEST_P(WalCheckpointerTest, ACommitPastTheLimitIsCopiedBackOnItsThreadAndTheLogStartsOver)
{
    WalFixture f(GetParam());
    WalCheckpointer checkpointer(f.path, f.writer.handle());
    f.commit(f.requestPages() / 2);
    EXPECT_EQ(checkpointer.completed(), 0);
    f.commit(f.requestPages());
    ASSERT_TRUE(waitFor([&] { return checkpointer.completed() > 0; }));
    // Everything was copied back, so the next commits write the log from its
    // start again instead of growing it.
    const int64_t grown = f.walBytes();
    for (int round = 0; round < 40; ++round)
        f.commit(f.requestPages() / 100);
    EXPECT_EQ(f.walBytes(), grown);
    SQLiteConnection reader(f.path);
    const int pagesWritten = f.requestPages() * 3 / 2 + 40 * (f.requestPages() / 100);
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM t"), pagesWritten * f.rowsPerPage());
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check='ok'"), 1);
}

TEST_P(WalCheckpointerTest, ADetachedWriterCheckpointsForItselfAgain)
{
    WalFixture f(GetParam());
    WalCheckpointer checkpointer(f.path, f.writer.handle());
    checkpointer.detach();
    int64_t largest = 0;
    for (int round = 0; round < 20; ++round) {
        f.commit(f.requestPages() / 2);
        largest = std::max(largest, f.walBytes());
    }
    EXPECT_EQ(checkpointer.completed(), 0);
    // SQLite's own checkpoint at the usual limit: the log never holds much
    // more than twice the limit.
    EXPECT_LT(largest, 2 * WalCheckpointer::requestBytes * 11 / 10);
}
