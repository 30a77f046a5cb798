// Asking work on a connection to stop: a statement running is cut short, one
// begun after the request within the same watch is refused, and outside a
// watch nothing is touched, not even by a request made during one.
#include "SQLiteConnection.h"
#include "StopRequest.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace qm {
namespace {

// Counts far enough to run for minutes unless it is cut short.
const QString kLongCount = QStringLiteral(
    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<10000000000) SELECT count(*) FROM r");
const QString kShortCount = QStringLiteral(
    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<100000) SELECT count(*) FROM r");

bool interrupted(SQLiteConnection& c, const QString& sql)
{
    try {
        c.scalarInt(sql);
        return false;
    } catch (const SQLiteError& e) {
        EXPECT_TRUE(e.isInterrupt()) << e.message().toStdString();
        return e.isInterrupt();
    }
}

class StopRequestTest : public ::testing::Test {
protected:
    test::TempDir dir;
    SQLiteConnection db{dir.file("a.sqlite")};
};

TEST_F(StopRequestTest, ARequestEndsTheStatementRunningAndEveryLaterOneInTheWatch)
{
    StopRequest stop;
    const StopRequest::Watch watch(&stop, db);
    EXPECT_EQ(db.scalarInt(kShortCount), 100000);
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request();
    });
    EXPECT_TRUE(interrupted(db, kLongCount));
    asker.join();
    // SQLite forgets an interrupt once no statement runs; the watch does not.
    EXPECT_TRUE(interrupted(db, kShortCount));
}

TEST_F(StopRequestTest, OutsideAWatchARequestTouchesNothing)
{
    StopRequest stop;
    {
        const StopRequest::Watch watch(&stop, db);
        stop.request();
        EXPECT_TRUE(interrupted(db, kShortCount));
    }
    EXPECT_EQ(db.scalarInt(kShortCount), 100000);
    // A watch begun after the request refuses at once; none at all watches nothing.
    EXPECT_THROW((StopRequest::Watch{&stop, db}), SQLiteError);
    EXPECT_EQ(db.scalarInt(kShortCount), 100000);
    const StopRequest::Watch none(nullptr, db);
    EXPECT_EQ(db.scalarInt(kShortCount), 100000);
    // Another connection's watch of the same request refuses too.
    SQLiteConnection other(dir.file("b.sqlite"));
    EXPECT_THROW((StopRequest::Watch{&stop, other}), SQLiteError);
}

} // namespace
} // namespace qm
