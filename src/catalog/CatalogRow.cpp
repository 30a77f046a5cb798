/*
 * Turns a result row of the shared item column list into a CatalogRow, in two ways that must give
 * the same values. The constructor decodes every column afresh, while CatalogRowReader keeps memos
 * between rows, so device, volume, extension, type and date values that repeat need not be decoded
 * again. Both read columns by position, so a change to the list has to be made in the constructor
 * and in read() as well.
 */
#include "CatalogRow.h"

#include "CatalogDates.h"
#include "TextUtil.h"

#include <QTimeZone>

#include <sqlite3.h>

#include <cstring>

namespace qm {

// Positions run from 0 (i.id) to 24 (i.last_scan), and queries must name the table `i`.
// streamItems reads its extra column at CatalogRow::columnCount, so that constant has to match the
// 25 columns here.
const QString CatalogRow::selectColumns = QStringLiteral(
    "i.id,i.device_id,i.volume_id,i.parent,i.path,i.name,i.ext,i.is_dir,i.size,i.created,i.modified,i.kind,"
    "i.uti,i.hash,i.in_archive,i.snap_count,i.snap_first,i.snap_last,i.has_thumb,i.first_seen,i.last_seen,"
    "i.deleted,i.removed_at,i.first_scan,i.last_scan");

namespace {

// SQLite reads NULL as 0.0, which would pass for a real date, so NULL is tested first.
std::optional<QDateTime> optionalDate(const SQLiteConnection::Statement& row, int col)
{
    if (row.isNull(col))
        return std::nullopt;
    return CatalogDates::fromSeconds(row.real(col));
}

// Both columns are NOT NULL; a damaged row reads as seen now.
QDateTime seenDate(const SQLiteConnection::Statement& row, int col)
{
    if (row.isNull(col))
        return QDateTime::currentDateTimeUtc();
    return CatalogDates::fromSeconds(row.real(col));
}

} // namespace

// A kind text that ItemKinds does not know becomes `other`, so the row still loads.
CatalogRow::CatalogRow(const SQLiteConnection::Statement& row)
    : id(row.int64(0)),
      deviceID(row.text(1)),
      volumeID(row.text(2)),
      parent(row.text(3)),
      path(row.text(4)),
      name(row.text(5)),
      ext(row.text(6)),
      isDir(row.int64(7) != 0),
      size(row.int64(8)),
      created(optionalDate(row, 9)),
      modified(optionalDate(row, 10)),
      kind(ItemKinds::fromRaw(row.text(11)).value_or(ItemKind::other)),
      uti(row.optText(12)),
      hash(row.optText(13)),
      inArchive(row.int64(14) != 0),
      snapCount(row.int64(15)),
      snapFirst(optionalDate(row, 16)),
      snapLast(optionalDate(row, 17)),
      hasThumb(row.int64(18) != 0),
      firstSeen(seenDate(row, 19)),
      lastSeen(seenDate(row, 20)),
      deleted(row.int64(21) != 0),
      removedAt(optionalDate(row, 22)),
      firstScan(row.int64(23)),
      lastScan(row.int64(24))
{
}

QString CatalogRowReader::text(const SQLiteConnection::Statement& row, int col, TextColumn& memo)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row.stmt(), col));
    if (!p)
        return QString();
    // The length is asked for after the text, because sqlite3_column_text may convert the value
    // and the byte count must be that of the converted form.
    const int n = sqlite3_column_bytes(row.stmt(), col);
    return memo.get(p, n, [&] { return TextUtil::fromStoredUtf8(p, n); });
}

std::optional<QString> CatalogRowReader::optText(const SQLiteConnection::Statement& row, int col, TextColumn& memo)
{
    if (row.isNull(col))
        return std::nullopt;
    return text(row, col, memo);
}

// The key is the double's own bytes. 0.0 and -0.0 are equal numbers but different keys, which
// costs one more conversion and no wrong date.
QDateTime CatalogRowReader::date(double seconds)
{
    // Compared bit for bit: the same bits make the same date.
    return dates_.get(reinterpret_cast<const char*>(&seconds), int(sizeof seconds),
                      [&] { return CatalogDates::fromSeconds(seconds); });
}

std::optional<QDateTime> CatalogRowReader::optDate(const SQLiteConnection::Statement& row, int col)
{
    if (row.isNull(col))
        return std::nullopt;
    return date(row.real(col));
}

ItemKind CatalogRowReader::kind(const SQLiteConnection::Statement& row, int col)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row.stmt(), col));
    if (!p)
        return ItemKinds::fromRaw(QString()).value_or(ItemKind::other);
    const int n = sqlite3_column_bytes(row.stmt(), col);
    // Keyed by the stored bytes, so an unknown kind is remembered as `other` too.
    return kinds_.get(p, n, [&] { return ItemKinds::fromRaw(QString::fromUtf8(p, n)).value_or(ItemKind::other); });
}

// Parent, path, name and hash are read directly; the other text columns, the kind and the dates go
// through the memos.
CatalogRow CatalogRowReader::read(const SQLiteConnection::Statement& row)
{
    CatalogRow r;
    r.id = row.int64(0);
    r.deviceID = text(row, 1, device_);
    r.volumeID = text(row, 2, volume_);
    r.parent = row.text(3);
    r.path = row.text(4);
    r.name = row.text(5);
    r.ext = text(row, 6, ext_);
    r.isDir = row.int64(7) != 0;
    r.size = row.int64(8);
    r.created = optDate(row, 9);
    r.modified = optDate(row, 10);
    r.kind = kind(row, 11);
    r.uti = optText(row, 12, uti_);
    r.hash = row.optText(13);
    r.inArchive = row.int64(14) != 0;
    r.snapCount = row.int64(15);
    r.snapFirst = optDate(row, 16);
    r.snapLast = optDate(row, 17);
    r.hasThumb = row.int64(18) != 0;
    // These fields are not optional, so NULL gives the current time, as seenDate does for the
    // constructor.
    r.firstSeen = row.isNull(19) ? QDateTime::currentDateTimeUtc() : date(row.real(19));
    r.lastSeen = row.isNull(20) ? QDateTime::currentDateTimeUtc() : date(row.real(20));
    r.deleted = row.int64(21) != 0;
    r.removedAt = optDate(row, 22);
    r.firstScan = row.int64(23);
    r.lastScan = row.int64(24);
    return r;
}

// A disk image counts as a container just for the extension "sparsebundle": a "dmg" image does
// not. The comparison is case-sensitive, so it relies on `ext` being in lower case.
bool CatalogRow::isContainer() const
{
    return isDir || kind == ItemKind::archive ||
           (kind == ItemKind::diskImage && ext == QLatin1String("sparsebundle"));
}

QDateTime CatalogRow::modifiedDate() const
{
    if (modified)
        return *modified;
    // An unknown date becomes the start of year 1, which sorts before ordinary file dates. Code
    // that must tell unknown from known has to test `modified` itself.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QString CatalogRow::kindName() const
{
    return ItemKinds::displayName(kind);
}

} // namespace qm
