/*
 * Derives groups, texts and the retrieval plan from the registry on demand, and carries out the
 * user's actions on the entries. Edits go to the registry's store, whose recordsChanged signal
 * leads back to refreshPlan and changed. The plan arrives asynchronously and is kept beside the
 * ids it was asked for and a generation number. A copy passes through reachable, the destination
 * check and the one CopyJob, whose signals are passed on as bannerChanged.
 */
#include "WantedListModel.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CopyJob.h"
#include "Desktop.h"
#include "Device.h"
#include "DriveCare.h"
#include "QuickLookController.h"
#include "RegistryRecord.h"
#include "RegistryStore.h"
#include "WantedEntry.h"
#include "WhileAlive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include <sys/statvfs.h>

namespace qm {

WantedListModel::WantedListModel(AppState& app, PlanLoader loader, QObject* parent)
    : QObject(parent), app_(app), loader_(std::move(loader)), job_(new CopyJob(this))
{
    // The default loader holds the application state by reference, as the model does, so that
    // state must outlive the model.
    if (!loader_)
        loader_ = [&app](const QList<int64_t>& ids, const QHash<QString, RetrievalPlan::DeviceMeta>& meta) {
            return DriveCare(app.store()).retrievalPlan(ids, meta);
        };
    // A changed watch affects just the notify buttons: the ids are then the same, refreshPlan
    // returns early, and changed still makes the rows follow.
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::wantedEntry || type == RecordType::device || type == RecordType::connectionWatch) {
            refreshPlan();
            emit changed();
        }
    });
    // The plan names the drives online: it is asked again when they change
    // (at start they are found after the list may already show).
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, [this] {
        // Forced, because the item ids stay the same when a drive comes or goes and an unforced
        // call would keep the plan with the old online flags.
        refreshPlan(true);
        emit changed();
    });
    // Briefs supply the group titles, locations and sort order, none of which the plan request
    // uses, so the rows are redrawn without asking for a plan.
    connect(&app_, &AppState::deviceBriefsChanged, this, &WantedListModel::changed);
    // The braced list needs signals of one common signature; a signal with other parameters would
    // need its own connect.
    for (auto signal : {&CopyJob::isRunningChanged, &CopyJob::finishedChanged, &CopyJob::doneChanged,
                        &CopyJob::currentChanged, &CopyJob::errorsChanged, &CopyJob::totalChanged})
        connect(job_, signal, this, &WantedListModel::bannerChanged);
    // The copy buttons follow whether a run is under way.
    connect(job_, &CopyJob::isRunningChanged, this, &WantedListModel::changed);
}

WantedListModel::~WantedListModel() = default;

// The number follows the locale's digit grouping, so 1200 may read "1,200 items"; 0 takes the "s"
// too. The noun must be one that forms its plural by adding "s".
QString WantedListModel::plural(int64_t count, const QString& noun)
{
    return QLocale().toString(qlonglong(count)) + QLatin1Char(' ') + noun +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString WantedListModel::planSummary(const RetrievalPlan& plan)
{
    return QStringLiteral("Plug in ") + plural(plan.steps.size(), QStringLiteral("drive")) + QStringLiteral(" for ") +
           plural(plan.totalItems, QStringLiteral("item")) + QStringLiteral(" (") +
           ByteCountFormat::format(plan.totalBytes) + QStringLiteral("). Online drives first.");
}

QString WantedListModel::stepCounts(const RetrievalStep& step)
{
    return plural(step.itemCount, QStringLiteral("item")) + QStringLiteral(" · ") +
           ByteCountFormat::format(step.totalBytes);
}

// Comparing code points instead of UTF-16 units keeps characters beyond U+FFFF after the others,
// and composing first makes "é" equal to "e" plus a combining accent. Case counts: "Z" comes
// before "a".
bool WantedListModel::labelBefore(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

QString WantedListModel::chooserMessage(int count)
{
    return QStringLiteral("Choose where to copy ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) +
           QStringLiteral(". The source device is only read.");
}

QString WantedListModel::bannerText(const CopyJob& job)
{
    // Running is tested first, so errors gathered during a run show up in the text once it has
    // ended.
    if (job.isRunning())
        return QStringLiteral("Copying ") + job.current();
    if (job.errors().isEmpty())
        return QStringLiteral("Copied ") + plural(job.done(), QStringLiteral("item"));
    return QLocale().toString(qlonglong(job.errors().size())) + QStringLiteral(" copy error(s): ") +
           job.errors().first();
}

bool WantedListModel::isInside(const QString& folder, const QString& mount)
{
    // Resolving links makes a link that leads into a drive count as inside it. canonicalFilePath
    // is empty for a path that does not exist; the cleaned absolute path then stands in.
    const auto canonical = [](const QString& p) {
        const QString c = QFileInfo(p).canonicalFilePath();
        return QDir::cleanPath(c.isEmpty() ? QDir(p).absolutePath() : c);
    };
    return pathIsWithin(canonical(folder), canonical(mount));
}

bool WantedListModel::refusesDestination(const QString& destination, const QStringList& sources,
                                         const QStringList& sourceDrives)
{
    struct statvfs fs {};
    // A failed statvfs refuses nothing by itself; the path checks below still decide.
    if (::statvfs(QFile::encodeName(destination).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return true;
    // A folder copied into itself would become part of its own source: with source /data/Photos,
    // the destination /data/Photos/Old is refused.
    for (const QString& folder : sources)
        if (isInside(destination, folder))
            return true;
    for (const QString& mount : sourceDrives) {
        // A drive mounted at the root holds every folder: it is the computer's own.
        if (QDir::cleanPath(mount) == QLatin1String("/"))
            continue;
        if (isInside(destination, mount))
            return true;
    }
    return false;
}

QList<WantedEntry*> WantedListModel::entries() const
{
    return app_.container().fetch<WantedEntry>(
        {}, [](const WantedEntry& a, const WantedEntry& b) { return a.addedAt() < b.addedAt(); });
}

QList<WantedEntry*> WantedListModel::active() const
{
    QList<WantedEntry*> out;
    for (WantedEntry* e : entries())
        if (!e->done())
            out << e;
    return out;
}

QList<WantedEntry*> WantedListModel::done() const
{
    QList<WantedEntry*> out;
    for (WantedEntry* e : entries())
        if (e->done())
            out << e;
    return out;
}

// Entries arrive oldest first, so groups form in the order of their oldest entry and keep their
// entries in that order. The stable sort then leaves groups with equal labels as they were. A
// device without a brief sorts under an empty label, hence first, although its title reads
// "Unknown device".
QList<WantedListModel::Group> WantedListModel::groups() const
{
    QList<Group> out;
    for (WantedEntry* e : active()) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Group& g) { return g.device == e->deviceID(); });
        if (it == out.end())
            out.append(Group{e->deviceID(), {e}});
        else
            it->entries << e;
    }
    const auto label = [this](const QUuid& id) {
        const auto it = app_.deviceBriefs().constFind(RegistryRecord::uuidText(id));
        return it == app_.deviceBriefs().cend() ? QString() : it->label;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const Group& a, const Group& b) { return labelBefore(label(a.device), label(b.device)); });
    return out;
}

bool WantedListModel::copyRunning() const
{
    return job_->isRunning();
}

bool WantedListModel::bannerShown() const
{
    // The banner stays after a run until dismissBanner clears the finished flag.
    return job_->isRunning() || job_->finished();
}

bool WantedListModel::isOnline(const QUuid& device) const
{
    return app_.onlineDeviceIDs().contains(device);
}

QString WantedListModel::groupTitle(const QUuid& device) const
{
    const auto it = app_.deviceBriefs().constFind(RegistryRecord::uuidText(device));
    return it == app_.deviceBriefs().cend() ? QStringLiteral("Unknown device") : it->label;
}

QString WantedListModel::groupStatus(const QUuid& device) const
{
    if (isOnline(device))
        return QStringLiteral("Connected - ready to retrieve");
    QString text = QStringLiteral("Offline - connect this device");
    const auto it = app_.deviceBriefs().constFind(RegistryRecord::uuidText(device));
    if (it != app_.deviceBriefs().cend() && !it->location.isEmpty())
        text += QStringLiteral(" (") + it->location + QLatin1Char(')');
    return text;
}

bool WantedListModel::offersNotify(const QUuid& device) const
{
    // The record is required because toggleNotify has to hand a Device to watchDevice.
    return !isOnline(device) && app_.device(device) != nullptr;
}

bool WantedListModel::isWatching(const QUuid& device) const
{
    return app_.isWatching(device);
}

std::optional<QString> WantedListModel::reachable(const WantedEntry& entry) const
{
    const std::optional<QString> location = app_.localURL(entry.volumeID(), entry.relativePath());
    // exists follows links, so a link whose target is gone counts as unreachable.
    if (!location || !QFileInfo::exists(*location))
        return std::nullopt;
    return location;
}

void WantedListModel::refreshPlan(bool force)
{
    QList<int64_t> ids;
    for (const WantedEntry* e : active())
        ids << e->itemID();
    // planIDs_ is unset before the first call and so differs even from an empty list, which makes
    // the first call ask.
    if (!force && planIDs_ == ids)
        return;
    // Stored before the answer is there, so further record changes with the same ids do not start
    // a second request.
    planIDs_ = ids;
    QHash<QString, RetrievalPlan::DeviceMeta> meta;
    for (const Device* d : app_.devices())
        meta.insert(d->idText().toUpper(), RetrievalPlan::DeviceMeta{d->label(), d->location(), isOnline(d->id())});
    // If request 4 is answered after request 5 was made, 4 no longer equals generation_ and its
    // answer is dropped.
    const quint64 generation = ++generation_;
    // The continuation takes the future itself, not its result, so it also runs after the loader
    // threw; result() then rethrows inside the try.
    loader_(ids, meta).then(appContext(), whileAlive(this, [this, generation](QFuture<RetrievalPlan> answer) {
        if (generation != generation_)
            return;
        try {
            plan_ = answer.result();
        } catch (...) {
            // A failed request drops the previous plan too. planIDs_ stays set, so the next
            // request comes with changed ids or a forced call.
            plan_.reset();
        }
        emit changed();
    }));
}

int64_t WantedListModel::bytes(const WantedEntry& entry) const
{
    // The stored size is the fallback for a folder the current plan has no total for, such as one
    // added since the plan was asked.
    if (entry.isDirectory() && plan_)
        return plan_->itemBytes.value(entry.itemID(), entry.size());
    return entry.size();
}

QString WantedListModel::checklist() const
{
    if (!plan_)
        return {};
    QHash<int64_t, QString> names;
    for (const WantedEntry* e : active())
        names.insert(e->itemID(), e->name());
    return plan_->renderChecklist(names);
}

void WantedListModel::copyChecklist()
{
    if (plan_)
        app_.desktop().copyText(checklist());
}

void WantedListModel::save()
{
    // A failure reaches the alert through the store's saveFailed.
    app_.container().save();
}

void WantedListModel::markRetrieved(WantedEntry* entry)
{
    entry->setDone(true);
    save();
}

void WantedListModel::remove(WantedEntry* entry)
{
    app_.container().remove(entry);
    save();
}

void WantedListModel::clearRetrieved()
{
    // done() returns a list of its own, so removing records does not disturb the loop; one save
    // then covers them all.
    for (WantedEntry* e : done())
        app_.container().remove(e);
    save();
}

void WantedListModel::toggleNotify(const QUuid& device)
{
    if (app_.isWatching(device))
        app_.stopWatching(device);
    else if (const Device* d = app_.device(device))
        app_.watchDevice(*d, nullptr);
    // Emitted here so that the button's title follows at once, without relying on a record signal.
    emit changed();
}

void WantedListModel::reveal(const WantedEntry& entry)
{
    if (const std::optional<QString> location = reachable(entry))
        app_.desktop().reveal({*location});
}

void WantedListModel::revealAll(const QList<WantedEntry*>& entries)
{
    QStringList paths;
    for (const WantedEntry* e : entries)
        if (const std::optional<QString> location = reachable(*e))
            paths << *location;
    if (!paths.isEmpty())
        app_.desktop().reveal(paths);
}

void WantedListModel::copy(const QList<WantedEntry*>& entries)
{
    if (job_->isRunning())
        return;
    QList<CopyJob::Item> items;
    QList<QUuid> copied;
    QStringList sources, mounts;
    for (const WantedEntry* e : entries) {
        const std::optional<QString> location = reachable(*e);
        if (!location)
            continue;
        items << CopyJob::Item{*location, e->name()};
        // Ids are kept instead of pointers because the run ends later, when an entry may have been
        // deleted.
        copied << e->id();
        sources << *location;
        // The computer's own drive is where the user works and keeps what
        // is retrieved; only the other drives are never written.
        const Device* d = app_.device(e->deviceID());
        if (d && d->kind() == DeviceKind::internalDrive)
            continue;
        // An empty relative path asks for the root of the volume, which is its mount point.
        if (const std::optional<QString> mount = app_.localURL(e->volumeID(), QString()))
            mounts << *mount;
    }
    // Nothing reachable means no folder is asked for.
    if (items.isEmpty())
        return;

    FileChooser chooser;
    chooser.prompt = QStringLiteral("Copy Here");
    chooser.message = chooserMessage(int(items.size()));
    chooser.folders = true;
    chooser.files = false;
    chooser.multiple = false;
    const std::optional<QStringList> chosen = app_.desktop().choose(chooser);
    if (!chosen || chosen->isEmpty() || chosen->first().isEmpty())
        return;
    const QString destination = chosen->first();
    if (refusesDestination(destination, sources, mounts)) {
        app_.setAlert(AlertInfo(refusedDestination, QString()));
        return;
    }

    job_->run(items, destination).then(appContext(), whileAlive(this, [this, copied] {
        // One error leaves the whole batch on the list: of ten items with one failed, none is
        // marked.
        if (!job_->errors().isEmpty())
            return;
        // Only what went into the run; an entry removed meanwhile is gone.
        bool any = false;
        for (const QUuid& id : copied)
            if (WantedEntry* e = app_.container().find<WantedEntry>(id)) {
                e->setDone(true);
                any = true;
            }
        if (any)
            save();
    }));
}

void WantedListModel::dismissBanner()
{
    job_->setFinished(false);
}

} // namespace qm
