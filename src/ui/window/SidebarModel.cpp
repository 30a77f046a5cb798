/*
 * Turns registry records, app state and running scans into a tree of rows, and serves that tree
 * through Qt's item model calls. Every change signal ends in refresh(), which builds a second tree
 * from scratch and compares it with the one held before deciding how to report the difference. A
 * QModelIndex carries the raw address of its node, so the held nodes must stay where they are
 * unless a model reset is announced. The record and scan watches have to be renewed when their
 * lists change, or new objects would change without a refresh.
 */
#include "SidebarModel.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "Device.h"
#include "RegistryStore.h"
#include "SavedSearch.h"
#include "ScanFeed.h"
#include "SymbolIcons.h"
#include "WantedEntry.h"

#include <QCollator>

#include <algorithm>
#include <functional>

namespace qm {

// Children are owned through unique_ptr and parent is a plain back pointer. A section has a null
// parent, which is how indexOfNode() knows to look for it in sections_.
struct SidebarModel::Node {
    RowKind kind = RowKind::section;
    QString key; // identity of the row across rebuilds
    QString title;
    QString symbol;
    QString toolTip;
    std::optional<SidebarItem> item;
    qint64 badge = 0;
    bool online = false;
    bool busy = false;
    DeviceGroup group = DeviceGroup::other;
    QUuid recordID; // devices and smart folders
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Compares only what can change while a row keeps its key and place. kind and recordID go with
    // the key and group with the place in the tree, so refresh() neither compares nor copies them.
    bool sameValues(const Node& o) const
    {
        return title == o.title && symbol == o.symbol && toolTip == o.toolTip && item == o.item &&
               badge == o.badge && online == o.online && busy == o.busy;
    }
};

namespace {

using NodePtr = std::unique_ptr<SidebarModel::Node>;

struct LibraryRow {
    const char* title;
    const char* symbol;
    SidebarItem::Kind kind;
};

// The order here is the order on screen. The title is also part of the row's key, so two entries
// must not share one.
constexpr LibraryRow kLibrary[] = {
    {"Dashboard", "gauge.with.dots.needle.50percent", SidebarItem::Kind::dashboard},
    {"All Items", "magnifyingglass", SidebarItem::Kind::search},
    {"Wanted List", "checklist", SidebarItem::Kind::wanted},
    {"Recents", "clock", SidebarItem::Kind::recents},
    {"Duplicates", "square.on.square", SidebarItem::Kind::duplicates},
    {"Space Map", "square.grid.3x3.fill", SidebarItem::Kind::spaceMap},
};

// The preorder list of row keys with their depth: equal lists mean the same rows.
void signature(const std::vector<NodePtr>& nodes, int depth, QStringList& out)
{
    for (const NodePtr& n : nodes) {
        // Without devices the last entries for that section read "0s:Devices" and "1p". The depth
        // in front keeps a child apart from a sibling, so a row that moves to another group
        // changes the list even if its own key does not.
        out << QString::number(depth) + n->key;
        signature(n->children, depth + 1, out);
    }
}

} // namespace

SidebarModel::SidebarModel(AppState& app, ScanFeed& feed, QObject* parent)
    : QAbstractItemModel(parent), app_(app), feed_(feed)
{
    // The set of records may have changed for these three types, so the watches are renewed before
    // the rows are rebuilt. Other record types only cause the rebuild.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::device || type == RecordType::savedSearch || type == RecordType::wantedEntry)
            watchRecords();
        refresh();
    });
    connect(&feed_, &ScanFeed::scansChanged, this, [this] {
        watchScans();
        refresh();
    });
    // The braced list works because the four signals have the same type; one with other parameters
    // needs a connect() of its own.
    for (auto signal : {&AppState::onlineDeviceIDsChanged, &AppState::ejectingDevicesChanged,
                        &AppState::smartFolderBadgesChanged, &AppState::tagListChanged})
        connect(&app_, signal, this, &SidebarModel::refresh);
    watchRecords();
    watchScans();
    // The first tree is stored directly, not through refresh(), so construction emits neither a
    // reset nor anyBusyChanged. Whoever creates the model has to read anyBusy() once for the
    // starting state.
    sections_ = build();
    // Device rows sit at the third level, under section and group header. Rows of the other
    // sections have no children, so the inner loop skips them.
    for (const NodePtr& s : sections_)
        for (const NodePtr& g : s->children)
            for (const NodePtr& d : g->children)
                anyBusy_ = anyBusy_ || d->busy;
}

SidebarModel::~SidebarModel() = default;

void SidebarModel::watchRecords()
{
    // Old connections go first, otherwise a record that stays in the registry would gain one more
    // connection on each call and trigger that many rebuilds per change. A handle whose record is
    // already destroyed does no harm, since Qt drops a connection together with its sender.
    for (const QMetaObject::Connection& c : recordWatches_)
        disconnect(c);
    recordWatches_.clear();
    auto follow = [this](RegistryRecord* r) {
        recordWatches_ << connect(r, &RegistryRecord::changed, this, &SidebarModel::refresh);
    };
    for (Device* d : app_.container().fetch<Device>())
        follow(d);
    for (SavedSearch* s : app_.container().fetch<SavedSearch>())
        follow(s);
    for (WantedEntry* w : app_.container().fetch<WantedEntry>())
        follow(w);
}

void SidebarModel::watchScans()
{
    // Same pattern as watchRecords(): drop everything, then follow the scans now in the feed, so
    // that no scan is connected twice.
    for (const QMetaObject::Connection& c : scanWatches_)
        disconnect(c);
    scanWatches_.clear();
    for (ActiveScan* s : feed_.scans())
        scanWatches_ << connect(s, &ActiveScan::changed, this, &SidebarModel::refresh);
}

// Leaves sections_ alone, so refresh() can hold the old and the new tree side by side. Key
// prefixes differ by row kind, which keeps a tag named like a library row from sharing its key.
std::vector<NodePtr> SidebarModel::build() const
{
    std::vector<NodePtr> out;
    // The returned pointer stays good while more rows are added: a growing vector moves the
    // unique_ptrs, not the nodes they own.
    auto section = [&](const QString& title) {
        auto n = std::make_unique<Node>();
        n->kind = RowKind::section;
        n->key = QStringLiteral("s:") + title;
        n->title = title;
        out.push_back(std::move(n));
        return out.back().get();
    };
    auto child = [](Node* parent, RowKind kind, const QString& key) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->key = key;
        n->parent = parent;
        parent->children.push_back(std::move(n));
        return parent->children.back().get();
    };

    // Library.
    const QList<WantedEntry*> wanted = app_.container().fetch<WantedEntry>();
    // Counts the entries still open: five entries with two done give a badge of 3.
    const qint64 open = std::count_if(wanted.cbegin(), wanted.cend(), [](const WantedEntry* w) { return !w->done(); });
    Node* library = section(QStringLiteral("Library"));
    for (const LibraryRow& row : kLibrary) {
        Node* n = child(library, RowKind::library, QStringLiteral("l:") + QLatin1String(row.title));
        n->title = QLatin1String(row.title);
        n->symbol = QLatin1String(row.symbol);
        n->item = SidebarItem::of(row.kind);
        if (row.kind == SidebarItem::Kind::wanted)
            n->badge = open;
    }

    // Smart folders by name, as people sort names.
    QList<SavedSearch*> saved = app_.container().fetch<SavedSearch>();
    // Without saved searches the section is left out altogether, so adding the first one changes
    // the row list and leads to a reset.
    if (!saved.isEmpty()) {
        QCollator collator;
        // Numeric mode puts "Disk 2" before "Disk 10". Names that differ only in case compare as
        // equal, and the stable sort then keeps them in fetch order.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(saved.begin(), saved.end(), [&](const SavedSearch* a, const SavedSearch* b) {
            return collator.compare(a->name(), b->name()) < 0;
        });
        Node* folders = section(QStringLiteral("Smart Folders"));
        const QMap<QUuid, qint64>& badges = app_.smartFolderBadges();
        for (const SavedSearch* s : saved) {
            Node* n = child(folders, RowKind::smartFolder, QStringLiteral("f:") + s->idText());
            n->title = s->name();
            n->symbol = QStringLiteral("folder.badge.gearshape");
            n->toolTip = s->query();
            n->item = SidebarItem::savedSearch(s->id());
            // A folder that has not been counted yet gets 0, which draws no badge.
            n->badge = badges.value(s->id(), 0);
            n->recordID = s->id();
        }
    }

    // Devices by group, each group in label order.
    const QList<Device*> devices = app_.devices();
    // Collected once before the device loop, so each row needs just a lookup. A scan that is
    // listed but no longer live does not make its device busy.
    QSet<QUuid> scanning;
    for (const ActiveScan* s : feed_.scans())
        if (s->state().isLive())
            scanning.insert(s->deviceID());
    Node* devicesSection = section(QStringLiteral("Devices"));
    if (devices.isEmpty()) {
        Node* n = child(devicesSection, RowKind::placeholder, QStringLiteral("p"));
        n->title = QStringLiteral("No devices yet");
    }
    // Walking the groups outside and the devices inside gives the fixed group order, while devices
    // inside a group keep the order of app_.devices().
    for (DeviceGroup group : DeviceGroups::allCases()) {
        Node* header = nullptr;
        for (const Device* d : devices) {
            if (DeviceKinds::group(d->kindRaw()) != group)
                continue;
            // The header is made when the group's first device turns up, so a group without
            // devices has no row.
            if (!header) {
                header = child(devicesSection, RowKind::groupHeader, QStringLiteral("g:") + DeviceGroups::toRaw(group));
                header->title = DeviceGroups::displayName(group);
                header->group = group;
            }
            Node* n = child(header, RowKind::device, QStringLiteral("d:") + d->idText());
            n->title = d->label();
            n->symbol = DeviceKinds::symbolName(d->kind());
            n->item = SidebarItem::device(d->id());
            n->online = app_.onlineDeviceIDs().contains(d->id());
            n->busy = scanning.contains(d->id()) || app_.ejectingDevices().contains(d->id());
            n->group = group;
            n->recordID = d->id();
        }
    }

    // Tags, in the core's order.
    const QList<TagUse>& tags = app_.tagList();
    if (!tags.isEmpty()) {
        Node* tagSection = section(QStringLiteral("Tags"));
        for (const TagUse& t : tags) {
            Node* n = child(tagSection, RowKind::tag, QStringLiteral("t:") + t.tag);
            n->title = t.tag;
            n->symbol = QStringLiteral("tag");
            n->item = SidebarItem::tagged(t.tag);
            n->badge = t.count;
        }
    }
    return out;
}

// Can be called at any time and does nothing visible when no value has changed. Each call builds
// the full tree, even if a single record field changed.
void SidebarModel::refresh()
{
    std::vector<NodePtr> fresh = build();
    QStringList before, after;
    signature(sections_, 0, before);
    signature(fresh, 0, after);
    if (before != after) {
        beginResetModel();
        // This assignment destroys the old nodes and with them the addresses inside existing
        // indexes. It must therefore stay between beginResetModel() and endResetModel().
        sections_ = std::move(fresh);
        endResetModel();
    } else {
        // The same rows: carry the new values over and report those that moved.
        std::function<void(std::vector<NodePtr>&, std::vector<NodePtr>&)> carry =
            [&](std::vector<NodePtr>& old, std::vector<NodePtr>& now) {
                // Indexing now[i] without a bounds check relies on the equal signatures: both
                // trees have the same shape at every level.
                for (size_t i = 0; i < old.size(); ++i) {
                    Node& o = *old[i];
                    Node& n = *now[i];
                    if (!o.sameValues(n)) {
                        o.title = n.title;
                        o.symbol = n.symbol;
                        o.toolTip = n.toolTip;
                        o.item = n.item;
                        o.badge = n.badge;
                        o.online = n.online;
                        o.busy = n.busy;
                        // The old node has already taken the new values here, so a view that reads
                        // the row during dataChanged gets them. The node itself stays in place,
                        // which keeps selection and expansion in the views intact.
                        const QModelIndex at = indexOfNode(&o);
                        emit dataChanged(at, at);
                    }
                    carry(o.children, n.children);
                }
            };
        carry(sections_, fresh);
    }
    // Done after both paths, once the held tree is up to date. The signal reports only a flip: if
    // one of two busy devices finishes, the result stays true and nothing is emitted.
    bool busy = false;
    for (const NodePtr& s : sections_)
        for (const NodePtr& g : s->children)
            for (const NodePtr& d : g->children)
                busy = busy || d->busy;
    if (busy != anyBusy_) {
        anyBusy_ = busy;
        emit anyBusyChanged(busy);
    }
}

SidebarModel::Node* SidebarModel::nodeAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// Finds the row number by a linear search among the siblings. Null gives the invalid index, which
// is what Qt expects as the parent of a top-level row.
QModelIndex SidebarModel::indexOfNode(const Node* node) const
{
    if (!node)
        return {};
    const std::vector<NodePtr>& siblings = node->parent ? node->parent->children : sections_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node)
            return createIndex(int(i), 0, const_cast<Node*>(node));
    return {};
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const
{
    // Anything outside the tree yields an invalid index, including a row equal to the number of
    // siblings.
    if (column != 0 || row < 0)
        return {};
    const std::vector<NodePtr>& list = parent.isValid() ? nodeAt(parent)->children : sections_;
    if (size_t(row) >= list.size())
        return {};
    return createIndex(row, 0, list[size_t(row)].get());
}

QModelIndex SidebarModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeAt(child);
    return n ? indexOfNode(n->parent) : QModelIndex();
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children. The invalid root index has column -1 and so passes this test.
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? nodeAt(parent)->children.size() : sections_.size());
}

int SidebarModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeAt(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->title;
    case Qt::DecorationRole:
        return n->symbol.isEmpty() ? QVariant() : QVariant(SymbolIcons::icon(n->symbol));
    case Qt::ToolTipRole:
        return n->toolTip.isEmpty() ? QVariant() : QVariant(n->toolTip);
    case Qt::AccessibleTextRole:
        // The status dot is colour alone, so a screen reader gets it in words, as in "Backup,
        // offline".
        if (n->kind == RowKind::device)
            return n->title + QStringLiteral(", ") + (n->online ? QStringLiteral("online") : QStringLiteral("offline"));
        return n->title;
    case KindRole:
        return int(n->kind);
    case BadgeRole:
        return n->badge;
    case OnlineRole:
        return n->online;
    case BusyRole:
        return n->busy;
    case GroupRole:
        // Device rows hold a group as well but report none, so a value in this role identifies a
        // group header.
        return n->kind == RowKind::groupHeader ? QVariant(DeviceGroups::toRaw(n->group)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    const Node* n = nodeAt(index);
    if (!n)
        return Qt::NoItemFlags;
    // Whether a row can be selected depends on item alone; headers and the placeholder never get
    // one in build().
    return n->item ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

SidebarModel::RowKind SidebarModel::kindAt(const QModelIndex& index) const
{
    const Node* n = nodeAt(index);
    // An invalid index also reads as a section, so a caller that needs the difference must check
    // isValid() first.
    return n ? n->kind : RowKind::section;
}

std::optional<SidebarItem> SidebarModel::selectionAt(const QModelIndex& index) const
{
    const Node* n = nodeAt(index);
    return n ? n->item : std::nullopt;
}

QModelIndex SidebarModel::find(const std::function<bool(const Node&)>& test) const
{
    // Walks depth first in display order and stops at the first match. With no match the null
    // result becomes an invalid index in indexOfNode().
    std::function<const Node*(const std::vector<NodePtr>&)> walk = [&](const std::vector<NodePtr>& list) -> const Node* {
        for (const NodePtr& n : list) {
            if (test(*n))
                return n.get();
            if (const Node* hit = walk(n->children))
                return hit;
        }
        return nullptr;
    };
    return indexOfNode(walk(sections_));
}

QModelIndex SidebarModel::indexOf(const SidebarItem& item) const
{
    // An empty optional never equals a value, so rows without an item cannot match.
    return find([&](const Node& n) { return n.item == item; });
}

QModelIndex SidebarModel::sectionIndex(const QString& title) const
{
    return find([&](const Node& n) { return n.kind == RowKind::section && n.title == title; });
}

QModelIndex SidebarModel::groupIndex(DeviceGroup group) const
{
    return find([&](const Node& n) { return n.kind == RowKind::groupHeader && n.group == group; });
}

Device* SidebarModel::deviceAt(const QModelIndex& index) const
{
    const Node* n = nodeAt(index);
    // The node stores the record's id and not its address, so the record is looked up on each
    // call. Rows of another kind and invalid indexes give null.
    return n && n->kind == RowKind::device ? app_.container().find<Device>(n->recordID) : nullptr;
}

SavedSearch* SidebarModel::savedSearchAt(const QModelIndex& index) const
{
    const Node* n = nodeAt(index);
    return n && n->kind == RowKind::smartFolder ? app_.container().find<SavedSearch>(n->recordID) : nullptr;
}

bool SidebarModel::isGroupExpanded(DeviceGroup group) const
{
    // Only collapsed groups are stored, so a group that appears for the first time starts open.
    return !collapsed_.contains(DeviceGroups::toRaw(group));
}

// Just remembers the state: it emits nothing and moves no view. The view calls it after the user
// has already toggled the group.
void SidebarModel::setGroupExpanded(DeviceGroup group, bool expanded)
{
    if (expanded)
        collapsed_.remove(DeviceGroups::toRaw(group));
    else
        collapsed_.insert(DeviceGroups::toRaw(group));
}

} // namespace qm
