/*
 * Checks how devices and volumes are recognised again through prefixed string keys such as uuid:
 * or weak:. The first test fixes which keys a set of volume facts yields and in what order, the
 * second how such keys pick one candidate, and the third how network sources and URLs are brought
 * to one spelling. The last covers the eight-digit hex disc ID, computed either from raw
 * table-of-contents bytes or from track start frames. The tests share no state, and the tables
 * print the case or input on failure.
 */
#include "DeviceIdentity.h"

#include <gtest/gtest.h>

using namespace qm;
using DeviceIdentity::VolumeFacts;

namespace {

std::optional<QString> none()
{
    return std::nullopt;
}

} // namespace

TEST(DeviceIdentity, VolumeKeysInOrder)
{
    struct Case {
        const char* what;
        VolumeFacts facts;
        QStringList keys;
    };
    // Name, capacity and file system type are filled in too, yet no weak key is expected, because
    // the UUID keys are there. The serialOnly facts show that a serial number alone does not
    // suppress the weak key.
    VolumeFacts disk;
    disk.volumeUUID = "A1";
    disk.mediaUUID = "M1";
    disk.serial = "S1";
    disk.name = "Disk";
    disk.capacity = 5;
    disk.fsType = "ext4";

    VolumeFacts serialOnly;
    serialOnly.serial = "S2";
    serialOnly.name = "Stick";
    serialOnly.capacity = 64;
    serialOnly.fsType = "VFAT";

    VolumeFacts bare;
    bare.name = "Backup";
    bare.capacity = 0;
    bare.fsType = "APFS";

    // For this optical volume the disc ID is the sole key: the media UUID M2 is set but must not
    // turn up, and neither may a weak key made from the name.
    VolumeFacts cd;
    cd.discID = "08025603";
    cd.mediaUUID = "M2";
    cd.isOptical = true;
    cd.name = "Audio CD";

    VolumeFacts share;
    share.serverShare = "smb://host/share";
    share.volumeUUID = ""; // an empty UUID forms no key
    share.name = "share";

    const Case cases[] = {
        {"local disk", disk, {"uuid:A1", "media:M1", "serial:S1"}},
        {"serial only", serialOnly, {"serial:S2", "weak:stick|64|vfat"}},
        {"nothing but name", bare, {"weak:backup|0|apfs"}},
        {"audio cd", cd, {"disc:08025603"}},
        {"share", share, {"net:smb://host/share"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceIdentity::volumeKeys(c.facts), c.keys) << c.what;

    // Name and file system type are lower-cased, including letters outside ASCII, while the
    // capacity goes in as a plain decimal number, even when it is negative.
    EXPECT_EQ(DeviceIdentity::weakKey("Backup", 1000, "APFS"), "weak:backup|1000|apfs");
    EXPECT_EQ(DeviceIdentity::weakKey("ÄRGER", -3, "Ext4"), "weak:ärger|-3|ext4");
}

TEST(DeviceIdentity, MatchingOrder)
{
    const QList<IdentityCandidate> netVsUuid = {{"X", {"uuid:A"}}, {"Y", {"net:B"}}};
    const QList<IdentityCandidate> keyOrder = {{"X", {"uuid:C"}}, {"Y", {"uuid:A"}}};
    const QList<IdentityCandidate> weakOnly = {{"W", {"weak:w|1|apfs"}}};
    const QList<IdentityCandidate> serialHolder = {{"S", {"serial:123", "weak:w|1|apfs"}}};
    const QList<IdentityCandidate> twoHolders = {{"first", {"uuid:A"}}, {"second", {"uuid:A"}}};
    const QList<IdentityCandidate> mediaVsDisc = {{"M", {"media:Q"}}, {"D", {"disc:0000abcd"}}};

    struct Case {
        const char* what;
        QStringList keys;
        QList<IdentityCandidate> candidates;
        // The result expected from match; device below is the one expected from matchDevice for
        // the same keys and candidates.
        std::optional<QString> volume;
        std::optional<QString> device;
    };
    // The rank of the prefix decides first, then the order of the keys, then the order of the
    // candidates. With keys uuid:A, uuid:C and candidates X (uuid:C), Y (uuid:A), A is looked up
    // first, so Y wins although X comes earlier in the list. A uuid key that finds nobody still
    // blocks the weak key, but a serial does not: "serial with weak" reaches S through
    // weak:w|1|apfs.
    const Case cases[] = {
        {"net outranks uuid", {"uuid:A", "net:B"}, netVsUuid, QString("Y"), none()},
        {"earlier key wins in one prefix", {"uuid:A", "uuid:C"}, keyOrder, QString("Y"), none()},
        {"disc outranks media", {"media:Q", "disc:0000abcd"}, mediaVsDisc, QString("D"), none()},
        {"earlier candidate wins", {"uuid:A"}, twoHolders, QString("first"), none()},
        {"strong key blocks the weak one", {"uuid:A", "weak:w|1|apfs"}, weakOnly, none(), none()},
        {"weak key alone matches", {"weak:w|1|apfs"}, weakOnly, QString("W"), none()},
        {"serial never matches a volume", {"serial:123"}, serialHolder, none(), QString("S")},
        {"serial with weak", {"serial:123", "weak:w|1|apfs"}, serialHolder, QString("S"), QString("S")},
        {"case matters", {"uuid:a"}, keyOrder, none(), none()},
        {"no candidates", {"uuid:A", "serial:123"}, {}, none(), none()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceIdentity::match(c.keys, c.candidates), c.volume) << c.what;
        EXPECT_EQ(DeviceIdentity::matchDevice(c.keys, c.candidates), c.device) << c.what;
    }
}

TEST(DeviceIdentity, ShareKeys)
{
    struct Case {
        QString source;
        QString type;
        std::optional<QString> key;
    };
    // For the SMB and AFP types the user part is cut at the last @, so user;auth@x@Host leaves
    // Host, and percent escapes are decoded. An NFS source keeps %20 as written. The type decides
    // how the source is read and is compared without regard to case, so Filer:/Export gives no key
    // when the type is ext4.
    const Case cases[] = {
        {"//guest@FileServer/Media%20Files", "smbfs", QString("smb://fileserver/media files")},
        {"//guest@FileServer/Media%20Files", "cifs", QString("smb://fileserver/media files")},
        {"//guest@FileServer/Media%20Files", "smb3", QString("smb://fileserver/media files")},
        {"//guest@FileServer/Media%20Files", "afpfs", QString("afp://fileserver/media files")},
        {"//user;auth@x@Host/Share", "cifs", QString("smb://host/share")},
        {"//Host/100%zz", "cifs", QString("smb://host/100%zz")}, // bad escape kept as written
        {"Filer:/Export/Home", "nfs", QString("nfs://filer/export/home")},
        {"Filer:/Export/Home", "nfs4", QString("nfs://filer/export/home")},
        {"Filer:/Export/Media%20Files", "NFS", QString("nfs://filer/export/media%20files")},
        {"//HostOnly", "cifs", none()},
        {"FilerWithoutColon", "nfs", none()},
        {"/dev/sdb1", "ext4", none()},
        {"Filer:/Export", "ext4", none()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceIdentity::networkKey(c.source, c.type), c.key) << qPrintable(c.source + " " + c.type);

    struct UrlCase {
        QString url;
        std::optional<QString> key;
    };
    // User, password, port, query, fragment and trailing slashes must all vanish. A server without
    // a path is accepted here, unlike the mount source //HostOnly above.
    const UrlCase urls[] = {
        {"smb://Guest@FileServer/Media%20Files/", QString("smb://fileserver/media files")},
        {"afp://Server/", QString("afp://server")},
        {"afp://Server///", QString("afp://server")},
        {"SMB://user:pw@Nas:445/Photos/2020?x=1#f", QString("smb://nas/photos/2020")},
        {"nfs://Filer/Export/%C3%84", QString("nfs://filer/export/ä")},
        {"file:///Volumes/x", none()},
        {"not a url", none()},
        {"", none()},
    };
    for (const UrlCase& c : urls)
        EXPECT_EQ(DeviceIdentity::normalizeNetworkKey(c.url), c.key) << qPrintable(c.url);
}

namespace {

// A raw CD table of contents: 4-byte header, then 11-byte descriptors whose
// point fields carry minute, second and frame.
QByteArray toc(const QList<std::pair<int, int>>& pointsAndFrames, int trailingBytes = 0)
{
    QByteArray out(4, '\0');
    for (auto [point, frames] : pointsAndFrames) {
        QByteArray d(11, '\0');
        d[0] = 1;
        d[3] = char(point);
        // Splits the frame count at 75 frames a second: 15000 frames are 200 s, stored as minute
        // 3, second 20, frame 0.
        d[8] = char(frames / 75 / 60);
        d[9] = char(frames / 75 % 60);
        d[10] = char(frames % 75);
        out += d;
    }
    out += QByteArray(trailingBytes, '\x7f');
    return out;
}

} // namespace

TEST(DeviceIdentity, AudioDiscID)
{
    // Three tracks at 2 s, 200 s and 400 s, lead-out at 600 s:
    // digit sums 2 + 2 + 4 = 8, length 600 - 2 = 598 s, 3 tracks.
    const QByteArray fixture = toc({{0xA0, 0}, {0xA1, 0}, {1, 150}, {2, 15000}, {0xA2, 100}, {3, 30000}, {0xA2, 45000}},
                                   /*trailingBytes=*/7);
    // The fixture holds its tracks out of order and two 0xA2 entries, of which the later one
    // (45000) must count. The seven trailing bytes are too few for another descriptor and must be
    // ignored.
    EXPECT_EQ(DeviceIdentity::audioDiscID(fixture), QString("08025603"));
    EXPECT_EQ(DeviceIdentity::audioDiscID(QList<int>{150, 15000, 30000}, 45000), QString("08025603"));

    // A one-track disc: frames 182 (2 s) and lead-out 16 min 7 s 74 frames.
    EXPECT_EQ(DeviceIdentity::audioDiscID(QList<int>{182}, (16 * 60 + 7) * 75 + 74),
              QStringLiteral("%1").arg((2u << 24) | (965u << 8) | 1u, 8, 16, QLatin1Char('0')));

    // After the 4-byte header only 10 bytes remain, one short of a whole descriptor.
    EXPECT_EQ(DeviceIdentity::audioDiscID(QByteArray(14, '\0')), none());
    EXPECT_EQ(DeviceIdentity::audioDiscID(toc({{1, 150}, {2, 15000}})), none()) << "no lead-out";
    EXPECT_EQ(DeviceIdentity::audioDiscID(toc({{0xA2, 45000}})), none()) << "no track";
    EXPECT_EQ(DeviceIdentity::audioDiscID(QList<int>{}, 45000), none());
}
