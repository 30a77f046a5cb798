/*
 * Gives scan tests a throwaway directory tree as the volume, a catalog in a second directory, and
 * a capture stub in place of real extraction. Tests build the tree with the file helpers, run
 * scan(), then query the catalog through the store's writer connection. scan() reads control,
 * batchSize and env when called, so a test sets them beforehand. The runner stays in a member
 * afterwards, so its counters can still be read.
 */
#include "ScanFixture.h"

#include "FileNames.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {

// Echoes the requested signals back as captured and fills in nothing else, so a test can count
// calls without real content.
ExtractionResult CountingCapture::extract(const QString&, const QString&, ItemKind, int64_t, const ScanOptions&,
                                          bool, bool, CaptureSignal only) const
{
    ++calls;
    ExtractionResult r;
    r.captured = only;
    return r;
}

QList<ArchiveEntry> CountingCapture::listArchive(const QString&, int64_t) const
{
    return members;
}

void ScanFixture::SetUp()
{
    root = volumeDir.path();
    // The volume must be readable by the unprivileged user some tests switch to.
    ::chmod(QFile::encodeName(root).constData(), 0755);
    store = std::make_unique<CatalogStore>(catalogDir.path());
    env.capture = capture;
    // An empty optional means no shortage is reported, so the host's free disk space cannot affect
    // a scan.
    env.checkSpace = [](const QString&) { return std::optional<DiskSpace::Low>(); };
}

void ScanFixture::TearDown()
{
    ::nftw(QFile::encodeName(root).constData(),
           [](const char* path, const struct stat*, int type, struct FTW*) {
               // FTW_DEPTH delivers a directory after its contents, as FTW_DP, so rmdir finds it
               // empty. FTW_PHYS keeps the walk from following symlinks out of the tree.
               if (type == FTW_DP)
                   ::rmdir(path);
               else
                   ::unlink(path);
               return 0;
           },
           32, FTW_DEPTH | FTW_PHYS);
}

QByteArray ScanFixture::native(const QString& rel) const
{
    return FileNames::toNative(root + QLatin1Char('/') + rel);
}

void ScanFixture::makeDir(const QString& rel)
{
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(::mkdir(native(rel).constData(), 0755), 0) << rel.toStdString();
}

void ScanFixture::makeFile(const QString& rel, const QByteArray& content)
{
    const int fd = ::open(native(rel).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << rel.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

void ScanFixture::setMtime(const QString& rel, double seconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    // The fraction becomes nanoseconds: 1.5 gives 1 s and 500,000,000 ns.
    times[1].tv_nsec = long((seconds - double(time_t(seconds))) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, native(rel).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

ScanOptions ScanFixture::quick() const
{
    ScanOptions o;
    o.apply(ScanProfile::quick);
    return o;
}

ScanSummary ScanFixture::scan(const ScanOptions& options, const QString& subpath)
{
    // Every call takes a fresh scan number, rescans included.
    lastScanNo = store->newScanNo(kScanDevice);
    ScanJob job{kScanDevice, kScanVolume, QUrl::fromLocalFile(root), subpath, options, lastScanNo};
    runner = std::make_unique<ScanRunner>(job, *store, control,
                                          [this](const ScanProgress& p) {
                                              // Checked at each report, so a test may clear the
                                              // callback between scans.
                                              if (onProgress)
                                                  onProgress(p);
                                          },
                                          batchSize, env);
    return runner->run();
}

int64_t ScanFixture::count(const QString& whereSql, const SQLiteConnection::Params& params)
{
    return store->writer().sync([&](SQLiteConnection& c) {
        // The condition is pasted in as SQL; "1" counts every row.
        return c.scalarInt(QStringLiteral("SELECT count(*) FROM items WHERE ") + whereSql, params);
    });
}

QMap<QString, QString> ScanFixture::rows()
{
    return store->writer().sync([&](SQLiteConnection& c) {
        QMap<QString, QString> out;
        c.query(QStringLiteral("SELECT path,id,deleted,last_scan FROM items"), {},
                [&](SQLiteConnection::Statement& r) {
                    // Values read id|deleted|last_scan, such as "7|0|3". Rows sharing a path
                    // collapse to the last one read.
                    out.insert(r.text(0), QString::number(r.int64(1)) + QLatin1Char('|') +
                                              QString::number(r.int64(2)) + QLatin1Char('|') +
                                              QString::number(r.int64(3)));
                });
        return out;
    });
}

} // namespace qm::test
