// Disk images: attached (faked), each volume probed (faked), identified or
// added as a disk-image device, scanned for real from a folder standing in
// for its mount point, and detached on a worker once the last accepted scan
// has ended, or at once when none was accepted.
#include "VolumeToolsFixture.h"

namespace qm {
namespace {

using test::writeFile;

using test::mounted;
using test::waitUntil;

class DiskImagesTest : public test::VolumeToolsFixture {
protected:
    // An image whose volumes are real folders holding one file each.
    void makeImage(const QString& tag, const QStringList& volumeNames)
    {
        image = MountedImage{QStringLiteral("/dev/loop-") + tag, {}, false, imagePath(tag)};
        for (const QString& name : volumeNames) {
            const QString mp = dir.file(tag + QStringLiteral("-mounts/") + name);
            QDir().mkpath(mp);
            writeFile(mp + QStringLiteral("/file.txt"), QByteArray("f"));
            image.mountPoints << mp;
            DetectedVolume v = mounted(name, mp, tag + name);
            v.kind = DeviceKind::externalHDD;
            probes[mp] = v;
        }
    }
    // Named after its case, so each case's devices have labels of their own.
    QString imagePath(const QString& tag) { return dir.file(tag + QStringLiteral("/Holiday-") + tag + QStringLiteral(".iso")); }
    Device* deviceLabelled(const QString& label)
    {
        for (Device* d : app().devices())
            if (d->label() == label)
                return d;
        return nullptr;
    }
    // Runs the flow and waits until it is over, noting whether the image
    // was ever detached while one of its scans was still live.
    void catalogue(const QString& tag)
    {
        const QFuture<void> handedOn = app().runDiskImageCatalog(imagePath(tag));
        ASSERT_TRUE(waitUntil([&] {
            if (detachCount() > detachesBefore && !scansEnded())
                detachedEarly = true;
            return handedOn.isFinished() && scansEnded() && detachCount() > detachesBefore;
        }, 15000));
        // Nothing more arrives afterwards.
        waitUntil([] { return false; }, 100);
    }

    int detachesBefore = 0;
    bool detachedEarly = false;
};

TEST_F(DiskImagesTest, OneVolumeIsLabelledByTheImageAndDetachedAfterItsScan)
{
    makeImage(QStringLiteral("one"), {QStringLiteral("HOLIDAY_2019")});
    app().setSidebarSelection(SidebarItem::of(SidebarItem::Kind::wanted));
    catalogue(QStringLiteral("one"));

    Device* d = deviceLabelled(QStringLiteral("Holiday-one"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind(), DeviceKind::diskImage);
    EXPECT_EQ(d->notes(), QStringLiteral("Disk image: ") + imagePath(QStringLiteral("one")));
    EXPECT_EQ(d->lastMountPath(), imagePath(QStringLiteral("one")));
    EXPECT_TRUE(app().onlineDeviceIDs().contains(d->id()));
    EXPECT_EQ(app().volumeMounts().values(), QStringList{image.mountPoints.first()});
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::dashboard());
    ASSERT_EQ(app().scans().scans().size(), 1);
    EXPECT_EQ(app().scans().scans().first()->state(), ActiveScan::State::finished(ScanStatus::completed));
    EXPECT_EQ(app().scans().scans().first()->options().lowPriority, app().effectiveOptions(*d).lowPriority);

    const std::lock_guard lock(mutex);
    ASSERT_EQ(detached.size(), 1);
    EXPECT_EQ(detached.first(), image);
    EXPECT_FALSE(detachedOnMainThread);
    EXPECT_FALSE(detachedEarly);
}

TEST_F(DiskImagesTest, SeveralVolumesDetachOnceAfterTheLastAcceptedScan)
{
    struct Case {
        const char* tag;
        int limit;
        QStringList turnedOff; // volumes already catalogued with scanning turned off
        int scans;
    };
    const Case cases[] = {
        {"serial", 1, {}, 2},
        {"parallel", 2, {}, 2},
        {"lastrefused", 1, {QStringLiteral("B")}, 1},
        {"firstrefused", 2, {QStringLiteral("A")}, 1},
        {"allrefused", 2, {QStringLiteral("A"), QStringLiteral("B")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const QString tag = QString::fromLatin1(c.tag);
        app().scans().clearFinished();
        app().scans().maxConcurrent = [limit = c.limit] { return int64_t(limit); };
        makeImage(tag, {QStringLiteral("A"), QStringLiteral("B")});
        for (const QString& name : c.turnedOff) {
            auto [d, r] = catalogued(QStringLiteral("Old ") + tag + name, {QStringLiteral("uuid:") + tag + name});
            setScanningAllowed(*d, false);
        }
        detachesBefore = detachCount();
        detachedEarly = false;
        app().setAlert(std::nullopt);
        catalogue(tag);

        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            const bool old = c.turnedOff.contains(name);
            Device* d = deviceLabelled((old ? QStringLiteral("Old ") + tag : QStringLiteral("Holiday-") + tag + QStringLiteral(" - ")) + name);
            ASSERT_TRUE(d) << name.toStdString();
            // A device catalogued before keeps its notes; only its last mount changes.
            EXPECT_EQ(d->notes().isEmpty(), old);
            EXPECT_EQ(d->lastMountPath(), imagePath(tag));
        }
        EXPECT_EQ(app().scans().scans().size(), c.scans);
        EXPECT_EQ(bool(app().alert()), !c.turnedOff.isEmpty());
        EXPECT_EQ(detachCount(), detachesBefore + 1);
        EXPECT_FALSE(detachedEarly);
    }
    EXPECT_FALSE(detachedOnMainThread);
}

TEST_F(DiskImagesTest, FailuresToAttachOrProbe)
{
    attachFailure = QStringLiteral("the image is damaged");
    const QFuture<void> done = app().runDiskImageCatalog(dir.file(QStringLiteral("Broken.dmg")));
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "Could not catalog disk image");
    EXPECT_EQ(app().alert()->message, "Could not mount the disk image read-only: the image is damaged");
    EXPECT_EQ(detachCount(), 0);
    EXPECT_TRUE(app().devices().isEmpty());

    // A volume that cannot be probed is skipped; with none left, the image
    // goes at once.
    attachFailure.reset();
    makeImage(QStringLiteral("blank"), {QStringLiteral("A")});
    probes.clear();
    catalogue(QStringLiteral("blank"));
    EXPECT_TRUE(app().devices().isEmpty());
    EXPECT_EQ(detachCount(), 1);
}

// A link naming a disk image attaches nothing until the window has asked
// and the user said yes; without the window it is never attached. A drop of
// the same file is the user's own and is not asked about.
TEST_F(DiskImagesTest, ALinkToADiskImageIsAskedAboutFirstAndNeverAttachedWithoutTheWindow)
{
    makeImage(QStringLiteral("link"), {QStringLiteral("HOLIDAY")});
    const QString path = imagePath(QStringLiteral("link"));
    writeFile(path, QByteArray("image"));
    const QUrl link(QStringLiteral("quillmarsh://scan?device=none&path=") + path);
    auto& fake = static_cast<test::FakeDesktop&>(*desktop);
    const auto attachedPaths = [&] {
        const std::lock_guard lock(mutex);
        return attached;
    };

    fake.answer = 0;
    EXPECT_TRUE(app().handleURL(link));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, QStringLiteral("Link not followed"));
    EXPECT_TRUE(fake.confirmations.isEmpty());

    app().setShellHooks({[] {}, [] {}});
    for (const std::optional<int> answer : {std::optional<int>(1), std::optional<int>()}) {
        fake.answer = answer;
        EXPECT_TRUE(app().handleURL(link));
    }
    ASSERT_EQ(fake.confirmations.size(), 2);
    EXPECT_EQ(fake.confirmations.first().message,
              QStringLiteral("A link asks Quillmarsh to attach the disk image \"Holiday-link.iso\" (%1) read-only, "
                             "scan it and add it to the catalog.")
                  .arg(path));
    EXPECT_EQ(fake.confirmations.first().buttons, (QStringList{"Attach and Scan", "Cancel"}));
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(attachedPaths().isEmpty());
    EXPECT_TRUE(app().devices().isEmpty());

    fake.answer = 0;
    EXPECT_TRUE(app().handleURL(link));
    ASSERT_TRUE(waitUntil([&] { return !app().devices().isEmpty() && scansEnded() && detachCount() > 0; }, 15000));
    EXPECT_EQ(attachedPaths(), QStringList{path});
    EXPECT_EQ(fake.confirmations.size(), 3);
}

} // namespace
} // namespace qm
