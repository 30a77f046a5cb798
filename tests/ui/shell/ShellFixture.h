#pragma once
// The core as the core's own suites build it (time, desktop, drives and
// volume tools faked), with a backup stand-in that also records restores.
#include "AppCoreFixture.h"

#include "ActiveScan.h"
#include "EjectOutcome.h"
#include "ScanCoordinator.h"

#include <QApplication>

namespace qm::test {

class ShellFixture : public AppCoreFixture {
protected:
    class Backups final : public BackupPort {
    public:
        explicit Backups(ShellFixture& f) : f_(f) {}
        QFuture<void> backUpNow(bool manual) override
        {
            f_.backupCalls.append(manual);
            return QtFuture::makeReadyFuture();
        }
        void chooseAndRestore() override { ++f_.restores; }

    private:
        ShellFixture& f_;
    };

    void SetUp() override
    {
        AppState::Options o = options();
        // Succeeds at once with a finished future, leaving the mount path in ejected.
        o.tools.eject = [this](const QString& mountPath, const QString&, bool) {
            ejected << mountPath;
            return QtFuture::makeReadyFuture(EjectOutcome::ejected());
        };
        o.tools.listHolders = [](const QString&, int32_t) { return QList<OpenFileHolder>(); };
        o.tools.log = [](const QString&) {};
        o.neighbours.makeBackups = [this](AppState&) { return std::make_unique<Backups>(*this); };
        state = std::make_unique<AppState>(o);
    }
    FakeDesktop& fakeDesktop() { return static_cast<FakeDesktop&>(*desktop); }
    QString mp(const QString& name) { return dir.file(QStringLiteral("mnt/") + name); }
    // A catalogued device whose one volume is mounted (with a file to scan).
    Device* onlineDevice(const QString& label, const QString& uuid)
    {
        QDir().mkpath(mp(label));
        writeFile(mp(label) + QStringLiteral("/a.txt"), QByteArray("a"));
        Device* d = catalogued(label, {QStringLiteral("uuid:") + uuid}).first;
        // mounted_ grows with each call and mount() gets the whole list, so a second device does
        // not drop the first one's volume.
        mounted_ << mounted(label, mp(label), uuid);
        mount(mounted_);
        app().refreshOnlineState();
        return d;
    }

    // True with no scans at all, since all_of holds for an empty list: enqueue before waiting on
    // it.
    bool scansEnded()
    {
        const QList<ActiveScan*>& scans = app().scans().scans();
        return std::all_of(scans.cbegin(), scans.cend(), [](const ActiveScan* s) { return s->state().isEnded(); });
    }

    int restores = 0;
    QStringList ejected;
    QList<DetectedVolume> mounted_;
};

} // namespace qm::test
