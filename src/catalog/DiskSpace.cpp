/*
 * Compares the free space of a path's volume with the bytes a write asks for plus a configurable
 * reserve. The path form of check() passes the result of freeBytes() to the measured form, which
 * adds reserveBytes() and returns both figures in a Low when space falls short. isDiskFull()
 * stands apart and looks only at the text of an error already raised. Nothing is cached between
 * calls.
 */
#include "DiskSpace.h"

#include "ByteCountFormat.h"
#include "SQLiteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace qm::DiskSpace {

QString Low::message() const
{
    return QStringLiteral("Low disk space: ") + ByteCountFormat::file(free) +
           QStringLiteral(" free on the catalog volume, ") + ByteCountFormat::file(needed) +
           QStringLiteral(" needed. Free some space to continue.");
}

std::optional<int64_t> freeBytes(const QString& path)
{
    // A folder that does not exist yet will live on its nearest existing
    // ancestor's volume.
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // With only /a present, /a/b/c is tried as /a/b/c, /a/b, then /a. The test for "/" ends the
    // walk even when exists() fails there.
    for (;;) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::path(QFile::encodeName(p).toStdString()), ec) ||
            p == QLatin1String("/"))
            break;
        const qsizetype slash = p.lastIndexOf(u'/');
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(p).constData(), &st) != 0)
        return std::nullopt;
    // f_bavail counts units of f_frsize; f_bsize stands in when that is zero.
    const uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
    return int64_t(uint64_t(st.f_bavail) * block);
}

int64_t reserveBytes(const Defaults& defaults)
{
    int64_t mb = defaults.integer(reserveKey, 0);
    if (mb < 1)
        mb = defaultReserveMB;
    // A reserve past any real disk is capped rather than allowed to overflow.
    constexpr int64_t maxMB = std::numeric_limits<int64_t>::max() / 1'048'576 / 2;
    return std::min(mb, maxMB) * 1'048'576;
}

std::optional<Low> check(std::optional<int64_t> free, int64_t extra, const Defaults& defaults)
{
    if (!free)
        return std::nullopt;
    const int64_t reserve = reserveBytes(defaults);
    // Tested by subtraction because extra + reserve could overflow; an oversized request saturates
    // instead. With the 200 MiB default and extra 0, needed is 209715200.
    const int64_t needed = extra > std::numeric_limits<int64_t>::max() - reserve
                               ? std::numeric_limits<int64_t>::max()
                               : extra + reserve;
    // Exactly `needed` bytes free is enough.
    if (*free < needed)
        return Low{*free, needed};
    return std::nullopt;
}

std::optional<Low> check(const QString& path, int64_t extra, const Defaults& defaults)
{
    return check(freeBytes(path), extra, defaults);
}

bool isDiskFull(const std::exception& error)
{
    const QString what = QString::fromUtf8(error.what());
    QString shown = what;
    if (const auto* sqlite = dynamic_cast<const SQLiteError*>(&error))
        shown = sqlite->description();
    // Both texts are lowered because the needles are lower case and contains() is case-sensitive
    // here.
    const QString text = what.toLower() + u' ' + shown.toLower();
    for (const char* needle : {"disk is full", "database or disk is full", "no space left", "sqlite_full"}) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

} // namespace qm::DiskSpace
