// The integrity check section with a fake verifier: where it runs, the
// colour of the result, the finding rows, what is recorded, a failure
// after a success, and a device removed while the check runs.
#include "DeviceInfoFixture.h"

#include "DeviceVerifyTexts.h"
#include "RegistryStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qm::test {
namespace {

using namespace DeviceInfoTexts;

// Runs the integrity check with a verifier put in by the test, which answers with a prepared
// report or throws, and then looks at the sheet and at what the device has recorded. sheetWith()
// installs the verifier and run() clicks and waits for the end signal. The verifier works on
// another thread, so the flags it shares with the test are guarded by one mutex. Tests that need a
// check in progress click, wait for `started`, change something and then call release().
VerifyFinding finding(const QString& path, VerifyOutcome outcome, QStringList copies = {})
{
    VerifyFinding f;
    f.path = path;
    f.outcome = outcome;
    f.healthyCopyDevices = std::move(copies);
    return f;
}

TEST(DeviceVerifyTexts, ResultLineCountsEveryShownOutcome)
{
    VerifyReport r;
    r.filesChecked = 1234;
    r.bytesRead = 5'000'000;
    // Missing and unreadable have no entry and still appear as 0, while the 9 skipped files are
    // not in the line at all. The other four add up to the 1,234 checked.
    r.counts = {{VerifyOutcome::verified, 1200}, {VerifyOutcome::bitRot, 1}, {VerifyOutcome::modified, 3},
                {VerifyOutcome::noBaseline, 30}, {VerifyOutcome::skipped, 9}};
    EXPECT_EQ(verifyResultLine(r), "1,234 files checked (5 MB read) - Verified: 1,200, Bit rot: 1, Missing: 0, "
                                   "Unreadable: 0, Changed: 3, No stored hash: 30");
    EXPECT_EQ(outcomeLabel(VerifyOutcome::bitRot), "Possible bit rot");
    EXPECT_EQ(outcomeLabel(VerifyOutcome::modified), "Changed since scan");
    EXPECT_EQ(copyNote(finding("a", VerifyOutcome::bitRot, {"X", "Y"})), "(copy on 2 other device(s))");
    EXPECT_EQ(copyNote(finding("a", VerifyOutcome::bitRot)), "(no other copy)");
    // A missing file gets no note, not even when a healthy copy is known; a bit rot finding gets
    // one either way.
    EXPECT_EQ(copyNote(finding("a", VerifyOutcome::missing, {"X"})), std::nullopt);
    // These are the limits that a test below expects the sheet to pass to the verifier.
    const VerifyOptions limits = verifyLimits();
    EXPECT_EQ(limits.maxFiles, 0);
    EXPECT_EQ(limits.maxBytes, 50'000'000'000);
    EXPECT_EQ(limits.afterItemID, 0);
    EXPECT_EQ(limits.maxFindings, 500);
}

class DeviceVerifySectionTest : public DeviceInfoFixture {
protected:
    void SetUp() override
    {
        device = makeDevice("Archive");
        volume = addVolume(device, "ARCHIVE", true);
    }
    void TearDown() override
    {
        release(); // a verifier still waiting lets go
        DeviceInfoFixture::TearDown();
    }
    // The sheet with a verifier that answers `answer` (or raises `error`).
    DeviceInfoSheet& sheetWith(VerifyReport answer, std::optional<QString> error = std::nullopt, bool wait = false)
    {
        DeviceInfoSheet& s = open(device);
        // Report, error and wait flag are captured by value, because the check goes on after this
        // function has returned and in one test even after the sheet is gone.
        s.setVerifier([this, answer, error, wait](CatalogStore&, const QString& dev, const QString& vol,
                                                  const QString& root, const VerifyOptions& options) {
            {
                // The lock covers only the notes taken for the test. It is given up before the
                // signal and the wait, so the test can get in to read `started` or set `go`.
                std::lock_guard lock(mutex);
                onMainThread = QThread::currentThread() == qApp->thread();
                asked = QStringList{dev, vol, root};
                askedOptions = options;
                started = true;
            }
            startedSignal.notify_all();
            if (wait) {
                std::unique_lock lock(mutex);
                // The condition is tested under the lock, so a release() that came before this
                // point is seen at once and a spurious wake-up does not end the wait.
                released.wait(lock, [this] { return go; });
            }
            // Raised only after the wait, so a failure can be held back in the same way as an
            // answer.
            if (error)
                throw std::runtime_error(error->toStdString());
            return answer;
        });
        return s;
    }
    bool run(DeviceInfoSheet& s)
    {
        // Watching starts before the click so that no end signal is lost. A check that never ends
        // makes this return false, which the callers assert on.
        QSignalSpy ended(&s, &DeviceInfoSheet::verifyEnded);
        s.findChild<QPushButton*>("verifyButton")->click();
        return settleUntil([&] { return !ended.isEmpty(); });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so it cannot fall between the verifier's look at `go` and its
            // going to sleep. It stays true from then on, which makes the second call from
            // TearDown harmless.
            go = true;
        }
        released.notify_all();
    }
    static VerifyReport clean()
    {
        // One of the 12 files has no stored hash. That must neither spoil the green result nor
        // count as verified, hence "12 checked (11 verified)".
        VerifyReport r;
        r.filesChecked = 12;
        r.counts = {{VerifyOutcome::verified, 11}, {VerifyOutcome::noBaseline, 1}};
        return r;
    }

    Device* device = nullptr;
    VolumeRecord* volume = nullptr;
    // Guards the flags and notes below, which the verifier writes from its own thread.
    std::mutex mutex;
    std::condition_variable startedSignal, released;
    // onMainThread starts as true, so a verifier that was never called cannot pass the check for
    // running on another thread.
    bool started = false, go = false, onMainThread = true;
    QStringList asked;
    VerifyOptions askedOptions;
};

TEST_F(DeviceVerifySectionTest, ACleanRunIsGreenAndRecordedOffTheGUIThread)
{
    // A second volume, mounted too, is not the one checked.
    addVolume(device, "ARCHIVE2", true);
    DeviceInfoSheet& s = sheetWith(clean());
    ASSERT_TRUE(run(s));
    EXPECT_FALSE(onMainThread);
    // The path and id must be those of the first volume, although the device has two that are
    // mounted.
    EXPECT_EQ(asked, (QStringList{device->idText(), volume->idText(), dir.file("ARCHIVE")}));
    EXPECT_EQ(askedOptions, verifyLimits());
    auto* result = s.findChild<QLabel*>("verifyResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->property("tint").toInt(), int(Tint::Green));
    EXPECT_EQ(s.findChild<QWidget*>("verifyFindings"), nullptr);
    EXPECT_EQ(device->verifySummary(), "12 checked (11 verified)");
    ASSERT_TRUE(device->lastVerified());
    // No pending changes means that the result was saved and not merely set on the record.
    EXPECT_FALSE(app().container().hasChanges());
    EXPECT_FALSE(s.isVerifying());
    // The catalog's copy follows with the registry's next sync.
    EXPECT_GT(scheduler->pending(), 0u);
}

TEST_F(DeviceVerifySectionTest, FindingsColourTheResultAndListAtMostFifteen)
{
    // Twenty findings against fifteen rows: the list is cut, but the summary recorded on the
    // device still counts all 20.
    VerifyReport missing;
    missing.filesChecked = 20;
    missing.counts = {{VerifyOutcome::missing, 20}};
    for (int i = 0; i < 20; ++i)
        missing.findings << finding(QStringLiteral("gone/%1.txt").arg(i), VerifyOutcome::missing);
    {
        DeviceInfoSheet& s = sheetWith(missing);
        ASSERT_TRUE(run(s));
        EXPECT_EQ(s.findChild<QLabel*>("verifyResult")->property("tint").toInt(), int(Tint::Orange));
        const QList<QLabel*> labels = s.findChildren<QLabel*>("findingLabel");
        ASSERT_EQ(labels.size(), 15);
        for (QLabel* l : labels)
            EXPECT_EQ(l->property("tint").toInt(), int(Tint::Orange));
        // Missing files have no copy note, so no label may be made for one.
        EXPECT_TRUE(s.findChildren<QLabel*>("findingCopies").isEmpty());
        EXPECT_EQ(device->verifySummary(), "20 issue(s): 0 bit rot, 20 missing, 0 unreadable");
    }
    // One kind of finding that colours the result red, in place of the orange for missing files.
    // The first file has copies on two devices and the second none, which gives both forms of the
    // note.
    VerifyReport rot;
    rot.filesChecked = 3;
    rot.usedPartialHashes = true;
    rot.counts = {{VerifyOutcome::bitRot, 2}, {VerifyOutcome::verified, 1}};
    rot.findings << finding("a.jpg", VerifyOutcome::bitRot, {"B", "C"}) << finding("b.jpg", VerifyOutcome::bitRot);
    DeviceInfoSheet& s = sheetWith(rot);
    ASSERT_TRUE(run(s));
    EXPECT_EQ(s.findChild<QLabel*>("verifyResult")->property("tint").toInt(), int(Tint::Red));
    QStringList notes;
    for (QLabel* l : s.findChildren<QLabel*>("findingCopies"))
        notes << l->text();
    EXPECT_EQ(notes, (QStringList{"(copy on 2 other device(s))", "(no other copy)"}));
    EXPECT_EQ(s.findChildren<QLabel*>("findingLabel").front()->text(), "Possible bit rot");
    EXPECT_NE(s.findChild<QLabel*>("verifyPartial"), nullptr);
}

TEST_F(DeviceVerifySectionTest, AFailureAfterASuccessKeepsTheReportAndShowsTheError)
{
    DeviceInfoSheet& s = sheetWith(clean());
    ASSERT_TRUE(run(s));
    // Kept as a copy, because the second run could change the value on the device.
    const QDateTime first = *device->lastVerified();
    // Replaces the verifier on the sheet that already holds a report; only its next run fails.
    s.setVerifier([](CatalogStore&, const QString&, const QString&, const QString&, const VerifyOptions&)
                      -> VerifyReport { throw std::runtime_error("database disk image is malformed"); });
    ASSERT_TRUE(run(s));
    ASSERT_TRUE(s.verifyReport());
    // The error stands beside the earlier report and does not take its place.
    EXPECT_EQ(*s.verifyReport(), clean());
    EXPECT_NE(s.findChild<QLabel*>("verifyResult"), nullptr);
    auto* error = s.findChild<QLabel*>("verifyError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "database disk image is malformed");
    // Nothing new was recorded.
    EXPECT_EQ(*device->lastVerified(), first);
}

TEST_F(DeviceVerifySectionTest, WithoutAMountedVolumeTheButtonWaitsForTheDrive)
{
    // Takes away the mount made in SetUp before the sheet opens, so it starts offline.
    app().setVolumeMounts({});
    DeviceInfoSheet& s = open(device);
    EXPECT_FALSE(s.findChild<QPushButton*>("verifyButton")->isEnabled());
    EXPECT_NE(s.findChild<QLabel*>("verifyOffline"), nullptr);
    // The drive comes back while the sheet is open. The button and the notice are read right
    // after, so the sheet has to follow the change at once, and the notice must be gone and not
    // just hidden.
    app().mutateVolumeMounts([&](QMap<QUuid, QString>& m) { m.insert(volume->id(), dir.file("ARCHIVE")); });
    EXPECT_TRUE(s.findChild<QPushButton*>("verifyButton")->isEnabled());
    EXPECT_EQ(s.findChild<QLabel*>("verifyOffline"), nullptr);
}

TEST_F(DeviceVerifySectionTest, ADeviceRemovedDuringTheRunGetsNothingWritten)
{
    // The verifier is told to wait, which keeps the check running until release().
    DeviceInfoSheet& s = sheetWith(clean(), std::nullopt, true);
    QSignalSpy ended(&s, &DeviceInfoSheet::verifyEnded);
    s.findChild<QPushButton*>("verifyButton")->click();
    EXPECT_TRUE(s.isVerifying());
    EXPECT_NE(s.findChild<QWidget*>("verifyProgress"), nullptr);
    {
        std::unique_lock lock(mutex);
        // Removing the device only makes sense here once the verifier is really at work. The wait
        // gives up the lock meanwhile, and it ends at once if `started` is already set.
        ASSERT_TRUE(startedSignal.wait_for(lock, std::chrono::seconds(10), [this] { return started; }));
    }
    // Removed, its deletion not saved yet: the record object is still there.
    app().container().remove(device);
    // Comes after the removal, so the answer arrives for a device that is already deleted.
    release();
    ASSERT_TRUE(settleUntil([&] { return !ended.isEmpty(); }));
    EXPECT_FALSE(device->lastVerified());
    EXPECT_TRUE(device->verifySummary().isEmpty());
    EXPECT_TRUE(app().container().hasChanges()); // nobody saved on the run's behalf
    // The sheet still has the report to show; only the recording on the device is left out.
    EXPECT_TRUE(s.verifyReport());
}

TEST_F(DeviceVerifySectionTest, ARunOutlivesItsSheetAndStillRecords)
{
    sheetWith(clean(), std::nullopt, true);
    sheet->findChild<QPushButton*>("verifyButton")->click();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(startedSignal.wait_for(lock, std::chrono::seconds(10), [this] { return started; }));
    }
    // Destroys the dialog with the sheet in it while the verifier is still held.
    sheet.reset();
    release();
    // The sheet that would send the end signal is gone, so the device itself is watched for the
    // recorded result.
    EXPECT_TRUE(settleUntil([&] { return device->lastVerified().has_value(); }));
    EXPECT_EQ(device->verifySummary(), "12 checked (11 verified)");
}

} // namespace
} // namespace qm::test
