/*
 * Drives a DriveMonitor with a fake source of mount events and a scripted enumeration, and checks
 * what it announces and when. MonitorFixture wires the parts together: a fired event or a direct
 * refresh makes the monitor call the script, which returns its next list, and the Recorder logs
 * the resulting callbacks in order. The script notes the start time of its calls, from which the
 * tests measure debounce and re-probe delays. Those bounds are in real milliseconds, so the tests
 * really wait.
 */
#include "DriveMonitor.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>

namespace qm {
namespace {

class FakeMountEvents : public MountEventSource {
public:
    void start() override { ++starts; }
    void fire() { emit mountsChanged(); }
    int starts = 0;
};

DetectedVolume volume(const QString& path, std::optional<VolumeAccessIssue> issue = std::nullopt)
{
    DetectedVolume v;
    v.mountPath = path;
    v.name = path.section('/', -1);
    v.kind = DeviceKind::externalHDD;
    v.accessIssue = issue;
    return v;
}

// Answers each enumeration with the next scripted list (the last one
// repeats), after the scripted delay, and notes when each call began.
class ScriptedEnumeration {
public:
    // One scripted answer. The list of steps must not be empty, because the last one is repeated:
    // with two steps, calls 1, 2 and 3 get steps 1, 2 and 2.
    struct Step {
        QList<DetectedVolume> volumes;
        int delayMs = 0;
    };
    explicit ScriptedEnumeration(QList<Step> steps) : steps_(std::move(steps)) { clock_.start(); }

    QList<DetectedVolume> operator()(double)
    {
        Step step;
        {
            // Held only while the step is chosen and the call noted. Sleeping under the lock would
            // keep a second enumeration from overtaking a slow one, and calls() would block
            // meanwhile.
            std::lock_guard guard(lock_);
            step = steps_[std::min<qsizetype>(calls_.size(), steps_.size() - 1)];
            calls_.append(clock_.elapsed());
        }
        if (step.delayMs)
            QThread::msleep(step.delayMs);
        return step.volumes;
    }
    QList<qint64> calls()
    {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Reads the same clock as the noted calls, so the two can be subtracted from each other.
    qint64 now() const { return clock_.elapsed(); }

private:
    std::mutex lock_;
    QList<Step> steps_;
    QList<qint64> calls_;
    QElapsedTimer clock_;
};

// The callbacks keep a pointer to this object, so it must not move after attach.
struct Recorder {
    QStringList log;
    void attach(DriveMonitor& m)
    {
        m.onConnect = [this](const DetectedVolume& v) { log.append("connect " + v.mountPath); };
        m.onDisconnect = [this](const DetectedVolume& v) { log.append("disconnect " + v.mountPath); };
        m.onChange = [this] { log.append("change"); };
    }
    int changes() const { return log.count("change"); }
};

struct MonitorFixture {
    explicit MonitorFixture(QList<ScriptedEnumeration::Step> steps)
        : script(std::make_shared<ScriptedEnumeration>(std::move(steps)))
    {
        auto source = std::make_unique<FakeMountEvents>();
        // Taken before the source is moved into the monitor, which owns it from then on; the
        // pointer must not be used once the monitor is gone.
        events = source.get();
        // The lambda holds its own share of the script, so an enumeration still running after the
        // monitor's end finds it alive.
        monitor = std::make_unique<DriveMonitor>(std::move(source), [s = script](double t, const QSet<QString>&) { return (*s)(t); });
        recorder.attach(*monitor);
    }
    std::shared_ptr<ScriptedEnumeration> script;
    FakeMountEvents* events = nullptr;
    std::unique_ptr<DriveMonitor> monitor;
    Recorder recorder;
};

TEST(DriveMonitor, initialRefreshPublishesWithoutAnnouncingAndStartsOnce)
{
    MonitorFixture fx({{{volume("/"), volume("/media/me/A")}}});
    fx.monitor->start();
    fx.monitor->start();
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 1; }));
    EXPECT_EQ(fx.recorder.log, QStringList{"change"});
    EXPECT_EQ(fx.monitor->volumes().size(), 2);
    // Leaves time for a second enumeration, which the second start() must not cause.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(fx.script->calls().size(), 1);
    EXPECT_EQ(fx.events->starts, 1);
}

TEST(DriveMonitor, burstOfEventsGivesOneRefreshAfterTheLastAndAnnouncesTheDifference)
{
    MonitorFixture fx({{{volume("/"), volume("/media/me/A")}},
                       {{volume("/"), volume("/media/me/B")}}});
    fx.monitor->start();
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 1; }));

    qint64 lastEvent = 0;
    for (int i = 0; i < 5; ++i) {
        fx.events->fire();
        lastEvent = fx.script->now();
        // The condition is never true, so this just lets 75 ms pass. The fifth event thus comes
        // about 300 ms after the first.
        test::waitUntil([] { return false; }, 75);
    }
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 2; }, 3000));
    test::waitUntil([] { return false; }, 300);
    const QList<qint64> calls = fx.script->calls();
    ASSERT_EQ(calls.size(), 2);
    // A delay counted from the first event would end too early: 400 ms from there would be only
    // some 100 ms after the last one. The lower bound therefore shows that each event restarts the
    // wait.
    EXPECT_GE(calls[1] - lastEvent, 350);
    EXPECT_LE(calls[1] - lastEvent, 1200);
    EXPECT_EQ(fx.recorder.log, (QStringList{"change", "connect /media/me/B", "disconnect /media/me/A", "change"}));
}

TEST(DriveMonitor, timedOutVolumeIsReprobedAndAnnouncedOnceCompleteButDeniedIsNot)
{
    MonitorFixture fx({{{volume("/"), volume("/media/me/Slow", VolumeAccessIssue::timedOut),
                         volume("/media/me/Locked", VolumeAccessIssue::denied)}},
                       {{volume("/"), volume("/media/me/Slow"), volume("/media/me/Locked", VolumeAccessIssue::denied)}}});
    fx.monitor->start();
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 1; }));
    const qint64 published = fx.script->now();
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 2; }, 8000));
    const QList<qint64> calls = fx.script->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_GE(calls[1] - published, 3800);
    EXPECT_LE(calls[1] - published, 6000);
    // Slow is in both lists, yet it is announced when its access issue has gone, and Locked is not
    // announced at all.
    EXPECT_EQ(fx.recorder.log, (QStringList{"change", "connect /media/me/Slow", "change"}));

    // Only the denied volume is left incomplete: no further re-probe.
    test::waitUntil([] { return false; }, DriveMonitor::reprobeMs + 600);
    EXPECT_EQ(fx.script->calls().size(), 2);

    // Coming to the front retries it, through the debounce.
    fx.monitor->applicationBecameActive();
    // The script has run out of steps and repeats its last list, so the number of calls is checked
    // rather than the log.
    ASSERT_TRUE(test::waitUntil([&] { return fx.script->calls().size() == 3; }, 3000));
}

TEST(DriveMonitor, slowerOlderRefreshFinishingLastIsDropped)
{
    MonitorFixture fx({{{volume("/"), volume("/media/me/Gone")}},
                       {{volume("/"), volume("/media/me/Gone")}, 800},
                       {{volume("/")}}});
    fx.monitor->start();
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 1; }));

    fx.monitor->refresh(false); // slow, sees the volume still mounted
    // The slow call must have taken its step before the next refresh starts, otherwise the two
    // could swap their answers.
    ASSERT_TRUE(test::waitUntil([&] { return fx.script->calls().size() == 2; }));
    fx.monitor->refresh(false); // fast, sees it gone
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 2; }));
    // Longer than the 800 ms of the slow call, so its outdated list has come in by the time the
    // log is checked.
    test::waitUntil([] { return false; }, 1200);

    EXPECT_EQ(fx.recorder.log, (QStringList{"change", "disconnect /media/me/Gone", "change"}));
    ASSERT_EQ(fx.monitor->volumes().size(), 1);
    EXPECT_EQ(fx.monitor->volumes()[0].mountPath, "/");
}

TEST(DriveMonitor, equalListIsNotRepublishedAndWorkOutlivingTheMonitorIsHarmless)
{
    MonitorFixture fx({{{volume("/")}}, {{volume("/")}, 300}});
    int notified = 0;
    QObject::connect(fx.monitor.get(), &DriveMonitor::volumesChanged, [&] { ++notified; });
    fx.monitor->start();
    ASSERT_TRUE(test::waitUntil([&] { return fx.recorder.changes() == 1; }));
    // The same list as the one already published, so the count must stay at 1.
    fx.monitor->setVolumes({volume("/")});
    EXPECT_EQ(notified, 1);

    fx.monitor->refresh(false);
    // Destroyed while the 300 ms enumeration is pending or running; the wait that follows outlasts
    // it, and no further change may be logged.
    fx.monitor.reset();
    test::waitUntil([] { return false; }, 600);
    EXPECT_EQ(fx.recorder.changes(), 1);
}

} // namespace
} // namespace qm
