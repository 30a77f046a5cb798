#pragma once
// Small builders shared by the writer, subtree and enrichment tests: a
// catalog in a temporary folder and item records with just the fields a
// test cares about.
#include "CatalogStore.h"
#include "ItemRecord.h"
#include "TempDir.h"
#include "TestItems.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <string>

namespace qm::test {

inline const QString kDevice = "11111111-1111-1111-1111-111111111111";
inline const QString kVolume = "22222222-2222-2222-2222-222222222222";

inline QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

// A file record at `path` on the test device and volume.
inline ItemRecord fileRecord(const QString& path, int64_t size = 10, const QString& device = kDevice)
{
    ItemRecord r = itemRecord(device, kVolume, path, ItemKind::document, size);
    r.modified = at(1000);
    return r;
}

// A list of lines as one text, so failures print readably.
inline std::string lines(const QStringList& list)
{
    return list.join('\n').toStdString();
}

struct CatalogFixture {
    TempDir dir;
    std::unique_ptr<CatalogStore> store = std::make_unique<CatalogStore>(dir.path());

    template <class F>
    auto onWriter(F&& f)
    {
        return store->writer().sync(std::forward<F>(f));
    }
    int64_t count(const QString& sql, const SQLiteConnection::Params& p = {})
    {
        return onWriter([&](SQLiteConnection& c) { return c.scalarInt(sql, p); });
    }
    // The first column of the first row as text ("NULL", or "<none>" without a row).
    std::string text(const QString& sql, const SQLiteConnection::Params& p = {})
    {
        return onWriter([&](SQLiteConnection& c) {
            QString v = "<none>";
            c.query(sql, p, [&](SQLiteConnection::Statement& r) { v = r.isNull(0) ? "NULL" : r.text(0); }, false);
            return v.toStdString();
        });
    }
    int64_t idOf(const QString& path, const QString& device = kDevice)
    {
        return count("SELECT id FROM items WHERE device_id=? AND volume_id=? AND path=?", {device, kVolume, path});
    }
    void insertAll(const QList<ItemRecord>& records, int64_t scanNo = 1, double now = 5000)
    {
        store->writeBatch(records, {}, {}, scanNo, at(now));
    }
};

} // namespace qm::test
