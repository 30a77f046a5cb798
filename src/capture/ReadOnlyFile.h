#pragma once
// A file opened only for reading, the way content readers must open files on
// catalogued media: without updating its access time where the kernel lets
// us (O_NOATIME is refused with EPERM for files we do not own, and then we
// fall back to a plain read-only open), and with positioned reads so that
// one open file can be read at any offset without shared seek state.
//
// Reads loop over short counts and EINTR; a read error gives nothing, while
// reaching the end of the file early gives the bytes that were there.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's size in bytes; absent when it cannot be determined.
    std::optional<int64_t> size() const;
    // Up to `count` bytes from `offset`; fewer at the end of the file.
    std::optional<QByteArray> readAt(int64_t offset, int64_t count) const;

private:
    int fd_ = -1;
};

} // namespace qm
