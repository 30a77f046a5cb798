/*
 * Checks how item rows are turned into CatalogRow values, and how attribute groups become search
 * text. CatalogRow takes its columns by position, so one test reads through the real schema while
 * the others feed it literal or generated selects with the same 25 columns, which can hold values
 * the table would not accept. CatalogRow's own reading is pinned down first and then serves as the
 * reference for CatalogRowReader, which is given the same statement row by row.
 */
#include "CatalogRow.h"
#include "CatalogStore.h"
#include "JSONCoding.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Stored dates are seconds with a fraction and these are milliseconds: 1700000000.25 in the table
// is at(1700000000250).
QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

// Reads the one row a statement gives through CatalogRow.
CatalogRow readOne(SQLiteConnection& db, const QString& sql, const SQLiteConnection::Params& params = {})
{
    // Stays empty if the statement gives no row. That is reported as a failure, and the caller
    // gets a default row instead of reading an empty optional.
    std::optional<CatalogRow> row;
    db.query(sql, params, [&](SQLiteConnection::Statement& r) { row = CatalogRow(r); }, false);
    EXPECT_TRUE(row.has_value()) << sql.toStdString();
    return row.value_or(CatalogRow{});
}

// A literal select of the 25 columns with the kind bound, NULL elsewhere
// where the schema allows it.
const QString kLiteralRow =
    "SELECT 1,'d','v','','p','n',?,?,0,NULL,NULL,?,NULL,NULL,0,0,NULL,NULL,0,1,1,0,NULL,0,0";

} // namespace

TEST(CatalogRow, SelectColumnsReadBackEveryFieldInOrder)
{
    test::TempDir dir;
    SQLiteConnection db(dir.file("catalog.sqlite"));
    // The table has to exist before it is migrated, and the column check below looks at the
    // migrated form.
    CatalogStore::createSchema(db);
    CatalogStore::migrate(db);

    // The list is split on bare commas, so a space after a comma would make the "i." check below
    // fail. The prefix is the alias that every query using the list must give the items table.
    const QStringList columns = CatalogRow::selectColumns.split(',');
    ASSERT_EQ(columns.size(), CatalogRow::columnCount);
    QStringList tableColumns;
    db.query("PRAGMA table_info(items)", {}, [&](SQLiteConnection::Statement& r) { tableColumns << r.text(1); });
    for (const QString& c : columns) {
        ASSERT_TRUE(c.startsWith("i.")) << c.toStdString();
        EXPECT_TRUE(tableColumns.contains(c.mid(2))) << c.toStdString();
    }

    // Values are picked to show a mix-up: nearly every column has its own, the flags hold 2 and 5
    // as well as 1, and the size does not fit in 32 bits.
    db.run("INSERT INTO items(id, device_id, volume_id, parent, path, name, ext, is_dir, size, created, modified, "
           "kind, uti, hash, in_archive, snap_count, snap_first, snap_last, has_thumb, first_seen, last_seen, "
           "deleted, removed_at, first_scan, last_scan, attrs) VALUES (42, 'DEV', 'VOL', 'Photos', 'Photos/a.dmg', "
           "'a.dmg', 'dmg', 2, 9876543210, 1700000000.25, 0.0, 'diskImage', 'com.apple.disk-image', "
           "'sha256:ab', 5, 3, 1600000000, 1650000000.5, 1, 1500000000, 1710000000, 1, 1720000000, 7, 9, '{}')");

    CatalogRow expected;
    expected.id = 42;
    expected.deviceID = "DEV";
    expected.volumeID = "VOL";
    expected.parent = "Photos";
    expected.path = "Photos/a.dmg";
    expected.name = "a.dmg";
    expected.ext = "dmg";
    expected.isDir = true; // any value other than 0
    expected.size = 9876543210;
    expected.created = at(1700000000250);
    expected.modified = at(0); // a stored 0.0 is 1970, not absent
    expected.kind = ItemKind::diskImage;
    expected.uti = "com.apple.disk-image";
    expected.hash = "sha256:ab";
    expected.inArchive = true;
    expected.snapCount = 3;
    expected.snapFirst = at(1600000000000);
    expected.snapLast = at(1650000000500);
    expected.hasThumb = true;
    expected.firstSeen = at(1500000000000);
    expected.lastSeen = at(1710000000000);
    expected.deleted = true;
    expected.removedAt = at(1720000000000);
    expected.firstScan = 7;
    expected.lastScan = 9;

    // Queries may add their own columns after the 25.
    const CatalogRow row =
        readOne(db, "SELECT " + CatalogRow::selectColumns + ", i.attrs, 'extra' FROM items i WHERE i.id=42");
    EXPECT_EQ(row, expected);
    // A disk image with the extension dmg is no container by its kind, so the result can only come
    // from isDir.
    EXPECT_TRUE(row.isContainer()); // the folder flag alone makes it one

    // NULL text, dates and identifiers read as empty and absent; NOT NULL
    // dates of a damaged row read as now.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const CatalogRow empty = readOne(
        db, "SELECT 5,NULL,NULL,NULL,NULL,NULL,NULL,0,NULL,NULL,NULL,NULL,NULL,NULL,0,NULL,NULL,NULL,0,NULL,NULL,0,"
            "NULL,NULL,NULL");
    EXPECT_EQ(empty.id, 5);
    // QString compares a null string equal to an empty one, so these two checks accept either.
    EXPECT_EQ(empty.deviceID, "");
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.created, std::nullopt);
    EXPECT_EQ(empty.modified, std::nullopt);
    EXPECT_EQ(empty.snapFirst, std::nullopt);
    EXPECT_EQ(empty.snapLast, std::nullopt);
    EXPECT_EQ(empty.removedAt, std::nullopt);
    EXPECT_EQ(empty.uti, std::nullopt);
    EXPECT_EQ(empty.hash, std::nullopt);
    EXPECT_EQ(empty.kind, ItemKind::other);
    EXPECT_GE(empty.firstSeen, before);
    EXPECT_GE(empty.lastSeen, before);
    // Without a modification date, modifiedDate falls back to the first day of year 1, which sorts
    // before any real date.
    EXPECT_EQ(empty.modifiedDate(), QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

TEST(CatalogRow, KindIsMatchedExactlyAndContainersFollowIt)
{
    test::TempDir dir;
    SQLiteConnection db(dir.file("x.sqlite"));
    struct Case {
        SQLValue kind;
        const char* ext;
        int isDir;
        ItemKind expectedKind;
        bool container;
    };
    // Extension and kind are both compared with regard to case: "SPARSEBUNDLE" makes no container
    // and "IMAGE" reads as other. Unknown, empty and NULL kinds also fall back to other instead of
    // failing.
    const Case cases[] = {
        {"diskImage", "sparsebundle", 0, ItemKind::diskImage, true},
        {"diskImage", "SPARSEBUNDLE", 0, ItemKind::diskImage, false},
        {"diskImage", "dmg", 0, ItemKind::diskImage, false},
        {"archive", "zip", 0, ItemKind::archive, true},
        {"folder", "", 1, ItemKind::folder, true},
        {"other", "", 1, ItemKind::other, true}, // the flag decides, not the kind
        {"image", "jpg", 0, ItemKind::image, false},
        {"Disk Image", "sparsebundle", 0, ItemKind::other, false}, // a display name is no raw value
        {"IMAGE", "jpg", 0, ItemKind::other, false},
        {"", "", 0, ItemKind::other, false},
        {SQLValue::null(), "", 0, ItemKind::other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.isNull() ? "NULL" : c.kind.toText().toStdString() + " ." + c.ext);
        // The three values fill the placeholders of kLiteralRow in column order: extension, folder
        // flag, kind.
        const CatalogRow row = readOne(db, kLiteralRow, {QString(c.ext), c.isDir, c.kind});
        EXPECT_EQ(row.kind, c.expectedKind);
        EXPECT_EQ(row.isContainer(), c.container);
        EXPECT_EQ(row.kindName(), ItemKinds::displayName(c.expectedKind));
        BrowserRow line{row, 3};
        EXPECT_EQ(line.kindName(), row.kindName());
        // The id comes from the wrapped row, whose literal select starts with 1.
        EXPECT_EQ(line.id(), 1);
    }
}

// The reader shares values between rows: it must never hand a row a value
// of another row. Rows here repeat, alternate and vary each column, with
// more distinct values than it keeps, NULL next to empty, and dates that
// are equal across columns, equal as numbers but not as rows' values, or
// out of range; every field must match CatalogRow's own reading, dates in
// the same zone and with the same text.
TEST(CatalogRow, ReaderGivesEveryRowWhatCatalogRowReads)
{
    test::TempDir dir;
    SQLiteConnection db(dir.file("x.sqlite"));
    // Makes 90 rows, k = 0 to 89, with a different cycle length for most columns so that repeats
    // do not line up. Row 0 has an empty volume and row 1 a NULL one. In row 1 created and
    // modified are both 1700000000.5, equal across columns. The last snapshot date cycles through
    // 0.0, -0.0, 1e300, -1.5 and NULL.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k+1 FROM n WHERE k<89) SELECT "
        "k, 'device-' || (k % 6), CASE k % 5 WHEN 0 THEN '' WHEN 1 THEN NULL ELSE 'v' || (k % 3) END, "
        "'p' || (k / 2), 'p/' || k, CASE k % 3 WHEN 0 THEN 'same' ELSE 'n' || k END, "
        "CASE k % 4 WHEN 0 THEN 'jpg' WHEN 1 THEN '' WHEN 2 THEN NULL ELSE 'JPG' END, k % 2, k * 1000, "
        "CASE WHEN k % 3 = 0 THEN NULL ELSE 1700000000 + (k % 2) * 0.5 END, "
        "CASE WHEN k % 3 = 1 THEN 1700000000 + (k % 2) * 0.5 ELSE 1600000000 + k END, "
        "CASE k % 13 WHEN 0 THEN 'image' WHEN 1 THEN 'video' WHEN 2 THEN NULL WHEN 3 THEN 'nonsense' "
        "WHEN 4 THEN '' WHEN 5 THEN 'folder' WHEN 6 THEN 'audio' WHEN 7 THEN 'pdf' WHEN 8 THEN 'text' "
        "WHEN 9 THEN 'code' WHEN 10 THEN 'font' WHEN 11 THEN 'IMAGE' ELSE 'archive' END, "
        "CASE WHEN k % 2 = 1 THEN NULL ELSE 'public.u' || (k % 7) END, CASE WHEN k % 4 = 0 THEN NULL ELSE "
        "'h' || k END, k % 3 = 0, k % 4, "
        "CASE k % 4 WHEN 0 THEN NULL ELSE 1500000000 + (k % 11) END, "
        "CASE k % 5 WHEN 0 THEN 0.0 WHEN 1 THEN -0.0 WHEN 2 THEN 1e300 WHEN 3 THEN -1.5 ELSE NULL END, "
        "k % 2, CASE WHEN k % 17 = 0 THEN NULL ELSE 1710000000 END, 1710000000 + (k % 3) * 0.125, k % 9 = 0, "
        "CASE WHEN k % 9 = 0 THEN 1710000000 + (k % 3) * 0.125 END, k, k + 1 FROM n");
    auto sameDate = [](const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
        if (a.has_value() != b.has_value())
            return false;
        // Comparing two QDateTime values compares only the instant, so the time spec, the zone and
        // the printed text are checked separately.
        return !a
            || (*a == *b && a->timeSpec() == b->timeSpec() && a->timeZone() == b->timeZone()
                && a->toString(Qt::ISODateWithMs) == b->toString(Qt::ISODateWithMs));
    };
    // Equality alone would let a null string pass for an empty one, which is just the mix-up a
    // shared value could cause.
    auto sameText = [](const QString& a, const QString& b) { return a == b && a.isNull() == b.isNull(); };
    // One reader serves all 90 rows. A new one per row would have nothing to share, and the test
    // would prove nothing.
    CatalogRowReader reader;
    int rows = 0;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    db.query(sql, {}, [&](SQLiteConnection::Statement& r) {
        ++rows;
        // Both readings come from the same statement on the same row, so any difference is due to
        // the reader.
        const CatalogRow want(r);
        const CatalogRow got = reader.read(r);
        SCOPED_TRACE("row " + std::to_string(want.id));
        EXPECT_TRUE(sameText(got.deviceID, want.deviceID));
        EXPECT_TRUE(sameText(got.volumeID, want.volumeID));
        EXPECT_TRUE(sameText(got.ext, want.ext));
        EXPECT_TRUE(sameText(got.name, want.name));
        EXPECT_EQ(got.uti.has_value(), want.uti.has_value());
        EXPECT_EQ(got.kind, want.kind);
        for (auto [g, w] : {std::pair{got.created, want.created}, {got.modified, want.modified},
                            {got.snapFirst, want.snapFirst}, {got.snapLast, want.snapLast},
                            {got.removedAt, want.removedAt}})
            EXPECT_TRUE(sameDate(g, w)) << (g ? g->toString(Qt::ISODateWithMs).toStdString() : "none") << " vs "
                                        << (w ? w->toString(Qt::ISODateWithMs).toStdString() : "none");
        // In rows 0, 17, 34, 51, 68 and 85 first_seen is NULL. Each reading then takes the current
        // time by itself, so the two may differ by a moment and only a lower bound can be checked.
        if (want.id % 17 == 0) {
            EXPECT_GE(got.firstSeen, before); // a damaged row's NOT NULL date reads as now
        } else {
            EXPECT_TRUE(sameDate(got.firstSeen, want.firstSeen));
        }
        EXPECT_TRUE(sameDate(got.lastSeen, want.lastSeen));
        // Compares the whole row as well, which covers the fields not named above. firstSeen is
        // taken over from the reference because it may differ in the damaged rows; it has been
        // checked already.
        CatalogRow comparable = got;
        comparable.firstSeen = want.firstSeen;
        EXPECT_EQ(comparable, want);
    }, false);
    // Guards against a query that gives too few rows, since the checks above run only inside the
    // callback.
    EXPECT_EQ(rows, 90);
}

TEST(JSONCoding, SearchTextTakesTheTextsInCodePointOrder)
{
    // The letter e followed by a combining accent: two UTF-16 units that a reader sees as one
    // character. 299 of them are 598 units and must still be taken.
    const QString decomposedE = QString::fromUtf16(u"e\u0301");
    struct Case {
        const char* what;
        AttributeGroups groups;
        QString expected;
    };
    // In the first case Audio comes before File, and within it Album before Artist, which gives "B
    // A 12 KB". In the third, U+1F600 starts in UTF-16 with the unit D83D, which is below FFFD, so
    // sorting by units would put the emoji first; by code point it comes last. The empty text
    // between x and y leaves two spaces.
    const Case cases[] = {
        {"groups and labels sorted, underscore labels left out",
         {{"File", {{"Size", "12 KB"}, {"_raw", "x"}}}, {"Audio", {{"Artist", "A"}, {"Album", "B"}}}},
         "B A 12 KB"},
        {"capitals sort before small letters", {{"g", {{"b", "2"}, {"B", "1"}, {"a", "3"}}}}, "1 3 2"},
        {"code point order, not UTF-16 order",
         {{"g", {{QString::fromUtf16(u"\U0001F600"), "emoji"}, {QString::fromUtf16(u"\uFFFD"), "replacement"}}}},
         "replacement emoji"},
        {"an empty text keeps its place", {{"g", {{"a", "x"}, {"b", ""}, {"c", "y"}}}}, "x  y"},
        {"299 characters are taken", {{"g", {{"a", QString(299, 'z')}, {"b", "end"}}}}, QString(299, 'z') + " end"},
        {"300 characters are left out", {{"g", {{"a", QString(300, 'z')}, {"b", "end"}}}}, "end"},
        {"characters are user-perceived", {{"g", {{"a", decomposedE.repeated(299)}}}}, decomposedE.repeated(299)},
        {"300 user-perceived characters are left out", {{"g", {{"a", decomposedE.repeated(300)}}}}, ""},
        {"labels and group names never appear", {{"Group", {{"Label", "value"}}}}, "value"},
        {"no groups", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSONCoding::searchText(c.groups), c.expected) << c.what;
}
