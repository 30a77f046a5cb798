// The catalog import: a round trip through an export, what a hostile file
// may not do, and an import that cannot be half done.
#include "InterchangeFixture.h"

#include "Device.h"
#include "ExportService.h"
#include "FileNames.h"
#include "ImportError.h"
#include "VolumeRecord.h"

#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace qm::test {
namespace {

const QString devA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString devB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

class ImportServiceTest : public InterchangeFixture {
protected:
    // Two registry devices, one of them without items, in the catalog.
    void fixtureCatalog()
    {
        // The label holds a comma and quotes, so it has to survive escaping on the way out and
        // back in.
        auto* a = new Device(QStringLiteral("Archive, \"old\""), DeviceKind::externalHDD);
        a->setIdentityKeys({QStringLiteral("uuid:1111")});
        a->setCapacity(4000000000);
        a->setTags({QStringLiteral("cold")});
        registry->insert(a);
        auto* va = new VolumeRecord(QStringLiteral("ARCHIVE"));
        va->setDevice(a);
        va->setIdentityKeys({QStringLiteral("uuid:1111")});
        registry->insert(va);
        auto* b = new Device(QStringLiteral("Empty card"), DeviceKind::sdCard);
        // This key is what lets a second import recognise the device, which has no items to be
        // known by.
        b->setIdentityKeys({QStringLiteral("uuid:2222")});
        registry->insert(b);
        auto* vb = new VolumeRecord(QStringLiteral("CARD"));
        vb->setDevice(b);
        registry->insert(vb);
        // On failure ASSERT_TRUE leaves this function and not the calling test, and it compiles
        // only in a function returning void.
        ASSERT_TRUE(registry->save());

        // A lone byte E9 followed by a dot is not valid UTF-8. The name must still come through
        // export and import unchanged, as must the comma, quotes, CR and LF in the names below.
        const QString undecodable = FileNames::fromNative(QByteArray("caf\xe9.txt"));
        QList<ItemRecord> records;
        const QStringList names = {QStringLiteral("a,b.txt"), QStringLiteral("say \"hi\".txt"),
                                   QStringLiteral("cr\rname.txt"), QStringLiteral("lf\nname.txt"), undecodable};
        // The folder is record 0 and the five files are records 1 to 5, which gives the 6 items
        // the import results count.
        records << itemRecord(a->idText(), va->idText(), QStringLiteral("docs"), ItemKind::folder, 0);
        records.back().isDir = true;
        for (const QString& n : names) {
            ItemRecord r = itemRecord(a->idText(), va->idText(), QStringLiteral("docs/") + n, ItemKind::text, 7);
            // An eighth of a second is exact in binary, so the date can come back with the very
            // same digits.
            r.created = at(1600000000.125);
            r.modified = at(1600000001);
            r.hash = QStringLiteral("sha256:00ff");
            records << r;
        }
        // Index 1 is the first file, a,b.txt, as the folder was added before the loop.
        records[1].attrsJSON = AttributeGroupsJSON::encode(
            {{QStringLiteral("File"), {{QStringLiteral("Where"), QStringLiteral("a/b \u00e9")}}},
             {QStringLiteral("Audio"), {{QStringLiteral("Artist"), QStringLiteral("X")}}}});
        records[1].metaText = QStringLiteral("X a/b \u00e9");
        write(records);
        // Two of them are gone by a later scan.
        store->writer().sync([](SQLiteConnection& c) {
            // The patterns match the CR and the LF file and none of the other names, which leaves
            // the folder and three files present.
            c.run(QStringLiteral("UPDATE items SET deleted=1, removed_at=1700000200 WHERE name LIKE 'cr%' OR name LIKE 'lf%'"));
        });
    }

    QList<DeviceExportInfo> allDevices()
    {
        QList<DeviceExportInfo> out;
        // The order by label is part of the exported document, so both sides of the round trip
        // must list their devices through this same call.
        for (const Device* d : registry->devicesByLabel())
            out << DeviceExportInfo::from(*d);
        return out;
    }

    // The document with what an import renews (ids and seen dates) blanked.
    static QByteArray comparable(QByteArray doc)
    {
        QString text = QString::fromUtf8(doc);
        // Matches capital hex digits, the form the catalog's ids are written in. Each id becomes
        // the same word, so the comparison covers where ids stand and not their values.
        text.replace(QRegularExpression(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")),
                     QStringLiteral("ID"));
        // Keeps which of the two dates it was and blanks the number, including one written with an
        // exponent.
        text.replace(QRegularExpression(QStringLiteral("\"(first|last)_seen\":[0-9.e+]+")), QStringLiteral("\"\\1_seen\":T"));
        return text.toUtf8();
    }

    // The fixture catalog exported whole to `name`, a file to import.
    QString exportedFixture(const QString& name)
    {
        // Fills the registry and catalog of the test itself, so a test should call this once and
        // import into other stores.
        fixtureCatalog();
        const QString path = files.file(name);
        ExportService::exportCatalog(allDevices(), *store, ExportFormat::json, path);
        return path;
    }

    QString writeJson(const QByteArray& text)
    {
        // The counter gives each document a file of its own: in-1.json, in-2.json and so on.
        const QString path = files.file(QStringLiteral("in-%1.json").arg(++fileNo_));
        writeFile(path, text);
        return path;
    }

    int fileNo_ = 0;
};

TEST_F(ImportServiceTest, RoundTripGivesTheSameDocument)
{
    const QString first = exportedFixture(QStringLiteral("first.json"));

    // Into an empty catalog.
    TempDir other;
    // The second registry and catalog share no state with the first, so everything found in them
    // later came from the file.
    RegistryStore otherRegistry(other.path());
    CatalogStore otherStore(other.path());
    auto f = ImportService::importJSON(first, otherRegistry, otherStore);
    // Must hold before result() is called, which would block on an unfinished future instead of
    // letting the test fail.
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }, 60000));
    const ImportService::Result r = f.result();
    // Two devices, one of them without items, and 6 items: the folder and five files, the two
    // removed ones included.
    EXPECT_EQ(r, (ImportService::Result{2, 6}));
    QList<DeviceExportInfo> imported;
    for (const Device* d : otherRegistry.devicesByLabel())
        imported << DeviceExportInfo::from(*d);
    const QString second = files.file(QStringLiteral("second.json"));
    ExportService::exportCatalog(imported, otherStore, ExportFormat::json, second);
    EXPECT_EQ(comparable(readAll(second)).toStdString(), comparable(readAll(first)).toStdString());

    // Removed items stay removed and count nowhere.
    const Device* archive = otherRegistry.devicesByLabel().value(0);
    // value(0) gives a null pointer for an empty list, so a missing device ends the test here and
    // not in a crash.
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->itemCount(), 4);
    // Three present files of 7 bytes each make 21. The folder adds an item but no bytes.
    EXPECT_EQ(archive->totalBytes(), 21);

    // Again: every device is known by its identity keys now.
    auto again = ImportService::importJSON(first, otherRegistry, otherStore);
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }, 60000));
    // Nothing is added for a known device, and its items in the file are not counted either.
    EXPECT_EQ(again.result(), (ImportService::Result{0, 0}));
    EXPECT_EQ(ImportService::finishedMessage(again.result()),
              "Imported 0 device(s) and 0 items. Devices that already exist were skipped.");
}

// The application's search keeps its own copy of the rows, told of every
// committed write through the store's change listener: an import's rows
// must reach it too, or searches would not find them until a restart.
TEST_F(ImportServiceTest, TheImportedRowsAreAnnouncedToTheCatalogsListener)
{
    const QString exported = exportedFixture(QStringLiteral("all.json"));

    TempDir other;
    RegistryStore otherRegistry(other.path());
    CatalogStore otherStore(other.path());
    std::mutex lock;
    QList<CatalogChange> heard;
    otherStore.setChangeListener([&](const CatalogChange& c) {
        // The listener may be called from the thread that does the writing, so the list is guarded
        // on both sides.
        std::lock_guard guard(lock);
        heard << c;
    });
    auto f = ImportService::importJSON(exported, otherRegistry, otherStore);
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }, 60000));
    // Taken off before the test ends: the list and the mutex are declared after the store and so
    // are destroyed before it, and a late call would reach them through dangling references.
    otherStore.setChangeListener(nullptr);
    ASSERT_EQ(f.result(), (ImportService::Result{2, 6}));
    std::lock_guard guard(lock);
    // One change marked as an insert is enough; how many announcements an import makes is left
    // open.
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const CatalogChange& c) { return c.inserted; }));
}

TEST_F(ImportServiceTest, HostileFilesAreRefusedAndChangeNothing)
{
    // Puts the given members into the second item, after a valid ok.txt. A refusal must therefore
    // drop the good item and its device as well, and the message can be checked for naming item 2.
    auto item = [](const QByteArray& members) {
        return QByteArray("{\"format\":\"quillmarsh-export\",\"version\":1,\"devices\":[{\"label\":\"Bad\","
                          "\"identity_keys\":[\"k\"],\"items\":[{\"path\":\"ok.txt\"},{") +
               members + "}]}]}";
    };
    QByteArray deep = "{\"format\":\"quillmarsh-export\",\"devices\":[{\"items\":[{\"attributes\":";
    // 100000 nested arrays would exhaust the stack of a parser that recursed without a limit. The
    // brackets are balanced, so depth is what is wrong here and not a missing end.
    deep += QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}]}";
    // A valid document, used to make the cut case: without its last 9 bytes it ends inside the
    // string "b.txt", right after the dot.
    const QByteArray good = item("\"path\":\"b.txt\"");
    struct Case {
        const char* what;
        QByteArray file;
        const char* message;
    };
    // The NUL case writes the JSON escape, so the file itself holds no zero byte and the check
    // must look at the decoded text. 9223372036854775808 is one more than an int64_t can hold. The
    // date 1e15, in seconds, lies over 30 million years ahead. The last two cases are valid JSON
    // of the wrong shape, one of them a result export.
    const Case cases[] = {
        {"absolute path", item("\"path\":\"/etc/passwd\""), "item 2: the path \"/etc/passwd\" is absolute"},
        {"dot-dot", item("\"path\":\"../x\""), "has a \"..\" component"},
        {"dot", item("\"path\":\"a/./b\""), "has a \".\" component"},
        {"empty component", item("\"path\":\"a//b\""), "has an empty component"},
        {"NUL", item("\"path\":\"a\\u0000b\""), "holds a NUL character"},
        {"name with slash", item("\"path\":\"a\",\"name\":\"x/y\""), "is not a single file name"},
        {"huge size", item("\"path\":\"a\",\"size\":1e300"), "is above 9223372036854775807"},
        {"fractional size", item("\"path\":\"a\",\"size\":1.5"), "the size 1.5 is fractional"},
        {"negative size", item("\"path\":\"a\",\"size\":-1"), "the size -1 is negative"},
        {"2^63", item("\"path\":\"a\",\"size\":9223372036854775808"), "is above 9223372036854775807"},
        {"date", item("\"path\":\"a\",\"modified\":1e15"), "outside the years 1 to 9999"},
        {"deep", deep, "nested more than 64 levels"},
        {"cut", good.left(good.size() - 9), "is not valid JSON"},
        {"invalid UTF-8", item("\"path\":\"caf\xe9\""), "is not valid JSON"},
        {"results", "{\"format\":\"quillmarsh-results\",\"version\":1,\"items\":[]}",
         "This file is not a Quillmarsh JSON export."},
        {"devices of strings", "{\"format\":\"quillmarsh-export\",\"devices\":[\"x\"]}",
         "This file is not a Quillmarsh JSON export."},
    };
    // Taken once before the loop and compared once after it, so a trace left by any of the files
    // would show.
    const CatalogDump catalogBefore = dump();
    const QStringList registryBefore = registryDump();
    for (const Case& c : cases) {
        const QString error = importFile(writeJson(c.file));
        // An import that succeeds gives an empty error text, which contains none of the messages,
        // so an accepted file fails here.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.what << ": " << error.toStdString();
        // Checked inside the loop to tell which file got a device through.
        EXPECT_TRUE(registry->devicesByLabel().isEmpty()) << c.what;
    }
    EXPECT_EQ(dumpDifferences(catalogBefore, dump()), QStringList());
    EXPECT_EQ(registryDump(), registryBefore);
}

TEST_F(ImportServiceTest, AFailedRegistrySaveLeavesNoItemOfTheFile)
{
    fixtureCatalog();
    const QString file = files.file(QStringLiteral("e.json"));
    ExportService::exportCatalog(allDevices(), *store, ExportFormat::json, file);
    TempDir other;
    RegistryStore otherRegistry(other.path());
    CatalogStore otherStore(other.path());
    // Set after the stores are open, so the import can read the registry and fails when it tries
    // to save to it.
    otherRegistry.setQueryOnlyForTesting(true);
    auto f = ImportService::importJSON(file, otherRegistry, otherStore);
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }, 60000));
    // QFuture keeps the exception thrown by the task and throws it again from result().
    EXPECT_THROW(f.result(), ImportError);
    EXPECT_TRUE(otherRegistry.devicesByLabel().isEmpty());
    // Devices left pending would be written by the next save, long after the import was reported
    // as failed.
    EXPECT_FALSE(otherRegistry.hasChanges());
    otherStore.writer().sync([](SQLiteConnection& c) {
        EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT count(*) FROM items")), 0);
        EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT count(*) FROM scans")), 0);
        // Looks past items and scans for rows that refer to something no longer there.
        EXPECT_EQ(orphanRows(c), QStringList());
    });
    // And it can be run again once the registry takes writes.
    otherRegistry.setQueryOnlyForTesting(false);
    auto retry = ImportService::importJSON(file, otherRegistry, otherStore);
    ASSERT_TRUE(waitUntil([&] { return retry.isFinished(); }, 60000));
    // The full count shows that the failed run left no device behind: one found by its identity
    // keys would have been skipped and the result would be smaller.
    EXPECT_EQ(retry.result(), (ImportService::Result{2, 6}));
}

TEST_F(ImportServiceTest, DefaultsVolumesAndScanNumbers)
{
    QByteArray items;
    // Every item names a volume the document does not have, which sends all 4500 through the
    // fallback checked below.
    for (int i = 0; i < 4500; ++i)
        items += (i ? "," : "") + QByteArray("{\"path\":\"d/f") + QByteArray::number(i) + "\",\"volume_id\":\"nowhere\"}";
    // V0 has no id, so V1 is the first volume an item could refer to. The second device has no
    // volumes at all, and its items carry an unknown kind and a size given as text.
    const QByteArray text =
        "{\"format\":\"quillmarsh-export\",\"devices\":["
        "{\"label\":\"Many\",\"kind\":\"spaceship\",\"volumes\":[{\"name\":\"V0\"},{\"id\":\"v1\",\"name\":\"V1\"},"
        "{\"id\":\"v2\",\"name\":\"V2\"}],\"items\":[" + items + "]},"
        "{\"label\":\"Bare\",\"items\":[{\"path\":\"top\",\"kind\":\"weird\"},{\"path\":\"x/y/z.txt\",\"size\":\"big\"}]}]}";
    ImportService::Result r;
    ASSERT_EQ(importFile(writeJson(text), &r), QString());
    // 4500 items of the first device and 2 of the second.
    EXPECT_EQ(r, (ImportService::Result{2, 4502}));
    const QList<Device*> devices = registry->devicesByLabel();
    ASSERT_EQ(devices.size(), 2);
    // Sorted by label, Bare comes before Many, the reverse of their order in the file.
    const Device* bare = devices[0];
    const Device* many = devices[1];
    EXPECT_EQ(many->kindRaw(), "other");
    // A device without volumes in the file gets one, named after the device, so its items have a
    // volume to belong to.
    ASSERT_EQ(bare->volumes().size(), 1);
    EXPECT_EQ(bare->volumes()[0]->name(), "Bare");
    QString v1;
    for (const VolumeRecord* v : many->volumes())
        if (v->name() == QLatin1String("V1"))
            v1 = v->idText();
    store->writer().sync([&](SQLiteConnection& c) {
        // One number for all 4500 items: the import counts as a single scan, however its writes
        // are divided.
        EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT count(DISTINCT first_scan) FROM items WHERE device_id=?"),
                              {many->idText()}),
                  1);
        // Items naming no known volume go to the first volume of the file that has an id.
        EXPECT_EQ(c.scalarInt(QStringLiteral("SELECT count(*) FROM items WHERE volume_id=?"), {v1}), 4500);
    });
    QList<CatalogRow> rows;
    store->streamItems(bare->idText(), [&](const CatalogRow& row, const std::optional<QString>&) { rows << row; });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].kind, ItemKind::other);
    // A path without a slash lies at the top of its volume and has an empty parent.
    EXPECT_EQ(rows[0].parent, "");
    // The item gives no name, so it is taken from the path: x/y/z.txt splits at the last slash
    // into the parent x/y and the name z.txt.
    EXPECT_EQ(rows[1].name, "z.txt");
    EXPECT_EQ(rows[1].parent, "x/y");
    EXPECT_EQ(rows[1].size, 0); // a member of the wrong type counts as absent
}

} // namespace
} // namespace qm::test
