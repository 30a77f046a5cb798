// The scan queue: the concurrency limit, the registry records, the kept
// history, cancel, pause, a device that went away, and one scan per volume
// at a time.
#include "ScanCoordinator.h"

#include "Device.h"
#include "RegistryStore.h"
#include "ScanFixture.h"
#include "ScanRecord.h"
#include "VolumeRecord.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace qm::test {
namespace {

// Adds a registry with one device and one volume, and a coordinator over both stores, to the base
// fixture. The coordinator is declared after the registry so that it would also be destroyed
// first.
class ScanCoordinatorTest : public ScanFixture {
protected:
    void SetUp() override
    {
        // The base comes first, since the scan store, the folders and the runner environment used
        // below are set up by it.
        ScanFixture::SetUp();
        registry = std::make_unique<RegistryStore>(catalogDir.path());
        device = new Device("Test Drive", DeviceKind::externalSSD);
        registry->insert(device);
        volume = new VolumeRecord("TESTVOL");
        volume->setDevice(device);
        registry->insert(volume);
        ASSERT_TRUE(registry->save());
        coordinator = std::make_unique<ScanCoordinator>(*store, *registry);
        coordinator->runnerEnvironment = env;
        // Counts the scans that reached an outcome through their runner; a scan that fails for
        // want of its device is not reported here.
        coordinator->onFinished = [this](ActiveScan*, const ScanSummary&) { ++finishedCalls; };
        for (int i = 0; i < 5; ++i)
            makeFile(QString("f%1").arg(i));
    }
    void TearDown() override
    {
        // The coordinator works on the base fixture's store, so it has to go before the base takes
        // that down.
        coordinator.reset();
        ScanFixture::TearDown();
    }
    ActiveScan* enqueue(std::function<void()> cleanup = {}) { return enqueueOn(volume, std::move(cleanup)); }
    ActiveScan* enqueueOn(VolumeRecord* v, std::function<void()> cleanup = {})
    {
        // The empty argument is the subpath, meaning the whole volume, and false says that the
        // scan was not started automatically.
        return coordinator->enqueue(*device, *v, root, {}, quick(), false, std::move(cleanup));
    }
    // Another volume of the test drive, read through the same folder: scans
    // of different volumes may run side by side.
    VolumeRecord* addVolume()
    {
        auto* v = new VolumeRecord(QStringLiteral("VOL%1").arg(++volumes));
        v->setDevice(device);
        registry->insert(v);
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(registry->save());
        return v;
    }
    // Looks only at scans still in the coordinator's list and is true for an empty list, so
    // enqueue before waiting on it.
    bool allEnded()
    {
        const auto& scans = coordinator->scans();
        return std::all_of(scans.begin(), scans.end(), [](ActiveScan* s) { return s->state().isEnded(); });
    }
    QList<ScanRecord*> records() { return registry->fetch<ScanRecord>(); }

    std::unique_ptr<RegistryStore> registry;
    Device* device = nullptr;
    VolumeRecord* volume = nullptr;
    std::unique_ptr<ScanCoordinator> coordinator;
    int finishedCalls = 0;
    int volumes = 0;
};

using Case = ActiveScan::State::Case;

TEST_F(ScanCoordinatorTest, limitOfTwoRunsTwoOfThreeAndRecordsEachScan)
{
    coordinator->maxConcurrent = [] { return int64_t(2); };
    ActiveScan* a = enqueue();
    ActiveScan* b = enqueueOn(addVolume());
    ActiveScan* c = enqueueOn(addVolume());
    // A scan with a free place is already running when enqueue returns, so the states can be
    // checked without waiting.
    EXPECT_EQ(a->state().kind, Case::running);
    EXPECT_EQ(b->state().kind, Case::running);
    EXPECT_EQ(c->state().kind, Case::queued);
    EXPECT_EQ(coordinator->runningCount(), 2);
    // -1 means that c has not started. The first time it runs, the handler notes how many of a and
    // b had ended; that must be at least 1, or three scans ran at once.
    int endedWhenThirdStarted = -1;
    QObject::connect(c, &ActiveScan::changed, [&] {
        if (c->state().kind == Case::running && endedWhenThirdStarted < 0)
            endedWhenThirdStarted = int(a->state().isEnded()) + int(b->state().isEnded());
    });
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_GE(endedWhenThirdStarted, 1);
    for (ActiveScan* s : {a, b, c}) {
        EXPECT_EQ(s->state(), ActiveScan::State::finished(ScanStatus::completed));
        EXPECT_EQ(s->progress().phase, "Finished");
    }
    EXPECT_EQ(finishedCalls, 3);
    ASSERT_EQ(records().size(), 3);
    for (ScanRecord* r : records()) {
        EXPECT_EQ(r->statusRaw(), "completed");
        EXPECT_EQ(r->rootPath(), root);
        EXPECT_EQ(r->device(), device);
        EXPECT_EQ(r->optionsSummary(), quick().summary());
    }
    EXPECT_TRUE(device->lastScanned().has_value());
    // The device's count adds up its volumes, although all three read the same folder: 3 * 5 = 15.
    EXPECT_EQ(device->itemCount(), 3 * 5); // five files on each of the three volumes
}

TEST_F(ScanCoordinatorTest, limitBelowOneCountsAsOne)
{
    // Taken literally, a limit of 0 would let no scan start and the queue would stand still.
    coordinator->maxConcurrent = [] { return int64_t(0); };
    ActiveScan* a = enqueue();
    ActiveScan* b = enqueueOn(addVolume());
    EXPECT_EQ(a->state().kind, Case::running);
    EXPECT_EQ(b->state().kind, Case::queued);
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
}

TEST_F(ScanCoordinatorTest, deletedDeviceFailsWithoutRecordAndTheNextScanStarts)
{
    Device* other = new Device("Other", DeviceKind::usbStick);
    registry->insert(other);
    VolumeRecord* otherVolume = new VolumeRecord("OTHER");
    otherVolume->setDevice(other);
    registry->insert(otherVolume);
    ASSERT_TRUE(registry->save());

    int cleanups = 0;
    ActiveScan* gone = coordinator->enqueue(*other, *otherVolume, root, {}, quick(), false, [&] { ++cleanups; });
    ActiveScan* next = enqueue();
    // The device goes after enqueue has returned, so its loss has to be noticed later, when the
    // scan gets to work, and not just on enqueueing.
    registry->remove(other);
    ASSERT_TRUE(registry->save());
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_EQ(gone->state(), ActiveScan::State::failed("Device no longer exists"));
    // The clean-up runs even though the scan failed before it had a record.
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(next->state(), ActiveScan::State::finished(ScanStatus::completed));
    // Only the scan of the surviving device is reported, and only that one has a registry record.
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_EQ(records().size(), 1);
}

TEST_F(ScanCoordinatorTest, cancelledQueuedScanCleansUpOnceAndNeverStarts)
{
    ActiveScan* first = enqueue();
    int cleanups = 0;
    ActiveScan* queued = enqueueOn(addVolume(), [&] { ++cleanups; });
    coordinator->cancel(queued);
    // The repeated cancel must change nothing; the clean-up count below would otherwise be 2.
    coordinator->cancel(queued);
    // Checked before any waiting: a queued scan has no runner to wait for, so its cancel takes
    // effect at once.
    EXPECT_EQ(queued->state(), ActiveScan::State::finished(ScanStatus::cancelled));
    EXPECT_EQ(cleanups, 1);
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_EQ(first->state(), ActiveScan::State::finished(ScanStatus::completed));
    // A scan that did not start leaves no trace in the registry.
    EXPECT_EQ(records().size(), 1);
}

TEST_F(ScanCoordinatorTest, pausedBeforeStartRunsOnceResumed)
{
    ActiveScan* first = enqueue();
    ActiveScan* second = enqueueOn(addVolume());
    // Pausing a waiting scan leaves it queued. When its turn comes, it turns paused instead of
    // running.
    coordinator->pause(second);
    EXPECT_EQ(second->state().kind, Case::queued);
    ASSERT_TRUE(waitUntil([&] { return second->state().kind == Case::paused; }, 20000));
    EXPECT_EQ(first->state().kind, Case::finished);
    coordinator->resume(second);
    EXPECT_EQ(second->state().kind, Case::running);
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_EQ(second->state(), ActiveScan::State::finished(ScanStatus::completed));
}

TEST_F(ScanCoordinatorTest, onlyTheLastSixEndedScansAreKept)
{
    QList<ActiveScan*> all;
    for (int i = 0; i < 8; ++i)
        all << enqueueOn(addVolume());
    // Only the last pointer is followed. Of the eight scans the first two drop out of the list, so
    // earlier pointers must not be used after the wait.
    ASSERT_TRUE(waitUntil([&] { return all.last()->state().isEnded(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return coordinator->runningCount() == 0; }, 5000));
    ASSERT_EQ(coordinator->scans().size(), 6);
    EXPECT_EQ(coordinator->scans().last(), all.last());
    coordinator->clearFinished();
    EXPECT_TRUE(coordinator->scans().isEmpty());
}

// A second request for a volume that is already queued or running joins
// that scan: two walks of one volume would each mark the other's rows
// removed. Its clean-up runs once, when the one scan ends.
TEST_F(ScanCoordinatorTest, aSecondRequestForTheSameVolumeJoinsTheScanThatRuns)
{
    // The limit leaves places free, so if the second request brings no new scan, joining is the
    // reason and not a full queue.
    coordinator->maxConcurrent = [] { return int64_t(3); };
    int firstCleanups = 0;
    int joinedCleanups = 0;
    int joinedCleanupsWhileLive = 0;
    ActiveScan* running = enqueue([&] { ++firstCleanups; });
    ActiveScan* queuedOther = nullptr;
    ActiveScan* joined = enqueue([&] {
        ++joinedCleanups;
        if (running->summary().has_value())
            ++joinedCleanupsWhileLive; // must not run after the outcome is in
    });
    EXPECT_EQ(joined, running);
    VolumeRecord* other = addVolume();
    queuedOther = enqueueOn(other);
    EXPECT_NE(queuedOther, running);
    EXPECT_EQ(queuedOther->state().kind, Case::running); // another volume is not held up
    EXPECT_EQ(coordinator->scans().size(), 2);
    EXPECT_EQ(coordinator->runningCount(), 2);
    // Joining must not run the second clean-up at once, because the scan it now depends on is
    // still using what would be cleaned up.
    EXPECT_EQ(firstCleanups + joinedCleanups, 0);

    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_EQ(running->state(), ActiveScan::State::finished(ScanStatus::completed));
    EXPECT_EQ(firstCleanups, 1);
    EXPECT_EQ(joinedCleanups, 1);
    // The joined clean-up found no summary yet, so it ran before the outcome was stored.
    EXPECT_EQ(joinedCleanupsWhileLive, 0);
    // Three requests, but two scans, since one request joined.
    EXPECT_EQ(records().size(), 2);
    EXPECT_EQ(finishedCalls, 2);

    // Once it has ended, the volume can be scanned again.
    ActiveScan* again = enqueue();
    // Only a live scan can be joined; an ended one still in the list is not handed out again.
    EXPECT_NE(again, running);
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_EQ(again->state(), ActiveScan::State::finished(ScanStatus::completed));
    EXPECT_EQ(records().size(), 3);
}

// Only a request identical to the live scan (volume, subpath and options)
// joins it. Any other request for the volume, a folder of it or the whole of
// it with other options, is a scan of its own, queued behind the live one:
// it gets its own record and never runs beside another scan of the volume.
TEST_F(ScanCoordinatorTest, anotherRequestForABusyVolumeQueuesBehindItsScan)
{
    for (const QString folder : {QStringLiteral("sub"), QStringLiteral("other")}) {
        makeDir(folder);
        makeFile(folder + QStringLiteral("/inner"));
    }
    ScanOptions deep = quick();
    deep.apply(ScanProfile::deep);
    ScanOptions slow = quick();
    // Flipping the flag makes the options differ whatever quick() sets it to.
    slow.lowPriority = !slow.lowPriority;
    struct Row {
        const char* name;
        QString firstSubpath;
        QString secondSubpath;
        ScanOptions secondOptions;
    };
    const Row rows[] = {
        {"another folder", QStringLiteral("sub"), QStringLiteral("other"), quick()},
        {"the whole volume during a folder", QStringLiteral("sub"), QString(), quick()},
        {"a deep scan during a quick one", QString(), QString(), deep},
        {"other options", QString(), QString(), slow},
    };
    // With three places free, a second scan that is still queued can only be waiting for its
    // volume.
    coordinator->maxConcurrent = [] { return int64_t(3); };
    int64_t expectedRecords = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActiveScan* first = coordinator->enqueue(*device, *volume, root, row.firstSubpath, quick(), false);
        ASSERT_EQ(first->state().kind, Case::running);
        // The identical request returns the live scan and adds no record, which is why each row
        // adds two records and not three: after four rows there are 8.
        EXPECT_EQ(coordinator->enqueue(*device, *volume, root, row.firstSubpath, quick(), false), first);
        ActiveScan* second =
            coordinator->enqueue(*device, *volume, root, row.secondSubpath, row.secondOptions, false);
        ASSERT_NE(second, first);
        EXPECT_EQ(second->state().kind, Case::queued);
        // scanAhead names the scan that a queued one is waiting for, and gives null for a scan
        // that nothing holds back.
        EXPECT_EQ(coordinator->scanAhead(second), first);
        EXPECT_EQ(coordinator->scanAhead(first), nullptr);
        bool overlapped = false;
        // Watched at each change, because the final states could not show that the two had
        // overlapped for a while.
        QObject::connect(second, &ActiveScan::changed, [&] {
            if (second->state().kind == Case::running && !first->state().isEnded())
                overlapped = true;
        });
        // The next row uses the same volume, so its first scan can only start at once if nothing
        // is left over from this row.
        ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
        EXPECT_FALSE(overlapped);
        EXPECT_EQ(first->state(), ActiveScan::State::finished(ScanStatus::completed));
        EXPECT_EQ(second->state(), ActiveScan::State::finished(ScanStatus::completed));
        EXPECT_EQ(second->options(), row.secondOptions);
        EXPECT_EQ(second->subpath(), row.secondSubpath);
        expectedRecords += 2;
        EXPECT_EQ(records().size(), expectedRecords);
    }
}

// A scan that was told to stop is still walking until its runner returns; a
// new request for its volume waits for that instead of joining a scan that
// is ending or running beside it.
TEST_F(ScanCoordinatorTest, aRequestForAVolumeWhoseScanIsStoppingWaitsForItToEnd)
{
    // Two places, so the new scan is held back by its volume and not by the limit.
    coordinator->maxConcurrent = [] { return int64_t(2); };
    ActiveScan* stopping = enqueue();
    ASSERT_EQ(stopping->state().kind, Case::running);
    // Cancelling a running scan is only a request: it keeps its place, and the running count stays
    // at 1, until its runner returns.
    coordinator->cancel(stopping);
    ActiveScan* next = enqueue();
    EXPECT_NE(next, stopping);
    EXPECT_EQ(next->state().kind, Case::queued);
    EXPECT_EQ(coordinator->runningCount(), 1);
    bool stoppingEndedFirst = false;
    QObject::connect(next, &ActiveScan::changed, [&] {
        // Stays false if next is not seen running at all, so a missing start fails the test as
        // well.
        if (next->state().kind == Case::running)
            stoppingEndedFirst = stopping->state().isEnded();
    });
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
    EXPECT_EQ(stopping->state(), ActiveScan::State::finished(ScanStatus::cancelled));
    EXPECT_EQ(next->state(), ActiveScan::State::finished(ScanStatus::completed));
    EXPECT_TRUE(stoppingEndedFirst);
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

// The nice value of the calling thread, as the kernel reports it.
long threadNice()
{
    QFile stat(QStringLiteral("/proc/thread-self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray text = stat.readAll();
    // The thread name stands in parentheses and may itself hold spaces or a ')', so splitting
    // starts after the last one. The +2 skips the bracket and the space, which puts field 3 at
    // index 0 and field 19 at index 16.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields.at(16).toLong() : -100; // field 19 of the line
}

TEST_F(ScanCoordinatorTest, threadPriorityFollowsLowPriorityNotTheAutomaticFlag)
{
    // Low priority gives 10 and anything else 5; both values of the automatic flag appear with
    // each, to show that it plays no part.
    struct Row {
        bool automatic;
        bool lowPriority;
        long nice;
    } rows[] = {{true, false, 5}, {false, true, 10}, {false, false, 5}, {true, true, 10}};
    for (const Row& r : rows) {
        // Atomic because the scan's thread writes it while the test's thread waits.
        std::atomic<long> seen{-100};
        // The listing hook serves as a probe: it is called from within the scan, so threadNice
        // reports the scan's thread. It refers to this round's variable and is replaced in the
        // next round, before another scan is enqueued.
        coordinator->runnerEnvironment.failListing = [&seen](const QString&) {
            seen = threadNice();
            return 0;
        };
        ScanOptions options = quick();
        options.lowPriority = r.lowPriority;
        coordinator->enqueue(*device, *volume, root, {}, options, r.automatic);
        // Each round must end before the next, as all of them scan the same volume and a later
        // request would otherwise queue behind or join the live scan.
        ASSERT_TRUE(waitUntil([&] { return allEnded(); }, 20000));
        EXPECT_EQ(seen.load(), r.nice) << "automatic " << r.automatic << ", low priority " << r.lowPriority;
    }
}

} // namespace
} // namespace qm::test
