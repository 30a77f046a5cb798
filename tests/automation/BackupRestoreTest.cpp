// Staging a restore and putting it in place: what staging accepts and
// refuses before it copies anything, the marker, and the swap with its
// database units, its pre-restore folder and its rollback when a move fails.
#include "BackupEngine.h"
#include "BackupError.h"
#include "CatalogStore.h"
#include "Device.h"
#include "RegistryStore.h"
#include "SQLiteConnection.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());

QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A catalog database with `items` rows.
void makeCatalog(const QString& folder, int items)
{
    QDir().mkpath(folder);
    CatalogStore store(folder);
    QList<ItemRecord> batch;
    for (int i = 0; i < items; ++i)
        batch << test::itemRecord(QStringLiteral("11111111-2222-3333-4444-555555555555"),
                                  QStringLiteral("V"), QStringLiteral("f%1").arg(i));
    if (!batch.isEmpty())
        store.writeBatch(batch, {}, {}, store.newScanNo(QStringLiteral("11111111-2222-3333-4444-555555555555")),
                         QDateTime::currentDateTimeUtc());
}

void makeRegistry(const QString& folder, const QString& label)
{
    RegistryStore registry(folder);
    registry.insert(new Device(label, DeviceKind::externalHDD));
    ASSERT_TRUE(registry.save());
}

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults.set(QStringLiteral("minFreeSpaceMB"), 1);
        QDir().mkpath(catalog);
    }
    void stage(const QString& source) { BackupEngine::stageRestore(source, catalog, kNow, defaults); }
    QString stageFailure(const QString& source)
    {
        try {
            stage(source);
        } catch (const BackupError& e) {
            return e.text();
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        }
        return {};
    }
    QString staging() const { return catalog + "/RestoreStaging"; }
    QString marker() const { return catalog + "/pending-restore.json"; }
    QString preRestore() const { return catalog + "/Backups/Quillmarsh-PreRestore-" + kNow.toLocalTime().toString("yyyyMMdd-HHmmss"); }

    // A backup folder as the engine writes it: plain or compressed
    // databases, optionally with folders.
    QString backupFolder(bool compressed, bool withFolders)
    {
        const QString b = dir.file("backup");
        makeCatalog(dir.file("src"), 3);
        makeRegistry(dir.file("src"), QStringLiteral("Backed up"));
        QDir().mkpath(b);
        for (const char* name : {"catalog.sqlite", "Catalog.store"}) {
            const QString from = dir.file("src/") + name;
            BackupEngine::vacuumInto(from, b + "/" + name);
            if (compressed) {
                BackupEngine::compressFile(b + "/" + name, b + "/" + name + ".lzfse");
                QFile::remove(b + "/" + name);
            }
        }
        if (withFolders) {
            test::writeFile(b + "/Vectors/d.vec", QByteArray("staged vectors"));
            test::writeFile(b + "/Thumbnails/t.jpg", QByteArray("staged thumbs"));
        }
        return b;
    }

    test::TempDir dir;
    QString catalog = dir.file("Quillmarsh");
    Defaults defaults{dir.file("settings.conf")};
};

TEST_F(BackupRestoreTest, StagesBackupFoldersAndSingleFilesAndWritesTheMarker)
{
    stage(backupFolder(true, true));
    EXPECT_EQ(entries(staging()), QStringList({"Catalog.store", "Thumbnails", "Vectors", "catalog.sqlite"}));
    EXPECT_EQ(contents(staging() + "/Vectors/d.vec"), "staged vectors");
    EXPECT_EQ(BackupEngine::verify(staging() + "/catalog.sqlite"), CatalogStore::schemaVersion);

    const QJsonObject m = QJsonDocument::fromJson(contents(marker())).object();
    EXPECT_EQ(m.value("requested").toString(), "2024-05-06T07:08:09Z");
    EXPECT_EQ(m.value("staging").toString(), staging());
    EXPECT_EQ(m.size(), 2);

    // Single files: any name, plain or compressed, becomes catalog.sqlite.
    makeCatalog(dir.file("single"), 2);
    QFile::copy(dir.file("single/catalog.sqlite"), dir.file("mycatalog.db"));
    BackupEngine::compressFile(dir.file("single/catalog.sqlite"), dir.file("catalog.sqlite.lzfse"));
    for (const QString& file : {dir.file("mycatalog.db"), dir.file("catalog.sqlite.lzfse")}) {
        stage(file);
        EXPECT_EQ(entries(staging()), QStringList({"catalog.sqlite"})) << file.toStdString();
        EXPECT_EQ(BackupEngine::verify(staging() + "/catalog.sqlite"), CatalogStore::schemaVersion);
    }
}

TEST_F(BackupRestoreTest, RefusesBeforeCopyingAndLeavesNoStaging)
{
    // A home folder picked by mistake: a large decoy and no catalog.
    test::writeFile(dir.file("home/big.iso"), qsizetype(64) << 20);
    test::writeFile(dir.file("home/notes.txt"), QByteArray("n"));
    // A newer catalog.
    makeCatalog(dir.file("newer"), 1);
    {
        SQLiteConnection db(dir.file("newer/catalog.sqlite"), false);
        db.exec("PRAGMA user_version = 6");
    }
    // A backup from the other system: a registry without our schema marker.
    const QString foreign = dir.file("foreign");
    makeCatalog(foreign, 1);
    {
        SQLiteConnection db(foreign + "/Catalog.store", false);
        db.exec("CREATE TABLE ZDEVICE (Z_PK INTEGER PRIMARY KEY, ZLABEL TEXT)");
    }
    // Inside the catalog folder: the folder itself, and one of its files.
    makeCatalog(catalog, 1);
    // Under its Backups folder is allowed (checked below).
    const QString underBackups = catalog + "/Backups/Quillmarsh-Backup-20240101-000000";
    makeCatalog(underBackups, 1);

    struct Case {
        QString source;
        QString text;
    };
    const Case cases[] = {
        {dir.file("missing"), "The backup does not exist."},
        {dir.file("home"), "The backup contains no catalog.sqlite."},
        {dir.file("newer"), "The backup was made by a newer version of Quillmarsh."},
        {foreign,
         "This backup's device registry cannot be read here. To restore only its catalog, choose the "
         "catalog.sqlite.lzfse (or catalog.sqlite) file inside it."},
        {catalog, "A backup inside the catalog folder cannot be restored; only one in its Backups folder can."},
        {catalog + "/catalog.sqlite",
         "A backup inside the catalog folder cannot be restored; only one in its Backups folder can."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stageFailure(c.source), c.text) << c.source.toStdString();
        EXPECT_FALSE(QFileInfo::exists(staging())) << c.source.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker())) << c.source.toStdString();
    }
    EXPECT_EQ(stageFailure(underBackups), QString());
    EXPECT_TRUE(QFileInfo::exists(marker()));

    // Not enough room on the catalog's volume for what would be staged.
    QFile::remove(marker());
    QDir(staging()).removeRecursively();
    defaults.set(QStringLiteral("minFreeSpaceMB"), qint64(1) << 40);
    EXPECT_TRUE(stageFailure(foreign).startsWith("Not enough free space for this backup. "));
    EXPECT_FALSE(QFileInfo::exists(staging()));
}

class ApplyRestoreTest : public BackupRestoreTest {
protected:
    // Live files with recognisable contents; a staging with a catalog and
    // the given extra entries.
    void SetUp() override
    {
        BackupRestoreTest::SetUp();
        for (const char* name : {"catalog.sqlite", "catalog.sqlite-wal", "catalog.sqlite-shm", "Catalog.store",
                                 "Catalog.store-wal", "Catalog.store-shm"})
            test::writeFile(catalog + "/" + name, QByteArray("live ") + name);
        test::writeFile(catalog + "/Thumbnails/t.jpg", QByteArray("live thumbs"));
        test::writeFile(catalog + "/Vectors/d.vec", QByteArray("live vectors"));
    }
    void stageEntries(const QStringList& names)
    {
        test::writeFile(marker(), QByteArray("{}"));
        for (const QString& name : names) {
            if (name == "Thumbnails" || name == "Vectors")
                test::writeFile(staging() + "/" + name + "/x", QByteArray("staged ") + name.toUtf8());
            else
                test::writeFile(staging() + "/" + name, QByteArray("staged ") + name.toUtf8());
        }
    }
    BackupEngine::PendingRestore apply(const BackupEngine::EntryMove& move = {})
    {
        return BackupEngine::applyPendingRestore(catalog, kNow, move);
    }
};

TEST_F(ApplyRestoreTest, MovesAsideOnlyWhatTheStagingReplaces)
{
    struct Case {
        const char* what;
        QStringList staged;
        QStringList missingLive; // removed before applying
        QStringList asideExpected;
    };
    const Case cases[] = {
        {"a single catalog file keeps the registry",
         {"catalog.sqlite"}, {}, {"catalog.sqlite", "catalog.sqlite-shm", "catalog.sqlite-wal"}},
        {"a whole backup without folders keeps the live folders",
         {"catalog.sqlite", "Catalog.store"}, {"catalog.sqlite-shm"},
         {"Catalog.store", "Catalog.store-shm", "Catalog.store-wal", "catalog.sqlite", "catalog.sqlite-wal"}},
        {"staged folders replace the live ones",
         {"catalog.sqlite", "Vectors", "Thumbnails"}, {},
         {"Thumbnails", "Vectors", "catalog.sqlite", "catalog.sqlite-shm", "catalog.sqlite-wal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(catalog).removeRecursively();
        SetUp();
        for (const QString& name : c.missingLive)
            QFile::remove(catalog + "/" + name);
        stageEntries(c.staged);
        const BackupEngine::PendingRestore r = apply();
        EXPECT_TRUE(r.applied);
        EXPECT_FALSE(r.failure);
        EXPECT_EQ(entries(preRestore()), c.asideExpected);
        for (const QString& name : c.staged) {
            const QString live = catalog + "/" + name + (name == "Thumbnails" || name == "Vectors" ? "/x" : "");
            EXPECT_EQ(contents(live), "staged " + name.toUtf8());
        }
        if (!c.staged.contains("Catalog.store"))
            EXPECT_EQ(contents(catalog + "/Catalog.store"), "live Catalog.store");
        if (!c.staged.contains("Vectors"))
            EXPECT_EQ(contents(catalog + "/Vectors/d.vec"), "live vectors");
        EXPECT_FALSE(QFileInfo::exists(catalog + "/catalog.sqlite-wal")); // never beside the new catalog
        EXPECT_FALSE(QFileInfo::exists(marker()));
        EXPECT_FALSE(QFileInfo::exists(staging()));
    }
}

TEST_F(ApplyRestoreTest, NothingPendingOrNothingUsableMovesNothing)
{
    // No marker: a staging without one stays.
    test::writeFile(staging() + "/catalog.sqlite", QByteArray("staged"));
    EXPECT_FALSE(apply().applied);
    EXPECT_TRUE(QFileInfo::exists(staging()));

    // A marker without a staged catalog: both go, nothing moves.
    QFile::remove(staging() + "/catalog.sqlite");
    test::writeFile(staging() + "/Catalog.store", QByteArray("staged"));
    test::writeFile(marker(), QByteArray("{}"));
    const BackupEngine::PendingRestore r = apply();
    EXPECT_FALSE(r.applied);
    EXPECT_FALSE(r.failure);
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_EQ(contents(catalog + "/Catalog.store"), "live Catalog.store");
    EXPECT_FALSE(QFileInfo::exists(catalog + "/Backups"));

    // "Backups" is a file: no pre-restore folder, so nothing moves.
    stageEntries({"catalog.sqlite"});
    test::writeFile(catalog + "/Backups", QByteArray("in the way"));
    const BackupEngine::PendingRestore blocked = apply();
    EXPECT_FALSE(blocked.applied);
    ASSERT_TRUE(blocked.failure);
    EXPECT_TRUE(blocked.failure->startsWith("Could not create ")) << blocked.failure->toStdString();
    EXPECT_EQ(contents(catalog + "/catalog.sqlite"), "live catalog.sqlite");
    EXPECT_EQ(contents(catalog + "/catalog.sqlite-wal"), "live catalog.sqlite-wal");
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_FALSE(QFileInfo::exists(staging()));
}

TEST_F(ApplyRestoreTest, AMoveThatFailsPutsEveryUnitBack)
{
    const QStringList live = entries(catalog);
    struct Case {
        const char* what;
        QString failingSource; // last path component of the move that fails
        const char* failure;
    };
    const Case cases[] = {
        {"the live catalog log cannot move aside", "catalog.sqlite-wal",
         "Could not move catalog.sqlite-wal aside: Device or resource busy"},
        {"the staged registry cannot move in", "RestoreStaging/Catalog.store",
         "Could not move Catalog.store into place: Device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stageEntries({"catalog.sqlite", "Catalog.store", "Vectors"});
        const auto failing = [&](const QString& from, const QString& to) -> std::error_code {
            if (from.endsWith("/" + c.failingSource))
                return std::make_error_code(std::errc::device_or_resource_busy);
            std::error_code ec;
            std::filesystem::rename(from.toStdString(), to.toStdString(), ec);
            return ec;
        };
        const BackupEngine::PendingRestore r = apply(failing);
        EXPECT_FALSE(r.applied);
        EXPECT_EQ(r.failure.value_or(""), c.failure);
        // Every live entry is back where it was, unchanged.
        QStringList now = entries(catalog);
        now.removeAll("Backups");
        EXPECT_EQ(now, live);
        for (const char* name : {"catalog.sqlite", "catalog.sqlite-wal", "Catalog.store", "Catalog.store-shm"})
            EXPECT_EQ(contents(catalog + "/" + name), QByteArray("live ") + name);
        EXPECT_EQ(contents(catalog + "/Vectors/d.vec"), "live vectors");
        EXPECT_FALSE(QFileInfo::exists(preRestore()));
        EXPECT_FALSE(QFileInfo::exists(marker()));
        EXPECT_FALSE(QFileInfo::exists(staging()));
    }
}

} // namespace
} // namespace qm
