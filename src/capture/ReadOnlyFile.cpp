/*
 * Holds one descriptor from construction to destruction and reads with pread at explicit offsets,
 * so calls leave no file position behind for the next one.
 */
#include "ReadOnlyFile.h"

#include "NativeFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

ReadOnlyFile::ReadOnlyFile(const QString& path)
{
    fd_ = NativeFile::openReadOnly(path);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<int64_t> ReadOnlyFile::size() const
{
    if (fd_ < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return std::nullopt;
    return int64_t(st.st_size);
}

std::optional<QByteArray> ReadOnlyFile::readAt(int64_t offset, int64_t count) const
{
    if (fd_ < 0 || offset < 0 || count < 0)
        return std::nullopt;
    // A caller's limit may exceed what the file holds; never allocate more
    // than the file could give.
    if (auto total = size()) {
        const int64_t available = *total > offset ? *total - offset : 0;
        // With 100 bytes in the file, 50 asked at offset 90 become 10, and at offset 200 become 0,
        // which gives an empty array rather than nothing.
        count = std::min(count, available);
    }
    QByteArray out;
    out.resize(qsizetype(count));
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        // The file ended before count was reached, for instance because it shrank after size();
        // the truncate below drops the unfilled tail.
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(qsizetype(done));
    return out;
}

} // namespace qm
