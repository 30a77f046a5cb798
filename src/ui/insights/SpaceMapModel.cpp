/*
 * Keeps the state of a folder map for one device at a time and announces each change so a view can
 * redraw. Actions that move between devices or levels first change the device or path, then go
 * through reload(), which asks the loader for the level and stores the answer later. Selection,
 * hover and packing work on the folders already loaded and need no new load.
 */
#include "SpaceMapModel.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "DriveCare.h"
#include "RegistryRecord.h"
#include "RegistryStore.h"
#include "WhileAlive.h"

#include <QLocale>

#include <algorithm>

namespace qm {

SpaceMapModel::SpaceMapModel(AppState& app, Loader loader, QObject* parent)
    : QObject(parent), app_(app), loader_(std::move(loader))
{
    if (!loader_)
        loader_ = [&app](const QString& device, const QString& under) {
            return DriveCare(app.store()).folderAggregates(device, under, std::nullopt, levelLimit);
        };
    // A finished scan, an import or a removal: the same level again.
    connect(&app_, &AppState::catalogRevisionChanged, this, [this] {
        // Before the first show() a catalog change starts no load, because show() loads the level
        // itself.
        if (shown_)
            reload();
    });
    // A device record may bring a new label or capacity, which is read afresh on each redraw, so a
    // signal is enough without a new load.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::device)
            emit changed();
    });
}

QList<PackDestination> SpaceMapModel::destinations(const QList<Device*>& devices, const QUuid& shown)
{
    QList<PackDestination> out;
    for (const Device* d : devices) {
        if (d->id() == shown || d->capacity() <= 0)
            continue;
        // With a capacity of 1000, 600 used and 700 catalogued, the larger 700 counts and 300 are
        // free.
        const int64_t free = d->capacity() - std::max(d->usedSpace(), d->totalBytes());
        if (free <= 0)
            continue;
        out.append(PackDestination{RegistryRecord::uuidText(d->id()).toUpper(), d->label(), free});
    }
    return out;
}

QString SpaceMapModel::folderLineText(const FolderAggregate& folder)
{
    return folder.name + QStringLiteral(" - ") + ByteCountFormat::format(folder.bytes) + QStringLiteral(" in ") +
           QLocale().toString(qlonglong(folder.fileCount)) + QStringLiteral(" files");
}

QString SpaceMapModel::lastComponent(const QString& path)
{
    // "/a/b/" gives "b", while "/" has no non-empty piece and comes back as it is.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? path : parts.last();
}

QString SpaceMapModel::leftoverTitle(const PackPlan& plan)
{
    int64_t total = 0;
    for (const FolderAggregate& f : plan.leftover)
        total += f.bytes;
    return QStringLiteral("Did not fit (") + ByteCountFormat::format(total) + QStringLiteral("):");
}

QStringList SpaceMapModel::leftoverLines(const PackPlan& plan)
{
    QStringList out;
    for (const FolderAggregate& f : plan.leftover.mid(0, leftoverListed))
        out << f.name + QStringLiteral(" (") + ByteCountFormat::format(f.bytes) + QLatin1Char(')');
    return out;
}

std::optional<QString> SpaceMapModel::hoverAfterLeaving(const std::optional<QString>& hover, const QString& left)
{
    // Another tile may already have claimed the hover: leave it alone.
    return hover == left ? std::nullopt : hover;
}

QList<Device*> SpaceMapModel::devices() const
{
    return app_.devices();
}

Device* SpaceMapModel::device() const
{
    const QList<Device*> all = devices();
    // A chosen device that is no longer listed gives null, not the first device, so the map never
    // moves to another drive unasked.
    if (deviceID_) {
        const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Device* d) { return d->id() == *deviceID_; });
        return it == all.cend() ? nullptr : *it;
    }
    return all.isEmpty() ? nullptr : all.first();
}

bool SpaceMapModel::packEnabled() const
{
    // Two devices are the least that can work, as the shown one is never a destination. The others
    // may still have no room.
    return !folders_.isEmpty() && devices().size() >= 2;
}

QStringList SpaceMapModel::breadcrumb() const
{
    const Device* d = device();
    QStringList out{d ? d->label() : QStringLiteral("Device")};
    for (const QString& entry : pathStack_)
        out << lastComponent(entry);
    return out;
}

std::optional<QString> SpaceMapModel::folderLine() const
{
    // Hover wins over selection. A hover id that matches no folder gives no line and doesn't fall
    // back to the selection.
    const std::optional<QString> id = hover_ ? hover_ : selected_;
    if (!id)
        return std::nullopt;
    for (const FolderAggregate& f : folders_)
        if (f.id() == *id)
            return folderLineText(f);
    return std::nullopt;
}

void SpaceMapModel::show()
{
    shown_ = true;
    if (!deviceID_) {
        const QList<Device*> all = devices();
        if (!all.isEmpty())
            deviceID_ = all.first()->id();
    }
    reload();
}

void SpaceMapModel::chooseDevice(const QUuid& id)
{
    // The opened paths belong to the previous device, so they go before the load.
    deviceID_ = id;
    pathStack_.clear();
    reload();
}

void SpaceMapModel::up()
{
    if (pathStack_.isEmpty())
        return;
    pathStack_.removeLast();
    reload();
}

void SpaceMapModel::goTo(int position)
{
    // With two folders opened, 0 keeps the first and 1 keeps both. A position past the end leaves
    // the path alone and still reloads.
    if (position < 0)
        pathStack_.clear();
    else if (position < pathStack_.size())
        pathStack_ = pathStack_.mid(0, position + 1);
    reload();
}

void SpaceMapModel::open(const FolderAggregate& folder)
{
    if (folder.path.isEmpty())
        return;
    // The whole path is stored, not the name, because currentPath() hands the last entry to the
    // loader as it stands.
    pathStack_.append(folder.path);
    reload();
}

void SpaceMapModel::select(const QString& id)
{
    if (selected_ == id)
        return;
    selected_ = id;
    emit changed();
}

void SpaceMapModel::enterTile(const QString& id)
{
    if (hover_ == id)
        return;
    hover_ = id;
    emit changed();
}

void SpaceMapModel::leaveTile(const QString& id)
{
    const std::optional<QString> after = hoverAfterLeaving(hover_, id);
    if (after == hover_)
        return;
    hover_ = after;
    emit changed();
}

void SpaceMapModel::pack()
{
    const Device* shown = device();
    if (!shown)
        return;
    QList<FolderAggregate> toPack;
    for (const FolderAggregate& f : folders_)
        if (f.bytes > 0)
            toPack.append(f);
    packPlan_ = DrivePacking::pack(toPack, destinations(devices(), shown->id()));
    emit changed();
}

void SpaceMapModel::reload()
{
    const Device* shown = device();
    // Counted up even when there is no device, so that a load still running can't fill the emptied
    // list.
    const quint64 generation = ++generation_;
    if (!shown) {
        folders_.clear();
        loading_ = false;
        emit changed();
        return;
    }
    loading_ = true;
    ++loadsStarted_;
    emit changed();
    loader_(RegistryRecord::uuidText(shown->id()).toUpper(), currentPath())
        .then(appContext(), whileAlive(this, [this, generation](QFuture<QList<FolderAggregate>> answer) {
            // If load 4 is still running when load 5 starts, answer 4 finds generation_ at 5 and
            // is dropped.
            if (generation != generation_)
                return;
            // result() throws again what the load threw. The continuation takes the QFuture
            // itself, so it also runs for a failed load, which ends as an empty level.
            try {
                folders_ = answer.result();
            } catch (...) {
                folders_.clear();
            }
            // The plan, selection and hover speak of the folders just replaced.
            packPlan_.reset();
            selected_.reset();
            hover_.reset();
            loading_ = false;
            emit changed();
        }));
}

} // namespace qm
