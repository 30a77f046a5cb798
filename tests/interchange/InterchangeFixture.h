/*
 * Gives each test a registry and a catalog store opened over one temporary folder, with a second
 * folder for other files. Tests put records in through write() or importFile() and read the
 * outcome back as text through dump() and registryDump(), so two states can be compared as plain
 * values. The stores are built in SetUp(), so a derived fixture that overrides it has to call this
 * one before it touches them.
 */
#pragma once
// A catalog folder with both stores, fixed devices and items, and helpers to
// read files and wait for an import.
#include "CatalogDump.h"
#include "CatalogStore.h"
#include "DeviceExportInfo.h"
#include "ImportService.h"
#include "RegistryStore.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QTimeZone>

#include <cmath>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

inline QDateTime at(double seconds)
{
    // Rounding matters because 1.005 * 1000 comes out just below 1005 as a double, and a plain
    // cast would lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(int64_t(std::llround(seconds * 1000)), QTimeZone::utc());
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QByteArray golden(const QString& name)
{
    return readAll(QStringLiteral(QM_GOLDEN_DIR "/") + name);
}

class InterchangeFixture : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void open()
    {
        registry = std::make_unique<RegistryStore>(dir.path());
        store = std::make_unique<CatalogStore>(dir.path());
    }

    // Writes records as one scan of their device at a fixed time.
    void write(const QList<ItemRecord>& records, double now = 1700000000.5)
    {
        // The first record's device supplies the scan number for the whole list; value(0) falls
        // back to a default record when the list is empty.
        const int64_t scan = store->newScanNo(records.value(0).deviceID);
        store->writeBatch(records, {}, {}, scan, at(now));
    }

    CatalogDump dump()
    {
        return store->writer().sync([](SQLiteConnection& c) { return dumpCatalog(c); });
    }
    // Every registry table as text.
    QStringList registryDump()
    {
        // A connection of its own sees committed data, so changes have to be saved before they
        // show up here.
        SQLiteConnection c(registry->path());
        QStringList rows;
        QStringList tables;
        c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), {},
                [&](SQLiteConnection::Statement& r) { tables << r.text(0); });
        for (const QString& t : tables) {
            CatalogDump d = dumpTables(c, {t});
            for (const QString& row : d.value(t))
                rows << t + QStringLiteral(": ") + row;
        }
        return rows;
    }

    // Runs an import to its end; the error text, or empty.
    QString importFile(const QString& path, ImportService::Result* result = nullptr)
    {
        QFuture<ImportService::Result> f = ImportService::importJSON(path, *registry, *store);
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 60000));
        try {
            // result() rethrows what the import threw, so on failure the caller's result stays
            // untouched.
            const ImportService::Result r = f.result();
            if (result)
                *result = r;
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    // Members are destroyed in reverse order, so both stores go before the folders declared here.
    TempDir dir;
    TempDir files;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<CatalogStore> store;
};

} // namespace qm::test
