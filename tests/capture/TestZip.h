/*
 * Collects members in the order they are added and turns them into an archive in one pass over the
 * list. Each local header and payload goes straight into the file buffer, while the matching
 * central record gathers in a second buffer that follows the last member, with the end record
 * behind it. The setters return the object, so a damaged archive can be written as one chained
 * expression. The size and count overrides touch the central and end records alone; the local
 * headers keep the real sizes.
 */
#pragma once
// Builds ZIP archives byte by byte for the document-text and ZIP-reader
// tests: stored or DEFLATE members, and hooks to damage the result in the
// ways real broken files are damaged (wrong sizes, a cut-off tail, a comment,
// an extra field that differs between the local and the central header).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <optional>

namespace qm::test {

class TestZip {
public:
    // An aggregate: the short add() fills name, data and deflate by position, so these three must
    // stay first and in this order.
    struct Member {
        QByteArray name;
        QByteArray data;
        bool deflate = true;
        // Overrides of what the central record declares.
        std::optional<uint32_t> declaredSize;
        std::optional<uint32_t> declaredCompressedSize;
        // Changes the number in both headers but not the payload, which still follows `deflate`.
        uint16_t method = 0xFFFF; // 0xFFFF: 8 or 0 as `deflate` says
        // The central record declares an extra length of 0, so a reader that finds the data from
        // central lengths starts localExtra.size() bytes too early.
        QByteArray localExtra;    // extra field in the local header only
    };

    TestZip& add(const QByteArray& name, const QByteArray& data, bool deflate = true)
    {
        members_.append({name, data, deflate});
        return *this;
    }
    TestZip& add(Member member)
    {
        members_.append(std::move(member));
        return *this;
    }
    TestZip& comment(const QByteArray& text)
    {
        comment_ = text;
        return *this;
    }
    // A different record count in the end record than the records written.
    TestZip& declaredCount(uint16_t count)
    {
        // Fills both count fields of the end record.
        declaredCount_ = count;
        return *this;
    }
    // Leaves the directory's offset true; just its stated length changes.
    TestZip& declaredDirectorySize(uint32_t size)
    {
        declaredDirSize_ = size;
        return *this;
    }

    // Negative window bits give a bare DEFLATE stream without zlib's header and checksum, which is
    // the form a ZIP member holds.
    static QByteArray rawDeflate(const QByteArray& data)
    {
        z_stream zs {};
        deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out;
        // With room for deflateBound() bytes, one Z_FINISH call completes the stream; the surplus
        // is cut off by total_out.
        out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))));
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        zs.avail_in = uInt(data.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FINISH);
        out.truncate(qsizetype(zs.total_out));
        deflateEnd(&zs);
        return out;
    }

    QByteArray bytes() const
    {
        QByteArray file;
        QByteArray dir;
        for (const Member& m : members_) {
            const QByteArray payload = m.deflate ? rawDeflate(m.data) : m.data;
            const uint16_t method = m.method != 0xFFFF ? m.method : (m.deflate ? 8 : 0);
            // ZIP checks the uncompressed data, so the sum is taken over m.data and not over the
            // payload.
            const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), uInt(m.data.size())));
            // Must be read before the header is appended: the first member gets 0.
            const uint32_t offset = uint32_t(file.size());
            file += u32(0x04034b50);
            file += u16(20) + u16(0) + u16(method) + u16(0) + u16(0x21);
            file += u32(crc) + u32(uint32_t(payload.size())) + u32(uint32_t(m.data.size()));
            file += u16(uint16_t(m.name.size())) + u16(uint16_t(m.localExtra.size()));
            file += m.name + m.localExtra + payload;

            dir += u32(0x02014b50);
            dir += u16(20) + u16(20) + u16(0) + u16(method) + u16(0) + u16(0x21);
            dir += u32(crc);
            dir += u32(m.declaredCompressedSize.value_or(uint32_t(payload.size())));
            dir += u32(m.declaredSize.value_or(uint32_t(m.data.size())));
            dir += u16(uint16_t(m.name.size())) + u16(0) + u16(0);
            dir += u16(0) + u16(0) + u32(0) + u32(offset);
            dir += m.name;
        }
        // Taken before the directory is appended, so it points at the first central record.
        const uint32_t dirOffset = uint32_t(file.size());
        file += dir;
        file += u32(0x06054b50) + u16(0) + u16(0);
        const uint16_t count = declaredCount_.value_or(uint16_t(members_.size()));
        file += u16(count) + u16(count);
        file += u32(declaredDirSize_.value_or(uint32_t(dir.size()))) + u32(dirOffset);
        file += u16(uint16_t(comment_.size())) + comment_;
        return file;
    }

    bool write(const QString& path) const { return writeBytes(path, bytes()); }

    static bool writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    static QByteArray u16(uint16_t v)
    {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        return QByteArray(b, 2);
    }
    // Low byte first whatever the host's order: 0x04034b50 becomes 50 4b 03 04.
    static QByteArray u32(uint32_t v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        return QByteArray(b, 4);
    }

private:
    QList<Member> members_;
    QByteArray comment_;
    std::optional<uint16_t> declaredCount_;
    std::optional<uint32_t> declaredDirSize_;
};

} // namespace qm::test
