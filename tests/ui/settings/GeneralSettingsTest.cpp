// The General pane offscreen, with a configuration home of the test's own:
// the tray toggles' interplay, the login item's autostart entry (written,
// removed, refused), the dashboard steppers at their ends, and moving the
// catalog to a new folder, to its own folder and into itself.
#include "SettingsWindowFixture.h"

#include "CatalogDump.h"
#include "CatalogLocation.h"
#include "CatalogStore.h"
#include "Device.h"
#include "GeneralSettings.h"
#include "LoginItem.h"
#include "RegistryStore.h"
#include "SettingsFormKit.h"
#include "TestItems.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Exercises the General pane against a configuration folder, stored defaults and a tray answer
// that the test controls. SetUp replaces two process-wide things, XDG_CONFIG_HOME and the tray
// check, and TearDown puts them back once the panes are gone. Each call of pane() builds a new
// pane and keeps the earlier ones alive, so a test can compare a pane made before a change with
// one made after it; stored values a pane should start from are set before the call. The catalog
// tests add a small filled catalog and a folder chooser whose answer is set in advance.
class GeneralSettingsTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // flag decides between restoring and unsetting.
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        savedTray = GeneralSettings::trayAvailable();
        // Reads trayHere when called, so a test can change it between two panes. The function
        // holds this test object and has to be replaced before the object goes.
        GeneralSettings::trayAvailable() = [this] { return trayHere; };
    }
    void TearDown() override
    {
        // The panes go first, while the environment and the tray check they were made with are
        // still in place.
        panes.clear();
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        GeneralSettings::trayAvailable() = savedTray;
    }
    GeneralSettings& pane()
    {
        // The vector holds pointers, so a reference handed out earlier stays valid when later
        // calls make the vector grow.
        panes.push_back(std::make_unique<GeneralSettings>(app()));
        return *panes.back();
    }
    QString autostartEntry() const { return configHome + "/autostart/quillmarsh.desktop"; }

    // Initialised from the base class's directory, which is built before this member.
    QString configHome = dir.file("config");
    QByteArray savedConfigHome;
    bool hadConfigHome = false;
    bool trayHere = true;
    std::function<bool()> savedTray;
    std::vector<std::unique_ptr<GeneralSettings>> panes;
};

TEST_F(GeneralSettingsTest, TheTrayTogglesFollowEachOther)
{
    struct Case {
        const char* what;
        // An empty optional means the key is not stored at all, which differs from a stored false.
        std::optional<bool> show, keep;
        enum { none, trayOn, trayOff, keepOn, keepOff } act;
        bool shownTray, shownKeep; // as the toggles show afterwards
        std::optional<bool> storedShow, storedKeep;
    };
    // In the second row the stored tray value is false and keep running is true: the pane shows
    // the tray on, yet the stored false remains, because opening a pane writes nothing. The third
    // row starts the same way, and one click on the tray toggle then stores false for both.
    const Case cases[] = {
        {"fresh store", {}, {}, Case::none, true, false, {}, {}},
        {"keep running alone shows the tray on", false, true, Case::none, true, true, false, true},
        {"turning the tray off turns both off", false, true, Case::trayOff, false, false, false, false},
        {"turning the tray on leaves keep running", false, false, Case::trayOn, true, false, true, false},
        {"keep running turns the tray on", false, false, Case::keepOn, true, true, true, true},
        {"keep running off leaves the tray on", true, true, Case::keepOff, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one store, so what the previous case wrote is removed first.
        for (const char* key : {"showMenuBarExtra", "keepRunningInMenuBar"})
            defaults.remove(key);
        defaults.set("hideDockIcon", true);
        if (c.show)
            defaults.set("showMenuBarExtra", *c.show);
        if (c.keep)
            defaults.set("keepRunningInMenuBar", *c.keep);
        GeneralSettings& p = pane();
        switch (c.act) {
        case Case::trayOn:
        case Case::trayOff:
            // On and off are the same click. The direction comes from the state the pane starts
            // in, so a new row must store values that show the opposite of what its act names.
            p.trayToggle()->click();
            break;
        case Case::keepOn:
        case Case::keepOff:
            p.keepRunningToggle()->click();
            break;
        case Case::none:
            break;
        }
        EXPECT_EQ(p.trayToggle()->isChecked(), c.shownTray);
        EXPECT_EQ(p.keepRunningToggle()->isChecked(), c.shownKeep);
        // Compares optionals: for the fresh store both keys must still be absent, not false.
        EXPECT_EQ(defaults.boolean("showMenuBarExtra"), c.storedShow);
        EXPECT_EQ(defaults.boolean("keepRunningInMenuBar"), c.storedKeep);
        // There is no Dock here: its setting keeps what it held.
        EXPECT_EQ(defaults.boolean("hideDockIcon"), true);
    }
}

TEST_F(GeneralSettingsTest, WithoutASystemTrayKeepRunningIsDisabledAndSaysWhy)
{
    // Set before the pane is made. The second half uses a new pane for the same reason and does
    // not expect the first one to change.
    trayHere = false;
    GeneralSettings& p = pane();
    EXPECT_FALSE(p.keepRunningToggle()->isEnabled());
    EXPECT_TRUE(p.trayToggle()->isEnabled());
    EXPECT_TRUE(showsText(&p, "No system tray is available on this desktop."));

    trayHere = true;
    GeneralSettings& withTray = pane();
    EXPECT_TRUE(withTray.keepRunningToggle()->isEnabled());
    EXPECT_FALSE(showsText(&withTray, "No system tray is available on this desktop."));
}

TEST_F(GeneralSettingsTest, TheLoginItemIsAnAutostartEntryWrittenAndRemoved)
{
    // The folder the desktop reads, whatever Qt's test mode does to its own.
    EXPECT_EQ(LoginItem::entryPath(), autostartEntry());
    GeneralSettings& p = pane();
    EXPECT_FALSE(p.loginToggle()->isChecked());
    // The entry is written, or the failure reported, before click() returns, so the checks follow
    // without turning the event loop.
    p.loginToggle()->click();
    EXPECT_TRUE(p.loginToggle()->isChecked());
    EXPECT_EQ(p.loginError(), "");
    QFile entry(autostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    // The program path stands in quotes, so a path with spaces remains one argument, and
    // --background follows outside them.
    EXPECT_TRUE(text.contains("\nExec=\"" + QCoreApplication::applicationFilePath() + "\" --background\n"))
        << text.toStdString();
    // Written under another name and renamed: nothing else is left there.
    EXPECT_EQ(QDir(configHome + "/autostart").entryList(QDir::Files | QDir::Hidden),
              QStringList{"quillmarsh.desktop"});

    // A pane made afterwards reads the entry.
    EXPECT_TRUE(pane().loginToggle()->isChecked());

    p.loginToggle()->click();
    EXPECT_FALSE(p.loginToggle()->isChecked());
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));
    EXPECT_FALSE(pane().loginToggle()->isChecked());

    // An entry the desktop switched off counts as off.
    QDir().mkpath(configHome + "/autostart");
    // Written by hand, since the click above removed the pane's own entry. The file exists and is
    // well formed, so Hidden=true is what must make the toggle read off.
    QFile hidden(autostartEntry());
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("[Desktop Entry]\nType=Application\nExec=quillmarsh\nHidden=true\n");
    hidden.close();
    EXPECT_FALSE(pane().loginToggle()->isChecked());
}

TEST_F(GeneralSettingsTest, AnAutostartFolderWeMayNotWriteShowsTheFailureAndTheToggleSnapsBack)
{
    const QString folder = configHome + "/autostart";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The parent folders must be open to other users. Otherwise user 65534 would already be
    // stopped on the way and the mode of the autostart folder would not be what is tested.
    for (const QString& p : {dir.path(), configHome})
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0755), 0);
    // Readable and searchable but not writable, so no file can be created, renamed or removed in
    // it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Root may write anywhere: the pane's thread gives up root's file access
    // for the two changes.
    const bool root = ::geteuid() == 0;
    const auto asOrdinaryUser = [root](const std::function<void()>& body) {
        // The raw system call changes the file-access user of the calling thread alone, and on
        // Linux leaving user 0 this way also drops the capabilities that bypass file modes. It is
        // set back to 0 right after the body.
        if (root)
            ::syscall(SYS_setfsuid, 65534);
        body();
        if (root)
            ::syscall(SYS_setfsuid, 0);
    };

    GeneralSettings& p = pane();
    asOrdinaryUser([&] { p.loginToggle()->click(); });
    EXPECT_FALSE(p.loginToggle()->isChecked());
    EXPECT_TRUE(p.loginError().startsWith("Could not change the login item: ")) << p.loginError().toStdString();
    // Longer than the prefix, so a reason must follow it; the wording of that reason is left open.
    EXPECT_GT(p.loginError().size(), QString("Could not change the login item: ").size());
    EXPECT_TRUE(showsText(&p, p.loginError()));
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));

    // With the entry there, turning it off fails the same way and stays on.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Writable again for this one click, which creates the entry that the next step fails to
    // remove. The success also clears the earlier error.
    p.loginToggle()->click();
    ASSERT_TRUE(p.loginToggle()->isChecked());
    EXPECT_EQ(p.loginError(), "");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Removing a file needs write access to its folder, not to the file, so mode 0555 blocks this
    // as it blocked the creation.
    asOrdinaryUser([&] { p.loginToggle()->click(); });
    EXPECT_TRUE(p.loginToggle()->isChecked());
    EXPECT_TRUE(p.loginError().startsWith("Could not change the login item: "));
    EXPECT_TRUE(QFileInfo::exists(autostartEntry()));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST_F(GeneralSettingsTest, TheDashboardSteppersStayInTheirRangesAndStoreEachStep)
{
    GeneralSettings& p = pane();
    SettingsStepper* days = p.notScannedStepper();
    EXPECT_EQ(days->title(), "Warn when a device was not scanned for 90 days");
    // A step is 7 days: 90 goes up to 97, then two steps down pass 90 and end at 83.
    days->stepUp();
    EXPECT_EQ(days->value(), 97);
    EXPECT_EQ(defaults.integer("notScannedDays"), 97);
    days->stepDown();
    days->stepDown();
    EXPECT_EQ(days->value(), 83);
    EXPECT_EQ(defaults.integer("notScannedDays"), 83);

    struct Case {
        const char* key;
        int stored;
        bool up;
        int64_t shown;
        bool stepEnabled; // the button that was pressed, afterwards
    };
    // A step past an end stops at the end: 994 + 7 would be 1001 and becomes 1000, and 10 - 7
    // would be 3 and becomes 7. Months move by 1, so 6 becomes 7 and the button stays enabled,
    // while 1 and 60 are already the ends.
    const Case cases[] = {
        {"notScannedDays", 994, true, 1000, false}, {"notScannedDays", 1000, true, 1000, false},
        {"notScannedDays", 10, false, 7, false},    {"notScannedDays", 7, false, 7, false},
        {"staleMonths", 1, false, 1, false},        {"staleMonths", 60, true, 60, false},
        {"staleMonths", 6, true, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        // Stored before the pane is made, because the stepper takes its starting value from the
        // store.
        defaults.set(c.key, c.stored);
        GeneralSettings& fresh = pane();
        SettingsStepper* s = QString(c.key) == "staleMonths" ? fresh.staleStepper() : fresh.notScannedStepper();
        c.up ? s->stepUp() : s->stepDown();
        EXPECT_EQ(s->value(), c.shown);
        EXPECT_EQ(defaults.integer(c.key), c.shown);
        // At a limit the button just pressed is disabled, while the other direction is not looked
        // at here.
        EXPECT_EQ((c.up ? s->upButton() : s->downButton())->isEnabled(), c.stepEnabled);
    }
    // The unit word stays the same for one.
    defaults.set("staleMonths", 1);
    EXPECT_EQ(pane().staleStepper()->title(), "Warn when a device was not seen for 1 months");
}

class CatalogMoveTest : public GeneralSettingsTest {
protected:
    // Fills the running catalog with two devices and four items, three on the first device and one
    // on the second. The devices are saved first, and each device's items go in as a batch with a
    // scan number of its own.
    void fixtureCatalog()
    {
        auto* d = new Device("Archive A", DeviceKind::externalHDD);
        auto* e = new Device("Travel SSD", DeviceKind::externalSSD);
        app().container().insert(d);
        app().container().insert(e);
        ASSERT_TRUE(app().container().save());
        CatalogStore& store = app().store();
        const QList<ItemRecord> items{
            itemRecord(d->idText(), "V1", "Photos", ItemKind::folder, 0),
            itemRecord(d->idText(), "V1", "Photos/beach.jpg", ItemKind::image, 2400000),
            itemRecord(d->idText(), "V1", "Docs/report.pdf", ItemKind::pdf, 480000),
        };
        store.writeBatch(items, {}, {}, store.newScanNo(d->idText()), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
        store.writeBatch({itemRecord(e->idText(), "V2", "Trips/route.txt", ItemKind::text, 10)}, {}, {},
                         store.newScanNo(e->idText()), QDateTime(QDate(2024, 3, 2), QTime(12, 0), Qt::UTC));
        // Gives the catalog folder something that a move is expected to leave behind.
        QDir().mkpath(folder + "/Backups");
    }
    CatalogDump dumpOf(const QString& catalogFolder, const QStringList& tables)
    {
        SQLiteConnection c(catalogFolder + "/catalog.sqlite", true);
        return dumpTables(c, tables);
    }
    GeneralSettings& chooseAndMove(const QString& target)
    {
        // The chooser answers with this as soon as the button is clicked, so it has to be set
        // first. The move is over when click() returns, and callers read the message at once.
        fakeDesktop().chosen = QStringList{target};
        GeneralSettings& p = pane();
        byText<QPushButton>(&p, "Move Catalog...")->click();
        return p;
    }
};

TEST_F(CatalogMoveTest, ANewFolderGetsACatalogThatOpensWithEveryItemAndDevice)
{
    fixtureCatalog();
    const QString target = dir.file("Elsewhere/Catalog Copy");
    GeneralSettings& p = chooseAndMove(target);
    // Asserted, not just expected, because the next lines index the first chooser.
    ASSERT_EQ(fakeDesktop().choosers.size(), 1);
    EXPECT_EQ(fakeDesktop().choosers[0].prompt, "Move Here");
    EXPECT_TRUE(fakeDesktop().choosers[0].folders);
    EXPECT_FALSE(fakeDesktop().choosers[0].files);
    EXPECT_EQ(p.message(), "The catalog was copied to " + target +
                               ". Quit and reopen Quillmarsh to use it. The old copy was left in place.");
    EXPECT_EQ(defaults.string("catalogLocation"), target);
    EXPECT_EQ(p.folderText(), target);
    EXPECT_FALSE(QFileInfo::exists(target + "/Backups"));

    const CatalogDump items = dumpOf(folder, {"items", "scans"});
    // Makes sure the source dump holds the 3 + 1 items; two empty dumps would also show no
    // differences.
    ASSERT_EQ(items["items"].size(), 4);
    EXPECT_TRUE(dumpDifferences(items, dumpOf(target, {"items", "scans"})).isEmpty());
    {
        // Opened read-only so the check does not alter the copy, and closed at the end of the
        // block before the registry is opened from the same folder.
        CatalogStore moved(target, CatalogStore::OpenMode::readOnly);
        EXPECT_EQ(moved.browseQ().sync([](SQLiteConnection& db) { return db.scalarInt("SELECT COUNT(*) FROM items"); }),
                  4);
    }
    RegistryStore reopened(target, RegistryStore::OpenMode::readOnly);
    QStringList labels;
    for (Device* d : reopened.fetch<Device>())
        labels << d->label();
    // Sorted so that the order in which the registry returns devices does not matter.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Archive A", "Travel SSD"}));
    // The running catalog stays where it was.
    EXPECT_EQ(app().store().directory(), folder);
}

TEST_F(CatalogMoveTest, TheCurrentFolderCopiesNothingAndStillSaysSo)
{
    fixtureCatalog();
    // Taken after the catalog is filled, so any file or folder the move adds or removes at the top
    // level shows up in the comparison.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    GeneralSettings& p = chooseAndMove(folder);
    EXPECT_EQ(p.message(), "The catalog was copied to " + folder +
                               ". Quit and reopen Quillmarsh to use it. The old copy was left in place.");
    // The message is the same as for a real copy, but no location is stored.
    EXPECT_FALSE(defaults.contains("catalogLocation"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(CatalogMoveTest, AFolderInsideTheCatalogIsRefused)
{
    fixtureCatalog();
    const QString inside = folder + "/Nested";
    GeneralSettings& p = chooseAndMove(inside);
    EXPECT_TRUE(p.message().startsWith("Could not move the catalog: ")) << p.message().toStdString();
    EXPECT_GT(p.message().size(), QString("Could not move the catalog: ").size());
    EXPECT_FALSE(defaults.contains("catalogLocation"));
    // The refusal comes before anything is created, so the folder must not be left behind.
    EXPECT_FALSE(QFileInfo::exists(inside));
}

TEST_F(CatalogMoveTest, CancellingTheChooserChangesNothing)
{
    // No value stands for a cancelled chooser, as opposed to a list of chosen paths.
    fakeDesktop().chosen.reset();
    GeneralSettings& p = pane();
    byText<QPushButton>(&p, "Move Catalog...")->click();
    EXPECT_EQ(p.message(), "");
    EXPECT_FALSE(defaults.contains("catalogLocation"));
}

TEST_F(GeneralSettingsTest, TheCatalogRowsOtherButtonsAndThisBuild)
{
    defaults.set("catalogLocation", dir.file("Chosen"));
    GeneralSettings& p = pane();
    EXPECT_EQ(p.folderText(), dir.file("Chosen"));
    byText<QPushButton>(&p, "Show in File Manager")->click();
    EXPECT_EQ(fakeDesktop().revealed, QStringList{dir.file("Chosen")});

    byText<QPushButton>(&p, "Use Default Location")->click();
    // The key is removed, not set to the default path; the pane then shows the default by itself.
    EXPECT_FALSE(defaults.contains("catalogLocation"));
    EXPECT_EQ(p.folderText(), CatalogLocation::defaultDirectory());
    EXPECT_EQ(p.message(), "Quit and reopen Quillmarsh to use the default location.");

    EXPECT_TRUE(showsText(&p, "Linux (unsandboxed)"));
    byText<QPushButton>(&p, "Show Welcome Screen Again")->click();
    EXPECT_TRUE(app().showOnboarding());
}

} // namespace
} // namespace qm::test
