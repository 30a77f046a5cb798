#pragma once
// Identity keys: how a drive, disc, share or disk image is recognised again
// when it is mounted, whatever its name or mount point is now. Pure functions
// without state.
//
// A key is a prefix and a value. "net:", "uuid:", "disc:" and "media:" are
// strong and matched in that priority order; "serial:" only finds a device;
// "weak:" (name, capacity, type) stands in only for a volume without any
// strong key. Keys compare as whole texts, case included.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

// A stored record as matching sees it: the identifier the caller chose and
// the record's stored keys.
struct IdentityCandidate {
    QString id;
    QStringList keys;

    bool operator==(const IdentityCandidate&) const = default;
};

size_t qHash(const IdentityCandidate& c, size_t seed = 0);

namespace DeviceIdentity {

// The strong prefixes in priority order.
QStringList strongPrefixes();
bool isStrong(const QString& key);

// What a probed volume reports that its keys are made from.
struct VolumeFacts {
    QString serverShare;
    std::optional<QString> volumeUUID;
    std::optional<QString> discID;
    std::optional<QString> mediaUUID;
    bool isOptical = false;
    QString serial;
    QString name;
    int64_t capacity = 0;
    QString fsType;
};

// The keys of a volume in their fixed order: net, uuid, disc, media (never
// for optical media), serial, and the weak key only when nothing so far is
// strong.
QStringList volumeKeys(const VolumeFacts& facts);

// "weak:" + name lower-cased + "|" + capacity + "|" + type lower-cased.
QString weakKey(const QString& name, int64_t capacity, const QString& fsType);

// The candidate a probed volume belongs to: a higher-priority prefix wins
// over any lower one, then the earlier key, then the earlier candidate. The
// weak key is tried only when the volume has no strong key at all.
std::optional<QString> match(const QStringList& keys, const QList<IdentityCandidate>& candidates);

// The candidate found by a "serial:" key, earlier key first.
std::optional<QString> matchDevice(const QStringList& keys, const QList<IdentityCandidate>& candidates);

// The share key of a share's URL: scheme://host/path, lower-cased, escapes
// decoded, trailing slashes gone; user, port, query and fragment dropped.
std::optional<QString> normalizeNetworkKey(const QString& url);

// The share key of a mount source: "//[user@]host/share" gives smb (afp for
// "afpfs"), "host:/export" of an NFS mount gives nfs. "nfs4" counts as nfs;
// the SMB types of this platform ("cifs", "smb3") need nothing special,
// since any "//" source is an SMB share unless the type says AFP.
std::optional<QString> networkKey(const QString& mountSource, const QString& fsType);

// The CDDB disc id of an audio CD from its raw table of contents: a 4-byte
// header, then 11-byte descriptors whose point 1..99 is a track and 0xA2
// the lead-out.
std::optional<QString> audioDiscID(const QByteArray& toc);
// The same from absolute frame addresses (75 per second, lead-in included).
std::optional<QString> audioDiscID(const QList<int>& trackOffsetsFrames, int leadOutFrames);

} // namespace DeviceIdentity

} // namespace qm
