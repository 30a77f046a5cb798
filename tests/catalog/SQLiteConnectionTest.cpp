#include "SQLiteConnection.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace qm;

namespace {

struct Db : ::testing::Test {
    test::TempDir dir;
    SQLiteConnection db{dir.file("t.sqlite")};

    QString errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const SQLiteError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
};

} // namespace

TEST_F(Db, ScalarAndRunResults)
{
    db.exec("CREATE TABLE t(a INTEGER, b)");
    EXPECT_EQ(db.scalarInt("SELECT a FROM t"), 0);                 // no row
    db.run("INSERT INTO t(a) VALUES (NULL)");
    EXPECT_EQ(db.scalarInt("SELECT a FROM t"), 0);                 // NULL column
    EXPECT_EQ(db.run("UPDATE t SET a=1 WHERE a=42"), 0);            // nothing matched
    EXPECT_EQ(db.run("INSERT INTO t(a) VALUES (?),(?)", {7, 8}), 2);
    EXPECT_EQ(db.scalarInt("SELECT max(a) FROM t"), 8);
    // Rows a statement yields are stepped through and discarded.
    EXPECT_NO_THROW(db.run("SELECT * FROM t"));
}

TEST_F(Db, BindsEveryValueKind)
{
    db.exec("CREATE TABLE v(x)");
    const SQLValue values[] = {SQLValue(int64_t(1) << 40), SQLValue(2.5), SQLValue(QStringLiteral("tëxt\u0000z")),
                               SQLValue(QByteArray("\x01\x00\x02", 3)), SQLValue(QByteArray()), SQLValue()};
    for (const auto& v : values)
        db.run("INSERT INTO v(x) VALUES (?)", {v});
    QStringList types;
    db.query("SELECT typeof(x), length(CAST(x AS BLOB)) FROM v ORDER BY rowid", {},
             [&](SQLiteConnection::Statement& r) { types << r.text(0) + ":" + QString::number(r.int64(1)); });
    // The text keeps its embedded NUL; the empty blob is a zero-length blob, not NULL.
    EXPECT_EQ(types, (QStringList{"integer:13", "real:3", "text:7", "blob:3", "blob:0", "null:0"}));
}

// Values encoded beforehand, all in one buffer, are stored exactly as the
// same values bound one by one; a replaced value keeps its place.
TEST_F(Db, EncodedValuesAreStoredAsBoundOnes)
{
    db.exec("CREATE TABLE bound(k INTEGER PRIMARY KEY, x)");
    db.exec("CREATE TABLE encoded(k INTEGER PRIMARY KEY, x)");
    const SQLiteConnection::Params values = {
        SQLValue(int64_t(1) << 40), SQLValue(-2.5), SQLValue(QStringLiteral("tëxt\u0000z")), SQLValue(QString()),
        SQLValue(QStringLiteral("\U0001F600 写真")), SQLValue(QByteArray("\x01\x00\x02", 3)), SQLValue(QByteArray()),
        SQLValue(), SQLValue(QStringLiteral("ascii\u0000nul")), SQLValue(QStringLiteral("last"))};
    SQLiteConnection::Params keyed;
    for (qsizetype k = 0; k < values.size(); ++k) {
        db.run("INSERT INTO bound(k,x) VALUES (?,?)", {k, values[k]});
        keyed << SQLValue(-1) << values[k];
    }
    QString sql = "INSERT INTO encoded(k,x) VALUES (?,?)";
    for (qsizetype k = 1; k < values.size(); ++k)
        sql += ",(?,?)";
    SQLiteConnection::EncodedParams encoded(keyed);
    for (qsizetype k = 0; k < values.size(); ++k)
        encoded.setInt(2 * k, k);
    EXPECT_EQ(encoded.size(), 2 * values.size());
    EXPECT_EQ(db.run(sql, encoded), values.size());

    const auto rows = [&](const char* table) {
        QStringList out;
        db.query(QString("SELECT k, typeof(x), hex(x) FROM %1 ORDER BY k").arg(table), {},
                 [&](SQLiteConnection::Statement& r) { out << r.text(0) + " " + r.text(1) + " " + r.text(2); });
        return out;
    };
    EXPECT_EQ(rows("encoded"), rows("bound"));
    // A constraint refuses the whole statement, as with bound values.
    EXPECT_FALSE(db.tryRun(sql, encoded));
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM encoded"), values.size());

    // A replaced text or null becomes the number, and the values after it
    // still find their bytes.
    SQLiteConnection::EncodedParams replaced(SQLiteConnection::Params{QStringLiteral("gone"), SQLValue(), "kept"});
    replaced.setDouble(0, 0.5);
    replaced.setInt(1, 7);
    db.exec("CREATE TABLE r(a, b, c)");
    EXPECT_TRUE(db.tryRun("INSERT INTO r(a,b,c) VALUES (?,?,?)", replaced));
    QString row;
    db.query("SELECT typeof(a) || a || typeof(b) || b || c FROM r", {},
             [&](SQLiteConnection::Statement& r) { row = r.text(0); });
    EXPECT_EQ(row, "real0.5integer7kept");

    // A slice binds its own values only, texts included.
    const SQLiteConnection::EncodedParams five(SQLiteConnection::Params{1, "before", 2.5, "after", SQLValue()});
    db.run("DELETE FROM r");
    db.run("INSERT INTO r(a,b,c) VALUES (?,?,?)", five.slice(1, 3));
    db.query("SELECT a || '|' || b || '|' || c FROM r", {}, [&](SQLiteConnection::Statement& r) { row = r.text(0); });
    EXPECT_EQ(row, "before|2.5|after");
}

// A text reads back as it was stored, a leading U+FEFF included (a file
// name can begin with one; Qt's decoder would take it for a byte order mark).
TEST_F(Db, TextsReadBackAsStored)
{
    db.exec("CREATE TABLE t(k INTEGER PRIMARY KEY, x)");
    const QStringList texts = {QStringLiteral("\uFEFFname"), QStringLiteral("\uFEFF\uFEFF"),
                               QStringLiteral("mid\uFEFFdle"), QStringLiteral("\uFEFF"), QString(), "plain"};
    for (qsizetype k = 0; k < texts.size(); ++k)
        db.run("INSERT INTO t(k,x) VALUES (?,?)", {k, texts[k]});
    QStringList read;
    db.query("SELECT x FROM t ORDER BY k", {}, [&](SQLiteConnection::Statement& r) { read << r.text(0); });
    EXPECT_EQ(read, texts);
}

TEST_F(Db, CachedStatementIsReusedResetAndUnbound)
{
    db.exec("CREATE TABLE t(a)");
    auto s1 = db.prepare("INSERT INTO t(a) VALUES (?)");
    s1->bind({5});
    auto s2 = db.prepare("INSERT INTO t(a) VALUES (?)");
    EXPECT_EQ(s1.get(), s2.get());
    ASSERT_EQ(s2->step(), SQLITE_DONE);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t WHERE a IS NULL"), 1);
    auto s3 = db.prepare("INSERT INTO t(a) VALUES (?)", false);
    EXPECT_NE(s3.get(), s1.get());
}

TEST_F(Db, ErrorMessagesQuoteTheStatement)
{
    const QString longSql = "SELEC " + QString(494, QLatin1Char('x'));
    ASSERT_EQ(longSql.size(), 500);
    const QString execError = errorOf([&] { db.exec(longSql); });
    const qsizetype at = execError.indexOf(" in: ");
    ASSERT_GE(at, 0) << execError.toStdString();
    EXPECT_EQ(execError.mid(at + 5), longSql.left(120));

    const QString prepError = errorOf([&] { db.prepare(longSql); });
    EXPECT_TRUE(prepError.endsWith(" preparing: " + longSql.left(160))) << prepError.toStdString();

    EXPECT_TRUE(errorOf([&] { db.prepare(""); }).endsWith(" preparing: "));

    db.exec("CREATE TABLE u(a UNIQUE)");
    db.run("INSERT INTO u VALUES (1)");
    // A failed step carries the database's text alone.
    EXPECT_EQ(errorOf([&] { db.run("INSERT INTO u VALUES (1)"); }), "UNIQUE constraint failed: u.a");
    // ... and leaves the connection usable.
    EXPECT_EQ(db.run("INSERT INTO u VALUES (2)"), 1);
}

TEST_F(Db, OpenFailuresCarryTheHandleMessage)
{
    try {
        SQLiteConnection bad(dir.file("missing/folder/x.sqlite"));
        FAIL() << "opened a file in a missing folder";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "unable to open database file");
        EXPECT_EQ(e.description(), "SQLite error: unable to open database file");
    }
}

TEST_F(Db, RegexpRules)
{
    db.exec("CREATE TABLE r(t TEXT)");
    for (const char* t : {"alpha", "beta", "Gamma", "a(b"})
        db.run("INSERT INTO r VALUES (?)", {QString::fromUtf8(t)});
    db.run("INSERT INTO r VALUES (NULL)");
    auto count = [&](const SQLValue& pattern) {
        return db.scalarInt("SELECT count(*) FROM r WHERE t REGEXP ?", {pattern});
    };
    EXPECT_EQ(count(QStringLiteral("^[ab]")), 3);          // case-sensitive, ICU syntax
    EXPECT_EQ(count(QStringLiteral("(?i)^g")), 1);
    EXPECT_EQ(count(QStringLiteral("\\p{Lu}")), 1);
    EXPECT_EQ(count(SQLValue()), 0);                       // NULL pattern
    EXPECT_EQ(db.scalarInt("SELECT regexp('a', NULL)"), 0); // NULL text

    const int before = db.regexCompileCount();
    EXPECT_EQ(count(QStringLiteral("(")), 0);              // invalid: 0 on every row...
    EXPECT_EQ(db.regexCompileCount() - before, 1);         // ...compiled once
}

// A pattern that changes from row to row cannot stay cached for the
// statement: SQLite may drop it as soon as it is handed over, so each row
// must be matched against its own pattern, and an invalid one still gives 0.
TEST_F(Db, RegexpWithAPatternPerRow)
{
    db.exec("CREATE TABLE p(t TEXT, pat TEXT, expected INTEGER)");
    const struct {
        const char* text;
        const char* pattern;
        int expected;
    } rows[] = {
        {"alpha", "^al", 1}, {"alpha", "^be", 0}, {"beta", "^be", 1},
        {"beta", "(", 0},    {"gamma", "m+a$", 1}, {"gamma", "^G", 0},
    };
    for (const auto& r : rows)
        db.run("INSERT INTO p VALUES (?,?,?)", {QString::fromUtf8(r.text), QString::fromUtf8(r.pattern), r.expected});
    db.run("INSERT INTO p VALUES ('x', NULL, 0)");
    QStringList got;
    db.query("SELECT t, pat, t REGEXP pat, expected FROM p ORDER BY rowid", {}, [&](SQLiteConnection::Statement& r) {
        if (r.int64(2) != r.int64(3))
            got << r.text(0) + " REGEXP " + r.text(1) + " = " + QString::number(r.int64(2));
    });
    EXPECT_EQ(got.join("\n").toStdString(), "");
}

TEST_F(Db, RegexpSearchesOnlyTheFirst4096Units)
{
    auto matches = [&](const QString& text) {
        return db.scalarInt("SELECT ? REGEXP 'needle'", {text});
    };
    EXPECT_EQ(matches(QString(4090, 'x') + "needle"), 1);  // ends exactly at unit 4096
    EXPECT_EQ(matches(QString(4091, 'x') + "needle"), 0);  // runs past it
    EXPECT_EQ(matches(QString(5000, 'x') + "needle"), 0);
    // Units, not bytes: 4000 three-byte characters still leave room for the match.
    EXPECT_EQ(matches(QString(4000, QChar(0x4E2D)) + "needle"), 1);
}

TEST_F(Db, CatastrophicPatternGivesUpAsNoMatch)
{
    const QString text = QString(4000, 'a') + "!";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(db.scalarInt("SELECT ? REGEXP '^(a+)+$'", {text}), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(Db, CatFold)
{
    EXPECT_EQ(db.scalarInt("SELECT cat_fold(NULL) IS NULL"), 1);
    QString folded;
    db.query("SELECT cat_fold(?)", {QStringLiteral("ÅNGSTRÖM")},
             [&](SQLiteConnection::Statement& r) { folded = r.text(0); });
    EXPECT_EQ(folded, "angstrom");
}

TEST_F(Db, InterruptFromAnotherThreadThenRecover)
{
    // A query that runs for a long time: a large recursive count.
    const QString slow =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<100000000) SELECT count(*) FROM c";
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        db.interrupt();
    });
    EXPECT_EQ(errorOf([&] { db.scalarInt(slow); }), "interrupted");
    interrupter.join();
    EXPECT_EQ(db.scalarInt("SELECT 41+1"), 42);

    // The row loop reports the interrupt the same way.
    std::thread again([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        db.interrupt();
    });
    EXPECT_EQ(errorOf([&] { db.query(slow, {}, [](SQLiteConnection::Statement&) {}); }), "interrupted");
    again.join();
    EXPECT_EQ(db.scalarInt("SELECT 1"), 1);
}

TEST_F(Db, RowLoopResetsWhenTheHandlerThrows)
{
    db.exec("CREATE TABLE t(a)");
    db.run("INSERT INTO t VALUES (1),(2),(3)");
    EXPECT_THROW(db.query("SELECT a FROM t", {}, [](SQLiteConnection::Statement&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    // The statement is reset, so it holds no read lock and reruns from the start.
    int rows = 0;
    db.query("SELECT a FROM t", {}, [&](SQLiteConnection::Statement&) { ++rows; });
    EXPECT_EQ(rows, 3);
}
