#pragma once
// The rows of the source list as a tree: the four sections ("Library",
// "Smart Folders" while there are saved searches, "Devices", "Tags" while
// tags are in use), the device groups inside "Devices" in their fixed order,
// and the rows that select something. Section headers, group headers and the
// "No devices yet" line cannot be selected.
//
// The model reads the registry (devices, saved searches, wanted entries),
// AppState (online and ejecting devices, badges, tags) and the scan list,
// and recomputes its rows whenever any of them says it changed: the store
// after a save, a record as soon as one of its fields is written (so a label
// typed elsewhere shows at once), a scan when its state moves. When the rows
// stay the same rows it reports only the changed values; otherwise it resets.
//
// Which device groups are collapsed is kept here, for the life of the model
// only: a new window opens every group again.
//
// Main thread only.
#include "AppStateTypes.h"
#include "DeviceKind.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMetaObject>
#include <QSet>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

class AppState;
class Device;
class SavedSearch;
class ScanFeed;

class SidebarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class RowKind { section, library, smartFolder, placeholder, groupHeader, device, tag };
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        BadgeRole,                   // qint64; 0 shows no badge
        OnlineRole,                  // devices
        BusyRole,                    // devices: scanning or ejecting
        GroupRole,                   // group headers: the group's raw value
    };

    SidebarModel(AppState& app, ScanFeed& feed, QObject* parent = nullptr);
    ~SidebarModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RowKind kindAt(const QModelIndex& index) const;
    // What selecting the row stores in AppState.sidebarSelection; nothing
    // for headers and the placeholder line.
    std::optional<SidebarItem> selectionAt(const QModelIndex& index) const;
    // The row carrying this value, or an invalid index.
    QModelIndex indexOf(const SidebarItem& item) const;
    QModelIndex sectionIndex(const QString& title) const;
    QModelIndex groupIndex(DeviceGroup group) const;
    Device* deviceAt(const QModelIndex& index) const;
    SavedSearch* savedSearchAt(const QModelIndex& index) const;

    // Raw values of the groups the user collapsed.
    const QSet<QString>& collapsed() const { return collapsed_; }
    bool isGroupExpanded(DeviceGroup group) const;
    void setGroupExpanded(DeviceGroup group, bool expanded);

    // Whether some device row shows the busy indicator.
    bool anyBusy() const { return anyBusy_; }

    // Builds the rows again from their sources.
    void refresh();

    // One row; public only so the source file's helpers can name it.
    struct Node;

signals:
    void anyBusyChanged(bool busy);

private:
    std::vector<std::unique_ptr<Node>> build() const;
    void watchRecords();
    void watchScans();
    Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    QModelIndex find(const std::function<bool(const Node&)>& test) const;

    AppState& app_;
    ScanFeed& feed_;
    std::vector<std::unique_ptr<Node>> sections_;
    QSet<QString> collapsed_;
    bool anyBusy_ = false;
    QList<QMetaObject::Connection> recordWatches_;
    QList<QMetaObject::Connection> scanWatches_;
};

} // namespace qm
