/*
 * Builds one volume record in layers, each of which may refine what the one before it set. Space
 * is read first, since a failure there ends the probe; then come the mount table's facts, the
 * device facts, the share key of a network mount, a fallback kind and last the look at the root
 * folder. The device layer first works out flags such as removable and internal and then picks the
 * kind from them, so the order inside it matters too. The startup variants run the same probe and
 * then overwrite its flags and kind. No step changes shared state, and the blocking calls are the
 * space reading, the device lookups and the root listing.
 */
#include "VolumeProbe.h"

#include "DeviceIdentity.h"
#include "TimeMachineDetector.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/statvfs.h>

namespace qm::VolumeProbe {

namespace {

// Inclusive upper bound, compared with the record's capacity, up to which a removable USB volume
// counts as a stick. Above it the volume falls through to the external drive kinds.
constexpr int64_t kUsbStickLimit = 1'100'000'000'000;

// "fuse.afpfs" is tested as "afpfs": fuse file systems carry their real type
// as a subtype.
QString baseType(const QString& fsType)
{
    // Lower-casing comes first so that "FUSE.Afpfs" loses its prefix as well and gives "afpfs". A
    // bare "fuse" has no dot and stays as it is.
    const QString lower = fsType.toLower();
    return lower.startsWith(QLatin1String("fuse.")) ? lower.mid(5) : lower;
}

QString lastComponent(const QString& path)
{
    // Trailing slashes go first, or the name would come out empty: "/media/usb//" gives "usb". The
    // size check keeps the last slash of "/", which is returned as it stands.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return p;
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole string.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Strips blanks at both ends and leaves inner ones alone. Line breaks count as blanks on request,
// which the serial numbers use.
QString trimmed(const QString& s, bool lineBreaks)
{
    qsizetype begin = 0, end = s.size();
    const auto blank = [lineBreaks](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t')
               || (lineBreaks && (c == QLatin1Char('\n') || c == QLatin1Char('\r')));
    };
    while (begin < end && blank(s[begin]))
        ++begin;
    // Stopping at begin matters for a string of nothing but blanks: both indexes meet at its end
    // and the result is empty.
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// udev writes unsafe bytes of a value as "\xNN" in its "_ENC" properties.
QString decodeUdev(const QString& encoded)
{
    // Collects raw bytes and converts them once at the end, because a character outside ASCII
    // spans several escapes: "\xc3\xa4" is two bytes but one letter, and decoding each alone would
    // spoil it.
    QByteArray bytes;
    const QByteArray in = encoded.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        // The bound makes sure that both digits exist before they are read. A cut-off or malformed
        // escape is copied through literally.
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(static_cast<char>(value));
                // Three here plus the loop's own step pass over the four characters of the escape.
                i += 3;
                continue;
            }
        }
        bytes.append(in[i]);
    }
    return QString::fromUtf8(bytes);
}

// The first non-empty of an escaped udev property, its plain form and a sysfs attribute.
QString hardwareText(const BlockFacts& f, const char* key, const char* attribute)
{
    const QString k = QString::fromLatin1(key);
    // The escaped form goes first because udev's plain form has blanks replaced by underscores.
    QString value = trimmed(decodeUdev(f.property(k + QLatin1String("_ENC"))), false);
    if (value.isEmpty())
        value = trimmed(f.property(k), false);
    if (value.isEmpty() && attribute)
        value = trimmed(f.attribute(QString::fromLatin1(attribute)), false);
    return value;
}

// Matches by prefix, so one call covers a whole family: "ID_CDROM_MEDIA_BD" also finds
// "ID_CDROM_MEDIA_BD_RE". A value other than exactly "1" does not count.
bool propertyIsOne(const BlockFacts& f, const QString& prefix)
{
    for (auto it = f.properties.constBegin(); it != f.properties.constEnd(); ++it)
        if (it.key().startsWith(prefix) && it.value() == QLatin1String("1"))
            return true;
    return false;
}

enum class Medium { unknown, solid, rotating };

// What each lower-cased base type of a network mount is handed to the share
// key as: the Linux names map onto the types the key knows.
QString shareKeyType(const QString& base)
{
    // Types not named here, such as cifs or smb3, pass through unchanged.
    if (base == QLatin1String("nfs4"))
        return QStringLiteral("nfs");
    if (base.startsWith(QLatin1String("afp")))
        return QStringLiteral("afpfs");
    return base;
}

// The result points into the caller's list, or is null when the path is not in it. It is valid
// while that list lives unchanged, so callers keep the table in a local variable.
const MountEntry* findMount(const QList<MountEntry>& table, const QString& path)
{
    const MountEntry* found = nullptr;
    for (const MountEntry& e : table)
        if (e.mountPoint == path)
            found = &e; // the last mount on a path is the one that is visible
    return found;
}

} // namespace

bool isNetworkFileSystem(const QString& fsType)
{
    // Built once on first use, which C++ makes thread-safe, and read afterwards, so parallel
    // probes can share it.
    static const QSet<QString> types = {
        QStringLiteral("smbfs"), QStringLiteral("afpfs"), QStringLiteral("nfs"), QStringLiteral("webdav"),
        QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("nfs4"), QStringLiteral("davfs"),
        QStringLiteral("afpfsd"),
    };
    return types.contains(baseType(fsType));
}

bool isOpticalFileSystem(const QString& fsType)
{
    // A type in this set does not prove a disc, since hfs and udf are found on ordinary drives
    // too. The probe therefore also asks for an ejectable volume before it picks an optical kind.
    static const QSet<QString> types = {
        QStringLiteral("cd9660"), QStringLiteral("udf"), QStringLiteral("cddafs"), QStringLiteral("hfs"),
        QStringLiteral("iso9660"),
    };
    return types.contains(fsType.toLower());
}

// Expects the name, capacity and earlier flags to be in the record already, as the kind rules read
// them. A null source is allowed and merely skips the disc ID.
void applyDeviceFacts(const BlockFacts& f, DetectedVolume& v, DeviceFacts* source)
{
    v.vendor = hardwareText(f, "ID_VENDOR", "device/vendor");
    v.model = hardwareText(f, "ID_MODEL", "device/model");
    // SD and eMMC devices give their product name in this attribute.
    if (v.model.isEmpty())
        v.model = trimmed(f.attribute(QStringLiteral("device/name")), false);
    v.serial = trimmed(f.property(QStringLiteral("ID_SERIAL_SHORT")), true);
    if (v.serial.isEmpty())
        v.serial = trimmed(f.attribute(QStringLiteral("device/serial")), true);

    QString label = trimmed(decodeUdev(f.property(QStringLiteral("ID_FS_LABEL_ENC"))), false);
    if (label.isEmpty())
        label = f.property(QStringLiteral("ID_FS_LABEL"));
    // An unlabelled volume keeps the name the caller gave it, which in a probe is the last part of
    // its mount path.
    if (!label.isEmpty())
        v.name = label;
    if (const QString part = f.property(QStringLiteral("ID_PART_ENTRY_UUID")); !part.isEmpty())
        v.mediaUUID = part;
    // A UUID that is already in the record wins over the one udev reports.
    if (!v.volumeUUID) {
        if (const QString uuid = f.property(QStringLiteral("ID_FS_UUID")); !uuid.isEmpty())
            v.volumeUUID = uuid;
    }

    const QString bus = f.property(QStringLiteral("ID_BUS")).toLower();
    // The device path is checked as well because a disk behind a USB bridge can carry another bus
    // name, such as "ata", in ID_BUS.
    const bool usb = bus == QLatin1String("usb") || f.property(QStringLiteral("DEVPATH")).contains(QLatin1String("/usb"));
    const bool firewire = bus == QLatin1String("ieee1394");
    const bool loop = f.diskName.startsWith(QLatin1String("loop"));
    const bool mmc = f.diskName.startsWith(QLatin1String("mmcblk"));
    // An mmc device of type "MMC" is soldered-in eMMC; everything else on
    // that bus is a card.
    const bool sdCard = (mmc && f.attribute(QStringLiteral("device/type")) != QLatin1String("MMC"))
                        || f.property(QStringLiteral("ID_DRIVE_FLASH_SD")) == QLatin1String("1")
                        || f.property(QStringLiteral("ID_DRIVE_MEDIA_FLASH_SD")) == QLatin1String("1");
    const bool cdrom = f.diskName.startsWith(QLatin1String("sr")) || f.property(QStringLiteral("ID_CDROM")) == QLatin1String("1");
    const bool removableAttr = f.attribute(QStringLiteral("removable")) == QLatin1String("1");

    // Removable is about the medium and ejectable about the whole device. A USB hard disk whose
    // removable attribute is "0" is thus ejectable, not removable and not internal.
    const bool removable = removableAttr || sdCard || cdrom;
    const bool ejectable = removable || usb || firewire || loop;
    const bool internal = !(usb || firewire || loop || removable);
    // These two flags can be raised here but not cleared, whereas isInternal is replaced by what
    // this device says.
    v.isRemovable = v.isRemovable || removable;
    v.isEjectable = v.isEjectable || ejectable;
    v.isInternal = internal;

    // USB bridges report "rotational" as they please, so on USB the medium
    // type stays unknown.
    Medium medium = Medium::unknown;
    const QString rotational = f.attribute(QStringLiteral("queue/rotational"));
    if (!usb && rotational == QLatin1String("0"))
        medium = Medium::solid;
    else if (!usb && rotational == QLatin1String("1"))
        medium = Medium::rotating;

    // At most one disc type is chosen, tested from BD down to CD. It stays none for a device that
    // is no optical drive or whose medium has no matching property.
    enum class Disc { none, cd, dvd, bd } disc = Disc::none;
    if (cdrom) {
        if (propertyIsOne(f, QStringLiteral("ID_CDROM_MEDIA_BD")))
            disc = Disc::bd;
        else if (propertyIsOne(f, QStringLiteral("ID_CDROM_MEDIA_DVD")) || propertyIsOne(f, QStringLiteral("ID_CDROM_MEDIA_HDDVD")))
            disc = Disc::dvd;
        else if (propertyIsOne(f, QStringLiteral("ID_CDROM_MEDIA_CD")))
            disc = Disc::cd;
    }
    // The disc ID is computed from the track offsets and the lead-out, so it needs a device node
    // to read from. If the table of contents cannot be had, the field stays as it was.
    if (disc == Disc::cd && source && !f.devNode.isEmpty()) {
        if (const auto toc = source->tableOfContents(f.devNode))
            v.discID = DeviceIdentity::audioDiscID(toc->trackOffsetsFrames, toc->leadOutFrames);
    }

    const QString model = v.model.toLower();
    // The first match wins, so the order is part of the rule. A loop device counts as a disk image
    // before the internal test is reached. A USB device with removable "1" and a capacity of
    // 64'000'000'000 fails the internal test and, being under the limit, becomes usbStick; with
    // removable "0" it reaches the last branch, where its unknown medium gives externalHDD.
    if (disc != Disc::none) {
        v.kind = disc == Disc::cd ? DeviceKind::opticalCD : disc == Disc::dvd ? DeviceKind::opticalDVD : DeviceKind::opticalBD;
        v.isOptical = true;
    } else if (v.isOptical || cdrom) {
        // A drive whose medium udev did not describe keeps the kind the file
        // system type gives it later.
    } else if (loop || model.contains(QLatin1String("disk image"))) {
        v.kind = DeviceKind::diskImage;
        v.isDiskImage = true;
    } else if (sdCard || model.contains(QLatin1String("sd card")) || model.contains(QLatin1String("sdxc"))) {
        v.kind = DeviceKind::sdCard;
    } else if (v.isInternal && !v.isRemovable) {
        v.kind = DeviceKind::internalDrive;
    } else if (v.isRemovable && usb && medium == Medium::rotating) {
        v.kind = DeviceKind::externalHDD;
    } else if (v.isRemovable && usb && v.capacity <= kUsbStickLimit) {
        v.kind = DeviceKind::usbStick;
    } else {
        v.kind = medium == Medium::solid ? DeviceKind::externalSSD : DeviceKind::externalHDD;
    }
}

std::optional<DetectedVolume> probe(const MountEntry& mount, const ProbeEnvironment& env)
{
    // A reader supplied by the environment takes precedence over the system call. This is the
    // first access to the volume, so a dead mount blocks here, before any other lookup.
    const SpaceReading space = env.readSpace ? env.readSpace(mount.mountPoint) : ProbeEnvironment::statVolume(mount.mountPoint);
    if (space.error == EACCES || space.error == EPERM)
        return stub(mount, VolumeAccessIssue::denied);
    // Other errors, a stale network handle for instance, give no record at all, while a refusal
    // above still gives one that can be shown.
    if (space.error != 0)
        return std::nullopt;

    const QString base = baseType(mount.fsType);
    DetectedVolume v;
    v.mountPath = mount.mountPoint;
    // Provisional: the file system label replaces it if the device facts have one.
    v.name = lastComponent(mount.mountPoint);
    v.fsType = mount.fsType;
    v.capacity = space.capacity;
    v.free = space.free;
    v.isReadOnly = space.readOnly || mount.hasMountOption(QStringLiteral("ro"));
    v.isNetwork = isNetworkFileSystem(mount.fsType);
    v.isSystemMount = isSystemMount(mount);

    // Must come before the fallback kind and the root listing, which build on the flags, name and
    // kind set here. Without device facts the record goes on with what the mount table said.
    if (!v.isNetwork && env.deviceFacts) {
        std::optional<BlockFacts> facts;
        // Major number 0 marks an anonymous device, as btrfs reports even when it lies on a real
        // disk. Such a mount is looked up through its source node instead.
        if (mount.major != 0)
            facts = env.deviceFacts->blockFacts(mount.major, mount.minor);
        else if (mount.source.startsWith(QLatin1String("/dev/")))
            facts = env.deviceFacts->blockFactsForNode(mount.source);
        if (facts)
            applyDeviceFacts(*facts, v, env.deviceFacts.get());
    }

    if (v.isNetwork) {
        // A source written as a URL (as gvfs and some fuse mounts do) stands
        // in for the remount URL; the rest have a classic mount source.
        std::optional<QString> key;
        if (mount.source.contains(QLatin1String("://")))
            key = DeviceIdentity::normalizeNetworkKey(mount.source);
        // Also reached when the source looked like a URL but gave no key.
        if (!key)
            key = DeviceIdentity::networkKey(mount.source, shareKeyType(base));
        v.serverShare = key.value_or(QString());
        // The key decides the kind when there is one, otherwise the base type does: an "nfs4"
        // mount without a key still becomes networkNFS. Whatever starts with neither "afp" nor
        // "nfs" is filed under networkSMB, so a davfs mount without a key is too.
        const QString basis = v.serverShare.isEmpty() ? base : v.serverShare.toLower();
        if (basis.startsWith(QLatin1String("afp")))
            v.kind = DeviceKind::networkAFP;
        else if (basis.startsWith(QLatin1String("nfs")))
            v.kind = DeviceKind::networkNFS;
        else
            v.kind = DeviceKind::networkSMB;
        v.volumeUUID.reset();
    }

    // Reached by local volumes without device facts and by optical drives whose medium stayed
    // undescribed. For example, a udf disc in such a drive is ejectable and becomes opticalDVD.
    if (v.kind == DeviceKind::other) {
        if (isOpticalFileSystem(mount.fsType) && v.isEjectable) {
            v.kind = DeviceKind::opticalDVD;
            v.isOptical = true;
        } else if (v.isInternal && !v.isRemovable) {
            v.kind = DeviceKind::internalDrive;
        } else {
            v.kind = DeviceKind::externalHDD;
        }
    }

    // The listing is a further call that may block, so network shares are spared it.
    if (!v.isNetwork && v.mountPath != QLatin1String(bootVolumePath)) {
        const RootListing listing = env.listRoot ? env.listRoot(v.mountPath) : listRoot(v.mountPath);
        // Unlike a refused space reading, a refused listing keeps everything gathered so far and
        // adds the issue to it.
        if (listing.denied) {
            v.accessIssue = VolumeAccessIssue::denied;
        } else if (TimeMachineDetector::looksLikeBackupVolume(v.mountPath, v.name, listing.names)) {
            v.isTimeMachine = true;
            v.kind = DeviceKind::timeMachine;
        }
    }
    return v;
}

std::optional<DetectedVolume> probe(const QString& mountPath, const ProbeEnvironment& env)
{
    // Without a mount table the list is empty and the path is probed as a bare entry.
    const QList<MountEntry> table = env.mountTable ? env.mountTable->read() : QList<MountEntry>();
    if (const MountEntry* m = findMount(table, mountPath))
        return probe(*m, env);
    // A path the table does not list is probed as a plain folder of no known
    // type, which keeps the probe usable while the table is unreadable.
    MountEntry bare;
    bare.mountPoint = mountPath;
    return probe(bare, env);
}

std::optional<DetectedVolume> probeBootData(const ProbeEnvironment& env)
{
    const QList<MountEntry> table = env.mountTable ? env.mountTable->read() : QList<MountEntry>();
    if (const MountEntry* m = findMount(table, QString::fromLatin1(bootVolumePath)))
        return probeBootData(*m, env);
    MountEntry bare;
    bare.mountPoint = QString::fromLatin1(bootVolumePath);
    return probeBootData(bare, env);
}

std::optional<DetectedVolume> probeBootData(const MountEntry& root, const ProbeEnvironment& env)
{
    // A refusal comes back as a stub, not as nothing, so the startup volume still gets its name
    // and flags below.
    auto v = probe(root, env);
    if (!v)
        return std::nullopt;
    // An unlabelled root arrives here named "/", since the last component of "/" is the slash
    // itself.
    if (v->name.isEmpty() || v->name == QLatin1String(bootVolumePath))
        v->name = QStringLiteral("Computer");
    // Set after the probe so that nothing derived from the hardware can override it: a system
    // started from a USB stick is still reported as internal.
    v->kind = DeviceKind::internalDrive;
    v->isRemovable = false;
    v->isEjectable = false;
    v->isInternal = true;
    // Whatever holds it (an overlay in a container), the startup volume is
    // the computer's own drive.
    v->isSystemMount = false;
    return v;
}

DetectedVolume stub(const MountEntry& mount, VolumeAccessIssue issue)
{
    // Works from the mount entry alone, so the kind is coarse: an nfs mount is given networkSMB
    // here, because its share key is not worked out.
    DetectedVolume v;
    v.mountPath = mount.mountPoint;
    v.name = lastComponent(mount.mountPoint);
    v.fsType = mount.fsType;
    v.isNetwork = isNetworkFileSystem(mount.fsType);
    // The startup volume is exempt whatever file system holds it, in line with what the startup
    // probe reports.
    v.isSystemMount = mount.mountPoint != QLatin1String(bootVolumePath) && isSystemMount(mount);
    v.kind = v.isNetwork ? DeviceKind::networkSMB : DeviceKind::externalHDD;
    v.isEjectable = !v.isSystemMount;
    v.accessIssue = issue;
    return v;
}

RootListing listRoot(const QString& path)
{
    RootListing result;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        // Other failures, such as a missing folder, leave denied false and the list empty, so the
        // caller sees them as a root without entries.
        result.denied = errno == EPERM || errno == EACCES;
        return result;
    }
    // A null entry ends the loop both at the end of the folder and on a read error, so the names
    // may be incomplete.
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        result.names.append(QFile::decodeName(e->d_name));
        // Checked after the append, so at most 2001 names are returned, in the order the file
        // system gives them. It bounds the time spent on a huge root folder.
        if (result.names.size() > 2000)
            break;
    }
    ::closedir(dir);
    return result;
}

} // namespace qm::VolumeProbe
