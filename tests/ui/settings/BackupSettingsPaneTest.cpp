// The Backup pane over the real backup manager: what a fresh install shows,
// the stepper's label and bounds, that every control writes the whole record
// and lists the destination again, and that a failed backup stays in orange
// until one succeeds.
#include "SearchPanesFixture.h"

#include "BackupSettings.h"
#include "BackupSettingsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace qm::test {
namespace {

// Runs the pane and the backup manager against the same stored record and checks that the two
// agree after each action. Widgets are looked up by object name, and the first lookup builds the
// pane, so whatever a test sets on the manager before that is what the pane starts with. Backups
// do not finish within the click, so the tests turn the event loop until the manager is idle. The
// helpers are public because the case table's lambdas reach them through a reference to this
// class.
class BackupPaneTest : public SearchPanesFixture {
public:
    BackupSettingsPane& pane()
    {
        if (!pane_)
            pane_ = std::make_unique<BackupSettingsPane>(app());
        return *pane_;
    }
    // Looks through all descendants of the pane for the type and object name together, so a widget
    // of another type under the same name is not returned. A missing one is reported by its name.
    template <class W>
    W* find(const char* name)
    {
        auto* w = pane().findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    // Tells whether the widget would be visible if the pane were, so rows can be checked without
    // ever showing the pane.
    bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(&pane()); }
    // Reads the record from the defaults and not from the manager, so that the two can be
    // compared. It is empty while nothing has been saved.
    std::optional<BackupSettings> stored()
    {
        const auto doc = defaults.json(BackupSettings::key);
        return doc ? BackupSettings::fromJson(doc->object()) : std::nullopt;
    }
    // Waits for the end of a run whether it succeeded or failed; callers check the outcome
    // themselves.
    void backUpAndWait()
    {
        find<QPushButton>("backUpNow")->click();
        ASSERT_TRUE(turnUntil([&] { return !manager().isRunning(); }));
    }
    void TearDown() override
    {
        // The pane is built over the application, so it has to go before the base class takes its
        // own parts down.
        pane_.reset();
        SearchPanesFixture::TearDown();
    }

    std::unique_ptr<BackupSettingsPane> pane_;
};

TEST_F(BackupPaneTest, AFreshInstallShowsTheDefaults)
{
    EXPECT_TRUE(find<QCheckBox>("enabled")->isChecked());
    EXPECT_EQ(find<QComboBox>("frequency")->currentText(), "Weekly");
    EXPECT_TRUE(find<QComboBox>("frequency")->isEnabled());
    EXPECT_EQ(find<PaneStepper>("keep")->text(), "Keep the newest 5 backups");
    EXPECT_FALSE(find<QCheckBox>("compress")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("includeThumbnails")->isChecked());
    EXPECT_EQ(find<PaneElidedLabel>("folder")->fullText(), "Default (next to the catalog)");
    // The default folder is already in use, so there is nothing to go back to.
    EXPECT_FALSE(find<QPushButton>("useDefault")->isEnabled());
    EXPECT_EQ(text("lastBackup"), "Never");
    EXPECT_FALSE(shown("location"));
    EXPECT_FALSE(shown("failureRow"));
    EXPECT_EQ(text("backupCount"), "0");
    EXPECT_EQ(find<QPushButton>("backUpNow")->text(), "Back Up Now");
    EXPECT_FALSE(shown("backupSpinner"));
    // Showing saves nothing.
    pane().show();
    EXPECT_FALSE(defaults.contains(BackupSettings::key));
}

TEST_F(BackupPaneTest, TheStepperSaysBackupOnceAndStopsAtItsBounds)
{
    auto* keep = find<PaneStepper>("keep");
    // Four clicks down from the default of 5 reach the lower bound of 1.
    for (int i = 0; i < 4; ++i)
        keep->downButton()->click();
    EXPECT_EQ(keep->text(), "Keep the newest 1 backup");
    EXPECT_FALSE(keep->downButton()->isEnabled());
    // Called directly, since the disabled button would ignore a click; this shows that the stepper
    // keeps the bound by itself.
    keep->stepBy(-1);
    EXPECT_EQ(stored()->keep, 1);
    keep->upButton()->click();
    EXPECT_EQ(keep->text(), "Keep the newest 2 backups");
    // 2 + 500 is far past the end, so the step stops at 100 and is not refused.
    keep->stepBy(500);
    EXPECT_EQ(keep->text(), "Keep the newest 100 backups");
    EXPECT_FALSE(keep->upButton()->isEnabled());
    EXPECT_EQ(manager().settings().keep, 100);
}

TEST_F(BackupPaneTest, EveryControlSavesTheWholeRecordAndListsTheFolderAgain)
{
    // The name labels a failure, act works one control, and holds checks the one field of the
    // record that the control should have changed.
    struct Case {
        const char* what;
        std::function<void(BackupPaneTest&)> act;
        std::function<bool(const BackupSettings&)> holds;
    };
    const Case cases[] = {
        {"automatic off", [](BackupPaneTest& t) { t.find<QCheckBox>("enabled")->click(); },
         [](const BackupSettings& s) { return !s.enabled; }},
        {"after each scan",
         [](BackupPaneTest& t) {
             auto* f = t.find<QComboBox>("frequency");
             // Setting the index from code does not send activated, which Qt keeps for a choice
             // made by the user, so the test sends it.
             f->setCurrentIndex(2);
             emit f->activated(2);
         },
         [](const BackupSettings& s) { return s.frequency == BackupSettings::Frequency::afterEachScan; }},
        {"keep one more", [](BackupPaneTest& t) { t.find<PaneStepper>("keep")->upButton()->click(); },
         [](const BackupSettings& s) { return s.keep == 6; }},
        {"compress", [](BackupPaneTest& t) { t.find<QCheckBox>("compress")->click(); },
         [](const BackupSettings& s) { return s.compress; }},
        {"thumbnails", [](BackupPaneTest& t) { t.find<QCheckBox>("includeThumbnails")->click(); },
         [](const BackupSettings& s) { return s.includeThumbnails; }},
    };
    // Built before any backup folder exists, so a later count can be right only if the pane lists
    // the destination again.
    pane();
    int folders = 0;
    // All cases run on the same pane and record without a reset between them, which is what lets
    // the checks after the loop find every change together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Adds one more folder on each pass, with names ending in 000000, 000001 and so on. The
        // increment happens here, so by the end of the pass folders equals the number on disk,
        // which is 1 after the first case.
        addBackupFolder(defaultBackups(), QStringLiteral("20240101-00000%1").arg(folders++));
        c.act(*this);
        const std::optional<BackupSettings> s = stored();
        ASSERT_TRUE(s);
        EXPECT_TRUE(c.holds(*s));
        // The saved record and the manager's live settings must match as a whole, not only in the
        // field that changed.
        EXPECT_EQ(*s, manager().settings());
        EXPECT_EQ(text("backupCount"), QString::number(folders));
    }
    // Every earlier choice survived the later ones, and with automatic
    // backups off only the frequency is out of reach.
    const BackupSettings s = *stored();
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.frequency, BackupSettings::Frequency::afterEachScan);
    EXPECT_EQ(s.keep, 6);
    EXPECT_TRUE(s.compress && s.includeThumbnails);
    EXPECT_FALSE(find<QComboBox>("frequency")->isEnabled());
    EXPECT_TRUE(find<PaneStepper>("keep")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("compress")->isEnabled());
}

TEST_F(BackupPaneTest, AFailedBackupStaysOrangeUntilOneSucceeds)
{
    // A file where the folder should be: the folder cannot be made.
    const QString destination = dir.file(QStringLiteral("Shelf drive"));
    // A plain file at the path keeps a directory of that name from being created, which makes the
    // backup fail in the same way for any user, root included.
    writeFile(destination, QByteArray("in the way"));
    BackupSettings s = manager().settings();
    s.destinationPath = destination;
    // Set on the manager before the pane is first built, so the checks below also cover how a pane
    // starts with a destination of its own.
    manager().setSettings(s);
    EXPECT_TRUE(find<QPushButton>("useDefault")->isEnabled());
    EXPECT_EQ(find<PaneElidedLabel>("folder")->fullText(), destination);

    backUpAndWait();
    EXPECT_TRUE(shown("failureRow"));
    EXPECT_TRUE(text("failure").startsWith("Last attempt failed: ")) << text("failure").toStdString();
    EXPECT_TRUE(text("failure").contains(destination)) << text("failure").toStdString();
    // A failed attempt does not count as a last backup.
    EXPECT_EQ(text("lastBackup"), "Never");
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, "Backup failed");

    // The next success clears it.
    ASSERT_TRUE(QFile::remove(destination));
    // The file has to be removed first, since the directory takes the same path.
    ASSERT_TRUE(QDir().mkpath(destination));
    backUpAndWait();
    EXPECT_FALSE(shown("failureRow"));
    EXPECT_NE(text("lastBackup"), "Never");
    EXPECT_TRUE(shown("location"));
    EXPECT_TRUE(find<PaneElidedLabel>("location")->fullText().startsWith(destination + "/Quillmarsh-Backup-"));
    // The failed run left nothing behind that is counted as a backup.
    EXPECT_EQ(text("backupCount"), "1");
    // Two runs, but only one request to show something in the file manager.
    EXPECT_EQ(fakeDesktop().revealed.size(), 1);
}

TEST_F(BackupPaneTest, ShowInFileManagerMakesTheDefaultFolderFirst)
{
    // The folder must be absent at the start, or its existence after the click would not show that
    // the button made it.
    ASSERT_FALSE(QFileInfo::exists(defaultBackups()));
    find<QPushButton>("showDestination")->click();
    EXPECT_TRUE(QFileInfo(defaultBackups()).isDir());
    EXPECT_EQ(fakeDesktop().revealed, QStringList{defaultBackups()});
}

} // namespace
} // namespace qm::test
