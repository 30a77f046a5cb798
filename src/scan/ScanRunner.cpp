#include "ScanRunner.h"

#include "DirectoryReader.h"
#include "FileNames.h"
#include "SQLiteError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm {

namespace {

const QString kDiskFullText =
    QStringLiteral("The disk that holds the catalog is full. Nothing was lost; free some space and scan again.");

QString rootPathOf(const QUrl& url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

ScanRunner::ScanRunner(ScanJob job, CatalogStore& store, ScanControlPtr control, ProgressCallback onProgress,
                       int batchSize, Environment env)
    : job_(std::move(job)), store_(store), control_(std::move(control)), onProgress_(std::move(onProgress)),
      batchSize_(batchSize > 0 ? batchSize : defaultBatchSize), env_(std::move(env))
{
    if (!env_.capture)
        env_.capture = FileCapture::none();
    if (!env_.checkSpace)
        env_.checkSpace = [](const QString& folder) { return DiskSpace::check(folder, 0); };
    if (!env_.attach)
        env_.attach = [](const QString& image) { return DiskImageMounter::attach(image); };
    if (!env_.detach)
        env_.detach = [](const MountedImage& image) { DiskImageMounter::detach(image); };
    progress_ = ScanProgress::fresh();
    wanted_ = CaptureSignal::wanted(job_.options);
}

QString ScanRunner::describe(const std::exception& e)
{
    if (DiskSpace::isDiskFull(e))
        return kDiskFullText;
    if (const auto* sql = dynamic_cast<const SQLiteError*>(&e))
        return sql->description();
    if (const auto* image = dynamic_cast<const DiskImageError*>(&e))
        return image->description();
    return QString::fromLocal8Bit(e.what());
}

ScanSummary ScanRunner::run()
{
    progress_.startedAt = QDateTime::currentDateTimeUtc();
    rootPath_ = rootPathOf(job_.rootURL);
    const QByteArray rootNative = FileNames::toNative(rootPath_);
    rootDev_ = DirectoryReader::deviceOf(rootNative);

    QByteArray start = rootNative;
    std::optional<QString> backupDB;
    if (!job_.subpath.isEmpty())
        start = (rootPath_ == QLatin1String("/") ? QByteArray() : rootNative) + '/' + FileNames::toNative(job_.subpath);
    else
        backupDB = TimeMachineDetector::backupDB(rootPath_);
    tmVolume_ = backupDB.has_value();

    try {
        walk(start, job_.subpath, std::nullopt);
        flush();
        if (backupDB) {
            protectedPrefixes_ << QStringLiteral("Backups.backupdb");
            scanTimeMachine(*backupDB, QString());
        }
        scanSparsebundles();
        finish(false);
    } catch (const ScanCancelled&) {
        summary_.status = ScanStatus::cancelled;
        try {
            flush();
        } catch (...) {
        }
    } catch (const std::exception& e) {
        summary_.status = ScanStatus::failed;
        log(QStringLiteral("Scan failed: ") + describe(e));
        try {
            flush();
        } catch (...) {
        }
    }

    summary_.filesFound = progress_.filesFound;
    summary_.dirsFound = progress_.dirsFound;
    summary_.bytes = progress_.bytes;
    summary_.errorCount = progress_.errors;
    progress_.phase = summary_.status == ScanStatus::completed ? QStringLiteral("Finished") : QStringLiteral("Stopped");
    if (onProgress_)
        onProgress_(progress_);
    return summary_;
}

// A failure of the final flush is passed on, so run() ends the scan as
// failed (or cancelled): its last batch is lost, and a scan that lost items
// must neither mark anything removed nor count as complete.
void ScanRunner::finish(bool partial)
{
    flush();
    if (partial)
        return;
    bool touchFailed = false;
    bool wholeVolumeProtected = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& prefix : protectedPrefixes_) {
        if (prefix.isEmpty()) {
            wholeVolumeProtected = true;
            continue;
        }
        // Rows under a folder that was not read this time stay as they are:
        // present ones count as seen, removed ones stay removed.
        try {
            store_.touchProtectedSubtree(job_.deviceID, job_.volumeID, prefix, job_.scanNo, now);
        } catch (const std::exception&) {
            touchFailed = true;
        }
    }
    if (touchFailed || wholeVolumeProtected)
        return;
    try {
        const std::optional<QString> subtree =
            job_.subpath.isEmpty() ? std::nullopt : std::optional<QString>(job_.subpath);
        summary_.removedCount =
            store_.markRemoved(job_.deviceID, job_.volumeID, subtree, job_.scanNo, QDateTime::currentDateTimeUtc());
    } catch (const std::exception&) {
        summary_.removedCount = 0;
    }
}

void ScanRunner::emitIfDue(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && emittedOnce_ && now - lastEmit_ < std::chrono::milliseconds(100))
        return;
    lastEmit_ = now;
    emittedOnce_ = true;
    if (onProgress_)
        onProgress_(progress_);
}

void ScanRunner::log(const QString& text)
{
    ++progress_.errors;
    if (summary_.errors.size() < ScanSummary::maxKeptErrors)
        summary_.errors.append(text);
}

void ScanRunner::sleepFor(std::chrono::milliseconds d)
{
    std::this_thread::sleep_for(d);
}

void ScanRunner::pauseCheckpoint()
{
    while (control_->paused() && !control_->cancelled())
        sleepFor(env_.pausePoll);
    if (control_->cancelled())
        throw ScanCancelled();
}

void ScanRunner::waitForDiskSpace()
{
    const QString folder = QFileInfo(store_.url()).path();
    std::optional<DiskSpace::Low> low = env_.checkSpace(folder);
    if (!low)
        return;
    while (low) {
        progress_.pausedForSpace = true;
        progress_.phase = QStringLiteral("Paused: ") + low->message();
        emitIfDue(true);
        while (control_->paused() && !control_->cancelled())
            sleepFor(env_.pausePoll);
        // The re-check waits in short slices so that a cancel ends the wait
        // at once rather than after the whole interval.
        for (auto waited = std::chrono::milliseconds(0); waited < env_.spaceRecheck;) {
            if (control_->cancelled()) {
                progress_.pausedForSpace = false;
                throw ScanCancelled();
            }
            const auto slice = std::min(env_.pausePoll, env_.spaceRecheck - waited);
            sleepFor(slice);
            waited += slice;
        }
        if (control_->cancelled()) {
            progress_.pausedForSpace = false;
            throw ScanCancelled();
        }
        low = env_.checkSpace(folder);
    }
    progress_.phase = QStringLiteral("Scanning");
    progress_.pausedForSpace = false;
}

bool ScanRunner::sameDate(std::optional<double> stored, const std::optional<QDateTime>& date)
{
    if (!stored && !date)
        return true;
    if (!stored || !date)
        return false;
    const double listed = double(date->toMSecsSinceEpoch()) / 1000.0;
    return std::abs(*stored - listed) < 1.0;
}

QString ScanRunner::machineName(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype at = parts.indexOf(QStringLiteral("Backups.backupdb"));
    if (at < 0 || at + 1 >= parts.size())
        return {};
    return parts[at + 1];
}

int64_t ScanRunner::packageSize(const QByteArray& nativePath)
{
    int64_t total = 0;
    int64_t seen = 0;
    QList<QByteArray> folders{nativePath};
    bool started = false;
    while (!folders.isEmpty()) {
        const QByteArray folder = folders.takeLast();
        int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (!started)
                return 0;
            continue;
        }
        started = true;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            continue;
        }
        while (const struct dirent* d = ::readdir(dir)) {
            const char* n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            struct stat st {};
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISREG(st.st_mode))
                    total += int64_t(st.st_size);
                else if (S_ISDIR(st.st_mode))
                    folders << folder + '/' + QByteArray(n);
            }
            if (++seen % 2000 == 0 && control_->cancelled()) {
                ::closedir(dir);
                return total;
            }
        }
        ::closedir(dir);
    }
    return total;
}

} // namespace qm
