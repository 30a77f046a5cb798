// The online-state pass at the size of a large collection: 500 devices with
// 1,000 volume records, 50 volumes mounted, 10 of them new volumes of known
// devices claimed by serial number. Every timed pass claims those 10 again
// (the records they made are taken out between passes, untimed), so each
// pass does the claims, the banner and one save; a steady pass, where
// everything matches and nothing is saved, is timed as well. Both are set
// against 50 calls of DeviceIdentity::match over the same 1,000 candidates
// in the same run, and against a 16 ms frame.
//
//   qm_online_bench [PASSES]     (default 200)
#include "BenchTiming.h"

#include "AppState.h"
#include "Defaults.h"
#include "Desktop.h"
#include "Device.h"
#include "DeviceIdentity.h"
#include "DriveMonitor.h"
#include "MountEventSource.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;

namespace {

class QuietEvents final : public MountEventSource {
public:
    void start() override {}
};

DetectedVolume volume(int i, const QString& uuid, const QString& serial)
{
    DetectedVolume v;
    v.name = QStringLiteral("Volume %1").arg(i);
    v.mountPath = QStringLiteral("/media/user/Volume %1").arg(i);
    v.volumeUUID = uuid;
    v.serial = serial;
    v.fsType = QStringLiteral("ext4");
    v.capacity = 2'000'000'000'000;
    v.free = 500'000'000'000 + i;
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    AppState::Options o;
    o.inMemory = true;
    o.directory = dir.filePath(QStringLiteral("Catalog"));
    o.testHost = true;
    o.defaults = &defaults;
    o.desktop = std::make_shared<SystemDesktop>(true);
    o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
    o.makeMonitor = [] {
        return std::make_unique<DriveMonitor>(std::make_unique<QuietEvents>(),
                                              [](double, const QSet<QString>&) { return QList<DetectedVolume>(); });
    };
    AppState state(o);
    RegistryStore& registry = state.container();

    QList<DetectedVolume> mountedVolumes;
    for (int d = 0; d < 500; ++d) {
        auto* device = new Device(QStringLiteral("Drive %1").arg(d), DeviceKind::externalHDD);
        device->setIdentityKeys({QStringLiteral("uuid:D%1-0").arg(d), QStringLiteral("serial:SER%1").arg(d)});
        registry.insert(device);
        for (int k = 0; k < 2; ++k) {
            auto* r = new VolumeRecord(QStringLiteral("Volume %1").arg(d * 2 + k));
            r->setIdentityKeys({QStringLiteral("uuid:D%1-%2").arg(d).arg(k), QStringLiteral("serial:SER%1").arg(d)});
            registry.insert(r);
            r->setDevice(device);
        }
    }
    registry.save();
    // 40 known volumes spread over the list, then 10 new volumes of known devices.
    for (int i = 0; i < 40; ++i)
        mountedVolumes << volume(i, QStringLiteral("D%1-%2").arg(i * 12).arg(i % 2), QStringLiteral("SER%1").arg(i * 12));
    for (int i = 0; i < 10; ++i)
        mountedVolumes << volume(40 + i, QStringLiteral("NEW%1").arg(i), QStringLiteral("SER%1").arg(i * 12 + 5));
    state.monitor().setVolumes(mountedVolumes);
    state.refreshOnlineState(); // the first pass follows mount paths and space once

    QList<IdentityCandidate> candidates;
    for (const VolumeRecord* r : registry.fetch<VolumeRecord>())
        candidates.append({r->idText(), r->identityKeys()});

    const auto dropClaims = [&] {
        for (VolumeRecord* r : registry.fetch<VolumeRecord>())
            if (r->identityKeys().front().startsWith(QLatin1String("uuid:NEW")))
                registry.remove(r);
        registry.save();
    };

    std::vector<double> claimMs, steadyMs, matchMs;
    for (int p = 0; p < passes; ++p) {
        dropClaims();
        auto t0 = bench::Clock::now();
        state.refreshOnlineState();
        claimMs.push_back(bench::msSince(t0));

        t0 = bench::Clock::now();
        state.refreshOnlineState();
        steadyMs.push_back(bench::msSince(t0));

        t0 = bench::Clock::now();
        size_t found = 0;
        for (const DetectedVolume& v : mountedVolumes)
            found += DeviceIdentity::match(v.identityKeys(), candidates).has_value();
        matchMs.push_back(bench::msSince(t0));
        if (found < 40)
            std::fprintf(stderr, "unexpected: %zu matches\n", found);
    }
    if (state.onlineDeviceIDs().size() != 50 || !state.unknownVolumes().isEmpty())
        std::fprintf(stderr, "unexpected: %lld online, %lld unknown\n", qlonglong(state.onlineDeviceIDs().size()),
                     qlonglong(state.unknownVolumes().size()));

    const double claim = bench::percentile(claimMs, 0.5), steady = bench::percentile(steadyMs, 0.5),
                 match = bench::percentile(matchMs, 0.5);
    std::printf("refreshOnlineState, 50 mounted, 1000 records, 500 devices, %d passes (median, p95)\n", passes);
    std::printf("  pass with 10 serial claims: %.3f ms, %.3f ms  = %.1fx 50 matches, %.1f%% of a 16 ms frame\n", claim,
                bench::percentile(claimMs, 0.95), claim / match, claim / 16.0 * 100);
    std::printf("  steady pass (no claims):    %.3f ms, %.3f ms  = %.1fx 50 matches, %.1f%% of a 16 ms frame\n", steady,
                bench::percentile(steadyMs, 0.95), steady / match, steady / 16.0 * 100);
    std::printf("  50 x DeviceIdentity::match: %.3f ms\n", match);
    return 0;
}
