// The new-volume sheet over a real core: what "Add to Catalog" writes and
// queues, the disc fields, and that neither "Not Now" nor "Ignore This
// Drive" leaves a chosen folder behind for the next sheet.
#include "DeviceSheetFixture.h"

#include "ActiveScan.h"
#include "Device.h"
#include "NewDriveSheet.h"
#include "ScanCoordinator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace qm::test {
namespace {

// Each test gets its sheet from offer() and reads the outcome back from the core, mostly through
// only(). The widgets are found by object name, so a renamed widget makes findChild return null
// and the test dereferences it.
class NewDriveSheetTest : public DeviceSheetFixture {
protected:
    // The volume is mounted and the online state refreshed before the prompt is set, so the core
    // already knows the volume when the sheet appears. Setting the prompt first also lets a test
    // see that closing the sheet clears it.
    NewDriveSheet& offer(const DetectedVolume& v)
    {
        mount({v});
        app().refreshOnlineState();
        app().setNewVolumePrompt(v);
        auto* s = new NewDriveSheet(app(), v, dialog());
        return *s;
    }
    // ASSERT macros can't be used in a function that returns a value, so a wrong count is recorded
    // here and the test goes on. An empty registry gives null, which callers check before they use
    // the device.
    Device* only()
    {
        const QList<Device*> all = app().devices();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? nullptr : all.front();
    }
    // The entry is found by the kind stored as its item data, so neither the order nor the wording
    // of the list matters. A kind that has no entry gives index -1, which clears the selection.
    void chooseKind(NewDriveSheet& s, DeviceKind kind)
    {
        auto* type = s.findChild<QComboBox*>("type");
        type->setCurrentIndex(type->findData(int(kind)));
    }

    // Set anew for each test, because the test framework builds a fresh fixture object every time.
    DetectedVolume volume = stranger("Backup", dir.file("Backup"));
};

TEST_F(NewDriveSheetTest, TheLabelStartsAsTheVolumeNameAndABlankLabelStillNamesTheDevice)
{
    NewDriveSheet& s = offer(volume);
    auto* label = s.findChild<QLineEdit*>("label");
    EXPECT_EQ(label->text(), "Backup");
    EXPECT_EQ(label->placeholderText(), "Backup");
    EXPECT_EQ(s.findChild<QLabel*>("newDriveTitle")->text(), "New drive found - add to catalog?");
    // Space, tab, space is blank without being empty, so a plain isEmpty() check would store it as
    // the label. The device has to fall back to the volume name.
    label->setText(" \t ");
    s.findChild<QCheckBox*>("scanNow")->setChecked(false);
    s.add();
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->label(), "Backup");
    EXPECT_FALSE(app().newVolumePrompt());
}

TEST_F(NewDriveSheetTest, ADiscTypeShowsTheCaseNumberWhichIsKeptAfterSwitchingBack)
{
    NewDriveSheet& s = offer(volume);
    // The plain volume starts as a kind without a case number. The field appears only once the
    // type is switched to a disc.
    EXPECT_FALSE(s.caseNumberShown());
    EXPECT_EQ(s.headerSymbol(), "externaldrive");
    chooseKind(s, DeviceKind::opticalDVD);
    EXPECT_TRUE(s.caseNumberShown());
    EXPECT_EQ(s.headerSymbol(), "opticaldisc");
    s.findChild<QLineEdit*>("caseNumber")->setText("42");
    s.findChild<QLineEdit*>("location")->setText("Shelf B ");
    chooseKind(s, DeviceKind::externalHDD);
    EXPECT_FALSE(s.caseNumberShown());
    // The case number field is hidden again by now, so the value read back below shows that add()
    // takes its text whether or not it is visible.
    s.findChild<QCheckBox*>("scanNow")->setChecked(false);
    s.add();
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->kind(), DeviceKind::externalHDD);
    EXPECT_EQ(only()->caseNumber(), "42");
    EXPECT_EQ(only()->location(), "Shelf B ") << "stored as typed";
}

TEST_F(NewDriveSheetTest, WhatAddQueuesFollowsScanNowAndThePendingFolder)
{
    // The pending folder outranks the check box: with a folder, add() leaves a scan options
    // request and queues no scan, ticked or not. Without one, the box alone decides between one
    // scan and none.
    struct Case {
        const char* what;
        bool scanNow;
        std::optional<QString> folder;
        int scans;
        bool request;
    } cases[] = {
        {"scan now, no folder", true, std::nullopt, 1, false},
        {"no scan, no folder", false, std::nullopt, 0, false},
        {"a folder without scan now", false, QString("Photos/2024"), 0, true},
        {"a folder with scan now", true, QString("Photos/2024"), 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every pass starts over on a catalog folder of its own, Catalog-0 to Catalog-3. On a
        // shared folder the second pass would find the device of the first, and only() would count
        // two.
        state.reset();
        sheet.reset();
        folder = dir.file(QStringLiteral("Catalog-%1").arg(n++));
        // Must come before offer(), since the title checked next already depends on whether a
        // folder is pending.
        app().setPendingFolderSubpath(c.folder);
        NewDriveSheet& s = offer(volume);
        EXPECT_EQ(s.findChild<QLabel*>("newDriveTitle")->text(),
                  c.folder ? "Add this volume to the catalog?" : "New drive found - add to catalog?")
            << c.what;
        s.findChild<QCheckBox*>("scanNow")->setChecked(c.scanNow);
        s.add();
        Device* d = only();
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(app().scans().scans().size(), c.scans) << c.what;
        if (c.scans)
            EXPECT_EQ(app().scans().scans().front()->deviceID(), d->id()) << c.what;
        // Stops the test on a mismatch, because the lines below dereference the request.
        ASSERT_EQ(app().scanOptionsRequest().has_value(), c.request) << c.what;
        if (c.request) {
            EXPECT_EQ(app().scanOptionsRequest()->deviceID, d->id());
            EXPECT_EQ(app().scanOptionsRequest()->subpath, *c.folder);
            EXPECT_EQ(app().scanOptionsRequest()->mountPath, volume.mountPath);
        }
        // The new device becomes the sidebar selection in all four cases, including the one that
        // queues nothing and requests nothing.
        EXPECT_EQ(app().sidebarSelection(), SidebarItem::device(d->id())) << c.what;
        EXPECT_FALSE(app().pendingFolderSubpath()) << c.what;
        EXPECT_FALSE(app().newVolumePrompt()) << c.what;
        EXPECT_TRUE(dialog().result() == QDialog::Accepted) << c.what;
    }
}

TEST_F(NewDriveSheetTest, IgnoreAndNotNowLeaveNoFolderForTheNextSheet)
{
    app().setPendingFolderSubpath(QString("Photos"));
    NewDriveSheet& s = offer(volume);
    s.ignore();
    EXPECT_FALSE(app().pendingFolderSubpath()) << "a stale folder would turn the next sheet into its scan";
    EXPECT_FALSE(app().newVolumePrompt());
    EXPECT_TRUE(app().devices().isEmpty());
    // Ignoring is remembered in the settings under the volume's first identity key and needs no
    // device in the registry. value(0) gives a default string instead of failing when there are no
    // keys.
    EXPECT_TRUE(defaults.stringList(QStringLiteral("ignoredVolumeKeys")).value_or(QStringList())
                    .contains(volume.identityKeys().value(0)));
    EXPECT_TRUE(app().unknownVolumes().isEmpty());

    // Escape is "Not Now": the volume stays on offer, nothing is written.
    sheet.reset();
    // The first volume is on the ignore list of this same core by now and would no longer be
    // offered, so the second half needs a volume with another identity.
    const DetectedVolume other = stranger("Cards", dir.file("Cards"), DeviceKind::sdCard);
    app().setPendingFolderSubpath(QString("DCIM"));
    mount({other});
    app().refreshOnlineState();
    app().setNewVolumePrompt(other);
    new NewDriveSheet(app(), other, dialog());
    // QDialog turns Escape into reject(), so no button is involved here. The clearing checked
    // below therefore has to hang on the dialog being rejected, not on a click.
    dialog().show();
    QTest::keyClick(&dialog(), Qt::Key_Escape);
    EXPECT_FALSE(app().pendingFolderSubpath());
    EXPECT_FALSE(app().newVolumePrompt());
    EXPECT_TRUE(app().devices().isEmpty());
    // The one left is the card. The first volume is ignored and is no longer mounted either.
    EXPECT_EQ(app().unknownVolumes().size(), 1);
}

TEST_F(NewDriveSheetTest, TheSubtitleAndTheLinesFollowTheVolume)
{
    DetectedVolume v = volume;
    // Sizes are shown in decimal units: 2,000,000,000,000 bytes read as 2 TB, where binary units
    // would give about 1.8.
    v.capacity = 2'000'000'000'000;
    EXPECT_EQ(NewDriveTexts::subtitle(v), "Backup - 2 TB - ext4");
    v.vendor = "Acme";
    EXPECT_EQ(NewDriveTexts::subtitle(v), "Backup - 2 TB - ext4 - Acme ") << "a space even without a model";
    v.model = "Vault";
    EXPECT_EQ(NewDriveTexts::subtitle(v), "Backup - 2 TB - ext4 - Acme Vault");

    // All three facts are set before offer(), because the sheet is built from the volume it is
    // handed. Each has a label of its own, so they can appear side by side.
    v.accessIssue = VolumeAccessIssue::timedOut;
    v.discID = QString("ab12");
    v.serverShare = "nas/media";
    NewDriveSheet& s = offer(v);
    EXPECT_EQ(s.findChild<QLabel*>("accessIssue")->text(),
              "Waiting for access. The volume did not answer in time; a network share may be slow.");
    EXPECT_EQ(s.findChild<QLabel*>("discLine")->text(), "Audio CD detected (disc ID ab12).");
    EXPECT_EQ(s.findChild<QLabel*>("shareLine")->text(), "Network share: nas/media");
}

} // namespace
} // namespace qm::test
