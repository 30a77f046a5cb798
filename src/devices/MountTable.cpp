/*
 * Turns mountinfo text into MountEntry values and finds the entry that covers a path.
 * ProcMountTable::read collects the raw bytes and hands them to parse, which splits them into
 * lines and fields and passes the names through unescape. The lookup in holding works on a list
 * already read, so it sees the mounts as they were at that moment.
 */
#include "MountTable.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

QString normalisedMountPoint(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

bool MountEntry::hasMountOption(const QString& option) const
{
    for (QStringView part : QStringView(mountOptions).split(QLatin1Char(',')))
        if (part == option)
            return true;
    return false;
}

QString MountTable::unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // An escape needs three octal digits after the backslash: "\040" gives 0*64 + 4*8 + 0 =
        // 32, a space. A truncated one is copied as it stands, as is "\777", whose 511 does not
        // fit in a byte.
        if (c == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Decoding waits until the bytes are complete, since one character may span several of them.
    return QFile::decodeName(out);
}

QList<MountEntry> MountTable::parse(const QByteArray& text)
{
    QList<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        // Splitting on single spaces works because a space inside a name arrives escaped;
        // unescaping before this point would shift the fields.
        const QList<QByteArray> fields = line.split(' ');
        // Six fixed fields, optional fields, the "-" separator, then three more.
        qsizetype separator = -1;
        // In "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw" the separator is
        // field 7, so the type is field 8 and the source field 9.
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        MountEntry e;
        bool okId = false, okParent = false;
        e.mountId = fields[0].toInt(&okId);
        e.parentId = fields[1].toInt(&okParent);
        const QList<QByteArray> dev = fields[2].split(':');
        bool okMajor = false, okMinor = false;
        if (dev.size() == 2) {
            e.major = dev[0].toUInt(&okMajor);
            e.minor = dev[1].toUInt(&okMinor);
        }
        if (!okId || !okParent || !okMajor || !okMinor)
            continue;
        e.root = unescape(fields[3]);
        e.mountPoint = normalisedMountPoint(unescape(fields[4]));
        e.mountOptions = QString::fromLatin1(fields[5]);
        e.fsType = unescape(fields[separator + 1]);
        e.source = unescape(fields[separator + 2]);
        if (separator + 3 < fields.size())
            e.superOptions = QString::fromLatin1(fields[separator + 3]);
        if (e.mountPoint.isEmpty())
            continue;
        entries.append(e);
    }
    return entries;
}

ProcMountTable::ProcMountTable(QString path) : path_(std::move(path)) {}

QList<MountEntry> ProcMountTable::read()
{
    // Proc files report no size, so read until the end by hand.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both stop here, and what was read so far is still parsed.
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return parse(text);
}

std::optional<MountEntry> MountTable::holding(const QList<MountEntry>& mounts, const QString& path)
{
    std::optional<MountEntry> best;
    for (const MountEntry& m : mounts) {
        const QString& mp = m.mountPoint;
        // The added slash keeps "/media/a" from claiming "/media/ab". The root needs its own test,
        // as "/" plus a slash would match no ordinary path.
        const bool holds = mp == QLatin1String("/") || path == mp || path.startsWith(mp + QLatin1Char('/'));
        if (holds && (!best || mp.size() >= best->mountPoint.size()))
            best = m;
    }
    return best;
}

} // namespace qm
