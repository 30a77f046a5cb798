// The Search pane over an application core with a test backend and a
// stand-in indexer: the per-device switch, the meaning default, the
// history, the pane without any backend, and the device rows as the loaded
// figures and the indexing progress say.
#include "SearchPanesFixture.h"

#include "CatalogStore.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "EmbeddingBackends.h"
#include "SearchSettings.h"
#include "SemanticIndexingController.h"
#include "TestItems.h"
#include "WordVectorBackend.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <mutex>

namespace qm::test {
namespace {

// Drives the Search pane through its own switches and buttons and reads the outcome from the core,
// the defaults store and the pane's labels. The fixture builds the pane on first use, so a case
// prepares devices, rules and stored settings before it first asks for the pane or one of its
// children. A small constant backend and an index function that just records device IDs take the
// place of real indexing. Loads and passes finish later, so cases turn the event loop until a
// counter or flag changes. The row-text rules are also called directly, without a pane.
QString meaningOn()
{
    DeviceScanRules r;
    r.semanticSearch = true;
    return r.json();
}

class EightNumbers final : public EmbeddingBackend {
public:
    QString id() const override { return QStringLiteral("test.eight.v1"); }
    QString displayName() const override { return QStringLiteral("Eight numbers"); }
    // The pane's storage text follows from this: 8 numbers are given as 8 bytes per item, so one
    // million items come to 8 MB.
    int dimension() const override { return 8; }
    QString details() const override { return QStringLiteral("A test model of eight numbers per item."); }
    std::optional<std::vector<float>> embed(const QString&) const override { return std::vector<float>(8, 0.5f); }
    std::optional<std::vector<float>> embedQuery(const QString& t) const override { return embed(t); }
};

class SearchPaneTest : public SearchPanesFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it makes the core on which the index function below is set.
        SearchPanesFixture::SetUp();
        EmbeddingBackends::resetForTesting();
        EmbeddingBackends::registerBackend(std::make_shared<EightNumbers>());
        EmbeddingBackends::setChosenID(QStringLiteral("test.eight.v1"));
        // Records the device and returns without storing a vector, which is why the rows in these
        // cases stay at 0 items indexed.
        app().semanticIndexing().setIndexDevice(
            [this](const SemanticIndexingController::Entry& e, const EmbeddingBackend&, const std::function<bool()>&,
                   const std::function<void(const SemanticIndexer::Progress&)>&) {
                std::lock_guard lock(indexedMutex);
                indexed << e.deviceID;
            });
    }
    void TearDown() override
    {
        // The pane was built on the core, so it is destroyed before the base class resets the
        // core.
        pane_.reset();
        SearchPanesFixture::TearDown();
        EmbeddingBackends::resetForTesting();
        // Drops the factory that the case without a backend installs, which would otherwise
        // outlive that case.
        WordVectorBackend::setFactory({});
    }
    // The helpers find(), shown() and showAndLoad() come through here too, so whichever is called
    // first builds the pane.
    SearchSettingsPane& pane()
    {
        if (!pane_)
            pane_ = std::make_unique<SearchSettingsPane>(app());
        return *pane_;
    }
    // Gives one match even when several rows hold a child of that name, so a case with two devices
    // uses findChildren() instead. A missing child is recorded as a failure under its name.
    template <class W>
    W* find(const char* name)
    {
        auto* w = pane().findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Tells whether the widget would be visible once the pane is shown, so it also works on a pane
    // that was never shown, and a hidden parent in between counts as hidden.
    bool shown(QWidget* w) { return w->isVisibleTo(&pane()); }
    QStringList indexedDevices()
    {
        std::lock_guard lock(indexedMutex);
        return indexed;
    }
    // Waits for both the core's running flag and the controller's task to clear, so the checks
    // that follow see a finished pass.
    bool waitIdle()
    {
        return turnUntil([&] { return !app().semanticRunning() && !app().semanticIndexing().hasTask(); });
    }
    // Empty when the device has no choice of its own and follows the default. This is the stored
    // choice, not the setting in effect, which semanticEnabled() gives.
    std::optional<bool> storedChoice(const Device* d)
    {
        return DeviceScanRules::fromJson(d->rulesJSON()).semanticSearch;
    }
    // Shows the pane and waits for the load it starts.
    void showAndLoad()
    {
        // Taken before show(), so a load that finishes early still counts; the comparison also
        // allows for more than one load.
        const int before = pane().loadsApplied();
        pane().show();
        ASSERT_TRUE(turnUntil([&] { return pane().loadsApplied() > before; }));
    }
    // Each record gets its own path, so a count of 3 gives three items, notes 0.txt to notes
    // 2.txt.
    void items(const Device* d, int count)
    {
        QList<ItemRecord> records;
        for (int i = 0; i < count; ++i)
            records << itemRecord(d->idText(), kVolume, QStringLiteral("docs/notes %1.txt").arg(i));
        CatalogStore& store = app().store();
        store.writeBatch(records, {}, {}, store.newScanNo(d->idText()), QDateTime::currentDateTimeUtc());
    }

    static inline const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");
    // Guards the list below, which the index function fills while the test may be reading it.
    std::mutex indexedMutex;
    QStringList indexed;
    std::unique_ptr<SearchSettingsPane> pane_;
};

TEST_F(SearchPaneTest, TheDeviceSwitchStoresAnExplicitChoiceAndStartsIndexingOnce)
{
    Device* photos = addDevice(QStringLiteral("Photos"));
    auto* toggle = find<QCheckBox>("deviceSwitch");
    EXPECT_EQ(toggle->text(), "Photos");
    EXPECT_FALSE(toggle->isChecked());

    toggle->click();
    EXPECT_EQ(storedChoice(photos), true);
    // The click has to save the container as well as change the rules.
    EXPECT_FALSE(app().container().hasChanges());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(indexedDevices(), QStringList{photos->idText()});
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 1);

    // Back off: still an explicit choice, which the default no longer moves.
    toggle->click();
    EXPECT_EQ(storedChoice(photos), false);
    ASSERT_TRUE(waitIdle());
    // Switching off begins no pass, so the count stays where the first click left it.
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 1);
    find<QCheckBox>("semanticSearchDefault")->click();
    EXPECT_FALSE(app().semanticEnabled(*photos));
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(SearchPaneTest, TheMeaningDefaultStartsIndexingWhenChangedButNotWhenShown)
{
    Device* archive = addDevice(QStringLiteral("Archive"));
    pane().show();
    QCoreApplication::processEvents();
    // Filling the boxes from stored values must not pass for a user's change, or opening the pane
    // would start indexing.
    EXPECT_EQ(app().semanticIndexing().passesBegun(), 0);

    find<QCheckBox>("semanticSearchDefault")->click();
    EXPECT_EQ(defaults.boolean("semanticSearchDefault"), true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(indexedDevices(), QStringList{archive->idText()});
    // The row shows the setting in effect: the box is checked through the default, while the
    // device itself still stores no choice.
    EXPECT_TRUE(find<QCheckBox>("deviceSwitch")->isChecked());
    EXPECT_FALSE(storedChoice(archive).has_value());

    find<QCheckBox>("semanticSearchDefault")->click();
    EXPECT_EQ(defaults.boolean("semanticSearchDefault"), false);
    EXPECT_FALSE(find<QCheckBox>("deviceSwitch")->isChecked());
}

TEST_F(SearchPaneTest, ClearHistoryEmptiesTheListAndRemovesTheKey)
{
    app().setSearchHistory({"invoices 2023", "kind:video"});
    // The history is put both in the core and under its key, so the checks can tell emptying the
    // list from removing the key.
    defaults.set("searchHistory", QStringList{"invoices 2023", "kind:video"});
    auto* clear = find<QPushButton>("clearHistory");
    EXPECT_EQ(clear->text(), "Clear History (2)");
    EXPECT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_TRUE(app().searchHistory().isEmpty());
    EXPECT_FALSE(defaults.contains("searchHistory"));
    EXPECT_EQ(clear->text(), "Clear History (0)");
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(SearchPaneTest, WithoutAnyBackendTheWarningShowsAndNothingLoads)
{
    // The fixture's model is dropped and the word vector factory returns a null pointer, so
    // neither can supply a backend.
    EmbeddingBackends::resetForTesting();
    WordVectorBackend::setFactory([] { return std::shared_ptr<EmbeddingBackend>(); });
    Device* d = addDevice(QStringLiteral("Old disk"));
    // Meaning search is on for this device, so its missing state line is due to the missing model
    // and not to the switch.
    d->setRulesJSON(meaningOn());
    pane().show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(find<QWidget>("noModel")));
    EXPECT_FALSE(shown(find<QLabel>("modelName")));
    // With no model to ask, the text counts 512 bytes per item; times one million that is 512 MB
    // in decimal units.
    EXPECT_EQ(find<QLabel>("aboutVectors")->text(),
              "About 512 bytes per item: one million items need roughly 512 MB. Indexing stops when the limit is "
              "reached.");
    EXPECT_EQ(pane().loadsApplied(), 0);
    EXPECT_FALSE(shown(find<QLabel>("deviceState")));
    EXPECT_FALSE(shown(find<QLabel>("deviceContent")));
    EXPECT_EQ(find<QLabel>("used")->text(), "Zero KB");
}

TEST_F(SearchPaneTest, RowsFollowTheFiguresAndTheProgress)
{
    Device* d = addDevice(QStringLiteral("Projects"));
    // Rules and items are in place before the first find() below, which builds the pane.
    d->setRulesJSON(meaningOn());
    items(d, 3);
    addDevice(QStringLiteral("Spare stick"));
    EXPECT_EQ(find<QLabel>("modelName")->text(), "Eight numbers");
    EXPECT_EQ(find<QLabel>("aboutVectors")->text(),
              "About 8 bytes per item: one million items need roughly 8 MB. Indexing stops when the limit is "
              "reached.");
    showAndLoad();
    const QList<QLabel*> states = pane().findChildren<QLabel*>("deviceState");
    ASSERT_EQ(states.size(), 2);
    // "Spare stick" sorts after "Projects"; switched off with nothing
    // indexed, it shows its switch only.
    EXPECT_TRUE(shown(states[0]));
    EXPECT_EQ(states[0]->text(), "0 of 3 items indexed, Zero KB");
    EXPECT_FALSE(shown(states[1]));

    // A total of 0 keeps the statistics; a running count shows the bar and
    // reloads the figures.
    QProgressBar* bar = pane().findChildren<QProgressBar*>("deviceProgress").front();
    app().setSemanticProgress({{d->idText(), IndexingProgress{0, 0}}});
    EXPECT_FALSE(shown(bar));
    EXPECT_EQ(states[0]->text(), "0 of 3 items indexed, Zero KB");
    // Read before the next progress is set, so the reload it causes can be told from earlier ones.
    const int loads = pane().loadsApplied();
    // The count runs past the total on purpose: the bar has to stop at its maximum, while the text
    // still gives the count as it came.
    app().setSemanticProgress({{d->idText(), IndexingProgress{1200, 3}}});
    EXPECT_TRUE(shown(bar));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(states[0]->text(), "Indexing: 1,200 of 3 items");
    ASSERT_TRUE(turnUntil([&] { return pane().loadsApplied() > loads; }));

    // Any change of the catalog loads again.
    const int again = pane().loadsApplied();
    app().mutateCatalogRevision([](qint64& r) { ++r; });
    ASSERT_TRUE(turnUntil([&] { return pane().loadsApplied() > again; }));
}

TEST_F(SearchPaneTest, DeviceLinesAtTheirEdges)
{
    using SearchPaneText::deviceLines;
    using SearchPaneText::Progress;
    const SemanticStats none{0, 40, 0};
    // Items indexed, items in all, and bytes: 2048 reads as 2 KB, and the 0 of the line above as
    // Zero KB.
    const SemanticStats some{12, 40, 2048};
    // One set of arguments for deviceLines() and the lines expected back. Stats without a value
    // mean that nothing is loaded yet; a contentText without a value means no line about file
    // contents.
    struct Case {
        const char* what;
        bool on;
        std::optional<SemanticStats> stats;
        std::optional<Progress> progress;
        std::optional<int64_t> content;
        bool stateLine, bar;
        QString text;
        std::optional<QString> contentText;
    };
    // Missing figures outrank progress: the first case has 1 of 2 running and still gets neither
    // line nor bar. Switched off, a device keeps its line as long as something is indexed. A
    // content count of 0 gives no text, just like no count.
    const Case cases[] = {
        {"not loaded", true, std::nullopt, Progress{1, 2}, std::nullopt, false, false, "", std::nullopt},
        {"off, nothing indexed", false, none, std::nullopt, 0, false, false, "", std::nullopt},
        {"off, something indexed", false, some, std::nullopt, std::nullopt, true, false,
         "12 of 40 items indexed, 2 KB", std::nullopt},
        {"on, total 0", true, none, Progress{0, 0}, std::nullopt, true, false, "0 of 40 items indexed, Zero KB",
         std::nullopt},
        {"on, running", true, none, Progress{5000, 12000}, 1, true, true, "Indexing: 5,000 of 12,000 items",
         "1 items with file contents in the search index"},
        {"content of 0", true, some, std::nullopt, 0, true, false, "12 of 40 items indexed, 2 KB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = deviceLines(c.on, c.stats, c.progress, c.content);
        EXPECT_EQ(lines.stateLine, c.stateLine);
        EXPECT_EQ(lines.progressBar, c.bar);
        EXPECT_EQ(lines.stateText, c.text);
        EXPECT_EQ(lines.contentText, c.contentText);
    }
}

TEST_F(SearchPaneTest, DeletingAllVectorsEmptiesTheFolderAndLoadsAgain)
{
    addDevice(QStringLiteral("Projects"));
    const QString vectors = app().store().vectorFiles().directory;
    ASSERT_TRUE(QDir().mkpath(vectors));
    // No pass wrote this file, yet its 3000 bytes show as 3 KB, since the figure covers what lies
    // in the folder.
    writeFile(vectors + "/left-over.vec", QByteArray(3000, 'v'));
    showAndLoad();
    EXPECT_EQ(find<QLabel>("used")->text(), "3 KB");

    find<QPushButton>("deleteVectors")->click();
    // Looked up after click() has returned, so the confirmation has to open without blocking; a
    // box run in its own event loop would hold the test here.
    auto* box = pane().findChild<QMessageBox*>("deleteVectorsConfirm");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Delete all meaning vectors?");
    const int before = pane().loadsApplied();
    box->findChild<QPushButton*>("delete")->click();
    // The new count alone is not enough: a load begun before the deletion could finish first and
    // still show 3 KB.
    ASSERT_TRUE(turnUntil([&] { return pane().loadsApplied() > before && find<QLabel>("used")->text() == "Zero KB"; }));
    EXPECT_FALSE(QFileInfo::exists(vectors + "/left-over.vec"));
}

TEST_F(SearchPaneTest, TheStorageStepperShowsAStoredValueAndStopsAtItsBounds)
{
    // Stored before the pane is built, and above the range: the label shows 30000 unchanged, and
    // the first step down lands on 20000, where the up button goes off.
    defaults.set("semanticCapMB", 30000);
    auto* cap = find<PaneStepper>("semanticCap");
    EXPECT_EQ(cap->text(), "Storage limit: 30000 MB");
    cap->downButton()->click();
    EXPECT_EQ(defaults.integer("semanticCapMB"), 20000);
    EXPECT_FALSE(cap->upButton()->isEnabled());
    // One step down from 100 ends at 50, where no further step down is offered.
    cap->setValue(100);
    cap->downButton()->click();
    EXPECT_EQ(cap->text(), "Storage limit: 50 MB");
    EXPECT_FALSE(cap->downButton()->isEnabled());
}

} // namespace
} // namespace qm::test
