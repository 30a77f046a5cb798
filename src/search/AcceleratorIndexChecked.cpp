#include "AcceleratorIndexChecked.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace qm::AcceleratorIndexChecked {

namespace {

// Layout: magic, layout version, four bytes of zeros, then the identity's
// eight numbers in their order, each eight bytes in the machine's order.
constexpr char kMagic[8] = {'Q', 'M', 'S', 'R', 'C', 'H', 'O', 'K'};
constexpr uint32_t kLayout = 2;
constexpr size_t kFields = 16;
constexpr size_t kBytes = kFields + 8 * 8;

// Local file systems with change times of their own to the nanosecond.
constexpr uint64_t kTrustedFileSystems[] = {
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // xfs
    0x9123683E, // btrfs
    0x01021994, // tmpfs
    0xF2F52010, // f2fs
    0xCA451A4E, // bcachefs
};

bool keepsIdentity(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    return std::find(std::begin(kTrustedFileSystems), std::end(kTrustedFileSystems), uint64_t(fs.f_type))
           != std::end(kTrustedFileSystems);
}

// The system's boot id, as two numbers; nothing when it cannot be read.
std::optional<std::array<uint64_t, 2>> bootID()
{
    static const std::optional<std::array<uint64_t, 2>> id = []() -> std::optional<std::array<uint64_t, 2>> {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray hex = file.readAll().trimmed().replace('-', QByteArray());
        bool high = false, low = false;
        const std::array<uint64_t, 2> out = {hex.left(16).toULongLong(&high, 16), hex.mid(16).toULongLong(&low, 16)};
        if (hex.size() != 32 || !high || !low)
            return std::nullopt;
        return out;
    }();
    return id;
}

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
    const uint64_t fields[8] = {file.device,    file.inode,        file.bytes,  uint64_t(file.writtenNs),
                                uint64_t(file.changedNs), file.checksum, file.boot[0], file.boot[1]};
    std::memcpy(p + kFields, fields, sizeof fields);
    return out;
}

} // namespace

std::optional<Identity> identityOf(int fd, uint64_t checksum)
{
    struct stat st {};
    const std::optional<std::array<uint64_t, 2>> boot = bootID();
    if (!boot || !keepsIdentity(fd) || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{uint64_t(st.st_dev),     uint64_t(st.st_ino),     uint64_t(st.st_size),
                    nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), checksum,
                    {(*boot)[0], (*boot)[1]}};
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
