/*
 * Builds the prefixed text keys by which a volume is recognised again, and looks them up among
 * known candidates. volumeKeys() turns a volume's facts into keys; match() finds the same volume
 * by them, while matchDevice() compares serials alone. networkKey() and normalizeNetworkKey()
 * bring mount sources and URLs to one spelling of a share, and audioDiscID() computes an id for
 * discs that have no file system. Keys are compared as exact strings, so a change to a prefix, the
 * lower-casing or the number format stops stored keys from matching.
 */
#include "DeviceIdentity.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace qm {

size_t qHash(const IdentityCandidate& c, size_t seed)
{
    return qHashMulti(seed, c.id, c.keys);
}

namespace DeviceIdentity {

namespace {

const QString kNet = QStringLiteral("net:");
const QString kUuid = QStringLiteral("uuid:");
const QString kDisc = QStringLiteral("disc:");
const QString kMedia = QStringLiteral("media:");
const QString kSerial = QStringLiteral("serial:");
const QString kWeak = QStringLiteral("weak:");

// Percent-decodes and checks that the bytes are UTF-8; nothing otherwise.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // The bytes must form whole UTF-8 characters: "%C3%A9" decodes to one letter, while a lone
    // "%FF" gives nullopt.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A "%" that starts no valid escape is kept by the byte decoder; the URL
    // is malformed then, and the caller falls back.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (text.contains(badEscape))
        return std::nullopt;
    return out;
}

} // namespace

QStringList strongPrefixes()
{
    return {kNet, kUuid, kDisc, kMedia};
}

bool isStrong(const QString& key)
{
    return key.startsWith(kNet) || key.startsWith(kUuid) || key.startsWith(kDisc) || key.startsWith(kMedia);
}

QStringList volumeKeys(const VolumeFacts& f)
{
    QStringList keys;
    if (!f.serverShare.isEmpty())
        keys << kNet + f.serverShare;
    if (f.volumeUUID && !f.volumeUUID->isEmpty())
        keys << kUuid + *f.volumeUUID;
    if (f.discID && !f.discID->isEmpty())
        keys << kDisc + *f.discID;
    // A pressed or burnt disc carries no medium UUID worth trusting: drives
    // report the same one for different discs.
    if (f.mediaUUID && !f.mediaUUID->isEmpty() && !f.isOptical)
        keys << kMedia + *f.mediaUUID;
    // A serial belongs to the hardware, which several partitions can share, so it does not count
    // as strong: a volume with only a serial gets a weak key as well.
    if (!f.serial.isEmpty())
        keys << kSerial + f.serial;
    bool anyStrong = false;
    for (const QString& k : keys)
        anyStrong = anyStrong || isStrong(k);
    if (!anyStrong)
        keys << weakKey(f.name, f.capacity, f.fsType);
    return keys;
}

// The last resort for a volume without a strong key: "Photos", 1000 and "ExFAT" give
// "weak:photos|1000|exfat". Capacity is compared exactly, so a resized volume gets another key.
QString weakKey(const QString& name, int64_t capacity, const QString& fsType)
{
    return kWeak + name.toLower() + QLatin1Char('|') + QString::number(capacity) + QLatin1Char('|') +
           fsType.toLower();
}

// Goes by the order of strongPrefixes(), not that of `keys`, so a share match wins over a UUID
// match. Among candidates holding the same key the first in the list wins. Serial keys are not
// looked at here.
std::optional<QString> match(const QStringList& keys, const QList<IdentityCandidate>& candidates)
{
    bool anyStrong = false;
    for (const QString& prefix : strongPrefixes()) {
        for (const QString& key : keys) {
            if (!key.startsWith(prefix))
                continue;
            anyStrong = true;
            for (const IdentityCandidate& c : candidates)
                if (c.keys.contains(key))
                    return c.id;
        }
    }
    // A strong key that matched nobody settles it: this is another volume. Going on to the weak
    // key could take it for one that merely shares its name, size and type.
    if (anyStrong)
        return std::nullopt;
    for (const QString& key : keys) {
        if (!key.startsWith(kWeak))
            continue;
        for (const IdentityCandidate& c : candidates)
            if (c.keys.contains(key))
                return c.id;
    }
    return std::nullopt;
}

std::optional<QString> matchDevice(const QStringList& keys, const QList<IdentityCandidate>& candidates)
{
    for (const QString& key : keys) {
        if (!key.startsWith(kSerial))
            continue;
        for (const IdentityCandidate& c : candidates)
            if (c.keys.contains(key))
                return c.id;
    }
    return std::nullopt;
}

std::optional<QString> normalizeNetworkKey(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    QString path = percentDecoded(encodedPath).value_or(url.path(QUrl::PrettyDecoded));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return scheme + QStringLiteral("://") + host + path.toLower();
}

std::optional<QString> networkKey(const QString& mountSource, const QString& fsTypeIn)
{
    // Both NFS type names must lead to the same key, or a share would turn into a new volume when
    // mounted with the other version.
    QString fsType = fsTypeIn.toLower();
    if (fsType == QLatin1String("nfs4"))
        fsType = QStringLiteral("nfs");
    if (mountSource.startsWith(QLatin1String("//"))) {
        const QString rest = mountSource.mid(2);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return std::nullopt;
        QString host = rest.left(slash);
        const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            host = host.mid(at + 1);
        const QString rawShare = rest.mid(slash + 1);
        const QString share = percentDecoded(rawShare).value_or(rawShare);
        const QString scheme = fsType == QLatin1String("afpfs") ? QStringLiteral("afp") : QStringLiteral("smb");
        return scheme + QStringLiteral("://") + host.toLower() + QLatin1Char('/') + share.toLower();
    }
    if (fsType == QLatin1String("nfs")) {
        const qsizetype colon = mountSource.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        return QStringLiteral("nfs://") + mountSource.left(colon).toLower() + mountSource.mid(colon + 1).toLower();
    }
    return std::nullopt;
}

std::optional<QString> audioDiscID(const QByteArray& toc)
{
    if (toc.size() < 15)
        return std::nullopt;
    QList<int> tracks;
    std::optional<int> leadOut;
    const auto byte = [&](qsizetype i) { return int(static_cast<unsigned char>(toc.at(i))); };
    // After a 4-byte header come entries of 11 bytes, hence the minimum of 15 above; an incomplete
    // last entry is skipped. Byte 3 tells a track number from the lead-out (0xA2), and bytes 8 to
    // 10 hold minute, second and frame at 75 frames a second, so 0:02:00 is frame 150. With
    // several lead-outs the last one counts.
    for (qsizetype off = 4; off + 11 <= toc.size(); off += 11) {
        const int point = byte(off + 3);
        const int frames = (byte(off + 8) * 60 + byte(off + 9)) * 75 + byte(off + 10);
        if (point >= 1 && point <= 99)
            tracks.append(frames);
        else if (point == 0xA2)
            leadOut = frames;
    }
    if (!leadOut)
        return std::nullopt;
    return audioDiscID(tracks, *leadOut);
}

std::optional<QString> audioDiscID(const QList<int>& trackOffsetsFrames, int leadOutFrames)
{
    if (trackOffsetsFrames.isEmpty())
        return std::nullopt;
    auto digitSum = [](int64_t v) {
        // Digits of the magnitude: a negative address cannot come from a
        // table of contents, but must not loop or go negative either.
        uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        int64_t sum = 0;
        while (u > 0) {
            sum += int64_t(u % 10);
            u /= 10;
        }
        return sum;
    };
    int64_t n = 0;
    for (int frames : trackOffsetsFrames)
        n += digitSum(frames / 75);
    // This is the CDDB disc id: digit sums of the start seconds modulo 255 in the top byte,
    // playing time in seconds in the middle two, track count in the lowest. Tracks at frames 150
    // and 15000 with the lead-out at 30000 start at seconds 2 and 200 and end at 400, so n is 4, t
    // is 398 and the id is "04018e02". Each position is cut to whole seconds before subtracting;
    // doing it afterwards could change the id.
    const int64_t t = int64_t(leadOutFrames / 75) - trackOffsetsFrames.first() / 75;
    const uint64_t id = (uint64_t(n % 255) << 24) | (uint64_t(t) << 8) | uint64_t(trackOffsetsFrames.size());
    return QStringLiteral("%1").arg(uint32_t(id & 0xffffffffu), 8, 16, QLatin1Char('0'));
}

} // namespace DeviceIdentity

} // namespace qm
