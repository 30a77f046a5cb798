/*
 * Decides from the values it is given what the device browser shows and what an action on the
 * selection means, and builds the texts of the header and the empty states. The functions keep no
 * state between calls, so the view can ask again after each change of the model, the registry or
 * the scans. Rows are walked in model order throughout: where one of several selected rows has to
 * stand for the rest, the listing decides and not the order of clicks.
 */
#include "DeviceBrowserRules.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "DeviceKind.h"
#include "DisplayPrefs.h"
#include "RegistryRecord.h"
#include "VolumeRecord.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

namespace qm::DeviceBrowserRules {

// "docs/.git/config" is hidden by its middle piece, while "docs/notes.txt" is not, as its dot
// follows no slash.
bool isHiddenPath(const QString& path)
{
    // A piece begins with "." exactly when the path does or a "/" is
    // followed by one (empty pieces between slashes start with nothing);
    // no split, as this runs for every row of every reload.
    return path.startsWith(u'.') || path.contains(QLatin1String("/."));
}

QList<BrowserRow> visibleRows(const QList<BrowserRow>& rows, bool showHidden)
{
    if (showHidden)
        return rows;
    QList<BrowserRow> out;
    out.reserve(rows.size());
    for (const BrowserRow& r : rows)
        if (!isHiddenPath(r.row.path))
            out.append(r);
    return out;
}

Content content(const Device* device, const BrowserModel& model)
{
    if (!device)
        return Content::notFound;
    if (!model.volumeID())
        return Content::chooser;
    // Tested before the empty folder, whose condition also holds for a device without items; in
    // the other order this state would never be reached.
    if (device->itemCount() == 0 && model.rows().isEmpty() && !model.isLoading())
        return Content::notScanned;
    if (model.rows().isEmpty() && !model.isLoading())
        return Content::emptyFolder;
    // Also the answer while an empty model is still loading, so a change of folder does not show
    // an empty state until the listing is in.
    return Content::rows;
}

EmptyTexts emptyTexts(Content content, bool online)
{
    switch (content) {
    case Content::notFound:
        return {QStringLiteral("questionmark.folder"), QStringLiteral("Device not found"),
                QStringLiteral("This device is no longer in the catalog.")};
    case Content::notScanned:
        return {QStringLiteral("tray"), QStringLiteral("Not scanned yet"),
                online ? QStringLiteral("Scan this device to catalog its contents.")
                       : QStringLiteral("Connect this device and scan it to build its catalog.")};
    case Content::emptyFolder:
        return {QStringLiteral("folder"), QStringLiteral("Empty folder"), QStringLiteral("Nothing is cataloged here.")};
    // These two have widgets of their own and get empty texts.
    case Content::chooser:
    case Content::rows: break;
    }
    return {};
}

QString summaryLine(const Device& device)
{
    // The view splits the summary at " - ". The bare "-" of a device without a scan has no space
    // after it, so it stays in the "last scanned" part.
    const QString scanned =
        device.lastScanned() ? DisplayPrefs::absoluteDateText(device.lastScanned()->toLocalTime()) : QStringLiteral("-");
    return DeviceKinds::displayName(device.kind()) + QStringLiteral(" - ") + QLocale().toString(qlonglong(device.itemCount())) +
           QStringLiteral(" items - ") + ByteCountFormat::format(device.totalBytes()) + QStringLiteral(" - last scanned ") +
           scanned;
}

ScanBadge scanBadge(const QList<ActiveScan*>& scans, const QUuid& deviceID)
{
    for (const ActiveScan* s : scans) {
        if (s->deviceID() != deviceID)
            continue;
        switch (s->state().kind) {
        case ActiveScan::State::Case::queued: return ScanBadge::queued;
        case ActiveScan::State::Case::running:
        case ActiveScan::State::Case::paused: return ScanBadge::scanning;
        case ActiveScan::State::Case::finished:
        // The break leaves the switch and not the loop: a finished scan followed by a queued one
        // of the same device still gives queued.
        case ActiveScan::State::Case::failed: break;
        }
    }
    return ScanBadge::none;
}

QString scanBadgeText(ScanBadge badge)
{
    switch (badge) {
    case ScanBadge::queued: return QStringLiteral("Queued");
    case ScanBadge::scanning: return QStringLiteral("Scanning...");
    case ScanBadge::none: break;
    }
    return {};
}

std::optional<QString> singleVolumeID(const Device& device)
{
    // A device with no volume or with several gives nothing, which leads content() to the chooser.
    if (device.volumes().size() != 1)
        return std::nullopt;
    return device.volumes().front()->idText();
}

std::optional<CatalogRow> firstSelected(const QList<BrowserRow>& rows, const QSet<int64_t>& ids)
{
    if (ids.isEmpty())
        return std::nullopt;
    // The loop goes over the rows and not the ids, because a QSet has no dependable order.
    for (const BrowserRow& r : rows)
        if (ids.contains(r.row.id))
            return r.row;
    return std::nullopt;
}

PrimaryAction primaryAction(const AppState& app, const QList<BrowserRow>& rows, const QSet<int64_t>& ids)
{
    const std::optional<CatalogRow> row = firstSelected(rows, ids);
    if (!row)
        return {};
    // A container that is not a directory, or that lies inside an archive, is not entered; it
    // falls through to the test for a local file.
    if (row->isContainer() && row->isDir && !row->inArchive)
        return {PrimaryAction::Kind::enter, *row};
    if (app.localURL(*row))
        return {PrimaryAction::Kind::open, *row};
    return {};
}

QStringList quickLookPaths(const QList<BrowserRow>& rows, const QSet<int64_t>& ids,
                           const QMap<QUuid, QString>& volumeMounts)
{
    QStringList out;
    for (const BrowserRow& r : rows) {
        // Rows that cannot be previewed are skipped one by one, as are those whose volume id does
        // not parse or has no mount, so the result can be shorter than the selection or empty.
        if (!ids.contains(r.row.id) || r.row.inArchive)
            continue;
        const std::optional<QUuid> volume = RegistryRecord::parseUuid(r.row.volumeID);
        if (!volume)
            continue;
        const auto mount = volumeMounts.constFind(*volume);
        if (mount == volumeMounts.cend())
            continue;
        // An empty path stands for the volume itself and gives the mount. Otherwise a mount
        // "/mnt/disk" and a path "a/b.txt" give "/mnt/disk/a/b.txt".
        out << (r.row.path.isEmpty() ? *mount : QDir(*mount).filePath(r.row.path));
    }
    return out;
}

QString columnTitle(Column column)
{
    switch (column) {
    case Column::name: return QStringLiteral("Name");
    case Column::kind: return QStringLiteral("Kind");
    case Column::size: return QStringLiteral("Size");
    case Column::modified: return QStringLiteral("Date Modified");
    }
    return {};
}

CatalogStore::BrowseSort sortFor(Column column)
{
    switch (column) {
    case Column::name: return CatalogStore::BrowseSort::name;
    case Column::kind: return CatalogStore::BrowseSort::kind;
    case Column::size: return CatalogStore::BrowseSort::size;
    case Column::modified: return CatalogStore::BrowseSort::modified;
    }
    return CatalogStore::BrowseSort::name;
}

std::optional<Column> columnFor(CatalogStore::BrowseSort sort)
{
    // Inverts sortFor by trying each column, so the pairs are written down only once. It needs the
    // Column values to run from 0 to columnCount - 1.
    for (int c = 0; c < columnCount; ++c)
        if (sortFor(Column(c)) == sort)
            return Column(c);
    return std::nullopt;
}

} // namespace qm::DeviceBrowserRules
