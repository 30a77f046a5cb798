#include "AcceleratorIndexChecked.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <cstring>
#include <thread>

#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::AcceleratorIndexChecked {

namespace {

// Layout: magic, layout version, four bytes of zeros, then the identity's
// six fields in their order, each eight bytes in the machine's order.
constexpr char kMagic[8] = {'Q', 'M', 'S', 'R', 'C', 'H', 'O', 'K'};
constexpr uint32_t kLayout = 1;
constexpr size_t kFields = 16;
constexpr size_t kBytes = kFields + 6 * 8;

// The longest tick of the clock the system dates changes by (100 a second).
constexpr int64_t kTickNs = 10'000'000;

int64_t nanoseconds(const struct timespec& t)
{
    return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec);
}

int64_t settledIn(const Identity& file)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return file.changedNs + kTickNs - nanoseconds(now);
}

QByteArray bytesOf(const Identity& file)
{
    QByteArray out(kBytes, '\0');
    char* p = out.data();
    std::memcpy(p, kMagic, 8);
    std::memcpy(p + 8, &kLayout, 4);
    const uint64_t fields[6] = {file.device,           file.inode,           file.bytes,
                                uint64_t(file.writtenNs), uint64_t(file.changedNs), file.checksum};
    std::memcpy(p + kFields, fields, sizeof fields);
    return out;
}

} // namespace

std::optional<Identity> identityOf(int fd, uint64_t checksum)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{uint64_t(st.st_dev), uint64_t(st.st_ino),      uint64_t(st.st_size),
                    nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), checksum};
}

QString pathBeside(const QString& indexPath)
{
    return indexPath + QStringLiteral(".checked");
}

bool isRecorded(const QString& indexPath, const Identity& file)
{
    // Not waiting for a writer, should the name be a pipe's.
    const int fd = ::open(QFile::encodeName(pathBeside(indexPath)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // One byte more than a record: a longer file is not one.
    char read[kBytes + 1];
    const ssize_t n = ::pread(fd, read, sizeof read, 0);
    ::close(fd);
    return n == ssize_t(kBytes) && std::memcmp(read, bytesOf(file).constData(), kBytes) == 0;
}

bool isSettled(const Identity& file)
{
    return settledIn(file) <= 0;
}

void record(const QString& indexPath, const Identity& file)
{
    QSaveFile out(pathBeside(indexPath));
    const QByteArray bytes = bytesOf(file);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
        out.commit();
}

void recordWritten(const QString& indexPath, int fd, uint64_t checksum)
{
    const std::optional<Identity> placed = identityOf(fd, checksum);
    if (!placed)
        return;
    const int64_t wait = settledIn(*placed);
    if (wait > kTickNs)
        return; // a clock set back since
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    if (isSettled(*placed) && identityOf(fd, checksum) == placed)
        record(indexPath, *placed);
}

} // namespace qm::AcceleratorIndexChecked
