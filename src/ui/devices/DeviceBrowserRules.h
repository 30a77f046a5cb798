#pragma once
// The rules of the device browser that need no widget: which rows the
// outline shows, what the content area shows, the header's summary and scan
// state, what a double-click or the space key acts on, and which row the
// inspector shows. The view renders what these decide.
#include "BrowserModel.h"
#include "CatalogRow.h"
#include "CatalogStore.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qm {

class ActiveScan;
class AppState;
class Device;

namespace DeviceBrowserRules {

// A piece of the path (split at "/", empty pieces dropped) begins with ".".
bool isHiddenPath(const QString& path);
// The rows the outline draws: all of them while hidden items are shown,
// else those whose path is not hidden (a hidden folder hides what is below it).
QList<BrowserRow> visibleRows(const QList<BrowserRow>& rows, bool showHidden);

enum class Content { notFound, chooser, notScanned, emptyFolder, rows };
// The first matching case of the content area; `device` null: not found.
Content content(const Device* device, const BrowserModel& model);

struct EmptyTexts {
    QString symbol;
    QString title;
    QString message;
};
// The empty state of notFound, notScanned and emptyFolder.
EmptyTexts emptyTexts(Content content, bool online);

// "External HDD - 1,234 items - 2 GB - last scanned Mar 1, 2024".
QString summaryLine(const Device& device);

enum class ScanBadge { none, queued, scanning };
// From the first scan of the device that is queued, running or paused.
ScanBadge scanBadge(const QList<ActiveScan*>& scans, const QUuid& deviceID);
// "Queued" or "Scanning..."; empty for none.
QString scanBadgeText(ScanBadge badge);

// The id text of the device's volume when it has exactly one.
std::optional<QString> singleVolumeID(const Device& device);

// The first row of `rows` (model order) whose id is in `ids`.
std::optional<CatalogRow> firstSelected(const QList<BrowserRow>& rows, const QSet<int64_t>& ids);

struct PrimaryAction {
    enum class Kind { none, enter, open };
    Kind kind = Kind::none;
    CatalogRow row;
};
// A folder outside archives is entered; any other row is opened when its
// file is on a mounted volume; otherwise nothing happens.
PrimaryAction primaryAction(const AppState& app, const QList<BrowserRow>& rows, const QSet<int64_t>& ids);

// The selected rows (model order) outside archives whose volume is mounted,
// as paths under their mount.
QStringList quickLookPaths(const QList<BrowserRow>& rows, const QSet<int64_t>& ids,
                           const QMap<QUuid, QString>& volumeMounts);

// The outline's columns and the folder order each one sorts by.
enum class Column { name, kind, size, modified };
inline constexpr int columnCount = 4;
QString columnTitle(Column column);
CatalogStore::BrowseSort sortFor(Column column);
std::optional<Column> columnFor(CatalogStore::BrowseSort sort);

} // namespace DeviceBrowserRules
} // namespace qm
