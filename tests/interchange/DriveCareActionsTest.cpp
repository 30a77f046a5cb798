// The summary, verify, risk, add-wanted and checklist actions against a real
// catalog, real drive-care queries and a fake application: their texts,
// limits, the byte budget handed to the verifier, and what they leave alone.
#include "ActionHostFixture.h"

#include "CatalogAction.h"
#include "CatalogSummary.h"
#include "WantedEntry.h"

#include <QDir>
#include <QLocale>

#include <cmath>
#include <limits>

namespace qm::test {
namespace {

// Adds drives, items and wanted entries to a real catalog, so that the actions run their own
// queries on it. What they ask of the application, such as a verification or a copy to the
// clipboard, is recorded by the fake host and read back from there.
class DriveCareActionsTest : public ActionHostFixture {
protected:
    Device* addDevice(const QString& label, const QString& kindRaw = QStringLiteral("externalHDD"),
                      const QString& location = {}, const QString& caseNumber = {})
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        // Replaces the kind given to the constructor with raw text, which lets a test store one
        // that has no enum value, such as "floppy".
        d->setKindRaw(kindRaw);
        d->setLocation(location);
        d->setCaseNumber(caseNumber);
        registry->insert(d);
        registry->save();
        return d;
    }
    // The volume id is "VOL-" and the first letter of the label, so "Alpha" gives "VOL-A" and
    // drives with different initials get different volumes. Without a hash argument the record has
    // no hash.
    ItemRecord item(const Device* d, const QString& path, int64_t size, const std::optional<QString>& hash = {})
    {
        ItemRecord r = itemRecord(d->idText(), QStringLiteral("VOL-") + d->label().left(1), path, ItemKind::document,
                                  size);
        r.hash = hash;
        return r;
    }
    ActionResult perform(const QString& name, const QVariantMap& args)
    {
        const CatalogAction* a = CatalogActions::named(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        QFuture<ActionResult> f = a->perform(*host, CatalogActions::withDefaults(a->declaration, args));
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 20000));
        return f.result();
    }
    // Every present row, by id.
    QList<CatalogRow> allRows()
    {
        // Empty search text with a limit of 1000 takes in these small catalogs whole.
        QFuture<SearchOutcome> f = host->search(CatalogItemEntityQuery::request(*host, QString()), 1000, 0);
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 20000));
        QList<CatalogRow> rows = f.result().rows;
        // Sorting by id makes front() and the order of loops over the result the same on each run.
        std::sort(rows.begin(), rows.end(), [](const CatalogRow& a, const CatalogRow& b) { return a.id < b.id; });
        return rows;
    }
    // Copies the id, place, name and size from the row. A test can change the row beforehand to
    // get an entry that points at no item in the catalog.
    void want(const CatalogRow& row, bool done = false)
    {
        auto* e = new WantedEntry(row.id, QUuid::fromString(row.deviceID), row.volumeID, row.path, row.name, row.size,
                                  false);
        e->setDone(done);
        registry->insert(e);
        registry->save();
    }
};

// Two drives, one with a label holding a quote and "|" and a shelf place,
// one of a kind no longer known and without a place; three items matching
// "report", one of them under a folder whose name holds a line break.
class SummaryTest : public DriveCareActionsTest {
protected:
    void SetUp() override
    {
        // Has to come first, since it creates the host used at the end and sets up the registry
        // and store.
        DriveCareActionsTest::SetUp();
        a = addDevice(QStringLiteral("Disk \"A\" | 1"), QStringLiteral("externalHDD"), QStringLiteral("Shelf 2"),
                      QStringLiteral("7"));
        a->setCapacity(2000000000000);
        a->setItemCount(2);
        a->setVerifySummary(QStringLiteral("2 checked (2 verified)"));
        b = addDevice(QStringLiteral("Bare"), QStringLiteral("floppy"));
        b->setItemCount(1);
        // addDevice() saved both drives before these setters ran, so the capacity, counts and
        // summary need a second save.
        registry->save();
        // The values hold what each format has to deal with: a line break in a folder name, a
        // quote in a hash, "|" in a file name and items without a hash.
        write({item(a, QStringLiteral("Line\nBreak/report one.txt"), 1500000, QStringLiteral("sha256:aa\"bb")),
               item(a, QStringLiteral("report | two.txt"), 1234)});
        write({item(b, QStringLiteral("report three.txt"), 10)});
        host->online = {b->id()};
    }
    // Device ids are made afresh for every run.
    QString fixed(QString text) const
    {
        // The golden files use these two names in place of the ids, so both must be replaced
        // before texts are compared.
        return text.replace(a->idText(), QStringLiteral("DEVICE-A")).replace(b->idText(), QStringLiteral("DEVICE-B"));
    }

    Device* a = nullptr;
    Device* b = nullptr;
};

// An empty query exports the drives and any other the matching items. The whole text is compared
// with one golden file per format, so a change in spacing, order or line ends fails too. The
// dialog depends on what is exported and not on the format.
TEST_F(SummaryTest, GoldenTextsForEveryFormatOfInventoryAndSearch)
{
    struct Case {
        const char* query;
        const char* format;
        const char* golden;
        const char* dialog;
    } cases[] = {
        {"", "json", "summary-inventory.json", "Exported inventory for 2 cataloged drives."},
        {"", "csv", "summary-inventory.csv", "Exported inventory for 2 cataloged drives."},
        {"", "markdown", "summary-inventory.md", "Exported inventory for 2 cataloged drives."},
        {"report", "json", "summary-search.json", "Exported 3 matching items."},
        {"report", "csv", "summary-search.csv", "Exported 3 matching items."},
        {"report", "markdown", "summary-search.md", "Exported 3 matching items."},
    };
    for (const Case& c : cases) {
        // The six cases share the same checks, so a failure message needs the file name to tell
        // them apart.
        SCOPED_TRACE(c.golden);
        const ActionResult r = perform(QStringLiteral("summary"), {{"query", c.query}, {"format", c.format}});
        EXPECT_EQ(fixed(r.value.text), QString::fromUtf8(golden(QString::fromLatin1(c.golden))));
        EXPECT_EQ(r.dialog, QString::fromLatin1(c.dialog));
    }
    EXPECT_GT(host->refreshes, 0);
}

TEST_F(SummaryTest, LimitsAreClampedAndABlankQueryListsEveryDrive)
{
    // The limit is held between 1 and 500: 0 and -5 become 1, 1000 becomes 500 and 7 is passed on
    // unchanged.
    struct Case {
        int limit;
        int asked;
    } limits[] = {{0, 1}, {-5, 1}, {1000, 500}, {7, 7}};
    for (const Case& c : limits) {
        const ActionResult r = perform(QStringLiteral("summary"), {{"query", "report"}, {"limit", c.limit}});
        EXPECT_EQ(host->lastLimit, c.asked) << c.limit;
        // Three items match, but the dialog counts those exported, so a limit of 1 gives "1" and
        // the singular.
        if (c.asked == 1) {
            EXPECT_EQ(r.dialog, QStringLiteral("Exported 1 matching item."));
        }
    }

    // Taken before the next call to show that a query of nothing but white space starts no search.
    const int searches = host->searches;
    const ActionResult inventory =
        perform(QStringLiteral("summary"), {{"query", " \n\t "}, {"format", "csv"}, {"limit", 1}});
    EXPECT_EQ(host->searches, searches);
    // A limit of 1 does not cut the inventory down to one drive: two line breaks fit a heading and
    // a line for each of the two drives, with no break at the end.
    EXPECT_EQ(inventory.value.text.count(u'\n'), 2) << inventory.value.text.toStdString();

    const ActionResult none = perform(QStringLiteral("summary"), {{"query", "nothingmatches"}});
    // No format is given, so the text is JSON, and no match still yields a valid empty array. The
    // dialog uses the plural for 0.
    EXPECT_EQ(none.value.text, QStringLiteral("[\n]"));
    EXPECT_EQ(none.dialog, QStringLiteral("Exported 0 matching items."));
}

// CSV puts each value in quotes, doubles the quotes inside and keeps line breaks and "|" as they
// are. Markdown escapes "|" and turns each line break into one space, with CR LF counted as a
// single break: "dos\r\nline\rend" becomes "dos line end".
TEST(CatalogSummaryEscaping, CsvDoublesQuotesAndMarkdownKeepsOneLine)
{
    struct Case {
        const char* value;
        const char* csv;
        const char* markdown;
    } cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"a|b", "\"a|b\"", "a\\|b"},
        {"two\nlines", "\"two\nlines\"", "two lines"},
        {"dos\r\nline\rend", "\"dos\r\nline\rend\"", "dos line end"},
        {"", "\"\"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CatalogSummary::csvValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.csv)) << c.value;
        EXPECT_EQ(CatalogSummary::markdownCell(QString::fromUtf8(c.value)), QString::fromUtf8(c.markdown)) << c.value;
    }
}

// A gigabyte is 1,000,000,000 bytes here, so 0.5 gives 500,000,000. Zero, negative values and NaN
// give 0, and 1e-10, a tenth of a byte, is cut to 0. 1e30 and infinity stop at the largest
// int64_t, because C++ leaves the conversion of a double outside the integer's range undefined.
TEST(VerifyByteBudget, GigabytesBecomeBytesWithinRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double gigabytes;
        int64_t bytes;
    } cases[] = {
        {0.5, 500000000},
        {25, 25000000000},
        {0, 0},
        {-1, 0},
        {nan, 0},
        {1e-10, 0},
        {1e30, std::numeric_limits<int64_t>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogActions::verifyByteBudget(c.gigabytes), c.bytes) << c.gigabytes;
}

TEST_F(DriveCareActionsTest, VerifyHandsTheBudgetToTheVerifierAndKeepsTheSummary)
{
    Device* d = addDevice(QStringLiteral("Archive"));
    // An entry here makes the drive count as connected. Its volume id and path are what the
    // verifier must receive as volume and root.
    host->mounts.insert(d->id(), {QStringLiteral("VOL-1"), QStringLiteral("/media/archive")});
    host->verifyReport.filesChecked = 12;
    host->verifyReport.counts[VerifyOutcome::verified] = 11;
    host->verifyReport.incomplete = true;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // An invalid QVariant means that the argument is left out, and the default of 25 GB
        // applies.
        QVariant gigabytes;
        int64_t bytes;
    } cases[] = {{QVariant(), 25000000000}, {0.5, 500000000}, {0.0, 0}, {-1.0, 0}, {nan, 0},
                 {1e30, std::numeric_limits<int64_t>::max()}};
    for (const Case& c : cases) {
        QVariantMap args{{"device", "archive"}};
        if (c.gigabytes.isValid())
            args.insert("maxGigabytes", c.gigabytes);
        const ActionResult r = perform(QStringLiteral("verify"), args);
        // takeLast() needs a non-empty list. As it also removes the entry, the list is empty again
        // before each round, and this check proves that the round made a call of its own.
        ASSERT_FALSE(host->verifications.isEmpty());
        const FakeActionHost::Verification v = host->verifications.takeLast();
        EXPECT_EQ(v.options.maxBytes, c.bytes) << c.gigabytes.toDouble();
        // These three options stay the same whatever budget is given.
        EXPECT_EQ(v.options.maxFindings, 500);
        EXPECT_EQ(v.options.maxFiles, 0);
        EXPECT_EQ(v.options.afterItemID, 0);
        EXPECT_EQ(v.device, d->idText());
        EXPECT_EQ(v.volume, QStringLiteral("VOL-1"));
        EXPECT_EQ(v.root, QStringLiteral("/media/archive"));
        // The answer puts the drive's label in front of the summary, while the summary stored on
        // the device goes without it.
        EXPECT_EQ(r.value.text, QStringLiteral("Archive: 12 checked (11 verified), partial"));
        EXPECT_EQ(r.dialog, r.value.text);
    }
    EXPECT_EQ(d->verifySummary(), QStringLiteral("12 checked (11 verified), partial"));
}

TEST_F(DriveCareActionsTest, VerifyOfADriveNotMatchedNowRecordsNothing)
{
    // The folder it was last mounted at is still there: that is not the drive.
    Device* shelved = addDevice(QStringLiteral("Shelved"), QStringLiteral("externalHDD"), QStringLiteral("Shelf 2"),
                                QStringLiteral("7"));
    // The path is on record, but the host has no mount entry for the drive, and that alone decides
    // whether it is connected.
    shelved->setLastMountPath(files.path());
    shelved->setVerifySummary(QStringLiteral("5 checked (5 verified)"));
    addDevice(QStringLiteral("Nowhere"));
    registry->save();
    struct Case {
        // The brackets give the location and case number where they are known and "offline"
        // otherwise. A name that matches no drive gets the same answer, quoted as typed.
        const char* drive;
        const char* answer;
    } cases[] = {
        {"Shelved", "\"Shelved\" is not currently connected. Connect the drive (Shelf 2, case 7) to verify its files."},
        {"Nowhere", "\"Nowhere\" is not currently connected. Connect the drive (offline) to verify its files."},
        {"no such drive",
         "\"no such drive\" is not currently connected. Connect the drive (offline) to verify its files."},
    };
    for (const Case& c : cases) {
        const ActionResult r = perform(QStringLiteral("verify"), {{"device", c.drive}});
        EXPECT_EQ(r.value.text, QString::fromUtf8(c.answer));
        EXPECT_EQ(r.dialog, r.value.text);
    }
    // The verifier must not have been called, and the summary of the earlier run must still stand.
    EXPECT_TRUE(host->verifications.isEmpty());
    EXPECT_EQ(shelved->verifySummary(), QStringLiteral("5 checked (5 verified)"));
}

// A copy is recognised by its hash on another drive, not by its name. "shared.txt" and "copy of
// shared.txt" share a hash, so Alpha has one unique file of 1,500,000 bytes and Beta has none.
TEST_F(DriveCareActionsTest, RiskCountsFilesWithoutACopyElsewhere)
{
    Device* a = addDevice(QStringLiteral("Alpha"));
    Device* b = addDevice(QStringLiteral("Beta"));
    write({item(a, QStringLiteral("only here.mov"), 1500000, QStringLiteral("sha256:11")),
           item(a, QStringLiteral("shared.txt"), 500, QStringLiteral("sha256:22"))});
    write({item(b, QStringLiteral("copy of shared.txt"), 500, QStringLiteral("sha256:22"))});
    // A drive may be named by label or by id. "Gone" names no drive and has no files to count, so
    // it gets the same text as Beta.
    struct Case {
        QString drive;
        bool binary;
        const char* answer;
    } cases[] = {
        {QStringLiteral("Alpha"), false,
         "If \"Alpha\" failed today, 1 unique files (1.5 MB) have no copy on any other cataloged drive."},
        {a->idText(), true,
         "If \"Alpha\" failed today, 1 unique files (1.4 MB) have no copy on any other cataloged drive."},
        {QStringLiteral("Beta"), false,
         "\"Beta\" has 0 unique files at risk. Every cataloged file on this drive has at least one copy on another "
         "device."},
        {QStringLiteral("Gone"), false,
         "\"Gone\" has 0 unique files at risk. Every cataloged file on this drive has at least one copy on another "
         "device."},
    };
    for (const Case& c : cases) {
        // Changes the unit of the size alone: 1,500,000 bytes read "1.5 MB" in decimal units, and
        // 1,500,000 / 1,048,576 = 1.43 reads "1.4 MB" in binary ones.
        host->binary = c.binary;
        const ActionResult r = perform(QStringLiteral("risk"), {{"device", c.drive}});
        EXPECT_EQ(r.value.text, QString::fromUtf8(c.answer));
        EXPECT_EQ(r.dialog, r.value.text);
    }
}

TEST_F(DriveCareActionsTest, AddToWantedCountsEveryRowFoundAndAddsEachOnce)
{
    Device* a = addDevice(QStringLiteral("Alpha"));
    QList<ItemRecord> records;
    for (int i = 0; i < 3; ++i)
        records << item(a, QStringLiteral("invoice %1.pdf").arg(i), 100);
    write(records);

    struct Case {
        int max;
        int asked;
    } limits[] = {{0, 1}, {-3, 1}, {500, 100}, {10, 10}};
    // The number asked for is held between 1 and 100: 0 and -3 become 1, and 500 becomes 100.
    // These rounds also add what they find, so all three invoices are on the list before the next
    // call.
    for (const Case& c : limits) {
        perform(QStringLiteral("add-wanted"), {{"queryOrPath", "invoice"}, {"maxItems", c.max}});
        EXPECT_EQ(host->lastLimit, c.asked) << c.max;
    }
    const ActionResult again = perform(QStringLiteral("add-wanted"), {{"queryOrPath", "invoice"}});
    EXPECT_EQ(again.value.kind, ActionValue::Kind::number);
    // The number counts the items found, not those newly added: it is 3 although each was wanted
    // already.
    EXPECT_EQ(again.value.number, 3);
    EXPECT_EQ(again.dialog, QStringLiteral("Added 3 items matching \"invoice\" to the Wanted List."));
    // Five calls found these items again and again, yet the registry holds one entry for each.
    EXPECT_EQ(registry->fetch<WantedEntry>().size(), 3);
    EXPECT_EQ(host->lastRequest.text, QStringLiteral("invoice"));

    const ActionResult none = perform(QStringLiteral("add-wanted"), {{"queryOrPath", "  Nothing Like It "}});
    EXPECT_EQ(none.value.number, 0);
    EXPECT_EQ(none.dialog, QStringLiteral("No items matched \"  Nothing Like It \" to add to the Wanted List."));
    // The search text keeps its capitals and outer spaces, and the dialog quotes it in the same
    // form.
    EXPECT_EQ(host->lastRequest.text, QStringLiteral("  Nothing Like It "));
}

TEST_F(DriveCareActionsTest, ChecklistWithNothingOpenLeavesTheClipboardAlone)
{
    Device* a = addDevice(QStringLiteral("Alpha"));
    write({item(a, QStringLiteral("done.txt"), 100)});
    // An entry marked as done is not open and must not count.
    want(allRows().front(), true);
    CatalogRow unknown = allRows().front();
    // An entry with an item id of 0 is passed over as well, so with these two entries the list is
    // reported as empty.
    unknown.id = 0;
    unknown.path = QStringLiteral("elsewhere.txt");
    want(unknown);

    const ActionResult r = perform(QStringLiteral("checklist"), {});
    EXPECT_EQ(r.value.text, QStringLiteral("Your Wanted List is currently empty."));
    EXPECT_EQ(r.dialog, r.value.text);
    // Copying is the default for this action, so an untouched clipboard shows that it ended early.
    // No retrieval plan was asked for either.
    EXPECT_TRUE(host->clipboard.isEmpty());
    EXPECT_EQ(host->plans, 0);
}

TEST_F(DriveCareActionsTest, ChecklistPutsAConnectedDriveFirstAndCopiesOnlyWhenAsked)
{
    Device* a = addDevice(QStringLiteral("Alpha"), QStringLiteral("externalHDD"), QStringLiteral("Shelf 1"));
    Device* z = addDevice(QStringLiteral("Zulu"));
    write({item(a, QStringLiteral("one.txt"), 1000), item(a, QStringLiteral("two.txt"), 1000)});
    write({item(z, QStringLiteral("three.txt"), 1000)});
    for (const CatalogRow& row : allRows())
        want(row);
    // Zulu is connected only once the action has looked at what is mounted.
    host->onRefresh = [&] { host->online = {z->id()}; };

    // Zulu comes first because it is online, although it sorts after Alpha and holds fewer items.
    // It can show as online just when the plan is made after the refresh. Three items of 1000
    // bytes add up to 3 KB in decimal units.
    const QString expected = QStringLiteral("Quillmarsh Retrieval Checklist (3 items, 3 KB)\n"
                                            "1. [ ] Zulu [ONLINE] - location not set (1 item, 1 KB)\n"
                                            "       - three.txt\n"
                                            "2. [ ] Alpha [OFFLINE] - Shelf 1 (2 items, 2 KB)\n"
                                            "       - one.txt\n"
                                            "       - two.txt");
    const ActionResult copied = perform(QStringLiteral("checklist"), {});
    EXPECT_EQ(copied.value.text, expected);
    EXPECT_EQ(copied.dialog, QStringLiteral("Prepared pull checklist for 3 wanted items across 2 drives."));
    // Comparing the whole list shows that the text was copied once and without changes.
    EXPECT_EQ(host->clipboard, QStringList{expected});

    const ActionResult kept = perform(QStringLiteral("checklist"), {{"copyToClipboard", false}});
    EXPECT_EQ(kept.value.text, expected);
    EXPECT_EQ(kept.dialog, copied.dialog);
    // The second run made the same text but left the clipboard with the single entry from the
    // first.
    EXPECT_EQ(host->clipboard.size(), 1);
}

TEST_F(DriveCareActionsTest, ChecklistOfRemovedItemsIsTheHeaderAlone)
{
    Device* a = addDevice(QStringLiteral("Alpha"));
    write({item(a, QStringLiteral("gone.txt"), 1000)});
    CatalogRow row = allRows().front();
    // The id is not 0, so the entry stays open and the list does not count as empty, yet the
    // lookup finds no item for it.
    row.id += 1000; // no such row any more
    want(row);
    const ActionResult r = perform(QStringLiteral("checklist"), {{"copyToClipboard", false}});
    // With no item found there is no drive to list. The count is 0 and the size is written as
    // "Zero KB".
    EXPECT_EQ(r.value.text, QStringLiteral("Quillmarsh Retrieval Checklist (0 items, Zero KB)"));
    EXPECT_EQ(r.dialog, QStringLiteral("Prepared pull checklist for 0 wanted items across 0 drives."));
}

} // namespace
} // namespace qm::test
