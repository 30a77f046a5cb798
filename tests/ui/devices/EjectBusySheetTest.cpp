// The eject-busy sheet: what it says for each kind of report, what a new
// attempt ejects, and its keys.
#include "DeviceSheetFixture.h"

#include "EjectBusySheet.h"

#include <QLabel>
#include <QTest>

namespace qm::test {
namespace {

// Shows the eject-busy sheet for reports made by hand and checks its sections, its wording, its
// choice of what to eject again and its two closing keys. holder() and report() build the input,
// show() gives the report to the application and to a new sheet, and texts() collects the labels
// of one name. The fixture keeps using one dialog until it is reset, so a test that shows several
// sheets drops the old dialog before each new one.
OpenFileHolder holder(int32_t pid, const QString& command, int listed, int count, bool self = false)
{
    OpenFileHolder h;
    h.pid = pid;
    h.command = command;
    for (int i = 0; i < listed; ++i)
        h.files << QStringLiteral("/media/backup/Projects/file-%1.txt").arg(i);
    h.fileCount = count;
    h.isSelf = self;
    return h;
}

// No refusal text and an empty one are different inputs here, and the tests pass both.
EjectBusyReport report(QList<OpenFileHolder> holders, std::optional<QString> dissenter = std::nullopt)
{
    EjectBusyReport r;
    r.id = QUuid::createUuid();
    r.volumeName = QStringLiteral("Backup");
    r.mountPath = QStringLiteral("/media/backup");
    r.holders = std::move(holders);
    r.dissenter = std::move(dissenter);
    return r;
}

class EjectBusySheetTest : public DeviceSheetFixture {
protected:
    EjectBusySheet& show(const EjectBusyReport& r)
    {
        // The application has to hold the report too, because the key tests check that closing the
        // sheet clears it there.
        app().setEjectReport(r);
        auto* s = new EjectBusySheet(app(), r, dialog());
        dialog().show();
        return *s;
    }
    static QStringList texts(QWidget& w, const char* name)
    {
        // Stays empty when no label has that name, which is how the cases below state that a line
        // is absent.
        QStringList out;
        for (QLabel* l : w.findChildren<QLabel*>(name))
            out << l->text();
        return out;
    }
};

TEST_F(EjectBusySheetTest, EachKindOfReportShowsItsOwnSections)
{
    // The fallback advice is expected exactly where no holder was found, with or without a refusal
    // text; finding only our own process is enough to leave it out. Listing 5 of 7 files gives
    // "and 2 more", listing 3 of 3 gives no such line, and an empty refusal text gives no system
    // line.
    struct Case {
        const char* what;
        EjectBusyReport report;
        bool own, others, fallback;
        QStringList more;
        QStringList system;
    } cases[] = {
        {"nobody found, no refusal text", report({}), false, false, true, {}, {}},
        {"only our own process", report({holder(10, "quillmarsh", 2, 2, true)}), true, false, false, {}, {}},
        {"seven files of which five are listed", report({holder(20, "vlc", 5, 7)}), false, true, false, {"and 2 more"}, {}},
        {"every file listed", report({holder(20, "vlc", 3, 3)}), false, true, false, {}, {}},
        {"an empty refusal text", report({}, QString()), false, false, true, {}, {}},
        {"a refusal text", report({}, QString("target is busy")), false, false, true, {}, {"The system says: target is busy"}},
    };
    for (const Case& c : cases) {
        // Without this the sections of the previous case would still be found in the dialog.
        sheet.reset();
        EjectBusySheet& s = show(c.report);
        EXPECT_EQ(texts(s, "ejectHeading"), QStringList{"\"Backup\" is in use"}) << c.what;
        EXPECT_EQ(s.findChild<QWidget*>("ownSection") != nullptr, c.own) << c.what;
        EXPECT_EQ(s.findChild<QWidget*>("othersTitle") != nullptr, c.others) << c.what;
        EXPECT_EQ(s.findChild<QWidget*>("ejectFallback") != nullptr, c.fallback) << c.what;
        EXPECT_EQ(texts(s, "holderMore"), c.more) << c.what;
        EXPECT_EQ(texts(s, "systemLine"), c.system) << c.what;
    }
    EXPECT_EQ(EjectSheetTexts::fallback(report({})).value_or(QString()),
              "No app of yours was found using it. A system service (a desktop file indexer, a backup or sync tool) "
              "may still be reading it. Wait a minute and try again.");
}

TEST_F(EjectBusySheetTest, HoldersAreNamedByCommandAndProcessAndOursByFileNames)
{
    // Our own holder has 9 open files with 2 listed, yet its line names just those two and
    // mentions no remainder.
    const EjectBusyReport r = report({holder(10, "quillmarsh", 2, 9, true), holder(4242, "rsync", 5, 7)});
    EXPECT_EQ(EjectSheetTexts::ownLines(r), QStringList{"file-0.txt, file-1.txt"}) << "no command, no count";
    EXPECT_EQ(EjectSheetTexts::holderTitle(r.others().front()), "rsync (PID 4242)");
    EjectBusySheet& s = show(r);
    // Five labels, all from rsync: our own two files are not shown as holder files.
    EXPECT_EQ(texts(s, "holderFile").size(), 5);
    EXPECT_EQ(texts(s, "holderTitle"), QStringList{"rsync (PID 4242)"});
}

TEST_F(EjectBusySheetTest, ARetryEjectsTheDeviceElseTheMountedVolumeElseNothing)
{
    const QUuid device = QUuid::createUuid();
    const DetectedVolume here = mounted("Backup", "/media/backup");
    // Stands first in one of the lists below, so a choice that simply took the first mounted
    // volume would be caught.
    const DetectedVolume elsewhere = mounted("Other", "/media/other");
    using Kind = EjectRetryTarget::Kind;
    // `recorded` is the device noted for the eject and `registered` tells whether the registry
    // still has it. An id alone is not enough: in the third case the choice falls back to the
    // volume at the report's mount path.
    struct Case {
        const char* what;
        std::optional<QUuid> recorded;
        bool registered;
        QList<DetectedVolume> mounted;
        Kind expected;
    } cases[] = {
        {"a registered device", device, true, {here}, Kind::device},
        {"no device, the volume mounted", std::nullopt, false, {elsewhere, here}, Kind::volume},
        {"a device gone from the registry, the volume mounted", device, false, {here}, Kind::volume},
        {"neither", std::nullopt, false, {elsewhere}, Kind::nothing},
    };
    for (const Case& c : cases) {
        const EjectRetryTarget t = ejectRetryTarget(c.recorded, c.registered, c.mounted, "/media/backup");
        EXPECT_EQ(t.kind, c.expected) << c.what;
        if (c.expected == Kind::device)
            EXPECT_EQ(t.deviceID, device);
        if (c.expected == Kind::volume)
            EXPECT_EQ(t.volume, here);
    }
}

TEST_F(EjectBusySheetTest, ReturnTriesAgainAndEscapeCancels)
{
    // No device is noted and no volume is mounted, so trying again finds nothing and ends in the
    // alert checked below.
    show(report({}));
    QTest::keyClick(&dialog(), Qt::Key_Return);
    EXPECT_FALSE(app().ejectReport());
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "\"Backup\" is no longer connected");
    EXPECT_EQ(app().alert()->message, "Nothing to eject.");

    sheet.reset();
    // The alert of the first half is cleared, or the later check for no alert would mean nothing.
    app().setAlert(std::nullopt);
    const QUuid device = QUuid::createUuid();
    // Set so that the last check can tell whether Cancel touches it.
    app().setEjectDeviceID(device);
    show(report({holder(20, "vlc", 1, 1)}));
    QTest::keyClick(&dialog(), Qt::Key_Escape);
    EXPECT_FALSE(app().ejectReport());
    EXPECT_FALSE(app().alert()) << "nothing is ejected";
    EXPECT_EQ(app().ejectDeviceID(), device) << "Cancel leaves the device as it was";
}

} // namespace
} // namespace qm::test
