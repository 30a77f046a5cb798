#include "CatalogRow.h"

#include "CatalogDates.h"

#include <QTimeZone>

namespace qm {

const QString CatalogRow::selectColumns = QStringLiteral(
    "i.id,i.device_id,i.volume_id,i.parent,i.path,i.name,i.ext,i.is_dir,i.size,i.created,i.modified,i.kind,"
    "i.uti,i.hash,i.in_archive,i.snap_count,i.snap_first,i.snap_last,i.has_thumb,i.first_seen,i.last_seen,"
    "i.deleted,i.removed_at,i.first_scan,i.last_scan");

namespace {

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

bool CatalogRow::isContainer() const
{
    return isDir || kind == ItemKind::archive ||
           (kind == ItemKind::diskImage && ext == QLatin1String("sparsebundle"));
}

QDateTime CatalogRow::modifiedDate() const
{
    if (modified)
        return *modified;
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QString CatalogRow::kindName() const
{
    return ItemKinds::displayName(kind);
}

} // namespace qm
