#pragma once
// What the catalog holds in one folder of one volume of a device, as the
// flat outline of the device browser: the children of the current folder at
// depth 0 and, below every folder the user expanded, that folder's children
// one level deeper. Everything comes from the catalog, so a device on the
// shelf browses like a connected one.
//
// A reload lists one folder level per query, never a whole subtree: the
// level of the current folder, then, walking its rows in order, the level of
// each expanded container, depth first, each query awaited before the next
// row is looked at. The list is rebuilt from scratch at every reload; the
// database orders every level (folders first, then the sort), nothing is
// sorted here. Reloads may overlap: each takes a ticket from `generation`
// and only the newest one started may publish its rows and end the loading
// state. A failing level is an empty level; the rest of the tree still shows.
//
// The views set the volume, folder, sort, direction, removed-items switch
// and expansion set and then reload; the model reloads by itself only in
// toggle(). Collapsing a folder drops only its own path from the expansion
// set, so folders expanded inside it open again with it.
//
// Shared by the outline and the column browser; main thread only. Only the
// statements run elsewhere, on the catalog's browse queue.
#include "CatalogRow.h"
#include "CatalogStore.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class AppState;

// The browser's presentation, stored under "browserMode".
enum class BrowserMode { outline, columns };

namespace BrowserModes {
inline constexpr const char* defaultsKey = "browserMode";
QString toRaw(BrowserMode mode);
// Exactly "outline" or "columns"; nothing for any other text.
std::optional<BrowserMode> fromRaw(const QString& raw);
QList<BrowserMode> allCases();
} // namespace BrowserModes

// One folder level from the catalog: the children of `parent` on the device
// and volume, folders first, then the sort. The real one is
// CatalogStore::children; tests hand in their own to order or fail answers.
using BrowseLister = std::function<QFuture<QList<CatalogRow>>(
    const QString& device, const QString& volume, const QString& parent, CatalogStore::BrowseSort sort,
    bool ascending, bool includeRemoved)>;

// The lister over the application's catalog.
BrowseLister catalogLister(AppState& app);

class BrowserModel : public QObject {
    Q_OBJECT
public:
    explicit BrowserModel(QObject* parent = nullptr);

    const QList<BrowserRow>& rows() const { return rows_; }
    const QSet<QString>& expanded() const { return expanded_; }
    const std::optional<QString>& volumeID() const { return volumeID_; }
    const QString& currentPath() const { return currentPath_; }
    CatalogStore::BrowseSort sort() const { return sort_; }
    bool ascending() const { return ascending_; }
    bool includeRemoved() const { return includeRemoved_; }
    bool isLoading() const { return isLoading_; }
    uint64_t generation() const { return generation_; }

    void setExpanded(const QSet<QString>& paths);
    void setVolumeID(const std::optional<QString>& volume);
    void setCurrentPath(const QString& path);
    void setSort(CatalogStore::BrowseSort sort);
    void setAscending(bool ascending);
    void setIncludeRemoved(bool include);

    // Replaces the catalog lister (tests); an empty one restores it.
    void setLister(BrowseLister lister) { lister_ = std::move(lister); }

    // Rebuilds `rows` for the current volume, folder, sort, direction,
    // removed-items switch and expansion. Without a volume the rows empty at
    // once and nothing else changes. The future ends when this reload's
    // answer has arrived, whether it was published or dropped as overtaken.
    QFuture<void> reload(AppState& app, const QString& deviceID);
    // Expands the row's folder when collapsed, collapses it when expanded,
    // then reloads.
    QFuture<void> toggle(const BrowserRow& row, AppState& app, const QString& deviceID);

signals:
    void rowsChanged();
    void loadingChanged();
    void expandedChanged();
    void volumeIDChanged();
    void currentPathChanged();
    void sortChanged(); // the key or the direction
    void includeRemovedChanged();

private:
    // One level with the expanded subtrees below it spliced in.
    QFuture<QList<BrowserRow>> loadLevel(AppState& app, const QString& device, const QString& volume,
                                         const QString& parent, int depth);

    QList<BrowserRow> rows_;
    QSet<QString> expanded_;
    std::optional<QString> volumeID_;
    QString currentPath_;
    CatalogStore::BrowseSort sort_ = CatalogStore::BrowseSort::name;
    bool ascending_ = true;
    bool includeRemoved_ = false;
    bool isLoading_ = false;
    uint64_t generation_ = 0; // started reloads; only grows
    BrowseLister lister_;
};

} // namespace qm
