#pragma once
// Lists the members of an archive without unpacking it, so the catalog can
// show and search what an archive holds. The family is told by the file
// name; the family's system tool prints a listing (Debian's unzip for zip,
// bsdtar for tar and cpio, a 7-Zip tool for 7z and rar when one is
// installed), which is parsed into entries. Nothing is extracted or written.
//
// Tools run through ProcessRunner with a fixed argument list and a time-out
// (60 s for unzip, 120 s for the others); whatever a tool printed before an
// error or its time-out is still parsed. A listing that is not UTF-8 gives
// no entries at all rather than garbled names; unreadable lines are skipped,
// unreadable sizes are 0 and unreadable dates absent.
#include "ArchiveEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm::ArchiveLister {

enum class Format { zip, tar, sevenZip };

inline constexpr double unzipTimeoutSeconds = 60;
inline constexpr double tarTimeoutSeconds = 120;
inline constexpr double sevenZipTimeoutSeconds = 120;

// The listable family of a file name, or nothing. 7z and rar count only
// while a 7-Zip tool is installed.
std::optional<Format> format(const QString& fileName);

// The tool for 7z and rar archives: the first of 7zz, 7z, 7za and 7zr found.
std::optional<QString> sevenZipTool();

// At most `limit` members in the tool's order; empty on every failure.
QList<ArchiveEntry> list(const QString& path, int64_t limit);

// The listing's members given the tool's standard output, as `list` parses
// it; empty when the bytes are not UTF-8.
QList<ArchiveEntry> parseOutput(Format format, const QByteArray& output);

// Parsers of the three listings. The tar listing gives no year for recent
// members; it is the year of `now`, or the year before when that would put
// the date more than a day after `now`.
QList<ArchiveEntry> parseUnzipList(const QString& listing);
QList<ArchiveEntry> parseTarList(const QString& listing, const QDateTime& now = QDateTime::currentDateTime());
QList<ArchiveEntry> parse7zList(const QString& listing);

} // namespace qm::ArchiveLister
