#pragma once
// Puts the automatic scan service into the application core: the core sees
// it as its AutoScanPort, the service sees the core as its AutoScanHost.
// The views that show and edit the schedule reach the service through
// service().
#include "AppNeighbours.h"
#include "AutoScanHost.h"
#include "AutoScanService.h"

#include <memory>

namespace qm {

class AutoScanLink final : public AutoScanPort, public AutoScanHost {
public:
    explicit AutoScanLink(AppState& app, AutoScanService::Options options = {});

    AutoScanService& service() { return *service_; }

    // AutoScanPort
    void start() override;
    void deviceConnected(Device& device) override;

    // AutoScanHost
    QList<Device*> devices() const override;
    QSet<QUuid> onlineDeviceIDs() const override;
    QMap<QUuid, QString> volumeMounts() const override;
    ActiveScan* enqueueScan(Device& device, VolumeRecord& volume, const QString& mountPath, const QString& subpath,
                            const std::optional<ScanOptions>& options, bool automatic,
                            std::function<void()> cleanup) override;
    ScanCoordinator& scans() const override;
    void showScanOffer(const QUuid& deviceID, const QString& message) override;
    bool isTesting() const override;
    Scheduler& scheduler() const override;
    Defaults& defaults() const override;

private:
    AppState& app_;
    std::unique_ptr<AutoScanService> service_;
};

} // namespace qm
