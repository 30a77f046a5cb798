#pragma once
// The duplicates screen without widgets: the mode and minimum size, the
// groups the catalog answered, and the members of each group the user
// opened, as one tree model (groups at the top, members below them, fetched
// when a group opens). A change of the reload key (mode, minimum size,
// catalog revision) loads the groups again and forgets every member list.
#include "CatalogResults.h"
#include "CatalogRow.h"

#include <QAbstractItemModel>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace qm {

class AppState;

class DuplicatesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Mode { duplicates, singleDevice };
    enum Column { NameColumn, DevicesColumn, CopiesColumn, SizeColumn, WastedColumn, ColumnCount };
    enum Role { SubtitleRole = Qt::UserRole + 1, WarningRole, IsMemberRole };

    struct MinSize {
        const char* label;
        int64_t bytes;
    };
    static constexpr int groupLimit = 500;
    static const QList<MinSize>& minSizes();

    using GroupsLoader = std::function<QFuture<QList<DuplicateGroup>>(int64_t minSize, bool onlyOneDevice)>;
    using MembersLoader = std::function<QFuture<QList<CatalogRow>>(const DuplicateGroup& group)>;

    // Without loaders the catalog's duplicate queries.
    explicit DuplicatesModel(AppState& app, GroupsLoader groups = {}, MembersLoader members = {},
                             QObject* parent = nullptr);

    // ---- pure rules ----
    static QString rawValue(Mode mode);
    static int64_t wasted(const DuplicateGroup& group);
    static QString copiesText(int64_t copies);
    // "One device" / "Same device" for one device, else "<n> devices".
    static QString devicesText(const DuplicateGroup& group, Mode mode);
    static QString subtitle(const DuplicateGroup& group);
    static QString summary(Mode mode, const QList<DuplicateGroup>& groups);

    // ---- state ----
    Mode mode() const { return mode_; }
    int64_t minSize() const { return minSize_; }
    const QList<DuplicateGroup>& groups() const { return groups_; }
    bool loading() const { return loading_; }
    bool isExpanded(const QString& groupID) const { return expanded_.contains(groupID); }
    bool hasMembers(const QString& groupID) const { return members_.contains(groupID); }
    QString reloadKey() const;
    int64_t totalWasted() const;
    QString summary() const { return summary(mode_, groups_); }
    const DuplicateGroup* groupAt(const QModelIndex& index) const;
    const CatalogRow* memberAt(const QModelIndex& index) const;
    // The device label of a member ("Unknown" without a brief), and whether it is connected.
    QString memberDevice(const CatalogRow& row) const;
    bool memberOnline(const CatalogRow& row) const;

    // ---- actions ----
    void setMode(Mode mode);
    void setMinSize(int64_t bytes);
    // Loads when the key differs from the last load's (and the first time).
    void reloadIfNeeded();
    void load();
    // Every opening asks for the members again.
    void expand(const QString& groupID);
    void collapse(const QString& groupID);
    // A click on a member: the inspector shows it; `info` also opens the column.
    void inspect(const CatalogRow& row, bool info);

    // ---- the tree ----
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Mode, minimum size, loading or groups changed: the header and summary.
    void stateChanged();
    // A load closed every group.
    void collapsedAll();

private:
    void setMembers(const QString& groupID, const std::optional<QList<CatalogRow>>& rows);
    int groupRow(const QString& groupID) const;

    AppState& app_;
    GroupsLoader groupsLoader_;
    MembersLoader membersLoader_;
    Mode mode_ = Mode::duplicates;
    int64_t minSize_ = 1'000'000;
    QList<DuplicateGroup> groups_;
    bool loading_ = false;
    QSet<QString> expanded_;
    QHash<QString, QList<CatalogRow>> members_;
    QString lastKey_;
    bool loadedOnce_ = false;
    quint64 generation_ = 0;
};

} // namespace qm
