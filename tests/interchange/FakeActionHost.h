#pragma once
// An application as the catalog actions see it: devices in a registry of
// the test's own, a real catalog search, and a clock, an online set and a
// byte-count setting the test sets.
#include "ActionHost.h"
#include "CatalogSearch.h"
#include "Device.h"
#include "RegistryStore.h"

#include <QCollator>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace qm::test {

class FakeActionHost : public ActionHost {
public:
    FakeActionHost(RegistryStore& registry, CatalogStore& store) : registry_(registry), search_(store) {}

    QList<Device*> devices() const override
    {
        QList<Device*> all = registry_.fetch<Device>();
        QCollator order;
        order.setNumericMode(true);
        std::stable_sort(all.begin(), all.end(),
                         [&](const Device* a, const Device* b) { return order.compare(a->label(), b->label()) < 0; });
        return all;
    }
    Device* device(const QUuid& id) const override
    {
        const QList<Device*> found = registry_.fetch<Device>([&](const Device& d) { return d.id() == id; });
        return found.isEmpty() ? nullptr : found.front();
    }
    const QSet<QUuid>& onlineDeviceIDs() const override { return online; }
    void refreshOnlineState() override { ++refreshes; }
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
        ++searches;
        lastRequest = request;
        lastLimit = limit;
        return search_.searchAsync(request, limit, offset);
    }
    bool binaryByteCounts() const override { return binary; }
    QDateTime currentTime() const override { return clock; }
    QFuture<std::pair<int64_t, int64_t>> importCatalogFile(const QString&) override
    {
        return QtFuture::makeReadyFuture(std::pair<int64_t, int64_t>(0, 0));
    }
    QFuture<void> loadSampleData() override { return QtFuture::makeReadyFuture(); }
    void removeSampleData() override {}
    std::optional<QString> scanDevice(Device& device) override
    {
        scannedDevices << device.label();
        return scanRefusal;
    }
    void scanConnectedDrives() override { ++connectedScans; }
    void eject(Device& device, bool force) override
    {
        ejectedDevices << device.label();
        forcedEjects += force ? 1 : 0;
    }

    QSet<QUuid> online;
    QDateTime clock = QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
    bool binary = false;
    int refreshes = 0;
    int searches = 0;
    SearchRequest lastRequest;
    int lastLimit = 0;
    // What the application would answer to a scan of one device.
    std::optional<QString> scanRefusal;
    QStringList scannedDevices;
    int connectedScans = 0;
    QStringList ejectedDevices;
    int forcedEjects = 0;
    std::function<QString(const QString&)> interpret = [](const QString& t) { return t.trimmed(); };

private:
    RegistryStore& registry_;
    CatalogSearch search_;
};

} // namespace qm::test
