// The catalog and result exports: exact bytes against checked-in files, CSV
// quoting, progress, and what a failed write leaves behind.
#include "InterchangeFixture.h"

#include "AtomicFile.h"
#include "ExportService.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace qm::test {
namespace {

const QString devA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString devB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString volA = QStringLiteral("AAAAAAAA-0000-0000-0000-0000000000A1");
const QString volB = QStringLiteral("BBBBBBBB-0000-0000-0000-0000000000B1");

// The values that don't come from the three arguments are fixed because they feed the exports
// compared byte for byte with checked-in files. Changing one here can mean changing those files
// too.
DeviceExportInfo deviceInfo(const QString& id, const QString& label, const QString& volume)
{
    DeviceExportInfo d;
    d.id = id;
    d.label = label;
    d.kind = QStringLiteral("externalSSD");
    d.vendor = QStringLiteral("Acme");
    d.model = QStringLiteral("T7");
    d.serial = QStringLiteral("S1");
    d.filesystem = QStringLiteral("ext4");
    d.capacity = 1000000000;
    // Agrees with the volume below: 250000000 used and 750000000 free make up the capacity of
    // 1000000000.
    d.usedSpace = 250000000;
    // The quotes and the slash put characters in the text that a writer has to escape or
    // deliberately leave alone.
    d.notes = QStringLiteral("shelf \"B\"/2");
    d.tags = {QStringLiteral("photos"), QStringLiteral("2023")};
    d.location = QStringLiteral("Office");
    d.caseNumber = QStringLiteral("7");
    // Built from the device's own id, so two devices made here never share an identity key,
    // although both volumes carry the same uuid:v1.
    d.identityKeys = {QStringLiteral("uuid:") + id.toLower()};
    d.volumes.append(JsonValue::Object{
        {QStringLiteral("capacity"), int64_t(1000000000)},
        {QStringLiteral("free"), int64_t(750000000)},
        {QStringLiteral("fs_type"), QStringLiteral("ext4")},
        {QStringLiteral("id"), volume},
        {QStringLiteral("identity_keys"), JsonValue(JsonValue::Array{JsonValue(QStringLiteral("uuid:v1"))})},
        {QStringLiteral("name"), label},
        {QStringLiteral("volume_uuid"), QStringLiteral("v1")},
    });
    return d;
}

class ExportServiceTest : public InterchangeFixture {
protected:
    // Leaves one present file and one removed folder on devA. markRemoved hits both rows, then the
    // update at the end brings the file back, so the order of these steps matters.
    void twoItems()
    {
        // The comma in the name forces quoting in a CSV field, and the update below finds the row
        // by this name.
        ItemRecord a = itemRecord(devA, volA, QStringLiteral("Photos/a, b.jpg"), ItemKind::image, 2048);
        // A quarter second is exact in binary floating point, so the number can be compared as
        // written text without rounding noise.
        a.created = at(1600000000.25);
        a.modified = at(1600000100);
        a.hash = QStringLiteral("p256:abc");
        a.uti = QStringLiteral("public.jpeg");
        a.attrsJSON = AttributeGroupsJSON::encode({{QStringLiteral("Image"), {{QStringLiteral("Size"), QStringLiteral("4/3")}}}});
        ItemRecord b = itemRecord(devA, volA, QStringLiteral("Photos"), ItemKind::folder, 0);
        b.isDir = true;
        b.snapCount = 2;
        b.snapFirst = at(1500000000);
        b.snapLast = at(1500000500);
        // The file is written before the folder. Rows stream in id order, so the result test can
        // expect the removed folder at index 1.
        write({a, b});
        // The folder is gone at a later scan: it is still exported, as removed.
        store->markRemoved(devA, volA, std::nullopt, store->newScanNo(devA), at(1700000100));
        // Mark only the folder removed: rewrite the file row as seen again.
        store->writer().sync([](SQLiteConnection& c) {
            // Both columns are reset together, so the file carries no removal date while counted
            // as present. The folder's name is Photos, so it stays removed.
            c.run(QStringLiteral("UPDATE items SET deleted=0, removed_at=NULL WHERE name='a, b.jpg'"));
        });
    }

    QList<DeviceExportInfo> devices()
    {
        // twoItems writes nothing for devB, so it stands for a device exported without items.
        return {deviceInfo(devA, QStringLiteral("Alpha"), volA), deviceInfo(devB, QStringLiteral("Beta"), volB)};
    }
};

// The rows of twoItems are in the store for the empty cases too, so an empty device list is tested
// against a catalog that is not empty.
TEST_F(ExportServiceTest, CatalogExportMatchesTheCheckedInFiles)
{
    twoItems();
    struct Case {
        QList<DeviceExportInfo> devices;
        ExportFormat format;
        const char* golden;
    };
    const Case cases[] = {
        {devices(), ExportFormat::json, "two-devices.json"},
        {{}, ExportFormat::json, "no-devices.json"},
        {devices(), ExportFormat::csv, "two-devices.csv"},
        {{}, ExportFormat::csv, "no-devices.csv"},
    };
    for (const Case& c : cases) {
        const QString out = files.file(QString::fromLatin1(c.golden));
        ExportService::exportCatalog(c.devices, *store, c.format, out);
        // Whole files are compared, so member order, spacing and line ends count as much as the
        // values.
        EXPECT_EQ(readAll(out).toStdString(), golden(QString::fromLatin1(c.golden)).toStdString()) << c.golden;
    }
}

TEST_F(ExportServiceTest, ResultExportMatchesTheCheckedInFiles)
{
    twoItems();
    write({itemRecord(QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003"), volB, QStringLiteral("x.txt"),
                      ItemKind::text, 5)});
    QList<CatalogRow> rows;
    // Streams one device after the other: devA gives the file and the folder, the third device its
    // single text file, three rows in this order.
    for (const QString& d : {devA, QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003")})
        store->streamItems(d, [&](const CatalogRow& r, const std::optional<QString>&) { rows << r; });
    // Has to stop the test on failure, because rows[1] is read next and a shorter list would be
    // indexed past its end.
    ASSERT_EQ(rows.size(), 3);
    ASSERT_TRUE(rows[1].deleted); // one removed row, and one of a device without a label
    const QHash<QString, QString> labels{{devA, QStringLiteral("Alpha")}};
    struct Case {
        QList<CatalogRow> rows;
        ExportFormat format;
        const char* golden;
    };
    const Case cases[] = {
        {rows, ExportFormat::json, "results.json"},
        {{}, ExportFormat::json, "no-results.json"},
        {rows, ExportFormat::csv, "results.csv"},
        {{}, ExportFormat::csv, "no-results.csv"},
    };
    for (const Case& c : cases) {
        const QString out = files.file(QString::fromLatin1(c.golden));
        ExportService::exportRows(c.rows, labels, c.format, out);
        EXPECT_EQ(readAll(out).toStdString(), golden(QString::fromLatin1(c.golden)).toStdString()) << c.golden;
    }
}

TEST(CsvQuoting, QuotesEveryFieldThatWouldSplitARow)
{
    struct Case {
        QString text;
        QByteArray written;
    };
    // Inner quotes are doubled and the field is then wrapped: say "hi" has 8 characters and
    // becomes 12 bytes, two for the doubling and two for the outer pair. A plain space needs no
    // quotes, and a null string gives an empty field rather than a quoted one.
    const Case cases[] = {
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("two\nlines"), "\"two\nlines\""},
        {QStringLiteral("carriage\rreturn"), "\"carriage\rreturn\""},
        {QStringLiteral("dos\r\nline"), "\"dos\r\nline\""},
        {QStringLiteral("plain name.txt"), "plain name.txt"},
        {QString(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportService::csvField(c.text), c.written) << c.text.toStdString();
}

TEST(IsoDates, UtcWithoutFractions)
{
    EXPECT_EQ(ExportService::iso(at(0)), "1970-01-01T00:00:00Z");
    // The fraction is cut off, not rounded: .999 still belongs to second 20.
    EXPECT_EQ(ExportService::iso(at(1700000000.999)), "2023-11-14T22:13:20Z");
    // Before 1970 the cut must go down and not towards zero. Half a second before the epoch lies
    // in 23:59:59 of the day before; dropping the fraction towards zero would give
    // 1970-01-01T00:00:00Z.
    EXPECT_EQ(ExportService::iso(at(-0.5)), "1969-12-31T23:59:59Z");
    // 2000 is a leap year although it is a century, as it divides by 400.
    EXPECT_EQ(ExportService::iso(at(951782400)), "2000-02-29T00:00:00Z");
}

// No device reaches 5000 by itself. The first call falls on item 1000 of the second device and the
// next on item 2000 of the third, so a count restarted per device would report nothing. The end at
// 12000 is returned and gets no call of its own.
TEST_F(ExportServiceTest, ProgressEveryFiveThousandItemsAcrossDevices)
{
    const QString ids[] = {devA, devB, QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003")};
    QList<DeviceExportInfo> infos;
    for (const QString& id : ids) {
        QList<ItemRecord> records;
        for (int i = 0; i < 4000; ++i)
            records << itemRecord(id, volA, QStringLiteral("f%1").arg(i));
        write(records);
        infos << deviceInfo(id, id.left(4), volA);
    }
    for (ExportFormat format : ExportFormats::all()) {
        QList<int64_t> calls;
        const int64_t n = ExportService::exportCatalog(infos, *store, format, files.file(QStringLiteral("p")),
                                                       [&](int64_t k) { calls << k; });
        EXPECT_EQ(n, 12000);
        EXPECT_EQ(calls, (QList<int64_t>{5000, 10000}));
    }
}

// A full small file system when we may mount one, else a file size limit.
class FullDisk {
public:
    // Mounting needs privileges, so the size limit is the fallback. While mounted, the tmpfs
    // covers whatever the folder held before.
    explicit FullDisk(const QString& folder) : folder_(folder)
    {
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) {
            ::getrlimit(RLIMIT_FSIZE, &old_);
            // The default action of SIGXFSZ ends the process. Ignored, the write that passes the
            // limit fails with an error the export can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old_;
            // Lowers the soft limit and keeps the hard one, so the destructor may raise it again
            // without privileges.
            small.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    // Undoes whichever of the two the constructor did. The size limit holds for the whole process,
    // so it must not outlive the export under test.
    ~FullDisk()
    {
        if (mounted_)
            ::umount(QFile::encodeName(folder_).constData());
        else
            ::setrlimit(RLIMIT_FSIZE, &old_);
    }
    // The system's texts for ENOSPC and EFBIG, the errors the two ways of filling up lead to.
    QString systemText() const { return mounted_ ? QStringLiteral("No space left on device") : QStringLiteral("File too large"); }

private:
    QString folder_;
    bool mounted_ = false;
    // Filled just when the mount failed, the one case in which the destructor reads it.
    rlimit old_{};
};

TEST_F(ExportServiceTest, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporary)
{
    QList<ItemRecord> records;
    // Each path has at least 43 characters, so 3000 of them come to about 129 KB of path text,
    // roughly twice the 64 KB that fit.
    for (int i = 0; i < 3000; ++i)
        records << itemRecord(devA, volA, QStringLiteral("folder/a rather long file name number %1.txt").arg(i));
    write(records);
    const QString folder = files.file(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dest = folder + QStringLiteral("/export.json");
    writeFile(dest, QByteArray("the earlier export"));
    for (ExportFormat format : ExportFormats::all()) {
        // Stays empty if the export does not throw, and the check for the path below then fails.
        QString message;
        QString expected;
        {
            // The block ends the shortage before the checks: with the tmpfs still mounted, the
            // folder would not show the earlier file.
            FullDisk full(folder);
            expected = full.systemText();
            try {
                ExportService::exportCatalog({deviceInfo(devA, QStringLiteral("Alpha"), volA)}, *store, format, dest);
            } catch (const FileWriteError& e) {
                message = e.message();
            }
        }
        EXPECT_TRUE(message.contains(dest) && message.contains(expected)) << message.toStdString();
        EXPECT_EQ(readAll(dest), "the earlier export");
        // Hidden files are listed as well, so a temporary with a leading dot would be noticed.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("export.json")});
    }
}

TEST_F(ExportServiceTest, StreamingKeepsRowIdOrderAcrossPresentAndRemovedRows)
{
    QList<ItemRecord> records;
    for (int i = 0; i < 50; ++i)
        records << itemRecord(devA, volA, QStringLiteral("f%1").arg(i));
    write(records);
    // With ids 1 to 50 this marks 3, 6 and so on up to 48, which are the 16 removed rows expected
    // below.
    store->writer().sync([](SQLiteConnection& c) { c.run(QStringLiteral("UPDATE items SET deleted=1 WHERE id%3=0")); });
    QList<int64_t> ids;
    int removed = 0;
    store->streamItems(devA, [&](const CatalogRow& r, const std::optional<QString>&) {
        ids << r.id;
        removed += r.deleted;
    });
    ASSERT_EQ(ids.size(), 50);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(removed, 16);
    // And without sorting the device in a temporary B-tree first.
    const QString plan = store->browseQ().sync([](SQLiteConnection& c) {
        QString text;
        // INDEXED BY makes SQLite refuse the statement if it cannot use that index, so the plan is
        // sure to be about items_dev. Column 3 of each plan row is the readable detail.
        c.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT i.id FROM items i INDEXED BY items_dev "
                               "WHERE i.device_id='x' AND i.deleted=0 ORDER BY i.id"),
                {}, [&](SQLiteConnection::Statement& r) { text += r.text(3) + QLatin1Char('\n'); });
        return text;
    });
    // SQLite names this step in the plan when it has to sort for ORDER BY. It would have to
    // collect the device's rows before giving out the first.
    EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE"))) << plan.toStdString();
}

} // namespace
} // namespace qm::test
