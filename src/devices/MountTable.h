#pragma once
// The kernel's table of mounts as this process sees it. Everything the volume
// code learns about a mount (its type, source, options and device number)
// comes from here, so reading it never touches the mounted file system itself
// and cannot hang on a dead network share.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    uint32_t major = 0;      // device number of the mounted file system;
    uint32_t minor = 0;      // major 0 means no block device (network, fuse, pseudo)
    QString root;            // the folder of the file system that is mounted here
    QString mountPoint;      // escapes undone, no trailing slash other than "/"
    QString mountOptions;    // per-mount options, comma-separated ("rw,nosuid,...")
    QString fsType;          // with its subtype: "fuse.sshfs"
    QString source;          // escapes undone: "/dev/sdb1", "//server/share"
    QString superOptions;

    bool hasMountOption(const QString& option) const;
    bool operator==(const MountEntry&) const = default;
};

// Source of the mount table; tests hand in fixed tables.
class MountTable {
public:
    virtual ~MountTable() = default;
    // The current mounts in table order; empty when the table cannot be read.
    virtual QList<MountEntry> read() = 0;

    // Parses mountinfo text ("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3
    // /dev/root rw"); malformed lines are skipped.
    static QList<MountEntry> parse(const QByteArray& text);
    // Undoes the kernel's octal escapes ("\040" for a space, "\134" for a
    // backslash) and decodes the bytes as a file name.
    static QString unescape(const QByteArray& field);

    // The mount that holds `path` (an absolute, resolved path): the longest
    // mount point that is the path or one of its ancestors; of equal ones the
    // last in the table, which is the one that is visible.
    static std::optional<MountEntry> holding(const QList<MountEntry>& mounts, const QString& path);
};

// Reads a mountinfo file, by default the one of this process.
class ProcMountTable : public MountTable {
public:
    explicit ProcMountTable(QString path = QStringLiteral("/proc/self/mountinfo"));
    QList<MountEntry> read() override;

private:
    QString path_;
};

} // namespace qm
