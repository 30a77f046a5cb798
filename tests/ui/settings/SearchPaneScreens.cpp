// The real Backup and Search panes under X, each in the size of a settings
// tab and then tall enough to show every section: the Backup pane after a
// failed backup to a chosen folder that holds two backups, the Search pane
// with three devices (indexed, indexing, off) over a test model and the
// optional model's section with its notice accepted. Writes the
// settings-backup and settings-search screenshots.
#include "GemmaTestKit.h"
#include "SearchPanesFixture.h"

#include "BackupSettingsPane.h"
#include "CatalogStore.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "EmbeddingBackends.h"
#include "Screenshots.h"
#include "SearchSettings.h"
#include "SemanticIndexingController.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qm::test {
namespace {

// Renders two settings panes on a real display and saves pictures of them, checking a few texts on
// the way. Each case first fills the state behind its pane (backup folders and a stored status, or
// devices, catalog items and a vector file), then builds the pane, sizes it and passes it to the
// screenshot writer. The fixture makes a constant-vector backend the chosen one and puts an empty
// function in place of the indexing step, so progress has to be set by hand.
class Sentences final : public EmbeddingBackend {
public:
    QString id() const override { return QStringLiteral("test.sentences.v1"); }
    QString displayName() const override { return QStringLiteral("English sentences (built in)"); }
    int dimension() const override { return 300; }
    QString details() const override
    {
        return QStringLiteral("Word vectors averaged over names, paths and labels; 300 numbers per item.");
    }
    std::optional<std::vector<float>> embed(const QString&) const override { return std::vector<float>(300, 0.1f); }
    std::optional<std::vector<float>> embedQuery(const QString& t) const override { return embed(t); }
};

class SearchPaneScreens : public SearchPanesFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so no core is made here and the test body does not run.
        // TearDown still runs, and its reset() calls also work on an empty pointer.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SearchPanesFixture::SetUp();
        SymbolIcons::useInstalledTheme();
        // The registry outlives the fixture, so it is emptied before the test model goes in and
        // again in TearDown; otherwise a model could carry over from one test to the next.
        EmbeddingBackends::resetForTesting();
        EmbeddingBackends::registerBackend(std::make_shared<Sentences>());
        EmbeddingBackends::setChosenID(QStringLiteral("test.sentences.v1"));
        // Indexing is shown, not run.
        app().semanticIndexing().setIndexDevice([](auto&&...) {});
    }
    void TearDown() override
    {
        // The core goes first, so that no live core sees the chosen model vanish from the
        // registry.
        SearchPanesFixture::TearDown();
        EmbeddingBackends::resetForTesting();
    }
    // Writes the records as one batch under a new scan number. The number in the path keeps them
    // apart: a count of 12 gives IMG_1000.jpg to IMG_1011.jpg.
    void items(const Device* d, int count)
    {
        QList<ItemRecord> records;
        for (int i = 0; i < count; ++i)
            records << itemRecord(d->idText(), kVolume, QStringLiteral("Photos/2024/IMG_%1.jpg").arg(1000 + i));
        CatalogStore& store = app().store();
        store.writeBatch(records, {}, {}, store.newScanNo(d->idText()), QDateTime::currentDateTimeUtc());
    }
    // The pane is exposed at 760 by 620 and then stretched, with one turn of the event loop so the
    // new layout is in place for the picture. A failed assertion returns from this function only;
    // the calling test goes on to its own checks.
    static void shoot(QWidget& pane, const QString& name, int height)
    {
        pane.resize(760, 620);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        pane.resize(760, height);
        QCoreApplication::processEvents();
        GuiTest::writeScreenshots(&pane, name);
    }
    static inline const QString kVolume = QStringLiteral("33333333-3333-4333-8333-333333333333");
    // The optional model's folder and helper lookup, away from the machine's.
    GemmaHome home;
};

TEST_F(SearchPaneScreens, BackupPaneAfterAFailedBackup)
{
    const QString shelf = dir.file(QStringLiteral("Shelf drive/Quillmarsh backups"));
    addBackupFolder(shelf, QStringLiteral("20250301-020000"));
    addBackupFolder(shelf, QStringLiteral("20250308-020000"));
    // The manager reads the status when it is made, at its first use.
    BackupStatus failed;
    failed.lastDate = QDateTime(QDate(2025, 3, 8), QTime(2, 0), Qt::UTC);
    // Names the newer of the two folders made above.
    failed.lastPath = shelf + QStringLiteral("/Quillmarsh-Backup-20250308-020000");
    failed.lastError = QStringLiteral("Not enough free space on the backup drive (1.2 GB free, 3.4 GB needed).");
    failed.save(defaults);
    // The settings are read, changed and set back as a whole, so fields not named here keep their
    // values.
    BackupSettings s = manager().settings();
    s.destinationPath = shelf;
    s.keep = 8;
    s.compress = true;
    manager().setSettings(s);

    BackupSettingsPane pane(app());
    shoot(pane, QStringLiteral("settings-backup"), 580);
    // isVisible() needs the pane itself to be on screen, so this check has to follow shoot().
    EXPECT_TRUE(pane.findChild<QWidget*>("failureRow")->isVisible());
    EXPECT_EQ(pane.findChild<QLabel*>("backupCount")->text(), "2");
}

TEST_F(SearchPaneScreens, SearchPaneWithThreeDevices)
{
    app().setSearchHistory({"invoices 2023", "kind:video size:>1GB", "meaning:\"beach at sunset\""});
    const auto on = [] {
        DeviceScanRules r;
        r.semanticSearch = true;
        return r.json();
    }();
    Device* photos = addDevice(QStringLiteral("Photo Archive"));
    photos->setRulesJSON(on);
    items(photos, 12);
    Device* projects = addDevice(QStringLiteral("Projects 2024"));
    projects->setRulesJSON(on);
    items(projects, 40);
    // Without rules of its own this device follows the default, which is off in a fresh store.
    addDevice(QStringLiteral("Travel SD card"));
    ASSERT_TRUE(app().container().save());
    const QString vectors = app().store().vectorFiles().directory;
    ASSERT_TRUE(QDir().mkpath(vectors));
    writeFile(vectors + QStringLiteral("/photos.vec"), qsizetype(2'400'000));
    defaults.set(QStringLiteral("embeddingGemmaLicenseAccepted"), true);

    SearchSettingsPane pane(app());
    // Read before show(), which starts a load. The wait below matters because a row without loaded
    // figures has no state line, whatever its progress.
    const int before = pane.loadsApplied();
    pane.resize(760, 620);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ASSERT_TRUE(turnUntil([&] { return pane.loadsApplied() > before; }));
    // Just the second device gets a running count, 1,400 of 4,000, so the picture has one row in
    // progress beside one with plain figures.
    app().setSemanticProgress({{projects->idText(), IndexingProgress{1400, 4000}}});
    app().setSemanticRunning(true);
    shoot(pane, QStringLiteral("settings-search"), 1130);
    EXPECT_EQ(pane.findChild<QPushButton*>("indexNow")->text(), "Pause Indexing");
    // No indexing pass set these values, so none will clear them; the test does it while the pane
    // is still alive.
    app().setSemanticRunning(false);
    app().setSemanticProgress({});
}

} // namespace
} // namespace qm::test
