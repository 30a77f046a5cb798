// Folders handed to the application become subpaths of the volume that
// holds them (found in the mount table after links are resolved, then among
// the drive monitor's volumes); drops sort folders, images and other files.
#include "VolumeToolsFixture.h"

#include <QFile>
#include <QSignalSpy>

namespace qm {
namespace {

using test::writeFile;

using test::mounted;

// Sets up four places a folder can be on: the root and Archive are mounted and catalogued, Other
// is mounted but not catalogued, and Lost is in the mount table but unknown to the drive monitor.
// Each leads `catalogFolder` to a different answer.
class FoldersTest : public test::VolumeToolsFixture {
protected:
    void SetUp() override
    {
        VolumeToolsFixture::SetUp();
        archive = dir.file(QStringLiteral("media/u/Archive"));
        other = dir.file(QStringLiteral("media/u/Other"));
        lost = dir.file(QStringLiteral("media/u/Lost"));
        for (const QString& p : {archive + QStringLiteral("/Photos/2019"), other + QStringLiteral("/x"),
                                 lost + QStringLiteral("/y"), dir.file(QStringLiteral("home/u/Pictures"))})
            QDir().mkpath(p);
        ASSERT_TRUE(QFile::link(archive + QStringLiteral("/Photos"), dir.file(QStringLiteral("home/u/Linked"))));
        // The link's own folder is on "/"; what it leads to is on Archive.
        mountTable = {mountAt(QStringLiteral("/")), mountAt(archive), mountAt(other), mountAt(lost)};
        catalogued(QStringLiteral("Computer"), {QStringLiteral("uuid:ROOT")});
        catalogued(QStringLiteral("Archive"), {QStringLiteral("uuid:ARC")});
        // Lost is left out here on purpose of the "not recognised" case: its mount point can be
        // found, but no detected volume goes with it.
        mount({mounted(QStringLiteral("Computer"), QStringLiteral("/"), QStringLiteral("ROOT")),
               mounted(QStringLiteral("Archive"), archive, QStringLiteral("ARC")),
               mounted(QStringLiteral("Other"), other, QStringLiteral("OTH"))});
        app().refreshOnlineState();
    }
    // Clears the four places where handing over a folder can leave an answer, so that the next
    // step is judged by its own effect.
    void reset()
    {
        app().setAlert(std::nullopt);
        app().setScanOptionsRequest(std::nullopt);
        app().setNewVolumePrompt(std::nullopt);
        app().setPendingFolderSubpath(std::nullopt);
    }
    // An empty label means that no scan was requested.
    QString requestedLabel()
    {
        const auto& r = app().scanOptionsRequest();
        return r ? app().device(r->deviceID)->label() : QString();
    }

    QString archive, other, lost;
};

TEST_F(FoldersTest, AFolderIsASubpathOfTheVolumeThatReallyHoldsIt)
{
    // The expected subpath is built from the resolved path, because the application resolves links
    // too and the temporary folder may itself lie behind one.
    const QString pictures = QFileInfo(dir.file(QStringLiteral("home/u/Pictures"))).canonicalFilePath();
    struct Case {
        const char* what;
        QString folder;
        QString label;
        QString subpath;
    };
    // On the root volume the subpath is the full path without its first slash, so /a/b becomes
    // a/b. On Archive the mount point is cut off as well, and the root of a volume gives an empty
    // subpath with or without a trailing slash. Linked lies on the root volume but leads to Photos
    // on Archive, so it counts as Archive's.
    const Case cases[] = {
        {"a folder on the boot volume", dir.file(QStringLiteral("home/u/Pictures")), QStringLiteral("Computer"),
         pictures.mid(1)},
        {"a folder deep in a volume", archive + QStringLiteral("/Photos/2019"), QStringLiteral("Archive"),
         QStringLiteral("Photos/2019")},
        {"the root of a volume", archive, QStringLiteral("Archive"), QString()},
        {"the root with a trailing slash", archive + QStringLiteral("/"), QStringLiteral("Archive"), QString()},
        {"a link from the boot volume into another", dir.file(QStringLiteral("home/u/Linked")),
         QStringLiteral("Archive"), QStringLiteral("Photos")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        app().catalogFolder(c.folder);
        EXPECT_FALSE(app().alert());
        ASSERT_TRUE(app().scanOptionsRequest());
        EXPECT_EQ(requestedLabel(), c.label);
        EXPECT_EQ(app().scanOptionsRequest()->subpath, c.subpath);
        // A leading slash would make the subpath absolute and lose its tie to the volume's mount
        // point.
        EXPECT_FALSE(app().scanOptionsRequest()->subpath.startsWith(QLatin1Char('/')));
    }
    // Nothing starts before the sheet is answered.
    EXPECT_TRUE(app().scans().scans().isEmpty());
}

// Four inputs that do not lead to a scan request: an uncatalogued volume, an unknown one, an
// ordinary file and a path that does not exist.
TEST_F(FoldersTest, UnknownAndUnrecognisedVolumesAndFiles)
{
    app().catalogFolder(other + QStringLiteral("/x"));
    ASSERT_TRUE(app().newVolumePrompt());
    EXPECT_EQ(app().newVolumePrompt()->name, "Other");
    // The subpath is kept aside while the user is asked about the new volume, so that the chosen
    // folder is not forgotten.
    EXPECT_EQ(app().pendingFolderSubpath(), QStringLiteral("x"));
    EXPECT_FALSE(app().scanOptionsRequest());

    reset();
    app().catalogFolder(lost + QStringLiteral("/y"));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "Volume not recognised");
    EXPECT_EQ(app().alert()->message, "Could not identify the volume containing this folder.");
    EXPECT_FALSE(app().newVolumePrompt());

    reset();
    writeFile(archive + QStringLiteral("/notes.txt"), QByteArray("n"));
    app().catalogFolder(archive + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "Unsupported item");
    EXPECT_EQ(app().alert()->message,
              "Drop a folder or a disk image (.dmg, .iso, .sparsebundle, .sparseimage, .cdr).");

    reset();
    // A missing path is passed over without an alert, unlike an existing file of the wrong kind.
    app().catalogFolder(archive + QStringLiteral("/missing"));
    EXPECT_FALSE(app().alert());
    EXPECT_FALSE(app().scanOptionsRequest());
}

TEST_F(FoldersTest, DropsHandleFoldersImagesAndOtherFilesTogether)
{
    writeFile(archive + QStringLiteral("/notes.txt"), QByteArray("n"));
    // Counts alert changes, because looking at the alert alone would not show that it had been set
    // more than once.
    QSignalSpy alerts(&app(), &AppState::alertChanged);
    EXPECT_TRUE(app().handleDrop({archive + QStringLiteral("/Photos"), archive + QStringLiteral("/notes.txt")}));
    ASSERT_TRUE(app().scanOptionsRequest());
    EXPECT_EQ(app().scanOptionsRequest()->subpath, "Photos");
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "Unsupported item");
    EXPECT_EQ(alerts.size(), 1);

    // The return value tells whether the drop was taken: an empty drop and a missing image are
    // both refused, even though the latter has a fitting extension.
    EXPECT_FALSE(app().handleDrop({}));
    EXPECT_FALSE(app().handleDrop({archive + QStringLiteral("/missing.dmg")}));

    // A sparse bundle is a folder but goes to the image flow, as do the two
    // extensions the message leaves out.
    attachFailure = QStringLiteral("not here");
    // The mixed case in this name, and the capitals in raw.IMG, show that extensions are compared
    // without regard to case.
    const QString bundle = archive + QStringLiteral("/Old.SparseBundle");
    QDir().mkpath(bundle);
    writeFile(archive + QStringLiteral("/raw.IMG"), QByteArray("i"));
    writeFile(archive + QStringLiteral("/old.udif"), QByteArray("u"));
    reset();
    // The drop is accepted although attaching is set to fail, since the attaching happens later on
    // workers.
    EXPECT_TRUE(app().handleDrop({bundle, archive + QStringLiteral("/raw.IMG"), archive + QStringLiteral("/old.udif")}));
    EXPECT_FALSE(app().scanOptionsRequest());
    ASSERT_TRUE(test::waitUntil([&] {
        const std::lock_guard lock(mutex);
        return attached.size() == 3;
    }));
    // Workers finish in no fixed order, so both lists are sorted before they are compared.
    QStringList expected{bundle, archive + QStringLiteral("/raw.IMG"), archive + QStringLiteral("/old.udif")};
    expected.sort();
    const std::lock_guard lock(mutex);
    attached.sort(); // attached side by side, on workers
    EXPECT_EQ(attached, expected);
}

TEST_F(FoldersTest, ThePanelsHandTheirChoiceOn)
{
    // The cast relies on the fixture having installed a `FakeDesktop`; its `chosen` is the panel's
    // answer and `choosers` records how each panel was set up.
    auto* fake = static_cast<test::FakeDesktop*>(desktop.get());
    fake->chosen = QStringList{archive + QStringLiteral("/Photos")};
    app().chooseFolderToCatalog();
    ASSERT_EQ(fake->choosers.size(), 1);
    EXPECT_TRUE(fake->choosers[0].folders);
    EXPECT_FALSE(fake->choosers[0].files);
    EXPECT_EQ(fake->choosers[0].prompt, "Add to Catalog");
    EXPECT_EQ(fake->choosers[0].message, "Choose a folder to scan. It is only read, never modified.");
    ASSERT_TRUE(app().scanOptionsRequest());
    EXPECT_EQ(app().scanOptionsRequest()->subpath, "Photos");

    // The image panel takes whatever was chosen, without the extension check.
    attachFailure = QStringLiteral("no");
    // The extension .bin would be turned down in a drop, and here it still reaches the attach
    // step.
    fake->chosen = QStringList{archive + QStringLiteral("/picked.bin")};
    app().chooseDiskImageToCatalog();
    ASSERT_EQ(fake->choosers.size(), 2);
    EXPECT_EQ(fake->choosers[1].prompt, "Catalog Image");
    EXPECT_EQ(fake->choosers[1].message,
              "Choose a disk image. It will be mounted read-only, scanned, then ejected.");
    ASSERT_TRUE(test::waitUntil([&] {
        const std::lock_guard lock(mutex);
        return attached == QStringList{archive + QStringLiteral("/picked.bin")};
    }));

    // Cancelled: nothing.
    fake->chosen.reset();
    // Removes the request left by the first panel, which would otherwise look like the result of
    // the cancelled one.
    reset();
    app().chooseFolderToCatalog();
    EXPECT_FALSE(app().scanOptionsRequest());
}

} // namespace
} // namespace qm
