#pragma once
// The source list over an application core on a catalog folder of the
// test's own (as the window's suites build it), with a scan list the test
// fills itself: each entry is a real scan record that the real coordinator
// pauses, resumes and cancels, without a scan thread behind it.
#include "WindowFixture.h"

#include "ActiveScan.h"
#include "ScanFeed.h"

#include <QPointer>

namespace qm::test {

class FakeScanFeed final : public ScanFeed {
public:
    QList<ActiveScan*> scans() const override
    {
        QList<ActiveScan*> out;
        for (const QPointer<ActiveScan>& s : list)
            if (s)
                out << s;
        return out;
    }
    void clearFinished() override
    {
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (!list[i] || list[i]->state().isEnded()) {
                if (list[i])
                    list[i]->deleteLater();
                list.removeAt(i);
            }
        emit scansChanged();
    }
    ActiveScan* add(const Device& d, const ActiveScan::State& state, const QDateTime& startedAt = {},
                    const QString& subpath = {})
    {
        auto* s = new ActiveScan(d.id(), QUuid::createUuid(), d.label(), QStringLiteral("/media/x"), subpath,
                                 ScanOptions(), false, {}, this);
        ScanProgress p = ScanProgress::fresh();
        if (startedAt.isValid())
            p.startedAt = startedAt;
        s->setProgress(p);
        s->setState(state);
        list << s;
        emit scansChanged();
        return s;
    }

    QList<QPointer<ActiveScan>> list;
};

class SourceListFixture : public WindowFixture {
protected:
    Device* addDevice(const QString& label, const QString& kindRaw, const QString& location = {})
    {
        auto* d = new Device(label, DeviceKind::other);
        d->setKindRaw(kindRaw);
        d->setLocation(location);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        return d;
    }
    // A device with a volume that is mounted now, so it is online.
    Device* addOnlineDevice(const QString& label, const QString& kindRaw)
    {
        const QString key = QStringLiteral("uuid:") + label;
        auto [d, v] = catalogued(label, {key});
        d->setKindRaw(kindRaw);
        EXPECT_TRUE(app().container().save());
        mounted_ << mounted(label, dir.file(QStringLiteral("mnt/") + label), label);
        mount(mounted_);
        app().refreshOnlineState();
        return d;
    }

    FakeScanFeed feed;
    QList<DetectedVolume> mounted_;
};

} // namespace qm::test
