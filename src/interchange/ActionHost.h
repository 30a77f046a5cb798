#pragma once
// What the catalog actions need of the application: the registry's devices
// and what is mounted, the search field's reading of text, the catalog
// search, the byte-count setting, the clock, and the operations that write
// (import, sample data), and drive care: verification, the loss of one
// drive, the wanted list and its retrieval plan, and the clipboard. The
// application core implements it; tests give a fake. Main thread only.
#include "CatalogRow.h"
#include "CatalogStore.h"
#include "RetrievalPlan.h"
#include "SearchContext.h"
#include "SearchOutcome.h"
#include "SearchRequest.h"
#include "VerifyReport.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>

namespace qm {

class Device;
class WantedEntry;

class ActionHost {
public:
    virtual ~ActionHost() = default;

    // Every device, by label as people sort names; empty when the registry
    // cannot be read.
    virtual QList<Device*> devices() const = 0;
    virtual Device* device(const QUuid& id) const = 0;
    // As of the last refreshOnlineState().
    virtual const QSet<QUuid>& onlineDeviceIDs() const = 0;
    virtual void refreshOnlineState() = 0;
    virtual SearchContext searchContext() const = 0;
    // Trimmed, and rewritten by the plain-English rules where they apply.
    virtual QString interpretSearchText(const QString& text) = 0;
    // One page off the main thread; fails with the search's error.
    virtual QFuture<SearchOutcome> search(const SearchRequest& request, int limit, int offset) = 0;
    // Byte counts shown in binary units.
    virtual bool binaryByteCounts() const = 0;
    virtual QDateTime currentTime() const = 0;

    // (devices, items) imported, or a std::exception with the text to show.
    virtual QFuture<std::pair<int64_t, int64_t>> importCatalogFile(const QString& path) = 0;
    // Ends once the sample devices exist; nothing when some already do.
    virtual QFuture<void> loadSampleData() = 0;
    virtual void removeSampleData() = 0;

    // ---- drive care and the wanted list ----
    // The first of the device's volumes, in the registry's order, that is
    // matched by its identity keys to a volume mounted now (as of the last
    // refreshOnlineState()): its id text and where it is mounted.
    virtual std::optional<std::pair<QString, QString>> mountedVolume(const Device& device) const = 0;
    // One integrity verification of the volume below `root`, run off the
    // main thread; fails with the error of loading the catalog's baselines.
    virtual QFuture<VerifyReport> verifyVolume(const QString& device, const QString& volume, const QString& root,
                                               const VerifyOptions& options) = 0;
    // The report's summary kept with the device, in the catalog and in the
    // registry; failures are ignored. Ends once the device is saved.
    virtual QFuture<void> recordVerification(Device& device, const VerifyReport& report) = 0;
    // The countable files of the device with no copy on another device.
    virtual QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& device) = 0;
    virtual QFuture<RetrievalPlan> retrievalPlan(const QList<int64_t>& itemIDs,
                                                 const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta) = 0;
    // Every wanted entry, in no particular order; empty when the registry
    // cannot be read.
    virtual QList<WantedEntry*> wantedEntries() const = 0;
    // Adds the rows not yet wanted (and with a device id) and saves.
    virtual void addRowsToWanted(const QList<CatalogRow>& rows) = 0;
    // Replaces the clipboard's text; nothing says whether it took.
    virtual void copyToClipboard(const QString& text) = 0;
    // Work that goes on after the action has answered. A scan of the
    // device's first mounted volume, whole, without the options sheet:
    // nothing when it was queued (or joined one already queued), else the
    // refusal as the application shows it in its alert.
    virtual std::optional<QString> scanDevice(Device& device) = 0;
    // One scan per mounted volume of every connected drive the rules allow.
    virtual void scanConnectedDrives() = 0;
    // The outcome shows in the application (a banner, an alert or the busy report).
    virtual void eject(Device& device, bool force) = 0;
};

} // namespace qm
