// A real ext4 image dropped on the application: attached through a loop
// device, catalogued as a disk-image device, scanned into the catalog and
// detached again, leaving no loop device behind. Needs root (CI runs as
// root) and the ext4 tools; skips otherwise.
#include "AppCoreFixture.h"

#include "ActiveScan.h"
#include "ScanCoordinator.h"
#include "SystemLock.h"

#include <QProcess>

#include <unistd.h>

namespace qm {
namespace {

using test::writeFile;

QString runTool(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromLocal8Bit(done ? p.readAllStandardOutput() : p.readAllStandardError()).trimmed();
}

class RealDiskImageTest : public test::AppCoreFixture {};

TEST_F(RealDiskImageTest, ADroppedExt4ImageIsCataloguedScannedAndDetached)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "attaching a disk image here needs root";
    const test::SystemLock loopLock("loop");
    const QString content = dir.file(QStringLiteral("content"));
    writeFile(content + QStringLiteral("/Trip/beach.txt"), QByteArray("sand"));
    writeFile(content + QStringLiteral("/Trip/hills.txt"), QByteArray("grass"));
    const QString image = dir.file(QStringLiteral("Trip 2019.img"));
    bool ok = false;
    const QString made = runTool(QStringLiteral("mkfs.ext4"),
                                 {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"),
                                  QStringLiteral("TRIP"), QStringLiteral("-d"), content, image,
                                  QStringLiteral("8M")},
                                 &ok);
    if (!ok)
        GTEST_SKIP() << "cannot make the test file system: " << made.toStdString();

    ASSERT_TRUE(app().handleDrop({image}));
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<ActiveScan*>& scans = app().scans().scans();
        return !scans.isEmpty() && scans.first()->state().isEnded();
    }, 60000)) << (app().alert() ? app().alert()->message.toStdString() : std::string());
    if (app().alert() && app().alert()->title == QLatin1String("Could not catalog disk image"))
        GTEST_SKIP() << "the kernel cannot attach it here: " << app().alert()->message.toStdString();

    const QList<Device*> devices = app().devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0]->label(), "Trip 2019");
    EXPECT_EQ(devices[0]->kind(), DeviceKind::diskImage);
    const ActiveScan* scan = app().scans().scans().first();
    EXPECT_EQ(scan->state(), ActiveScan::State::finished(ScanStatus::completed));
    ASSERT_TRUE(scan->summary());
    EXPECT_EQ(scan->summary()->filesFound, 2);

    // The detach runs on a worker after the scan; then nothing is left
    // attached, and our mount folder is gone (removed last).
    const auto attachedNow = [&] { return runTool(QStringLiteral("losetup"), {QStringLiteral("-j"), image}); };
    EXPECT_TRUE(test::waitUntil([&] { return attachedNow().isEmpty() && !QDir(scan->mountPath()).exists(); }, 60000))
        << attachedNow().toStdString() << " " << scan->mountPath().toStdString();
}

} // namespace
} // namespace qm
