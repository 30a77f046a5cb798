/*
 * Answers the ActionHost interface for tests by splitting it in two. Device, search, drive-care
 * and wanted-list calls go through to the registry and catalog passed in, while scans, ejects,
 * verifications and clipboard writes are just noted in public members. A test sets the answers
 * first, such as online, mounts, verifyReport or scanRefusal, runs an action, then reads the
 * counters and lists. Futures for the canned answers are already finished on return; those from
 * the search and from DriveCare are passed on as they come.
 */
#pragma once
// An application as the catalog actions see it: devices in a registry of
// the test's own, a real catalog search and real drive-care queries, the
// registry's own wanted-list rules, and a clock, an online set, mounts, a
// verifier's report, a clipboard and a byte-count setting the test sets.
#include "ActionHost.h"
#include "CatalogSearch.h"
#include "Device.h"
#include "DriveCare.h"
#include "RegistryRules.h"
#include "RegistryStore.h"
#include "WantedEntry.h"

#include <QCollator>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace qm::test {

class FakeActionHost : public ActionHost {
public:
    // Both stores are kept by reference, so they must outlive the host.
    FakeActionHost(RegistryStore& registry, CatalogStore& store) : registry_(registry), store_(store), search_(store) {}

    QList<Device*> devices() const override
    {
        QList<Device*> all = registry_.fetch<Device>();
        QCollator order;
        // Compares digit runs as numbers, so "Disk 2" comes before "Disk 10". The stable sort
        // keeps devices with equal labels in the order they were fetched.
        order.setNumericMode(true);
        std::stable_sort(all.begin(), all.end(),
                         [&](const Device* a, const Device* b) { return order.compare(a->label(), b->label()) < 0; });
        return all;
    }
    Device* device(const QUuid& id) const override
    {
        const QList<Device*> found = registry_.fetch<Device>([&](const Device& d) { return d.id() == id; });
        // An unknown id gives a null pointer; front() must not be called on an empty list.
        return found.isEmpty() ? nullptr : found.front();
    }
    // Hands out the test's own set, so a change to online shows at once, without a refresh.
    const QSet<QUuid>& onlineDeviceIDs() const override { return online; }
    void refreshOnlineState() override
    {
        ++refreshes;
        // Lets a test change state in the middle of an action, for example put a device into
        // online as if it had just been plugged in. An unset std::function throws when called,
        // hence the check.
        if (onRefresh)
            onRefresh();
    }
    SearchContext searchContext() const override
    {
        SearchContext c;
        for (const QUuid& id : online)
            c.onlineIDs.insert(id.toString(QUuid::WithoutBraces).toUpper());
        return c;
    }
    QString interpretSearchText(const QString& text) override { return interpret(text); }
    QFuture<SearchOutcome> search(const SearchRequest& request, int limit, int offset) override
    {
        // The request and limit are noted before the real search runs, so they can be read without
        // waiting for it. The offset is passed on but not kept.
        ++searches;
        lastRequest = request;
        lastLimit = limit;
        return search_.searchAsync(request, limit, offset);
    }
    bool binaryByteCounts() const override { return binary; }
    QDateTime currentTime() const override { return clock; }
    QFuture<std::pair<int64_t, int64_t>> importCatalogFile(const QString&) override
    {
        // Reads no file and reports a finished import of nothing.
        return QtFuture::makeReadyFuture(std::pair<int64_t, int64_t>(0, 0));
    }
    QFuture<void> loadSampleData() override { return QtFuture::makeReadyFuture(); }
    void removeSampleData() override {}
    std::optional<std::pair<QString, QString>> mountedVolume(const Device& d) const override
    {
        // Looks at mounts alone. A device in online has no mount path until the test gives it one.
        if (!mounts.contains(d.id()))
            return std::nullopt;
        return mounts.value(d.id());
    }
    QFuture<VerifyReport> verifyVolume(const QString& device, const QString& volume, const QString& root,
                                       const VerifyOptions& options) override
    {
        verifications.append({device, volume, root, options});
        // The same report is returned for whatever volume is asked about; the arguments can be
        // checked in verifications.
        return QtFuture::makeReadyFuture(verifyReport);
    }
    QFuture<void> recordVerification(Device& device, const VerifyReport& report) override
    {
        // The summary goes onto the device and is saved, so code that reads the registry
        // afterwards finds it there.
        device.setVerifySummary(report.summaryLine());
        registry_.save();
        return QtFuture::makeReadyFuture();
    }
    QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& device) override
    {
        return DriveCare(store_).lossIfDeviceFails(device);
    }
    QFuture<RetrievalPlan> retrievalPlan(const QList<int64_t>& itemIDs,
                                         const QHash<QString, RetrievalPlan::DeviceMeta>& deviceMeta) override
    {
        ++plans;
        return DriveCare(store_).retrievalPlan(itemIDs, deviceMeta);
    }
    QList<WantedEntry*> wantedEntries() const override { return registry_.fetch<WantedEntry>(); }
    void addRowsToWanted(const QList<CatalogRow>& rows) override { RegistryRules::addToWanted(registry_, rows); }
    void copyToClipboard(const QString& text) override { clipboard << text; }

    struct Verification {
        QString device;
        QString volume;
        QString root;
        VerifyOptions options;
    };
    std::optional<QString> scanDevice(Device& device) override
    {
        // The label is noted even when scanRefusal is set, so the list shows the attempts and not
        // the scans that were accepted.
        scannedDevices << device.label();
        return scanRefusal;
    }
    void scanConnectedDrives() override { ++connectedScans; }
    void eject(Device& device, bool force) override
    {
        ejectedDevices << device.label();
        // Counts the forced part of ejectedDevices: one plain and one forced eject leave two
        // labels and a count of 1.
        forcedEjects += force ? 1 : 0;
    }

    QSet<QUuid> online;
    // A fixed moment keeps results that depend on the date the same on whatever day the tests run.
    QDateTime clock = QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
    bool binary = false;
    int refreshes = 0;
    int searches = 0;
    SearchRequest lastRequest;
    int lastLimit = 0;
    std::function<void()> onRefresh;
    QHash<QUuid, std::pair<QString, QString>> mounts; // device: (volume id, mount path)
    VerifyReport verifyReport;
    QList<Verification> verifications;
    int plans = 0;
    QStringList clipboard;
    // What the application would answer to a scan of one device.
    std::optional<QString> scanRefusal;
    QStringList scannedDevices;
    int connectedScans = 0;
    QStringList ejectedDevices;
    int forcedEjects = 0;
    // Trims by default. A test replaces it to have typed text turned into a different query.
    std::function<QString(const QString&)> interpret = [](const QString& t) { return t.trimmed(); };

private:
    RegistryStore& registry_;
    CatalogStore& store_;
    CatalogSearch search_;
};

} // namespace qm::test
