#include "CatalogLocation.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace qm;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every path below `root` (relative), so a test sees any stray write.
QStringList tree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A catalog folder as a running application leaves it.
struct CatalogFixture {
    test::TempDir dir;
    Defaults defaults{dir.file("conf/Quillmarsh.conf")};
    QString folder = dir.file("Quillmarsh");
    std::unique_ptr<CatalogStore> store;

    CatalogFixture()
    {
        store = std::make_unique<CatalogStore>(folder);
        test::writeFile(folder + "/Thumbnails/001/1001.jpg", "jpeg");
        test::writeFile(folder + "/Vectors/dev-model.vec", "vectors");
        test::writeFile(folder + "/Catalog.store", "registry");
        test::writeFile(folder + "/Backups/old.backup", "backup");
    }
};

} // namespace

TEST(CatalogLocation, DirectoryIsTheChosenFolderElseTheDataFolder)
{
    test::TempDir dir;
    Defaults defaults(dir.file("Quillmarsh.conf"));
    const QString standard =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quillmarsh";
    EXPECT_EQ(CatalogLocation::defaultDirectory(), standard);
    EXPECT_EQ(CatalogLocation::directory(defaults), standard);
    defaults.set("catalogLocation", "");
    EXPECT_EQ(CatalogLocation::directory(defaults), standard);
    defaults.set("catalogLocation", "/nowhere/yet/Catalog");
    EXPECT_EQ(CatalogLocation::directory(defaults), "/nowhere/yet/Catalog");
}

TEST(CatalogLocation, MovingToTheCurrentFolderHoweverSpelledDoesNothing)
{
    CatalogFixture fx;
    ASSERT_EQ(::symlink(fx.folder.toUtf8().constData(), fx.dir.file("alias").toUtf8().constData()), 0);
    const QStringList before = tree(fx.folder);
    const QString spellings[] = {
        fx.folder + "/",
        fx.folder + "/.",
        fx.folder + "//",
        fx.folder + "/Thumbnails/..",
        fx.dir.file("x/../Quillmarsh"),
        fx.dir.file("alias"),
    };
    for (const QString& s : spellings) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_NO_THROW(CatalogLocation::move(s, *fx.store, fx.defaults));
        EXPECT_FALSE(fx.defaults.contains("catalogLocation"));
        EXPECT_EQ(tree(fx.folder), before);
    }
    EXPECT_FALSE(QFileInfo::exists(fx.dir.file("x")));
}

// Copying the folder into itself would recurse into the copy; it is refused
// before anything is created.
TEST(CatalogLocation, ADestinationInsideTheCatalogFolderIsRefused)
{
    CatalogFixture fx;
    ASSERT_EQ(::symlink(fx.folder.toUtf8().constData(), fx.dir.file("alias").toUtf8().constData()), 0);
    const QStringList before = tree(fx.folder);
    const QString inside[] = {
        fx.folder + "/Moved",
        fx.folder + "/./x/../Moved/",
        fx.folder + "/Thumbnails",
        fx.dir.file("alias/Moved"),
    };
    for (const QString& s : inside) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_THROW(CatalogLocation::move(s, *fx.store, fx.defaults), std::filesystem::filesystem_error);
        EXPECT_FALSE(fx.defaults.contains("catalogLocation"));
        EXPECT_EQ(tree(fx.folder), before);
    }
}

// A new folder above the current one may hold the live folder under the
// name of one of its entries; replacing that entry would delete the catalog.
TEST(CatalogLocation, TheLiveFolderIsNeverReplacedByItsOwnCopy)
{
    test::TempDir dir;
    Defaults defaults(dir.file("Quillmarsh.conf"));
    const QString folder = dir.file("top/Q");
    CatalogStore store(folder);
    QDir().mkpath(folder + "/Q");
    EXPECT_THROW(CatalogLocation::move(dir.file("top"), store, defaults), std::filesystem::filesystem_error);
    EXPECT_TRUE(QFileInfo(folder + "/catalog.sqlite").isFile());
    EXPECT_FALSE(defaults.contains("catalogLocation"));
    EXPECT_EQ(store.browseQ().sync([](SQLiteConnection& db) { return db.scalarInt("PRAGMA user_version"); }), 5);
}

// The database is copied while a scan keeps committing two-row transactions:
// the copy must be a whole database holding whole transactions only.
TEST(CatalogLocation, MoveMakesAConsistentCopyWhileTheWriterIsBusy)
{
    CatalogFixture fx;
    const QString target = fx.dir.file("Elsewhere/Catalog");
    // What an earlier attempt left in the target: an old database and a
    // write-ahead log that must not be replayed into the new copy.
    test::writeFile(target + "/catalog.sqlite", "old database");
    test::writeFile(target + "/catalog.sqlite-wal", "stale log");
    test::writeFile(target + "/Thumbnails/999/999.jpg", "old thumbnail");

    std::atomic<bool> stop{false};
    std::atomic<int64_t> committedPairs{0};
    std::thread scan([&] {
        for (int64_t n = 0; !stop; ++n) {
            fx.store->writer().sync([&](SQLiteConnection& db) {
                db.exec("BEGIN IMMEDIATE");
                for (int k = 0; k < 2; ++k)
                    db.run("INSERT INTO items(device_id, volume_id, parent, path, name, attrs, first_seen, last_seen) "
                           "VALUES ('D','V','',?,'n',?,1,1)",
                           {QString("p%1-%2").arg(n).arg(k), QString(2000, 'a')});
                db.exec("COMMIT");
            });
            committedPairs = n + 1;
        }
    });
    while (committedPairs < 200)
        std::this_thread::yield();
    const int64_t before = committedPairs;
    CatalogLocation::move(target, *fx.store, fx.defaults);
    stop = true;
    scan.join();

    EXPECT_FALSE(QFileInfo::exists(target + "/catalog.sqlite-wal"));
    EXPECT_FALSE(QFileInfo::exists(target + "/catalog.sqlite.moving"));
    {
        SQLiteConnection copy(target + "/catalog.sqlite");
        QString check;
        copy.query("PRAGMA integrity_check", {}, [&](SQLiteConnection::Statement& r) { check = r.text(0); });
        EXPECT_EQ(check, "ok");
        EXPECT_EQ(copy.scalarInt("PRAGMA user_version"), 5);
        const int64_t rows = copy.scalarInt("SELECT COUNT(*) FROM items");
        EXPECT_EQ(rows % 2, 0);
        EXPECT_GE(rows, 2 * before);
    }
    // Everything else is copied as it stands, except the backups; an old
    // entry in the target is replaced, not merged.
    EXPECT_EQ(readFile(target + "/Thumbnails/001/1001.jpg"), "jpeg");
    EXPECT_FALSE(QFileInfo::exists(target + "/Thumbnails/999/999.jpg"));
    EXPECT_EQ(readFile(target + "/Vectors/dev-model.vec"), "vectors");
    EXPECT_EQ(readFile(target + "/Catalog.store"), "registry");
    EXPECT_FALSE(QFileInfo::exists(target + "/Backups"));
    EXPECT_EQ(fx.defaults.string("catalogLocation"), target);
    EXPECT_EQ(CatalogLocation::directory(fx.defaults), target);

    // The old folder stays as it was, and the copy opens as a catalog.
    EXPECT_TRUE(QFileInfo(fx.folder + "/Backups/old.backup").isFile());
    EXPECT_TRUE(QFileInfo(fx.folder + "/catalog.sqlite").isFile());
    CatalogStore moved(target);
    EXPECT_GE(moved.browseQ().sync([](SQLiteConnection& db) { return db.scalarInt("SELECT COUNT(*) FROM items"); }),
              2 * before);
}
