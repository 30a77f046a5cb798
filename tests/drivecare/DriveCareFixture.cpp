/*
 * Puts files on the test volume and rows in the catalog, which stay independent until rowFor
 * records a file as it is at that moment. Tests can then change either side and see whether the
 * difference is noticed. Writes and id lookups block until done, so a following read sees them.
 */
#include "DriveCareFixture.h"

#include "CatalogDates.h"
#include "FileHasher.h"
#include "FileNames.h"
#include "TestItems.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>

namespace qm::test {

DriveCareFixture::DriveCareFixture()
{
    QDir().mkpath(root);
}

void DriveCareFixture::makeFile(const QString& rel, const QByteArray& bytes, double mtime) const
{
    writeFile(onVolume(rel), bytes);
    setTime(onVolume(rel), mtime);
}

void DriveCareFixture::setTime(const QString& path, double mtime)
{
    // Floor, not truncation, keeps the nanoseconds from going negative: -0.5 becomes -1 s and
    // 500000000 ns.
    const double whole = std::floor(mtime);
    const timespec times[2] = {{time_t(whole), 0}, {time_t(whole), long(std::llround((mtime - whole) * 1e9))}};
    ASSERT_EQ(::utimensat(AT_FDCWD, FileNames::toNative(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

ItemRecord DriveCareFixture::rowFor(const QString& rel, HashMode mode) const
{
    const QFileInfo info(onVolume(rel));
    ItemRecord r = itemRecord(kDevice, kVolume, rel, ItemKind::document, info.size());
    struct stat st {};
    ::lstat(FileNames::toNative(onVolume(rel)).constData(), &st);
    // A double near 1.7e9 resolves about 0.24 microseconds, so half seconds stay exact but single
    // nanoseconds do not.
    r.modified = CatalogDates::fromSeconds(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
    r.hash = FileHasher::hash(onVolume(rel), info.size(), mode);
    return r;
}

ItemRecord DriveCareFixture::copyRow(const QString& device, const QString& path, const std::optional<QString>& hash)
{
    ItemRecord r = itemRecord(device, kVolume, path);
    r.hash = hash;
    return r;
}

void DriveCareFixture::insert(const QList<ItemRecord>& records)
{
    // The scan number is taken for kDevice even when the records name other devices.
    const int64_t scanNo = store->newScanNo(kDevice);
    store->writeBatch(records, {}, {}, scanNo, CatalogDates::fromSeconds(kTime));
}

// Finds removed rows too; the volume is not part of the match.
int64_t DriveCareFixture::idOf(const QString& path, const QString& device)
{
    return store->browseQ().sync([&](SQLiteConnection& c) {
        return c.scalarInt(QStringLiteral("SELECT id FROM items WHERE path=? AND device_id=?"), {path, device});
    });
}

void DriveCareFixture::sql(const QString& statement, const SQLiteConnection::Params& params)
{
    store->writer().sync([&](SQLiteConnection& c) { c.run(statement, params); });
}

// Only the flag changes, so the row keeps its id and fingerprint.
void DriveCareFixture::markRemoved(const QString& path, const QString& device)
{
    sql(QStringLiteral("UPDATE items SET deleted=1 WHERE path=? AND device_id=?"), {path, device});
}

} // namespace qm::test
