// The tray menu as a model: the status line only for a running or paused
// scan, Rescan disabled for any active scan of the device, Eject only where
// the device can be ejected and disabled while it is, the volumes to add,
// Open and Quit; the built menu following its inputs, and the icon
// following the General pane's tray toggles.
#include "ShellFixture.h"

#include "GeneralSettings.h"
#include "TrayMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class TrayMenuTest : public ShellFixture {
protected:
    // Each line as "title" with "[off]" when disabled, "-" for a separator.
    QStringList lines()
    {
        QStringList out;
        for (const MenuEntry& e : TrayMenu::entries(app(), [this] { ++opened; }, [this] { ++quits; })) {
            if (e.kind == MenuEntry::Kind::separator)
                out << "-";
            else
                out << e.title + (e.kind == MenuEntry::Kind::action && e.enabled ? "" : " [off]");
        }
        return out;
    }
    void run(const QString& title)
    {
        for (const MenuEntry& e : TrayMenu::entries(app(), [this] { ++opened; }, [this] { ++quits; }))
            if (e.title == title && e.run)
                return e.run();
        ADD_FAILURE() << "no line " << title.toStdString();
    }
    ActiveScan* scanOf(Device* d)
    {
        VolumeRecord* v = app().pickOnlineVolume(*d);
        return app().enqueueScan(*d, *v, mp(d->label()), QString(), ScanOptions(), false);
    }

    int opened = 0;
    int quits = 0;
};

TEST_F(TrayMenuTest, NothingOnline)
{
    EXPECT_EQ(lines(), (QStringList{"No cataloged drives connected [off]", "-", "Open Quillmarsh", "Preferences...", "Quit Quillmarsh"}));
    run("Open Quillmarsh");
    run("Quit Quillmarsh");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(quits, 1);
    // Preferences brings the window forward and asks for the settings window.
    const qint64 requests = app().settingsRequest();
    run("Preferences...");
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(app().settingsRequest(), requests + 1);
}

TEST_F(TrayMenuTest, DevicesOnlineWithScansAndEjects)
{
    Device* travel = onlineDevice("Travel", "TRAVEL");
    Device* archive = onlineDevice("Archive", "ARCHIVE");
    // Archive sits inside the computer: it cannot be ejected.
    mounted_[1].isInternal = true;
    mount(mounted_);
    app().refreshOnlineState();
    EXPECT_EQ(lines(), (QStringList{"Archive - Rescan", "Travel - Rescan", "Travel - Eject", "-", "Open Quillmarsh",
                                    "Preferences...", "Quit Quillmarsh"}));

    // A queued scan alone: no status line, yet Rescan is disabled.
    ActiveScan* scan = scanOf(travel);
    ASSERT_NE(scan, nullptr);
    scan->setState(ActiveScan::State::queued());
    EXPECT_EQ(lines(), (QStringList{"Archive - Rescan", "Travel - Rescan [off]", "Travel - Eject", "-",
                                    "Open Quillmarsh", "Preferences...", "Quit Quillmarsh"}));
    EXPECT_TRUE(TrayMenu::scanActive(app()));

    // Running: the status line with the count grouped.
    scan->setState(ActiveScan::State::running());
    ScanProgress progress;
    progress.filesFound = 1234567;
    scan->setProgress(progress);
    QStringList withStatus = lines();
    ASSERT_FALSE(withStatus.isEmpty());
    EXPECT_EQ(withStatus.first(), "Scanning Travel: 1,234,567 files [off]");
    EXPECT_EQ(withStatus[1], "-");
    scan->setState(ActiveScan::State::paused());
    EXPECT_EQ(lines().first(), "Scanning Travel: 1,234,567 files [off]");

    // An eject under way keeps its line, disabled.
    app().mutateEjectingDevices([&](QSet<QUuid>& s) { s.insert(travel->id()); });
    EXPECT_TRUE(lines().contains("Travel - Eject [off]"));
    app().mutateEjectingDevices([&](QSet<QUuid>& s) { s.clear(); });
    (void)archive;
    ASSERT_TRUE(waitUntil([&] { return scansEnded(); }));
}

TEST_F(TrayMenuTest, EndedScansCountForNothing)
{
    Device* travel = onlineDevice("Travel", "TRAVEL");
    scanOf(travel);
    ASSERT_TRUE(waitUntil([&] { return scansEnded(); }));
    EXPECT_FALSE(TrayMenu::scanActive(app()));
    EXPECT_EQ(lines().first(), "Travel - Rescan");
    run("Travel - Rescan");
    ASSERT_EQ(app().scans().scans().size(), 2);
    EXPECT_TRUE(app().scans().scans().last()->state().isLive());
    ASSERT_TRUE(waitUntil([&] { return scansEnded(); }));
}

TEST_F(TrayMenuTest, UnknownVolumesKeepTheirQuotes)
{
    mount({mounted("My \"Big\" Disk", mp("big"), "BIG")});
    app().refreshOnlineState();
    const QString title = "Add \"My \"Big\" Disk\" to Catalog...";
    EXPECT_EQ(lines(), (QStringList{"No cataloged drives connected [off]", "-", title, "-", "Open Quillmarsh",
                                    "Preferences...", "Quit Quillmarsh"}));
    run(title);
    ASSERT_TRUE(app().newVolumePrompt());
    EXPECT_EQ(app().newVolumePrompt()->name, "My \"Big\" Disk");
    EXPECT_EQ(opened, 1);
}

TEST_F(TrayMenuTest, TheIconsMenuIsRebuiltOncePerTurnAndShowsAsTheSettingsSay)
{
    TrayIcon tray(app(), [this] { ++opened; });
    QSignalSpy rebuilt(&tray, &TrayIcon::rebuilt);
    const auto texts = [&] {
        QStringList out;
        for (QAction* a : tray.menu()->actions())
            out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{"No cataloged drives connected", "-", "Open Quillmarsh", "Preferences...", "Quit Quillmarsh"}));
    EXPECT_FALSE(tray.menu()->actions().first()->isEnabled());
    // Several inputs in one turn: one rebuild.
    onlineDevice("Travel", "TRAVEL");
    app().mutateEjectingDevices([](QSet<QUuid>&) {});
    EXPECT_TRUE(rebuilt.wait(2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(texts(), (QStringList{"Travel - Rescan", "Travel - Eject", "-", "Open Quillmarsh", "Preferences...", "Quit Quillmarsh"}));
    EXPECT_FALSE(tray.badged());

    // The badge for a queued scan.
    Device* travel = app().devices().first();
    ActiveScan* scan = app().enqueueScan(*travel, *app().pickOnlineVolume(*travel), mp("Travel"), QString(),
                                         ScanOptions(), false);
    scan->setState(ActiveScan::State::queued());
    QCoreApplication::processEvents();
    EXPECT_TRUE(tray.badged());
    EXPECT_FALSE(tray.currentIcon().isNull());
    ASSERT_TRUE(waitUntil([&] { return scansEnded(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tray.badged());
}

TEST_F(TrayMenuTest, TheIconFollowsTheGeneralPanesTrayTogglesAtOnce)
{
    // A desktop with a tray, for the pane (which offers keep running only
    // then) and for the icon.
    const std::function<bool()> paneTray = GeneralSettings::trayAvailable();
    GeneralSettings::trayAvailable() = [] { return true; };
    const auto restore = qScopeGuard([&] { GeneralSettings::trayAvailable() = paneTray; });
    TrayIcon tray(app(), {}, [] { return true; });
    GeneralSettings pane(app());
    ASSERT_TRUE(tray.shown());
    struct Step {
        const char* what;
        QCheckBox* toggle;
        bool shown;
    } steps[] = {
        {"the tray off", pane.trayToggle(), false},
        {"keep running on, which turns the tray on", pane.keepRunningToggle(), true},
        {"the tray off, which turns both off", pane.trayToggle(), false},
        {"the tray on", pane.trayToggle(), true},
    };
    for (const Step& s : steps) {
        s.toggle->click();
        // No turn of the event loop and no rebuild in between.
        EXPECT_EQ(tray.shown(), s.shown) << s.what;
    }
}

// A click on the icon (or a StatusNotifier host's Activate, which Qt
// reports the same way) brings the window back; the icon is the program's
// own, not a drive's.
TEST_F(TrayMenuTest, AClickOnTheIconOpensTheWindowAndTheIconIsTheProgramsOwn)
{
    QPixmap own(32, 32);
    own.fill(QColor(10, 120, 90));
    const QIcon previous = QGuiApplication::windowIcon();
    QGuiApplication::setWindowIcon(QIcon(own));
    const auto restore = qScopeGuard([&] { QGuiApplication::setWindowIcon(previous); });
    TrayIcon tray(app(), [this] { ++opened; }, [] { return true; });
    emit tray.icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(opened, 1);
    emit tray.icon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(opened, 1) << "the right button only opens the menu";
    EXPECT_EQ(tray.currentIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32),
              own.toImage().convertToFormat(QImage::Format_RGB32));
}

// A tray that appears after the program started shows the icon within a
// couple of seconds, and the open General pane stops saying there is none.
TEST_F(TrayMenuTest, ATrayThatStartsLaterIsFollowedAtOnce)
{
    bool there = false;
    const std::function<bool()> paneTray = GeneralSettings::trayAvailable();
    GeneralSettings::trayAvailable() = [&] { return there; };
    const auto restore = qScopeGuard([&] { GeneralSettings::trayAvailable() = paneTray; });
    TrayIcon tray(app(), {}, [&] { return there; });
    GeneralSettings pane(app());
    EXPECT_FALSE(tray.shown());
    EXPECT_FALSE(pane.keepRunningToggle()->isEnabled());
    EXPECT_FALSE(pane.noTrayCaption()->isHidden());
    there = true;
    scheduler->advance(2500);
    EXPECT_TRUE(tray.shown());
    EXPECT_TRUE(pane.keepRunningToggle()->isEnabled());
    EXPECT_TRUE(pane.noTrayCaption()->isHidden());
    // And when it goes again.
    there = false;
    scheduler->advance(2500);
    EXPECT_FALSE(tray.shown());
    EXPECT_FALSE(pane.noTrayCaption()->isHidden());
}

TEST(TrayVisibility, EitherSettingAsksForTheIcon)
{
    struct Case {
        std::optional<bool> showMenuBarExtra, keepRunning;
        bool wanted;
    } cases[] = {
        {std::nullopt, std::nullopt, true}, {false, std::nullopt, false}, {false, false, false},
        {false, true, true},                {true, false, true},          {std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Defaults defaults(dir.file("settings.conf"));
        if (c.showMenuBarExtra)
            defaults.set("showMenuBarExtra", *c.showMenuBarExtra);
        if (c.keepRunning)
            defaults.set("keepRunningInMenuBar", *c.keepRunning);
        AppState::Options o;
        o.directory = dir.file("Catalog");
        o.testHost = false;
        o.defaults = &defaults;
        o.scheduler = std::make_shared<ManualScheduler>();
        o.desktop = std::make_shared<FakeDesktop>();
        o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
        o.makeMonitor = [] { return fixedMonitor(); };
        AppState app(o);
        EXPECT_EQ(TrayMenu::wanted(app), c.wanted);
    }
}

} // namespace
} // namespace qm::test
