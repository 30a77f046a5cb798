#pragma once
// The wanted list without widgets: the entries of the registry grouped by
// the device that holds them, the retrieval plan of the active ones, the
// pull checklist, the per-entry and per-group actions, and the copy flow
// with its job. The view rebuilds its rows at every `changed`.
//
// Copying writes only outside the media copied from: a destination inside
// the mount of a source volume is refused. After a run without errors only
// the entries whose files went into the run are marked retrieved; entries
// skipped because their drive was not mounted or their file was gone stay
// on the list. A copy is refused while one runs, so two runs never share
// one job's counters, errors and marks.
#include "RetrievalPlan.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qm {

class AppState;
class CopyJob;
class WantedEntry;

class WantedListModel : public QObject {
    Q_OBJECT
public:
    struct Group {
        QUuid device;
        QList<WantedEntry*> entries;
    };
    static inline const QString refusedDestination =
        QStringLiteral("Choose a folder on another drive: Quillmarsh only reads the drives it copies from.");

    using PlanLoader =
        std::function<QFuture<RetrievalPlan>(const QList<int64_t>&, const QHash<QString, RetrievalPlan::DeviceMeta>&)>;

    // Without a loader the catalog's retrieval plan.
    explicit WantedListModel(AppState& app, PlanLoader loader = {}, QObject* parent = nullptr);
    ~WantedListModel() override;

    // ---- pure rules ----
    // "s" unless exactly 1.
    static QString plural(int64_t count, const QString& noun);
    // "Plug in 2 drives for 5 items (1.2 GB). Online drives first."
    static QString planSummary(const RetrievalPlan& plan);
    // "3 items · 1.2 GB"
    static QString stepCounts(const RetrievalStep& step);
    // Labels by Unicode scalar values of their composed form.
    static bool labelBefore(const QString& a, const QString& b);
    // "Choose where to copy 4 items. The source device is only read."
    static QString chooserMessage(int count);
    // What the banner says of the job: the running line, or the result.
    static QString bannerText(const CopyJob& job);
    // Whether `folder` is `mount` or lies inside it (both made canonical).
    static bool isInside(const QString& folder, const QString& mount);
    // Whether a copy may not go to `destination`: a read-only medium, a
    // folder inside one of the `sources` copied (whole path components), or
    // one of the `sourceDrives` (mount points) it copies from.
    static bool refusesDestination(const QString& destination, const QStringList& sources,
                                   const QStringList& sourceDrives);

    // ---- state ----
    QList<WantedEntry*> entries() const; // oldest first
    QList<WantedEntry*> active() const;
    QList<WantedEntry*> done() const;
    QList<Group> groups() const;
    const std::optional<RetrievalPlan>& plan() const { return plan_; }
    // An entry's bytes: a folder's are its files' total once the plan has
    // them (its stored size is the folder row's, 0).
    int64_t bytes(const WantedEntry& entry) const;
    CopyJob& copyJob() const { return *job_; }
    bool copyRunning() const;
    bool bannerShown() const;

    bool isOnline(const QUuid& device) const;
    // The brief's label, or "Unknown device".
    QString groupTitle(const QUuid& device) const;
    // "Connected - ready to retrieve" or "Offline - connect this device[ (location)]".
    QString groupStatus(const QUuid& device) const;
    // Offline and the device record exists: the notify button.
    bool offersNotify(const QUuid& device) const;
    bool isWatching(const QUuid& device) const;
    // The file on its mounted volume, when something is there now.
    std::optional<QString> reachable(const WantedEntry& entry) const;

    // ---- actions ----
    // Asks again when the active item ids changed since the last time
    // (always the first time); an older answer never replaces a newer one.
    void refreshPlan(bool force = false);
    QString checklist() const;
    void copyChecklist();
    void markRetrieved(WantedEntry* entry);
    void remove(WantedEntry* entry);
    void clearRetrieved();
    void toggleNotify(const QUuid& device);
    void reveal(const WantedEntry& entry);
    void revealAll(const QList<WantedEntry*>& entries);
    void copy(const QList<WantedEntry*>& entries);
    void dismissBanner();

signals:
    // The entries, groups, plan or what is connected changed.
    void changed();
    // The copy job's progress or result changed.
    void bannerChanged();

private:
    void save();

    AppState& app_;
    PlanLoader loader_;
    CopyJob* job_;
    std::optional<RetrievalPlan> plan_;
    std::optional<QList<int64_t>> planIDs_;
    quint64 generation_ = 0;
};

} // namespace qm
