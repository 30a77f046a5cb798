// The catalog actions and their entities against a real catalog and a
// fake application: identifiers, texts, search requests and dialogs.
#include "ActionHostFixture.h"

#include "ActionEntities.h"
#include "ByteCountFormat.h"
#include "CatalogAction.h"
#include "SQLiteConnection.h"

#include <QLocale>

namespace qm::test {
namespace {

// Puts drives and items into the catalog and runs actions by command name until their futures
// finish. Tests set fields of the fake host, such as online or binary, before the call and read
// what it recorded, such as lastRequest, afterwards.
class CatalogActionsTest : public ActionHostFixture {
protected:
    // The device is saved at once. Setters a test calls later on the returned pointer change it in
    // memory without another save.
    Device* addDevice(const QString& label, DeviceKind kind = DeviceKind::externalHDD, const QString& location = {})
    {
        auto* d = new Device(label, kind);
        d->setLocation(location);
        registry->insert(d);
        registry->save();
        return d;
    }
    // Names run from "stem 0.txt" up to count - 1, and the batch is written in one call. Each
    // record has 1,000,000 bytes, folders included, a size whose text differs between decimal and
    // binary units.
    void addItems(const Device* d, const QString& stem, int count, bool folder = false)
    {
        QList<ItemRecord> records;
        for (int i = 0; i < count; ++i) {
            ItemRecord r = itemRecord(d->idText(), QStringLiteral("VOL"),
                                      QStringLiteral("%1 %2.txt").arg(stem).arg(i), ItemKind::document, 1000000);
            r.isDir = folder;
            records << r;
        }
        write(records);
    }
    ActionResult perform(const QString& name, const QVariantMap& args)
    {
        const CatalogAction* a = CatalogActions::named(name);
        EXPECT_NE(a, nullptr);
        // Arguments the test leaves out are filled from the action's declaration first, so a test
        // names just the ones it varies and also checks the defaults.
        QFuture<ActionResult> f = a->perform(*host, CatalogActions::withDefaults(a->declaration, args));
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 20000));
        return f.result();
    }
    QList<CatalogItemEntity> items(const QStringList& ids)
    {
        QFuture<QList<CatalogItemEntity>> f = CatalogItemEntityQuery::entities(*host, ids);
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 20000));
        return f.result();
    }
};

TEST_F(CatalogActionsTest, DriveIdentifiersResolveByIdOrLabelOnceEach)
{
    Device* a = addDevice(QStringLiteral("Alpha"));
    addDevice(QStringLiteral("Beta"));
    Device* c = addDevice(QStringLiteral("Gamma Disc"), DeviceKind::opticalDVD);
    // Four identifiers give two drives. The lower-case id and the label in mixed case both match,
    // the id of the disc repeats a drive already found by label and adds nothing, and "nothing" is
    // dropped without an error.
    const QList<CatalogDeviceEntity> found = CatalogDeviceEntityQuery::entities(
        *host, {a->idText().toLower(), QStringLiteral("gAMMA disc"), c->idText(), QStringLiteral("nothing")});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, a->idText());
    EXPECT_EQ(found[1].label, QStringLiteral("Gamma Disc"));

    // Blank text, here spaces and a line break, lists all three drives. Other text is also
    // compared with the kind, ignoring case: "dVd" finds the disc although its label does not
    // contain it.
    EXPECT_EQ(CatalogDeviceEntityQuery::entities(*host, QStringLiteral("  \n")).size(), 3);
    const QList<CatalogDeviceEntity> byKind = CatalogDeviceEntityQuery::entities(*host, QStringLiteral("dVd"));
    ASSERT_EQ(byKind.size(), 1);
    EXPECT_EQ(byKind[0].label, QStringLiteral("Gamma Disc"));
    EXPECT_GT(host->refreshes, 0);
}

TEST_F(CatalogActionsTest, DriveArgumentsThatNameNoDriveResolveToNothing)
{
    Device* a = addDevice(QStringLiteral("Alpha"));
    const CatalogDeviceEntity known = CatalogDeviceEntityQuery::argument(*host, QStringLiteral("ALPHA"));
    EXPECT_EQ(known.id, a->idText());
    EXPECT_EQ(CatalogDeviceEntityQuery::resolve(*host, known), a);
    // A name without a drive still gives an entity, with the text as both id and label, so an
    // answer can quote it. It is resolve() that tells whether a drive stands behind it.
    const CatalogDeviceEntity unknown = CatalogDeviceEntityQuery::argument(*host, QStringLiteral("Omega"));
    EXPECT_EQ(unknown.id, QStringLiteral("Omega"));
    EXPECT_EQ(unknown.label, QStringLiteral("Omega"));
    EXPECT_EQ(CatalogDeviceEntityQuery::resolve(*host, unknown), nullptr);
    // The label still says "Alpha" but the id belongs to no drive. resolve() must give null, so a
    // matching label is not enough to reach a device.
    CatalogDeviceEntity gone = known;
    gone.id = QStringLiteral("0B1E3E7A-0000-4000-8000-000000000009");
    EXPECT_EQ(CatalogDeviceEntityQuery::resolve(*host, gone), nullptr);
}

TEST_F(CatalogActionsTest, DriveSubtitles)
{
    Device* bare = addDevice(QStringLiteral("Bare"));
    Device* kept = addDevice(QStringLiteral("Kept"), DeviceKind::usbStick, QStringLiteral("Shelf A"));
    kept->setCaseNumber(QStringLiteral("7"));
    kept->setItemCount(1234);
    // Whether a drive is online comes from this set of ids passed to from(), not from the device
    // itself.
    const QSet<QUuid> online{kept->id()};
    // Without a location or case number the brackets hold the state alone. The grouping in "1,234"
    // below relies on the en_US locale set by the fixture.
    EXPECT_EQ(CatalogDeviceEntity::from(*bare, online).subtitle(), QStringLiteral("External HDD (Offline) - 0 items"));
    EXPECT_EQ(CatalogDeviceEntity::from(*kept, online).subtitle(),
              QStringLiteral("USB Stick (Online - Shelf A, case 7) - 1,234 items"));
}

// An identifier must be a whole decimal number that fits int64_t. A leading sign is accepted;
// spaces, a hex prefix and empty text are not. 9223372036854775807 is the largest value that
// passes, and "12345678901234567890" lies above it and is dropped, not wrapped or cut to the
// maximum.
TEST_F(CatalogActionsTest, ItemIdentifiersParseTable)
{
    struct Case {
        const char* text;
        // Empty where the text must be dropped from the result.
        std::optional<int64_t> id;
    } cases[] = {{"5", 5}, {"+5", 5}, {"-3", -3}, {"0x5", {}}, {"5 ", {}}, {" 5", {}},
                 {"", {}}, {"12345678901234567890", {}}, {"9223372036854775807", INT64_MAX}};
    for (const Case& c : cases) {
        const QList<int64_t> ids = CatalogItemEntityQuery::parseIDs({QString::fromLatin1(c.text)});
        if (c.id) {
            ASSERT_EQ(ids.size(), 1) << c.text;
            EXPECT_EQ(ids[0], *c.id) << c.text;
        } else {
            EXPECT_TRUE(ids.isEmpty()) << c.text;
        }
    }
    EXPECT_TRUE(items({QStringLiteral("0x5"), QString()}).isEmpty());
    // When no identifier can be parsed, the lookup must end without asking the host to search.
    EXPECT_EQ(host->searches, 0);
}

TEST_F(CatalogActionsTest, ItemsByIdKeepRemovedOutAndShowWhatIsKnown)
{
    Device* d = addDevice(QStringLiteral("Shelf Drive"), DeviceKind::externalHDD, QStringLiteral("Box 2"));
    addItems(d, QStringLiteral("report"), 2);
    addItems(d, QStringLiteral("album"), 1, true);
    // No device with this id is added to the registry, so the item has no label to show and its
    // subtitle starts with the raw id.
    const QString ghost = QStringLiteral("0B1E3E7A-0000-4000-8000-000000000001");
    write({itemRecord(ghost, QStringLiteral("VOL"), QStringLiteral("lost.txt"), ItemKind::document, 1000000)});
    // Marks the row as removed directly in the table. Its id is still asked for below, so four ids
    // must give three items.
    store->writer().sync([](SQLiteConnection& c) {
        c.run(QStringLiteral("UPDATE items SET deleted=1 WHERE path='report 1.txt'"));
    });
    // The database hands out the row ids, so they are read back by path.
    const auto idOf = [this](const char* path) {
        return QString::number(store->writer().sync([path](SQLiteConnection& c) {
            return c.scalarInt(QStringLiteral("SELECT id FROM items WHERE path='%1'").arg(QLatin1String(path)));
        }));
    };
    // The lookup copies this setting into each entity as binaryUnits, and the subtitle follows the
    // entity's own flag. That is why the change on a single entity further down switches its size
    // text.
    host->binary = true;
    const QList<CatalogItemEntity> found =
        items({QStringLiteral("+") + idOf("report 0.txt"), idOf("report 1.txt"), idOf("album 0.txt"), idOf("lost.txt")});
    ASSERT_EQ(found.size(), 3);
    // Keyed by name so that the checks do not depend on the order in which the items come back.
    QMap<QString, CatalogItemEntity> byName;
    for (const CatalogItemEntity& e : found)
        byName.insert(e.name, e);
    EXPECT_EQ(byName.value(QStringLiteral("report 0.txt")).subtitle(),
              QStringLiteral("Shelf Drive (Box 2) [Offline] - /report 0.txt - ") + ByteCountFormat::binary(1000000));
    // Guards the size checks: if both formats gave the same text, they could not tell which one
    // the subtitle used.
    ASSERT_NE(ByteCountFormat::binary(1000000), ByteCountFormat::file(1000000));
    // A folder shows "Folder" in the place of a size, even though its record holds 1,000,000
    // bytes.
    EXPECT_TRUE(byName.value(QStringLiteral("album 0.txt")).subtitle().endsWith(QStringLiteral(" - Folder")));
    EXPECT_EQ(byName.value(QStringLiteral("album 0.txt")).kindName, QStringLiteral("Folder"));
    EXPECT_EQ(byName.value(QStringLiteral("lost.txt")).subtitle(),
              ghost + QStringLiteral(" [Offline] - /lost.txt - ") + ByteCountFormat::binary(1000000));
    CatalogItemEntity decimal = byName.value(QStringLiteral("report 0.txt"));
    decimal.binaryUnits = false;
    EXPECT_TRUE(decimal.subtitle().endsWith(QStringLiteral(" - ") + ByteCountFormat::file(1000000)));
}

TEST_F(CatalogActionsTest, SearchCatalogDialogsAndLimits)
{
    Device* d = addDevice(QStringLiteral("Vault"));
    Device* shelf = addDevice(QStringLiteral("Shelf"), DeviceKind::externalHDD, QStringLiteral("Top shelf"));
    addItems(d, QStringLiteral("unique"), 1);
    // 1,234 items exceed both the default limit of 20 and the highest limit of 200, so the total
    // in the dialog can be told apart from the number of items returned.
    addItems(shelf, QStringLiteral("bulk"), 1234);

    ActionResult one = perform(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral("unique")}});
    // One result takes the singular "match". Vault has no location, so its label stands alone,
    // while the bulk results add theirs in brackets.
    EXPECT_EQ(one.dialog, QStringLiteral("Found 1 match. Top match: unique 0.txt on Vault."));
    EXPECT_TRUE(host->lastRequest.options.includeDeviceText);

    ActionResult many = perform(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral("bulk")}});
    EXPECT_EQ(many.value.items.size(), 20);
    EXPECT_TRUE(many.dialog.startsWith(QStringLiteral("Found 1,234 matches. Top match: bulk ")));
    EXPECT_TRUE(many.dialog.endsWith(QStringLiteral(" on Shelf (Top shelf).")));

    // The limit is held between 1 and 200: 500 becomes 200, and -4 becomes 1 before it reaches the
    // host.
    ActionResult capped = perform(QStringLiteral("search"),
                                  {{QStringLiteral("query"), QStringLiteral("bulk")}, {QStringLiteral("limit"), 500}});
    EXPECT_EQ(capped.value.items.size(), 200);
    perform(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral("bulk")}, {QStringLiteral("limit"), -4}});
    EXPECT_EQ(host->lastLimit, 1);

    // No drive is marked online, so this filter removes every match. The dialog quotes the query
    // with its outer spaces, as it was given.
    ActionResult offline = perform(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral(" bulk ")},
                                                              {QStringLiteral("onlineOnly"), true}});
    EXPECT_TRUE(offline.value.items.isEmpty());
    EXPECT_EQ(offline.dialog, QStringLiteral("No items matched \" bulk \" in your catalog."));

    // The host may turn the query into other search text. The request then carries the rewritten
    // text, while the dialog keeps the words the user gave.
    host->interpret = [](const QString&) { return QStringLiteral("nothingmatchesthis"); };
    ActionResult rewritten =
        perform(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral("photos from last week")}});
    EXPECT_EQ(host->lastRequest.text, QStringLiteral("nothingmatchesthis"));
    EXPECT_EQ(rewritten.dialog, QStringLiteral("No items matched \"photos from last week\" in your catalog."));
    // The interpreter is still set, so finding the typed words in the request shows that "literal"
    // goes past it. The text is still trimmed at both ends.
    perform(QStringLiteral("search"),
            {{QStringLiteral("query"), QStringLiteral(" as typed ")}, {QStringLiteral("literal"), true}});
    EXPECT_EQ(host->lastRequest.text, QStringLiteral("as typed"));
}

TEST_F(CatalogActionsTest, WhereIsFileReport)
{
    Device* near = addDevice(QStringLiteral("Near"));
    Device* far = addDevice(QStringLiteral("Far"), DeviceKind::externalHDD, QStringLiteral("Attic"));
    addItems(near, QStringLiteral("lease"), 2);
    addItems(far, QStringLiteral("lease"), 1);
    // With one of the two drives online, the report has to show both states.
    host->online = {near->id()};
    ActionResult r = perform(QStringLiteral("where-is"), {{QStringLiteral("descriptionText"), QStringLiteral("lease")}});
    const QStringList lines = r.value.text.split(u'\n');
    // One heading and a line for each of the three matches.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Top matches for \"lease\" (3 total):"));
    // The dialog carries the first match alone, without the heading.
    EXPECT_EQ(r.dialog, lines[1]);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1. lease ")));
    // A drive without a location gets a phrase saying so. The check stops before the number in the
    // name because Near holds two such files and either may be listed first.
    EXPECT_TRUE(r.value.text.contains(QStringLiteral(" - on \"Near\" (no shelf location set, Online now) at /lease ")));
    EXPECT_TRUE(r.value.text.contains(QStringLiteral(" - on \"Far\" (Attic, Offline) at /lease 0.txt")));

    ActionResult none = perform(QStringLiteral("where-is"), {{QStringLiteral("descriptionText"), QStringLiteral("zzz")}});
    EXPECT_EQ(none.value.text, QStringLiteral("No cataloged files matched \"zzz\"."));
    EXPECT_EQ(none.dialog, none.value.text);
}

TEST_F(CatalogActionsTest, ListDrivesNeedsAttentionAndDialogs)
{
    // The dates are set relative to the host's clock, so the age of each drive in days is exact.
    const QDateTime now = host->clock;
    Device* fresh = addDevice(QStringLiteral("A fresh"));
    fresh->setLastSeen(now);
    // The limit for a stale scan lies between this drive's 89 days, which pass, and the 91 days of
    // the next one, which do not.
    fresh->setLastScanned(now.addDays(-89));
    fresh->setLastVerified(now.addDays(-7));
    Device* stale = addDevice(QStringLiteral("B stale"));
    stale->setLastSeen(now);
    stale->setLastScanned(now.addDays(-91));
    stale->setLastVerified(now.addDays(-7));
    Device* unverified = addDevice(QStringLiteral("C unverified"));
    unverified->setLastSeen(now);
    // Scanned just now but given no verify date, which by itself is enough to need attention.
    unverified->setLastScanned(now);
    host->online = {fresh->id()};

    ActionResult attention =
        perform(QStringLiteral("list-drives"), {{QStringLiteral("filter"), QStringLiteral("needsAttention")}});
    ASSERT_EQ(attention.value.drives.size(), 2);
    EXPECT_EQ(attention.dialog, QStringLiteral("Found 2 drives: B stale, C unverified."));

    ActionResult online = perform(QStringLiteral("list-drives"), {{QStringLiteral("filter"), QStringLiteral("onlineOnly")}});
    EXPECT_EQ(online.dialog, QStringLiteral("Found 1 drive: A fresh."));
    EXPECT_TRUE(online.value.drives[0].isOnline);

    // Four more drives make seven. The dialog gives the full total but names the first five, so D2
    // and D3 are left out of the text and not out of the result.
    for (int i = 0; i < 4; ++i)
        addDevice(QStringLiteral("D%1").arg(i));
    ActionResult all = perform(QStringLiteral("list-drives"), {});
    EXPECT_EQ(all.value.drives.size(), 7);
    EXPECT_EQ(all.dialog, QStringLiteral("Found 7 drives: A fresh, B stale, C unverified, D0, D1."));

    // An empty result has its own sentence instead of "Found 0 drives".
    host->online.clear();
    EXPECT_EQ(perform(QStringLiteral("list-drives"), {{QStringLiteral("filter"), QStringLiteral("onlineOnly")}}).dialog,
              QStringLiteral("No cataloged drives matched that filter."));
}

// "OnlineOnly" and "JSON" differ from the accepted "onlineOnly" and "json" just in case, and both
// must give no value.
TEST(CatalogEnumerationsTest, RawValuesAreCaseSensitive)
{
    EXPECT_EQ(CatalogDriveFilterEnum::fromRaw(QStringLiteral("needsAttention")), CatalogDriveFilter::needsAttention);
    EXPECT_FALSE(CatalogDriveFilterEnum::fromRaw(QStringLiteral("OnlineOnly")));
    EXPECT_EQ(CatalogDriveFilterEnum::allCases().size(), 4);
    EXPECT_EQ(CatalogDriveFilterEnum::title(CatalogDriveFilter::needsAttention),
              QStringLiteral("Needs Attention (Stale or Unverified)"));
    EXPECT_EQ(CatalogSummaryFormatEnum::fromRaw(QStringLiteral("markdown")), CatalogSummaryFormat::markdown);
    EXPECT_FALSE(CatalogSummaryFormatEnum::fromRaw(QStringLiteral("JSON")));
}

} // namespace
} // namespace qm::test
