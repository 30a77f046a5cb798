#include "CopyJob.h"

#include "FileNames.h"
#include "WhileAlive.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

bool existsAt(const QString& path)
{
    // A dangling link is something too: copying onto it would fail.
    struct stat st {};
    return ::lstat(FileNames::toNative(path).constData(), &st) == 0;
}

QString lastComponent(const QString& source)
{
    const QString clean = QDir::cleanPath(source);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? clean : clean.mid(slash + 1);
    return name.isEmpty() ? source : name;
}

QString errorLine(const QString& source, const std::error_code& ec)
{
    return lastComponent(source) + QStringLiteral(": ") + QString::fromStdString(ec.message());
}

QString errnoLine(const QString& source, int error)
{
    return errorLine(source, std::error_code(error, std::generic_category()));
}

// The library turns a transfer cut short into an I/O error, even when the
// destination merely filled up, which would read as a failing drive. Asked
// before the partial copy is removed, the destination tells which it was.
std::error_code explained(const std::error_code& ec, const fs::path& target)
{
    if (ec != std::errc::io_error)
        return ec;
    struct statvfs st {};
    if (::statvfs(target.parent_path().c_str(), &st) == 0 && st.f_bavail == 0)
        return std::make_error_code(std::errc::no_space_on_device);
    return ec;
}

fs::path nativePath(const QString& path)
{
    const QByteArray bytes = FileNames::toNative(path);
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
}

QString joined(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

CopyJob::CopyJob(QObject* parent) : QObject(parent) {}

CopyJob::~CopyJob()
{
    if (active_)
        active_->promise->finish();
    for (Run& r : waiting_)
        r.promise->finish();
}

void CopyJob::setFinished(bool finished)
{
    if (finished_ == finished)
        return;
    finished_ = finished;
    emit finishedChanged();
}

QFuture<void> CopyJob::run(const QList<Item>& items, const QString& destination)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    waiting_.push_back(Run{items, destination, promise});
    if (!active_)
        startNext();
    return future;
}

void CopyJob::startNext()
{
    if (active_ || waiting_.empty())
        return;
    active_ = std::make_unique<Run>(std::move(waiting_.front()));
    waiting_.pop_front();
    next_ = 0;
    setTotal(int(active_->items.size()));
    setDone(0);
    if (!errors_.isEmpty()) {
        errors_.clear();
        emit errorsChanged();
    }
    setIsRunning(true);
    setFinished(false);
    copyNext();
}

void CopyJob::copyNext()
{
    // Refused names are settled here at once; the first item that needs a
    // copy hands it to a worker and comes back through its continuation.
    while (next_ < active_->items.size()) {
        const Item item = active_->items[next_++];
        setCurrent(item.name);
        if (!isUsableName(item.name)) {
            appendError(lastComponent(item.source) + QStringLiteral(": \"") + item.name
                        + QStringLiteral("\" is not a usable file name"));
            setDone(done_ + 1);
            continue;
        }
        // Chosen here, on the main thread, just before the copy starts, so
        // two items of one run with the same name get distinct targets.
        const QString target = uniqueTarget(joined(active_->destination, item.name));
        QtConcurrent::run(&CopyJob::copyItem, item.source, target)
            .then(appContext(), whileAlive(this, [this](const QString& line) {
                if (!line.isEmpty())
                    appendError(line);
                setDone(done_ + 1);
                copyNext();
            }));
        return;
    }
    endRun();
}

void CopyJob::endRun()
{
    setIsRunning(false);
    setFinished(true);
    std::unique_ptr<Run> ended = std::move(active_);
    ended->promise->finish();
    startNext();
}

QString CopyJob::uniqueTarget(const QString& location)
{
    if (!existsAt(location))
        return location;
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    const QString folder = location.left(slash + 1);
    const QString name = location.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = folder + base + QLatin1Char(' ') + QString::number(n) + extension;
        if (!existsAt(candidate))
            return candidate;
    }
}

bool CopyJob::isUsableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString CopyJob::copyItem(const QString& source, const QString& target)
{
    const fs::path from = nativePath(source);
    const fs::path to = nativePath(target);
    const QByteArray toNative = FileNames::toNative(target);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (ec)
        return errorLine(source, ec);

    switch (status.type()) {
    case fs::file_type::symlink:
        // Made in one step, and never over something that exists.
        fs::copy(from, to, fs::copy_options::copy_symlinks, ec);
        return ec ? errorLine(source, ec) : QString();
    case fs::file_type::directory: {
        // Our own new folder, or a failure: never a merge into one that
        // appeared meanwhile. What is below it is then ours to remove.
        if (::mkdir(toNative.constData(), 0777) != 0)
            return errnoLine(source, errno);
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            ec = explained(ec, to);
            std::error_code ignored;
            fs::remove_all(to, ignored);
            return errorLine(source, ec);
        }
        std::error_code ignored;
        fs::permissions(to, fs::status(from, ignored).permissions(), ignored);
        return QString();
    }
    case fs::file_type::regular: {
        // Claim the name first; the copy then fills the empty file we own.
        const int fd = ::open(toNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return errnoLine(source, errno);
        ::close(fd);
        fs::copy(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ec = explained(ec, to);
            std::error_code ignored;
            fs::remove(to, ignored);
            return errorLine(source, ec);
        }
        return QString();
    }
    default:
        // Sockets, FIFOs and devices: the library refuses them, and nothing
        // was made.
        fs::copy(from, to, fs::copy_options::copy_symlinks, ec);
        if (!ec)
            return QString();
        return errorLine(source, ec);
    }
}

void CopyJob::setTotal(int v)
{
    if (total_ == v)
        return;
    total_ = v;
    emit totalChanged();
}

void CopyJob::setDone(int v)
{
    if (done_ == v)
        return;
    done_ = v;
    emit doneChanged();
}

void CopyJob::setCurrent(const QString& v)
{
    if (current_ == v)
        return;
    current_ = v;
    emit currentChanged();
}

void CopyJob::appendError(const QString& line)
{
    errors_.append(line);
    emit errorsChanged();
}

void CopyJob::setIsRunning(bool v)
{
    if (isRunning_ == v)
        return;
    isRunning_ = v;
    emit isRunningChanged();
}

} // namespace qm
