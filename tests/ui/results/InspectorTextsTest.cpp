// Which rows the information and history sections show and how they read,
// the transcript's time format and the metadata order.
#include "InspectorTexts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Checks how InspectorTexts turns a catalog row into labels and values, with no catalog or widget
// involved. bytes() and date() are handed in as formatters with fixed output, so the results do
// not depend on the machine's locale. The table tests take a new row from file() for each case,
// change the one thing the case is about and compare the text, so no case can affect the next.
QString bytes(int64_t n)
{
    // The angle brackets mark the part of a value that came from this formatter, apart from the
    // text added around it.
    return QStringLiteral("<%1 B>").arg(n);
}

QString date(const QDateTime& d)
{
    // The dates used here are in UTC, so the text ends in Z whatever the time zone of the machine.
    return d.toString(Qt::ISODate);
}

QString valueOf(const QList<InfoRow>& rows, const QString& label)
{
    // Returns the first row with the label. A missing row gives "(absent)", which keeps it apart
    // from a row that is there and shows "-".
    for (const InfoRow& r : rows)
        if (r.label == label)
            return r.value;
    return QStringLiteral("(absent)");
}

CatalogRow file()
{
    CatalogRow r;
    r.id = 1;
    r.path = QStringLiteral("Photos/a.jpg");
    r.name = QStringLiteral("a.jpg");
    r.kind = ItemKind::image;
    // Seven digits, so the exact size has to show its grouping: 1,234,567.
    r.size = 1234567;
    r.created = QDateTime(QDate(2023, 5, 1), QTime(8, 30), Qt::UTC);
    r.modified = QDateTime(QDate(2023, 6, 2), QTime(9, 45), Qt::UTC);
    r.firstSeen = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    r.lastSeen = QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC);
    r.firstScan = 3;
    // Four digits on purpose: a scan number must read #1000, not #1,000.
    r.lastScan = 1000;
    return r;
}

// The fields are the name, the kind as stored text, and the location. The kind is turned into a
// readable name, here "External HDD".
const InspectorDeviceFacts drive{QStringLiteral("Archive 1"), QStringLiteral("externalHDD"), QStringLiteral("Shelf B, case 4")};

} // namespace

TEST(InspectorInfoRows, showsOnlyTheRowsThatApply)
{
    struct Case {
        const char* name;
        std::function<void(CatalogRow&)> change;
        // Without a value the item's device is not in the registry. The Device row then stays and
        // shows "-", while the Location row is left out.
        std::optional<InspectorDeviceFacts> device;
        QString label;
        QString value;
    };
    // Some rows keep their place and show "-" when the value is missing, such as the dates, and
    // others are dropped, such as Hash or Type. A creation date of exactly zero milliseconds since
    // the epoch counts as missing. A kind that is not known, such as "zipDisk", reads "Other".
    const Case cases[] = {
        {"a folder has no size", [](CatalogRow& r) { r.isDir = true; }, drive, "Size", "(absent)"},
        {"a folder's kind", [](CatalogRow& r) { r.isDir = true; }, drive, "Kind", "Folder"},
        {"a file's kind", [](CatalogRow&) {}, drive, "Kind", "Image"},
        {"an empty file", [](CatalogRow& r) { r.size = 0; }, drive, "Size", "<0 B> (0 bytes)"},
        {"digit grouping", [](CatalogRow&) {}, drive, "Size", "<1234567 B> (1,234,567 bytes)"},
        {"no creation date", [](CatalogRow& r) { r.created.reset(); }, drive, "Created", "-"},
        {"a creation date the file system gave as zero",
         [](CatalogRow& r) { r.created = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()); }, drive, "Created", "-"},
        {"no modification date", [](CatalogRow& r) { r.modified.reset(); }, drive, "Modified", "-"},
        {"a date", [](CatalogRow&) {}, drive, "Modified", "2023-06-02T09:45:00Z"},
        {"a known device", [](CatalogRow&) {}, drive, "Device", "Archive 1 (External HDD)"},
        {"its location", [](CatalogRow&) {}, drive, "Location", "Shelf B, case 4"},
        {"no registry device", [](CatalogRow&) {}, std::nullopt, "Device", "-"},
        {"no registry device, no location", [](CatalogRow&) {}, std::nullopt, "Location", "(absent)"},
        {"no location set", [](CatalogRow&) {}, InspectorDeviceFacts{"D", "sdCard", ""}, "Location", "(absent)"},
        {"an unknown device kind", [](CatalogRow&) {}, InspectorDeviceFacts{"D", "zipDisk", ""}, "Device", "D (Other)"},
        {"the path", [](CatalogRow&) {}, drive, "Path", "/Photos/a.jpg"},
        {"no fingerprint", [](CatalogRow&) {}, drive, "Hash", "(absent)"},
        {"a fingerprint", [](CatalogRow& r) { r.hash = QStringLiteral("sha256:ab"); }, drive, "Hash", "sha256:ab"},
        {"a type", [](CatalogRow& r) { r.uti = QStringLiteral("public.jpeg"); }, drive, "Type", "public.jpeg"},
        {"not in an archive", [](CatalogRow&) {}, drive, "Storage", "(absent)"},
        {"an archive member", [](CatalogRow& r) { r.inArchive = true; }, drive, "Storage", "Inside an archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new row for each case, since the change is made in place.
        CatalogRow r = file();
        c.change(r);
        EXPECT_EQ(valueOf(InspectorTexts::infoRows(r, c.device, bytes, date), c.label), c.value);
    }
}

TEST(InspectorInfoRows, keepTheirOrder)
{
    CatalogRow r = file();
    // The hash, the type and the archive flag add the last three rows, so the list below is
    // complete and fixes the place of every optional row.
    r.hash = QStringLiteral("p256:1");
    r.uti = QStringLiteral("public.jpeg");
    r.inArchive = true;
    QStringList labels;
    for (const InfoRow& row : InspectorTexts::infoRows(r, drive, bytes, date))
        labels << row.label;
    EXPECT_EQ(labels, (QStringList{"Kind", "Size", "Created", "Modified", "Device", "Location", "Path", "Hash", "Type",
                                   "Storage"}));
    EXPECT_EQ(InspectorTexts::kindLine(r, bytes), "Image - <1234567 B>");
    // The row still has its size and image kind. Being a folder outweighs both, and the line shows
    // neither.
    r.isDir = true;
    EXPECT_EQ(InspectorTexts::kindLine(r, bytes), "Folder");
}

TEST(InspectorHistoryRows, followTheSnapshotsAndRemoval)
{
    const QDateTime day(QDate(2022, 7, 1), QTime(10, 0), Qt::UTC);
    struct Case {
        const char* name;
        std::function<void(CatalogRow&)> change;
        QStringList expected; // label=value of every row after "Last scan"
    };
    // The snapshot rows depend on the count alone: zero or less shows none, and a positive count
    // without dates shows "-" for both. In the same way the deleted flag decides on the Removed
    // row, so a removal date on a present row has no effect. When both apply, Removed comes first.
    const Case cases[] = {
        {"no snapshots", [](CatalogRow&) {}, {}},
        {"one snapshot",
         [&](CatalogRow& r) {
             r.snapCount = 1;
             // One date serves as first and last, and both rows are still shown.
             r.snapFirst = r.snapLast = day;
         },
         {"Time Machine=Present in 1 snapshot", "First snapshot=2022-07-01T10:00:00Z",
          "Last snapshot=2022-07-01T10:00:00Z"}},
        {"two snapshots",
         [&](CatalogRow& r) {
             r.snapCount = 2;
             r.snapFirst = r.snapLast = day;
         },
         {"Time Machine=Present in 2 snapshots", "First snapshot=2022-07-01T10:00:00Z",
          "Last snapshot=2022-07-01T10:00:00Z"}},
        {"three without dates", [](CatalogRow& r) { r.snapCount = 3; },
         {"Time Machine=Present in 3 snapshots", "First snapshot=-", "Last snapshot=-"}},
        {"a negative count", [](CatalogRow& r) { r.snapCount = -1; }, {}},
        {"removed without a date", [](CatalogRow& r) { r.deleted = true; },
         {"Removed=- (no longer on the device at the last scan)"}},
        {"a removal date on a present row", [&](CatalogRow& r) { r.removedAt = day; }, {}},
        {"removed and in snapshots",
         [&](CatalogRow& r) {
             r.deleted = true;
             r.removedAt = day;
             r.snapCount = 1;
         },
         {"Removed=2022-07-01T10:00:00Z (no longer on the device at the last scan)",
          "Time Machine=Present in 1 snapshot", "First snapshot=-", "Last snapshot=-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogRow r = file();
        c.change(r);
        const QList<InfoRow> rows = InspectorTexts::historyRows(r, date);
        // An assertion that ends the test, because the next lines index rows 2 and 3 and would
        // read past the end of a shorter list.
        ASSERT_GE(rows.size(), 4);
        EXPECT_EQ(rows[2], (InfoRow{"First scan", "#3"}));
        EXPECT_EQ(rows[3], (InfoRow{"Last scan", "#1000"})) << "no digit grouping";
        QStringList rest;
        // Starts after the four fixed rows, so an unexpected extra row makes the comparison fail
        // as well as a missing one.
        for (qsizetype i = 4; i < rows.size(); ++i)
            rest << rows[i].label + QLatin1Char('=') + rows[i].value;
        EXPECT_EQ(rest, c.expected);
    }
}

TEST(InspectorSignals, presentOnlyWithNonEmptyTexts)
{
    CatalogStore::ItemDetail d;
    d.place = QString();
    EXPECT_FALSE(InspectorTexts::hasSignals(d)) << "an empty place counts as absent";
    d.ocr = QStringLiteral("EXIT");
    EXPECT_TRUE(InspectorTexts::hasSignals(d));
    // hasSignals() and signalRows() can differ: recognised text alone counts as a signal but makes
    // no row. Empty rows are therefore no reason to hide the section.
    EXPECT_TRUE(InspectorTexts::signalRows(d).isEmpty()) << "only the text block, no Place or Labels row";
}

TEST(FormatSeconds, roundsHalvesAwayAndSwitchesToHoursAtAnHour)
{
    // Rounding comes before the split into hours and minutes: 3599.5 becomes 3600 and reads
    // 1:00:00, not 59:60 or 60:00. 3725 is 3600 + 2 * 60 + 5, so it reads 1:02:05. Negative times
    // read 0:00, and hours run on past 99 without wrapping.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},          {59.49, "0:59"},       {59.5, "1:00"},      {61, "1:01"},
        {3599.4, "59:59"},    {3599.5, "1:00:00"},   {3599.6, "1:00:00"}, {3725, "1:02:05"},
        {36000, "10:00:00"},  {-5, "0:00"},          {0.4, "0:00"},       {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(InspectorTexts::formatSeconds(seconds), text) << seconds;
}

TEST(InspectorMetadata, groupsAndLabelsSortByCodePoint)
{
    EXPECT_EQ(InspectorTexts::byCodePoint({"File", "Finder", "Extended Attributes"}),
              (QStringList{"Extended Attributes", "File", "Finder"}));
    // All capitals come before all small letters, so B stands ahead of a. A sort by locale or
    // without regard to case would mix them.
    EXPECT_EQ(InspectorTexts::byCodePoint({"b", "B", "a", "A"}), (QStringList{"A", "B", "a", "b"}));
    // U+FF21 (one UTF-16 unit) comes before U+1F600 (a surrogate pair) by
    // scalar value, though its code unit is the larger.
    const QString wide = QString::fromUcs4(U"\U0001F600");
    // The emoji is given first, so the list must really be reordered. Comparing code units would
    // leave it in front, because its first surrogate, D83D, is smaller than FF21.
    EXPECT_EQ(InspectorTexts::byCodePoint({wide, QStringLiteral("\uFF21")}), (QStringList{"\uFF21", wide}));
}

TEST(InspectorLines, copyAndSimilarTexts)
{
    CatalogRow r = file();
    // A copy is named by its full path, with the leading slash that the stored path lacks, and a
    // similar image by its file name alone.
    EXPECT_EQ(InspectorTexts::copyLine("Archive 1", r), "Archive 1: /Photos/a.jpg");
    EXPECT_EQ(InspectorTexts::similarLine("Archive 1", r), "Archive 1: a.jpg");
    EXPECT_EQ(InspectorTexts::copiesHeading(9), "Other Copies (9)");
    // Counts in headings are not grouped either: 1000 stays 1000.
    EXPECT_EQ(InspectorTexts::similarHeading(1000), "Visually Similar (1000)");
    EXPECT_EQ(InspectorTexts::segmentsTitle(200), "Segments (200)");
    // Only the start of the segment is shown: 61 seconds read 1:01, and the end at 63 does not
    // appear.
    EXPECT_EQ(InspectorTexts::bestMatchLine({61, 63, "hello"}), "Best match at 1:01: \"hello\"");
    // With no device name to give, the line falls back to the general word "device".
    EXPECT_EQ(InspectorTexts::availableLine(std::nullopt), "Available now on device");
}
