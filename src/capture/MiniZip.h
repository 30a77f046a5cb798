#pragma once
// A minimal ZIP reader for taking single XML members out of Office Open XML
// and OpenDocument files. It finds the end-of-central-directory record in the
// last 66,000 bytes, reads the central directory once into a table keyed by
// member name, and then reads one member at a time, stored or raw DEFLATE.
//
// Deliberately left out: multi-disk archives, ZIP64 records, encryption and
// CRC checks. The archive is hostile input: every size and offset taken from
// it is checked against what was read, and a member is never read or
// expanded beyond the caller's byte limit, which is compared with the
// directory's sizes before a single member byte is read.
//
// A reader is immutable once built and holds no open file: each read opens
// the archive on its own, so one reader may be read from several threads.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

class MiniZip final {
public:
    struct Entry {
        uint16_t method = 0;        // 0 stored, 8 DEFLATE; anything else is unreadable
        int64_t compressedSize = 0; // bytes of member data in the file
        int64_t size = 0;           // bytes once expanded
        int64_t offset = 0;         // position of the member's local header
        bool operator==(const Entry&) const = default;
    };

    // Largest central directory accepted, in bytes.
    static constexpr int64_t maxDirectoryBytes = 19'999'999;
    // How much of the file's end is searched for the end record.
    static constexpr int64_t tailWindowBytes = 66'000;

    // A reader for the archive, or nothing when the file is not an archive
    // this reader can use (or holds no member at all).
    static std::optional<MiniZip> open(const QString& path);

    // The member's bytes, or nothing when it is missing, larger than
    // `maxBytes` (stored or expanded), truncated, of another method or
    // undecodable.
    std::optional<QByteArray> read(const QString& name, int64_t maxBytes) const;

    const QHash<QString, Entry>& entries() const { return entries_; }
    QStringList names() const { return entries_.keys(); }
    const QString& path() const { return path_; }

    // Little-endian fields; 0 when the bytes are not all there.
    static uint32_t u32(const QByteArray& bytes, qsizetype pos);
    static uint16_t u16(const QByteArray& bytes, qsizetype pos);

private:
    MiniZip() = default;

    QHash<QString, Entry> entries_;
    QString path_;
};

} // namespace qm
