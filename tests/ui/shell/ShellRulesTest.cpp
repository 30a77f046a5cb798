// The shell's rules: quitting after the last window against the setting,
// the tray icon and each scan state, the window's later showings starting the core again, a
// reopen showing the window, the file dialogs a chooser asks for, and the
// desktop entry as built.
#include "ShellFixture.h"

#include "ApplicationShell.h"
#include "TrayMenu.h"
#include "WindowDesktop.h"

#include <QFileDialog>
#include <QProcess>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(LastWindowRule, KeepRunningWithATrayIconOrAnActiveScanKeepsTheProcess)
{
    using Case = ActiveScan::State;
    struct Row {
        const char* name;
        Case state;
        bool quitsWithoutKeepRunning;
    } rows[] = {
        {"queued", Case::queued(), false},
        {"running", Case::running(), false},
        {"paused", Case::paused(), false},
        {"finished", Case::finished(ScanStatus::completed), true},
        {"failed", Case::failed("gone"), true},
    };
    for (const Row& r : rows) {
        ActiveScan scan(QUuid::createUuid(), QUuid::createUuid(), "Travel", "/media/travel", {}, ScanOptions(), false, {});
        scan.setState(r.state);
        for (const bool trayShown : {true, false}) {
            EXPECT_EQ(ApplicationShell::quitsAfterLastWindow(false, trayShown, {&scan}), r.quitsWithoutKeepRunning)
                << r.name;
            // Without the icon, keep running counts for nothing: only the scan decides.
            EXPECT_EQ(ApplicationShell::quitsAfterLastWindow(true, trayShown, {&scan}),
                      trayShown ? false : r.quitsWithoutKeepRunning)
                << r.name << (trayShown ? " with the tray icon" : " without a tray icon");
        }
    }
    EXPECT_TRUE(ApplicationShell::quitsAfterLastWindow(false, true, {}));
    EXPECT_FALSE(ApplicationShell::quitsAfterLastWindow(true, true, {}));
    EXPECT_TRUE(ApplicationShell::quitsAfterLastWindow(true, false, {}));
}

class ShellTest : public ShellFixture {
protected:
    void TearDown() override { QGuiApplication::setQuitOnLastWindowClosed(true); }
};

TEST_F(ShellTest, TheLastWindowQuitsOnlyAsTheRuleSays)
{
    QWidget window;
    window.show();
    // The offscreen platform has no tray; this desktop has one.
    ApplicationShell shell(app(), window, nullptr, [] { return true; });
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    int quits = 0;
    shell.quit = [&] { ++quits; };
    defaults.set("keepRunningInMenuBar", true);
    shell.lastWindowClosed();
    EXPECT_EQ(quits, 0);
    defaults.set("keepRunningInMenuBar", false);
    shell.lastWindowClosed();
    EXPECT_EQ(quits, 1);
}

TEST_F(ShellTest, KeepRunningKeepsTheProcessOnlyWhileATrayIconShows)
{
    // A value stored while a tray existed, read on a desktop without one.
    defaults.set("keepRunningInMenuBar", true);
    struct Row {
        const char* what;
        bool trayAtStart, trayAtClose;
        int quits;
    } rows[] = {
        {"a tray", true, true, 0},
        {"no tray", false, false, 1},
        // Gone since the start (a panel that ended): nothing could bring the window back.
        {"the tray gone", true, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bool trayHere = r.trayAtStart;
        QWidget window;
        window.show();
        ApplicationShell shell(app(), window, nullptr, [&] { return trayHere; });
        int quits = 0;
        shell.quit = [&] { ++quits; };
        EXPECT_EQ(shell.tray().shown(), r.trayAtStart);
        trayHere = r.trayAtClose;
        window.hide();
        shell.lastWindowClosed();
        EXPECT_EQ(quits, r.quits);
        EXPECT_EQ(shell.tray().shown(), r.trayAtClose);
    }
}

TEST_F(ShellTest, EveryLaterShowingStartsTheCoreAgainAndAReopenShowsTheWindow)
{
    // The start actions tell each start apart.
    defaults.set("StartAction", "settings");
    QWidget window;
    window.show();
    ApplicationShell shell(app(), window);
    app().start(); // as the executable does after the first showing
    scheduler->advance(1500);
    EXPECT_EQ(app().settingsRequest(), 1);
    window.hide();
    app().reopen(); // a later launch with nothing to open
    EXPECT_TRUE(window.isVisible());
    scheduler->advance(1500);
    EXPECT_EQ(app().settingsRequest(), 2);
    shell.openWindow(); // shown already: raised, not started again
    scheduler->advance(1500);
    EXPECT_EQ(app().settingsRequest(), 2);
}

TEST(WindowDesktopDialogs, EachChooserGetsItsDialog)
{
    FileChooser folder;
    folder.folders = true;
    folder.files = false;
    folder.message = "Choose a folder to add to the catalog.";
    folder.prompt = "Catalog Folder";
    auto d = WindowDesktop::dialogFor(folder);
    EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(d->windowTitle(), folder.message);
    EXPECT_EQ(d->labelText(QFileDialog::Accept), "Catalog Folder");

    FileChooser images;
    images.nameFilters = {"*.dmg", "*.iso"};
    d = WindowDesktop::dialogFor(images);
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(d->nameFilters(), QStringList{"*.dmg *.iso"});

    FileChooser either;
    either.folders = true;
    either.files = true;
    d = WindowDesktop::dialogFor(either);
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(d->testOption(QFileDialog::ShowDirsOnly));

    FileChooser save;
    save.save = true;
    save.suggestedName = "Quillmarsh Export.json";
    d = WindowDesktop::dialogFor(save);
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
}

TEST(DesktopEntry, TheBuiltEntryValidatesAndClaimsTheSchemesAndImagesButNoFolders)
{
    const QString path = QStringLiteral(QM_DESKTOP_ENTRY);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The main group only: the desktop actions' groups have keys of the same names.
    QHash<QString, QString> entry;
    bool inMain = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith('['))
            inMain = line == "[Desktop Entry]";
        else if (const qsizetype eq = line.indexOf('='); inMain && eq > 0)
            entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    EXPECT_EQ(entry.value("Exec"), "quillmarsh %U");
    EXPECT_EQ(entry.value("Name"), "Quillmarsh");
    const QStringList mime = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
    for (const char* type : {"x-scheme-handler/quillmarsh", "x-scheme-handler/shelfwright", "x-scheme-handler/vantory",
                             "application/x-apple-diskimage", "application/x-iso9660-image"})
        EXPECT_TRUE(mime.contains(type)) << type;
    EXPECT_FALSE(mime.contains("inode/directory"));

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    QProcess p;
    p.start(validate, {path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().trimmed().isEmpty());
}

} // namespace
} // namespace qm::test
