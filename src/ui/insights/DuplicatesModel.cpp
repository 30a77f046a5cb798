/*
 * Serves a two-level tree: groups of files at the top, and under each group its member files,
 * fetched when the group is opened. load() asks for the groups and expand() for one group's
 * members; both get futures and take the answer later if no newer load has begun. The mode, the
 * minimum size and the catalog revision form a key that decides whether a reload is due. Groups
 * change inside a model reset, while members come and go as row removals and insertions, so a view
 * keeps its other open groups.
 */
#include "DuplicatesModel.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CatalogStore.h"
#include "ItemKind.h"
#include "RegistryRecord.h"
#include "SymbolIcons.h"
#include "WhileAlive.h"

#include <QFileInfo>
#include <QLocale>

namespace qm {

namespace {
// Members point at their group by its row + 1 in the internal id; groups have 0.
quintptr memberTag(int groupRow) { return quintptr(groupRow) + 1; }
} // namespace

const QList<DuplicatesModel::MinSize>& DuplicatesModel::minSizes()
{
    // The limits are decimal, as in 1 KB = 1,000 bytes, and the lowest is 1 byte, not 0.
    static const QList<MinSize> table = {
        {"Any size", 1}, {"1 KB+", 1'000}, {"1 MB+", 1'000'000}, {"100 MB+", 100'000'000}, {"1 GB+", 1'000'000'000},
    };
    return table;
}

DuplicatesModel::DuplicatesModel(AppState& app, GroupsLoader groups, MembersLoader members, QObject* parent)
    : QAbstractItemModel(parent), app_(app), groupsLoader_(std::move(groups)), membersLoader_(std::move(members))
{
    // An empty loader falls back to the catalog store; passing one replaces the store for that
    // kind of query. The fallbacks capture the app and not this model, so the app must outlive
    // their calls.
    if (!groupsLoader_)
        groupsLoader_ = [&app](int64_t minSize, bool onlyOne) {
            return app.store().duplicateGroups(minSize, onlyOne, groupLimit);
        };
    if (!membersLoader_)
        membersLoader_ = [&app](const DuplicateGroup& g) { return app.store().duplicateMembers(g); };
    connect(&app_, &AppState::catalogRevisionChanged, this, [this] {
        // Before the first load a new revision is ignored, because that load will read the current
        // catalog anyway.
        if (loadedOnce_)
            reloadIfNeeded();
    });
    // Member rows show the online dot and the device label.
    auto refreshMembers = [this] {
        for (int g = 0; g < groups_.size(); ++g) {
            // Groups without fetched members are skipped; for them n - 1 would be -1 and the range
            // would have no valid end.
            const int n = int(members_.value(groups_[g].id).size());
            if (n > 0)
                emit dataChanged(index(0, 0, index(g, 0)), index(n - 1, ColumnCount - 1, index(g, 0)));
        }
    };
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, refreshMembers);
    connect(&app_, &AppState::deviceBriefsChanged, this, refreshMembers);
}

QString DuplicatesModel::rawValue(Mode mode)
{
    return mode == Mode::duplicates ? QStringLiteral("duplicates") : QStringLiteral("singleDevice");
}

int64_t DuplicatesModel::wasted(const DuplicateGroup& group)
{
    // One copy is needed and the others are waste: 3 copies of 5 MB waste 10 MB. The test for
    // fewer than 2 also keeps a count of 0 from giving a negative size.
    return group.copies < 2 ? 0 : group.size * (group.copies - 1);
}

QString DuplicatesModel::copiesText(int64_t copies)
{
    return QLocale().toString(qlonglong(copies)) + (copies == 1 ? QStringLiteral(" copy") : QStringLiteral(" copies"));
}

QString DuplicatesModel::devicesText(const DuplicateGroup& group, Mode mode)
{
    // The same count reads differently by mode: among duplicates it warns that all copies share a
    // device, in the other mode it is what was asked for.
    if (group.deviceCount == 1)
        return mode == Mode::singleDevice ? QStringLiteral("One device") : QStringLiteral("Same device");
    return QLocale().toString(qlonglong(group.deviceCount)) + QStringLiteral(" devices");
}

QString DuplicatesModel::subtitle(const DuplicateGroup& group)
{
    return group.hashBased ? QStringLiteral("Identical content (hash match)") : QStringLiteral("Same name and size");
}

QString DuplicatesModel::summary(Mode mode, const QList<DuplicateGroup>& groups)
{
    const QString count = QLocale().toString(qlonglong(groups.size()));
    if (mode == Mode::singleDevice)
        return count + QStringLiteral(" largest items on one device only");
    int64_t total = 0;
    for (const DuplicateGroup& g : groups)
        total += wasted(g);
    return count + QStringLiteral(" groups - ") + ByteCountFormat::format(total) + QStringLiteral(" of wasted space");
}

// Names the question behind the current groups, for example "duplicates|1000000|7" for 1 MB and up
// at revision 7. A change in any part makes the key differ.
QString DuplicatesModel::reloadKey() const
{
    return rawValue(mode_) + QLatin1Char('|') + QString::number(minSize_) + QLatin1Char('|') +
           QString::number(app_.catalogRevision());
}

// Sums the groups now loaded. The default loader stops at groupLimit groups, so waste beyond them
// is not counted.
int64_t DuplicatesModel::totalWasted() const
{
    int64_t total = 0;
    for (const DuplicateGroup& g : groups_)
        total += wasted(g);
    return total;
}

// Returns null for an invalid index or a member row. The pointer leads into groups_ and must not
// be kept past the next load.
const DuplicateGroup* DuplicatesModel::groupAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() != 0 || index.row() >= groups_.size())
        return nullptr;
    return &groups_[index.row()];
}

const CatalogRow* DuplicatesModel::memberAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return nullptr;
    // Undoes memberTag(): tag 3 belongs to the group in row 2.
    const int g = int(index.internalId() - 1);
    if (g >= groups_.size())
        return nullptr;
    const auto it = members_.constFind(groups_[g].id);
    if (it == members_.cend() || index.row() >= it->size())
        return nullptr;
    return &(*it)[index.row()];
}

QString DuplicatesModel::memberDevice(const CatalogRow& row) const
{
    // The briefs are looked up by upper-case id, so the case used in the catalog row does not
    // matter.
    const auto it = app_.deviceBriefs().constFind(row.deviceID.toUpper());
    return it == app_.deviceBriefs().cend() ? QStringLiteral("Unknown") : it->label;
}

bool DuplicatesModel::memberOnline(const CatalogRow& row) const
{
    const std::optional<QUuid> id = RegistryRecord::parseUuid(row.deviceID);
    // An id that can't be parsed counts as offline.
    return id && app_.onlineDeviceIDs().contains(*id);
}

void DuplicatesModel::setMode(Mode mode)
{
    // Setting the same mode again neither signals nor reloads.
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit stateChanged();
    reloadIfNeeded();
}

void DuplicatesModel::setMinSize(int64_t bytes)
{
    if (minSize_ == bytes)
        return;
    minSize_ = bytes;
    emit stateChanged();
    reloadIfNeeded();
}

void DuplicatesModel::reloadIfNeeded()
{
    // The key is stored when a load starts, not when it ends, so a repeated call during loading
    // does not ask again. The first call always loads.
    if (loadedOnce_ && reloadKey() == lastKey_)
        return;
    load();
}

// Loads without comparing keys, in two resets: the first closes the groups at once, the second
// swaps in the answer.
void DuplicatesModel::load()
{
    loadedOnce_ = true;
    lastKey_ = reloadKey();
    // Numbers each load. If load 5 starts while 4 is still running, the answer to 4 finds
    // generation_ at 5 and is dropped, whichever arrives first.
    const quint64 generation = ++generation_;
    // The old groups stay on screen meanwhile, closed and without members.
    beginResetModel();
    members_.clear();
    expanded_.clear();
    loading_ = true;
    endResetModel();
    emit collapsedAll();
    emit stateChanged();
    // The continuation takes the future and not its value, so it also runs when the loader threw.
    // result() then throws again inside the try block, and the load ends with an empty list and
    // loading_ off.
    groupsLoader_(minSize_, mode_ == Mode::singleDevice)
        .then(appContext(), whileAlive(this, [this, generation](QFuture<QList<DuplicateGroup>> answer) {
            if (generation != generation_)
                return;
            QList<DuplicateGroup> groups;
            try {
                groups = answer.result();
            } catch (...) {
            }
            beginResetModel();
            groups_ = groups;
            members_.clear();
            expanded_.clear();
            loading_ = false;
            endResetModel();
            emit stateChanged();
        }));
}

int DuplicatesModel::groupRow(const QString& groupID) const
{
    for (int i = 0; i < groups_.size(); ++i)
        if (groups_[i].id == groupID)
            return i;
    return -1;
}

// Asks for the members on every opening, even when they are already held, and setMembers()
// replaces the old list. An unknown id does nothing.
void DuplicatesModel::expand(const QString& groupID)
{
    const int row = groupRow(groupID);
    if (row < 0)
        return;
    expanded_.insert(groupID);
    // The number is read but not raised, so several groups can fetch members side by side; a
    // reload cancels them all.
    const quint64 generation = generation_;
    membersLoader_(groups_[row])
        .then(appContext(), whileAlive(this, [this, groupID, generation](QFuture<QList<CatalogRow>> answer) {
            // A reload since has forgotten every member list.
            if (generation != generation_)
                return;
            try {
                setMembers(groupID, answer.result());
            } catch (...) {
                setMembers(groupID, std::nullopt);
            }
        }));
}

// The members stay in the model, and an answer still on its way is stored as usual.
void DuplicatesModel::collapse(const QString& groupID)
{
    expanded_.remove(groupID);
}

// Replaces a group's members. No value means the fetch failed and leaves no entry; an empty list
// is stored as an answer of none. Both show no rows.
void DuplicatesModel::setMembers(const QString& groupID, const std::optional<QList<CatalogRow>>& rows)
{
    const int g = groupRow(groupID);
    if (g < 0)
        return;
    const QModelIndex parent = index(g, 0);
    const int old = int(members_.value(groupID).size());
    // Going from 3 members to 5 removes rows 0 to 2 and then inserts 0 to 4. Empty lists bypass
    // the begin and end calls, which would otherwise get a last row of -1.
    if (old > 0) {
        beginRemoveRows(parent, 0, old - 1);
        members_.remove(groupID);
        endRemoveRows();
    } else {
        members_.remove(groupID);
    }
    if (!rows)
        return;
    if (rows->isEmpty()) {
        members_.insert(groupID, {});
        return;
    }
    beginInsertRows(parent, 0, int(rows->size()) - 1);
    members_.insert(groupID, *rows);
    endInsertRows();
}

void DuplicatesModel::inspect(const CatalogRow& row, bool info)
{
    app_.setInspectedItem(row);
    // False leaves the inspector as it is and does not close it.
    if (info)
        app_.setShowInspector(true);
}

QModelIndex DuplicatesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < groups_.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // A member can't be a parent, so the tree ends at two levels.
    if (parent.internalId() != 0 || parent.row() >= groups_.size())
        return {};
    if (row >= members_.value(groups_[parent.row()].id).size())
        return {};
    return createIndex(row, column, memberTag(parent.row()));
}

QModelIndex DuplicatesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The parent is always given in column 0, the column that rowCount() accepts as having
    // children.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int DuplicatesModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(groups_.size());
    if (parent.column() != 0 || parent.internalId() != 0 || parent.row() >= groups_.size())
        return 0;
    return int(members_.value(groups_[parent.row()].id).size());
}

int DuplicatesModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool DuplicatesModel::hasChildren(const QModelIndex& parent) const
{
    // The base class would answer from rowCount(), which is 0 for a group not yet opened, and a
    // view would offer no way to open it.
    if (!parent.isValid())
        return !groups_.isEmpty();
    // Every group can open; its members come when it does.
    return parent.column() == 0 && parent.internalId() == 0 && parent.row() < groups_.size();
}

QVariant DuplicatesModel::data(const QModelIndex& index, int role) const
{
    // Each index is either a group or a member, so the two lookups can be tried in turn; an index
    // that fits neither gives an empty value.
    if (const DuplicateGroup* g = groupAt(index)) {
        const bool wastedShown = mode_ == Mode::duplicates;
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case NameColumn: return g->name;
            case DevicesColumn: return devicesText(*g, mode_);
            case CopiesColumn: return copiesText(g->copies);
            case SizeColumn: return ByteCountFormat::format(g->size);
            case WastedColumn:
                return wastedShown ? ByteCountFormat::format(wasted(*g)) + QStringLiteral(" wasted") : QVariant();
            }
            break;
        case SubtitleRole:
            return index.column() == NameColumn ? QVariant(subtitle(*g)) : QVariant();
        case WarningRole:
            // Marks the devices cell when every copy is on one device, in both modes.
            return index.column() == DevicesColumn && g->deviceCount == 1;
        case IsMemberRole:
            return false;
        case Qt::DecorationRole:
            // The icon follows the suffix of the group's name, so "photo.jpg" is classified by
            // "jpg".
            if (index.column() == NameColumn)
                return SymbolIcons::icon(
                    ItemKinds::symbolName(ItemKinds::classify(QFileInfo(g->name).suffix(), false, false)));
            break;
        case Qt::TextAlignmentRole:
            // Relies on the columns with figures coming from CopiesColumn onwards in the enum.
            if (index.column() >= CopiesColumn)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case Qt::ToolTipRole:
            if (index.column() == NameColumn)
                return g->name;
            break;
        }
        return {};
    }
    if (const CatalogRow* m = memberAt(index)) {
        switch (role) {
        case Qt::DisplayRole:
            // Members have text in the name column alone. The slash is added before the stored
            // path, so "photos/a.jpg" on Backup reads "Backup  /photos/a.jpg".
            if (index.column() == NameColumn)
                return memberDevice(*m) + QStringLiteral("  /") + m->path;
            break;
        case IsMemberRole:
            return true;
        }
    }
    return {};
}

QVariant DuplicatesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QStringLiteral("Name");
    case DevicesColumn: return QStringLiteral("Devices");
    case CopiesColumn: return QStringLiteral("Copies");
    case SizeColumn: return QStringLiteral("Size");
    case WastedColumn: return QStringLiteral("Wasted");
    }
    return {};
}

} // namespace qm
