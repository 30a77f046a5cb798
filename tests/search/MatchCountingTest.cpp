/*
 * Checks match counts, content-index statistics and the backfill of numeric columns from attribute
 * JSON against a real SQLite store. One suite shares a single large fixture through a static
 * pointer, so its tests may only read from it; the other suites inherit the fixture and start each
 * test with their own. Tests insert records, adjust rows or the backfill flag with direct SQL,
 * call the search object, then read the stored columns back. Raw SQL changes have to follow the
 * insert, since they pick rows by name.
 */
#include "SearchFixture.h"

#include "SQLiteError.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace qm::test;

// 100,050 items that all match one word, written once for the suite.
class CappedCountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixture = new SearchFixture;
        QList<ItemRecord> records;
        records.reserve(100'050);
        // The number in the name keeps each path distinct: k = 100049 gives "Bulk/100/gravel
        // 100049.dat", so folders run from 0 to 100.
        for (int k = 0; k < 100'050; ++k)
            records.append(fileRecord(QStringLiteral("Bulk/%1/gravel %2.dat").arg(k / 1000).arg(k)));
        fixture->insert(records);
    }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    static SearchFixture* fixture;
};

// A static member that is not inline needs this definition outside the class; it stays null until
// the suite's setup runs.
SearchFixture* CappedCountTest::fixture = nullptr;

TEST_F(CappedCountTest, MoreThanOneHundredThousandMatchesCountAsTheCap)
{
    const SearchOutcome first = fixture->search->search(request("gravel"), 1000, 0);
    EXPECT_EQ(first.rows.size(), 1000);
    // Both totals stop at 100'001, one above 100,000, although 100,050 rows match. A total of
    // 100'001 therefore means "more than 100,000", not an exact number.
    EXPECT_EQ(first.total, 100'001);
    EXPECT_EQ(first.pageTotal, 100'001);
    const SearchOutcome later = fixture->search->search(request("gravel"), 1000, 99'500);
    // The cap limits the count, not the paging: 100,050 - 99,500 leaves 550 rows, the last of them
    // beyond the capped total.
    EXPECT_EQ(later.rows.size(), 550);
    EXPECT_EQ(later.total, 100'001);
    EXPECT_EQ(fixture->search->countMatches(request("gravel")), 100'001);
}

class MatchCountingTest : public ::testing::Test, public SearchFixture {};

TEST_F(MatchCountingTest, MeaningTermsCountAsTheSearchShowsThem)
{
    insert({fileRecord("A/red car.jpg"), fileRecord("A/red bike.jpg"), fileRecord("A/blue car.jpg"),
            fileRecord("B/red car copy.jpg", 10, kOtherDevice)});
    // No meaning hits: the words count, as the search shows them.
    semantic->hits.clear();
    // "red car.jpg" and "red car copy.jpg" hold both words; the bike and the blue car each lack
    // one.
    EXPECT_EQ(search->countMatches(request("meaning:\"red car\"")), 2);
    EXPECT_EQ(search->search(request("meaning:\"red car\""), 1000, 0).total, 2);

    // With hits, exactly the hit items count.
    semantic->hits = {{idOf("A/blue car.jpg"), 0.8f, 0}};
    // The hit is an item without the word "red", so a count of 1 shows that hits replace the word
    // match instead of adding to it.
    EXPECT_EQ(search->countMatches(request("meaning:\"red car\"")), 1);
    EXPECT_EQ(semantic->lastK, 400);

    // The filter bar's devices narrow the lookup as in a search, and the
    // counted rows as well.
    SearchRequest onOther = request("meaning:\"red car\"");
    onOther.filters.deviceIDs = {kOtherDevice};
    semantic->hits.clear();
    // With the hits cleared the words decide again, and only "red car copy.jpg" lies on the other
    // device.
    EXPECT_EQ(search->countMatches(onOther), 1);
    EXPECT_EQ(semantic->lastDevices, (std::set<QString>{kOtherDevice}));
}

TEST_F(MatchCountingTest, AFailingCountRaisesItsDatabaseError)
{
    SearchRequest broken = request("anything");
    // The condition names a column that does not exist, so SQLite rejects the statement. The error
    // must reach the caller and not turn into a count of zero.
    broken.extraWhere = QStringLiteral("no_such_column = 1");
    EXPECT_THROW(search->countMatches(broken), SQLiteError);
}

TEST_F(MatchCountingTest, ContentIndexStatisticsCountIndexedPresentItemsOfOneDevice)
{
    ItemRecord indexed = fileRecord("C/a.txt");
    indexed.contentText = QStringLiteral("some words");
    indexed.contentState = 1;
    ItemRecord truncated = fileRecord("C/b.txt");
    truncated.contentText = QStringLiteral("more words");
    truncated.contentState = 3;
    ItemRecord failed = fileRecord("C/c.txt");
    failed.contentState = 2;
    ItemRecord removed = fileRecord("C/d.txt");
    removed.contentText = QStringLiteral("gone");
    removed.contentState = 1;
    ItemRecord elsewhere = fileRecord("C/e.txt", 10, kOtherDevice);
    elsewhere.contentText = QStringLiteral("other");
    elsewhere.contentState = 1;
    insert({indexed, truncated, failed, removed, elsewhere});
    exec("UPDATE items SET deleted=1 WHERE name='d.txt'");
    // The 2 stands for a.txt (state 1) and b.txt (state 3). c.txt has state 2, d.txt is marked
    // deleted and e.txt belongs to another device.
    EXPECT_EQ(search->contentIndexStats(kDevice).result(), (CatalogSearch::ContentIndexStats{2, 0}));
    EXPECT_EQ(search->contentIndexStats("no-such-device").result(), (CatalogSearch::ContentIndexStats{0, 0}));
}

class BackfillTest : public ::testing::Test, public SearchFixture {
protected:
    QString flag()
    {
        return store->writer().sync([](SQLiteConnection& c) {
            // The callback runs only for a row found, so this text survives when the key is absent
            // and tells that apart from a stored value.
            QString v = QStringLiteral("<none>");
            c.query(QStringLiteral("SELECT value FROM meta WHERE key='numeric_backfill_pending'"), {},
                    [&](SQLiteConnection::Statement& r) { v = r.text(0); });
            return v;
        });
    }
    void setFlag(const QString& value)
    {
        store->writer().sync([&](SQLiteConnection& c) {
            c.run(QStringLiteral("INSERT OR REPLACE INTO meta(key,value) VALUES('numeric_backfill_pending',?)"),
                  {value});
        });
    }
    // width,height,pages,duration of one item, "-" for NULL.
    std::string numbers(const QString& path)
    {
        return store->writer().sync([&](SQLiteConnection& c) {
            QStringList parts;
            c.query(QStringLiteral("SELECT width,height,pages,duration FROM items WHERE path=?"), {path},
                    [&](SQLiteConnection::Statement& r) {
                        // NULL is tested before the text is read, so an unset column shows as "-".
                        // A path without a row gives an empty string.
                        for (int k = 0; k < 4; ++k)
                            parts.append(r.isNull(k) ? QStringLiteral("-") : r.text(k));
                    });
            return parts.join(',').toStdString();
        });
    }
    // Sets only the JSON; inserting does not derive the numeric columns from it, which leaves them
    // NULL for the backfill to fill.
    static ItemRecord withAttrs(const QString& path, const QString& json)
    {
        ItemRecord r = fileRecord(path);
        r.attrsJSON = json;
        return r;
    }
};

TEST_F(BackfillTest, FillsTheNumericColumnsOnceInBatches)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 4001; ++k)
        records.append(withAttrs(QStringLiteral("P/%1.jpg").arg(k), "{\"Image\":{\"Dimensions\":\"640 x 480\"}}"));
    records.append(withAttrs("P/pdf.pdf", "{\"PDF\":{\"Pages\":\"12\"}}"));
    records.append(withAttrs("P/none.txt", "{\"File\":{\"Owner\":\"me\"}}"));
    records.append(withAttrs("P/bad.txt", "{\"Image\":{\"Dimensions\":7}}"));
    records.append(fileRecord("P/noattrs.txt"));
    insert(records);
    // Values a scan wrote earlier: kept where nothing derives, replaced
    // (absent ones with NULL) where something does.
    exec("UPDATE items SET width=5, duration=9 WHERE name IN ('none.txt', 'bad.txt', 'pdf.pdf')");
    setFlag("1");

    // 4001 images plus the PDF make 4002. The other three derive nothing: no known key, dimensions
    // given as a number instead of text, and no attributes at all.
    EXPECT_EQ(search->backfillNumericMetadata(), 4002);
    EXPECT_EQ(flag(), "0");
    EXPECT_EQ(numbers("P/0.jpg"), "640,480,-,-");
    EXPECT_EQ(numbers("P/4000.jpg"), "640,480,-,-");
    // Pages were derived, so the whole set is rewritten and the earlier width 5 and duration 9
    // become NULL.
    EXPECT_EQ(numbers("P/pdf.pdf"), "-,-,12,-");
    // Nothing derived, so the earlier values stay. Duration reads "9.0" because SQLite turns a
    // real number into text that way.
    EXPECT_EQ(numbers("P/none.txt"), "5,-,-,9.0");
    EXPECT_EQ(numbers("P/bad.txt"), "5,-,-,9.0");
    EXPECT_EQ(numbers("P/noattrs.txt"), "-,-,-,-");
    // Done: a second call touches nothing.
    exec("UPDATE items SET width=1 WHERE name='0.jpg'");
    EXPECT_EQ(search->backfillNumericMetadata(), 0);
    // The hand-set width survives because the flag is now "0"; another pass would have restored
    // 640.
    EXPECT_EQ(numbers("P/0.jpg"), "1,480,-,-");
}

TEST_F(BackfillTest, NotDueWithoutTheFlag)
{
    insert({withAttrs("P/a.jpg", "{\"Image\":{\"Dimensions\":\"2 x 3\"}}")});
    // Only "1" makes the backfill due: other values, and a missing row below, return 0 and leave
    // the columns NULL.
    for (const char* value : {"0", "yes"}) {
        setFlag(value);
        EXPECT_EQ(search->backfillNumericMetadata(), 0) << value;
    }
    exec("DELETE FROM meta WHERE key='numeric_backfill_pending'");
    EXPECT_EQ(search->backfillNumericMetadata(), 0);
    EXPECT_EQ(numbers("P/a.jpg"), "-,-,-,-");
}

TEST_F(BackfillTest, AFailureKeepsEarlierBatchesAndTheFlag)
{
    QList<ItemRecord> records;
    for (int k = 0; k < 2500; ++k)
        records.append(withAttrs(QStringLiteral("P/%1.jpg").arg(k), "{\"Image\":{\"Dimensions\":\"8 x 9\"}}"));
    insert(records);
    setFlag("1");
    const int64_t failing = idOf("P/2300.jpg");
    // Only the writer connection has this trigger.
    store->writer().sync([&](SQLiteConnection& c) {
        // The id is written into the text because a trigger body cannot take bound parameters.
        // ABORT undoes just the failing statement, so undoing the rest of the batch is up to the
        // transaction around it.
        c.exec(QStringLiteral("CREATE TEMP TRIGGER fail_one BEFORE UPDATE OF width ON items WHEN NEW.id = %1 "
                              "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")
                   .arg(failing));
    });
    try {
        search->backfillNumericMetadata();
        // Without this the test would pass silently if the call returned normally.
        ADD_FAILURE() << "no error";
    } catch (const SQLiteError& e) {
        EXPECT_TRUE(e.message().contains("disk trouble")) << e.message().toStdString();
    }
    // The flag stays "1", so a later call is still due and can finish the remaining rows.
    EXPECT_EQ(flag(), "1");
    EXPECT_EQ(numbers("P/0.jpg"), "8,9,-,-");
    // A batch ends between items 1999 and 2000: the former was committed before the failure at
    // 2300, while 2000 shares the failing batch.
    EXPECT_EQ(numbers("P/1999.jpg"), "8,9,-,-");
    EXPECT_EQ(numbers("P/2000.jpg"), "-,-,-,-") << "the failing batch is rolled back whole";
}

} // namespace
} // namespace qm
