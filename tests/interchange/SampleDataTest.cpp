// The sample catalog: the generator's exact records and what generation
// and removal leave in both stores.
#include "InterchangeFixture.h"

#include "Device.h"
#include "SampleData.h"
#include "SampleItems.h"
#include "ScanRecord.h"
#include "RegistryRules.h"
#include "SQLiteConnection.h"

#include <QMap>
#include <QSet>

namespace qm::test {
namespace {

// Runs the generator alone, without a store, for the device at this index. The ids are fixed and
// the seed depends on the index alone (index 0 gives 1234), so repeated calls can be compared
// record by record.
QList<ItemRecord> recordsOf(int index)
{
    SampleData::Builder b{QStringLiteral("D"), QStringLiteral("V"), {}, {}};
    SplitMix64 rng(uint64_t(index) + 1234);
    SampleData::fill(b, index, rng);
    return b.records;
}

TEST(SplitMix64Test, PublishedFirstOutputAndBoundedDraws)
{
    SplitMix64 rng(0);
    // Pins the algorithm itself: another generator would still pass the range checks below but
    // would change the sample records.
    EXPECT_EQ(rng.next(), 0xe220a8397b1dcdafULL);
    SplitMix64 bounded(7);
    for (int i = 0; i < 1000; ++i) {
        // Both bounds belong to the range, so 3, 4 and 5 are all allowed.
        const int64_t v = bounded.draw(3, 5);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 5);
    }
    SplitMix64 one(1);
    // The bound of next() is exclusive, which leaves 0 as the one possible value for a bound of 1.
    EXPECT_EQ(one.next(1), 0u);
}

TEST(SampleItemsTest, RecordsPerDeviceFoldersFirstAndOnce)
{
    // Total records by index, folders included: index 3 has 123 records, of which 1 is a folder
    // and 122 are files.
    const int expected[6] = {7048, 5021, 6086, 123, 4512, 1526};
    const int folders[6] = {48, 21, 86, 1, 12, 26};
    for (int index = 0; index < 6; ++index) {
        const QList<ItemRecord> records = recordsOf(index);
        EXPECT_EQ(records.size(), expected[index]) << index;
        QSet<QString> seenFolders;
        int folderCount = 0;
        for (const ItemRecord& r : records) {
            if (r.isDir) {
                ++folderCount;
                EXPECT_FALSE(seenFolders.contains(r.path)) << r.path.toStdString();
                seenFolders.insert(r.path);
                EXPECT_FALSE(r.attrsJSON.has_value());
            }
            // A parent has to appear as a folder earlier in the list, so a reader going from front
            // to back never meets a child before its folder. An empty parent means the top level.
            if (!r.parent.isEmpty()) {
                EXPECT_TRUE(seenFolders.contains(r.parent)) << r.path.toStdString();
            }
        }
        EXPECT_EQ(folderCount, folders[index]) << index;
    }
    // Index 3 is small enough to check by position: record 0 is skipped, record 1 is a video file,
    // record 121 has no attributes and record 122 lies at the top level.
    const QList<ItemRecord> dvd = recordsOf(3);
    EXPECT_EQ(dvd.back().path, QStringLiteral("Wedding Highlights.mov"));
    EXPECT_EQ(dvd.back().parent, QString());
    EXPECT_EQ(dvd[1].ext, QStringLiteral("vob"));
    EXPECT_FALSE(dvd[dvd.size() - 2].attrsJSON.has_value()); // the IFO file
}

TEST(SampleItemsTest, SameIndexSameRecords)
{
    const QList<ItemRecord> a = recordsOf(0);
    const QList<ItemRecord> b = recordsOf(0);
    // Stops the test on a difference in length, since the loop would otherwise index past the end
    // of the shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_EQ(a[i].size, b[i].size);
        EXPECT_EQ(a[i].attrsJSON, b[i].attrsJSON);
    }
}

// Runs the generator against the real stores of the base fixture and looks at the sample devices
// through the registry.
class SampleDataTest : public InterchangeFixture {
protected:
    void generate()
    {
        // Generation is asynchronous; waiting here lets a test read both stores as soon as this
        // returns.
        QFuture<void> f = SampleData::generate(*registry, *store);
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 60000));
    }
    // Queries the registry on each call, so the list follows a generation or removal made in
    // between.
    QList<Device*> samples() { return registry->fetch<Device>([](const Device& d) { return d.isSample(); }); }
    // Keyed by label, so devices that shared a label would collapse into one entry.
    QMap<QString, int64_t> itemCounts()
    {
        QMap<QString, int64_t> counts;
        for (Device* d : samples())
            counts.insert(d->label(), d->itemCount());
        return counts;
    }
};

TEST_F(SampleDataTest, SixDevicesWithTheirCountsSnapshotsAndSharedFingerprints)
{
    generate();
    // Four of these equal the record counts of the generator. The other two are lower, 2541 and
    // 2512 where it makes 5021 and 4512 records, so generated records and cataloged items must not
    // be taken as one to one.
    const QMap<QString, int64_t> counts = itemCounts();
    EXPECT_EQ(counts.value(QStringLiteral("Sample - Photo Archive 2019")), 7048);
    EXPECT_EQ(counts.value(QStringLiteral("Sample - Music Backup")), 2541);
    EXPECT_EQ(counts.value(QStringLiteral("Sample - MacBook Time Machine")), 6086);
    EXPECT_EQ(counts.value(QStringLiteral("Sample - Wedding DVD")), 123);
    EXPECT_EQ(counts.value(QStringLiteral("Sample - NAS Media")), 2512);
    EXPECT_EQ(counts.value(QStringLiteral("Sample - Work Docs USB")), 1526);
    QStringList serials;
    for (Device* d : samples()) {
        serials << d->serial();
        // Fatal, because front() on an empty list would be undefined; the volume check below is
        // fatal for the same reason.
        ASSERT_EQ(d->scans().size(), 1);
        const ScanRecord* s = d->scans().front();
        EXPECT_EQ(s->scanNo(), 1);
        EXPECT_EQ(s->startedAt().secsTo(*s->endedAt()), 120);
        EXPECT_EQ(s->filesFound(), d->itemCount());
        // In a first scan everything found is new, so the found, new and cataloged counts agree.
        EXPECT_EQ(s->newCount(), d->itemCount());
        EXPECT_TRUE(s->rootPath().startsWith(QStringLiteral("/media/Sample - ")));
        ASSERT_EQ(d->volumes().size(), 1);
        EXPECT_EQ(d->volumes().front()->identityKeys(), d->identityKeys());
    }
    // Sorting makes the check independent of fetch order. The serials have equal length, so text
    // order is also number order.
    serials.sort();
    EXPECT_EQ(serials.front(), QStringLiteral("SAMPLE1000"));
    EXPECT_EQ(serials.back(), QStringLiteral("SAMPLE1005"));

    const auto one = [this](const char* sql) {
        return store->writer().sync([sql](SQLiteConnection& c) { return c.scalarInt(QString::fromLatin1(sql)); });
    };
    const QList<Device*> backup = registry->fetch<Device>(
        [](const Device& d) { return d.label() == QLatin1String("Sample - MacBook Time Machine"); });
    ASSERT_EQ(backup.size(), 1);
    const QString backupID = backup.front()->idText();
    EXPECT_EQ(store->writer().sync([&](SQLiteConnection& c) {
        return c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM snapshots WHERE device_id=?"), {SQLValue(backupID)});
    }),
              12);
    // The same 12 as for the backup alone, so no other device has a snapshot.
    EXPECT_EQ(one("SELECT COUNT(*) FROM snapshots"), 12);
    // Fingerprints of documents found on more than one device, by how many devices share them.
    EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT hash FROM items WHERE hash LIKE 'p256:doc%' GROUP BY hash "
                  "HAVING COUNT(DISTINCT device_id) > 1)"),
              625);
    EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT hash FROM items WHERE hash LIKE 'p256:doc%' GROUP BY hash "
                  "HAVING COUNT(DISTINCT device_id) = 3)"),
              250);
    // Of the fingerprints on two devices, 125 pair the backup with the stick, 250 the share with it.
    EXPECT_EQ(store->writer().sync([&](SQLiteConnection& c) {
        // In SQLite device_id=? yields 1 or 0, so the SUM counts the group's rows on the backup,
        // and > 0 keeps the fingerprints that occur there at least once.
        return c.scalarInt(QStringLiteral("SELECT COUNT(*) FROM (SELECT hash FROM items WHERE hash LIKE 'p256:doc%' "
                                          "GROUP BY hash HAVING COUNT(DISTINCT device_id) = 2 "
                                          "AND SUM(device_id=?) > 0)"),
                           {SQLValue(backupID)});
    }),
              125);
    // The parts add up: 125 with the backup and 250 without it make 375 on two devices, and the
    // 250 on three devices bring that to the 625 above.
    EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT hash FROM items WHERE hash LIKE 'p256:doc%' GROUP BY hash "
                  "HAVING COUNT(DISTINCT device_id) = 2)"),
              375);
}

// Every row of the sample catalog by device label and path, with what must
// come back the same: size and attributes.
QMap<QString, QString> sampleRows(RegistryStore& registry, CatalogStore& store)
{
    // Rows are keyed by label instead of id, so two generations can be compared even when their
    // devices get different ids.
    QMap<QString, QString> labels;
    for (const Device* d : registry.fetch<Device>())
        labels.insert(d->idText(), d->label());
    QMap<QString, QString> rows;
    store.writer().sync([&](SQLiteConnection& c) {
        c.query(QStringLiteral("SELECT device_id, path, size, COALESCE(attrs, '') FROM items"), {},
                [&](SQLiteConnection::Statement& st) {
                    // Key and value look like "label/path" and "size attributes". COALESCE makes
                    // missing attributes compare equal to empty ones.
                    rows.insert(labels.value(st.text(0)) + u'/' + st.text(1),
                                QString::number(st.int64(2)) + u' ' + st.text(3));
                });
    });
    return rows;
}

TEST_F(SampleDataTest, GenerationsAroundARemovalGiveTheSameRows)
{
    generate();
    const QMap<QString, QString> first = sampleRows(*registry, *store);
    // The sum is 19836. A map keeps one entry per key, so reaching it shows that no two of those
    // rows share a label and path.
    ASSERT_EQ(first.size(), 7048 + 2541 + 6086 + 123 + 2512 + 1526);
    // removeAll() hands over each sample device and the callback does the deleting in both stores.
    // The catalog rows go first, while the device can still be asked for its id.
    SampleData::removeAll(*registry, [this](Device* d) {
        store->deleteDevice(d->idText());
        RegistryRules::removeDevice(*registry, d);
    });
    EXPECT_TRUE(samples().isEmpty());
    EXPECT_TRUE(sampleRows(*registry, *store).isEmpty());
    // This run depends on the removal having left no sample device, because generation adds
    // nothing while one is present.
    generate();
    EXPECT_EQ(sampleRows(*registry, *store), first);
}

TEST_F(SampleDataTest, PresentSampleStopsGenerationAndRemovalTakesOnlySamples)
{
    // An ordinary device without the sample flag; it must not reach the removal callback.
    auto* own = new Device(QStringLiteral("My drive"), DeviceKind::externalHDD);
    registry->insert(own);
    // One flagged device is enough to block generation, although its label is none of the six that
    // the generator uses.
    auto* lone = new Device(QStringLiteral("Sample - Renamed"), DeviceKind::other);
    lone->setIsSample(true);
    registry->insert(lone);
    registry->save();
    generate();
    EXPECT_EQ(samples().size(), 1);

    QList<Device*> removed;
    // The callback just collects pointers and deletes nothing, so comparing with lone afterwards
    // is valid.
    SampleData::removeAll(*registry, [&](Device* d) { removed << d; });
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.front(), lone);
}

} // namespace
} // namespace qm::test
