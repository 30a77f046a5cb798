#include "SearchSettings.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "EmbeddingBackends.h"
#include "EmbeddingGemmaSettingsSection.h"
#include "FoundationModelAssist.h"
#include "RegistryStore.h"
#include "SymbolIcons.h"
#include "WhileAlive.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace qm {

namespace {

const QString kHints = QStringLiteral("showMatchHints");
const QString kMeaningDefault = QStringLiteral("semanticSearchDefault");
const QString kCap = QStringLiteral("semanticCapMB");
const QString kHotkey = QStringLiteral("globalHotkeyEnabled");
const QString kHistory = QStringLiteral("searchHistory");

QString counted(int64_t n)
{
    return QLocale().toString(qlonglong(n));
}

} // namespace

namespace SearchPaneText {

QString historyButton(qsizetype entries)
{
    return QStringLiteral("Clear History (%1)").arg(entries);
}

QString storageLimit(int64_t megabytes)
{
    return QStringLiteral("Storage limit: %1 MB").arg(megabytes);
}

QString aboutCaption(int dimension)
{
    return QStringLiteral("About %1 bytes per item: one million items need roughly ").arg(dimension)
           + ByteCountFormat::format(int64_t(dimension) * 1'000'000)
           + QStringLiteral(". Indexing stops when the limit is reached.");
}

DeviceLines deviceLines(bool switchedOn, const std::optional<SemanticStats>& stats,
                        const std::optional<Progress>& progress, const std::optional<int64_t>& contentCount)
{
    DeviceLines out;
    if (stats && (switchedOn || stats->indexed > 0)) {
        out.stateLine = true;
        if (progress && progress->total > 0) {
            out.progressBar = true;
            out.barValue = std::min(progress->done, progress->total);
            out.barTotal = progress->total;
            out.stateText = QStringLiteral("Indexing: ") + counted(progress->done) + QStringLiteral(" of ")
                            + counted(progress->total) + QStringLiteral(" items");
        } else {
            out.stateText = counted(stats->indexed) + QStringLiteral(" of ") + counted(stats->eligible)
                            + QStringLiteral(" items indexed, ") + ByteCountFormat::format(stats->bytes);
        }
    }
    if (contentCount && *contentCount >= 1)
        out.contentText = counted(*contentCount) + QStringLiteral(" items with file contents in the search index");
    return out;
}

} // namespace SearchPaneText

SearchSettingsPane::SearchSettingsPane(AppState& app, QWidget* parent) : QScrollArea(parent), app_(app)
{
    setObjectName(QStringLiteral("searchSettingsPane"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 16, 20, 16);
    column_->setSpacing(14);
    column_->addWidget(buildResults());
    column_->addWidget(buildMeaning());
    gemma_ = new EmbeddingGemmaSettingsSection(app_);
    column_->addWidget(gemma_);
    column_->addWidget(buildShortcuts());
    column_->addWidget(buildDevices());
    column_->addStretch(1);
    setWidget(content);
    tints_.apply(palette());

    connect(&app_, &AppState::catalogRevisionChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(&app_, &AppState::semanticProgressChanged, this, [this] {
        updateRows();
        const int64_t sum = progressDoneSum();
        if (sum == doneSum_)
            return;
        doneSum_ = sum;
        if (isVisible())
            refresh();
    });
    // Accepting, preferring, downloading or removing the optional model can
    // change the backend in use, and with it every figure.
    connect(gemma_, &EmbeddingGemmaSettingsSection::registrationChanged, this, [this] {
        updateBackend();
        if (isVisible())
            refresh();
    });
    connect(&app_, &AppState::semanticRunningChanged, this, &SearchSettingsPane::updateIndexButton);
    connect(&app_, &AppState::searchHistoryChanged, this, &SearchSettingsPane::updateHistory);
    connect(&app_.container(), &RegistryStore::recordsChanged, this, [this](RecordType type) {
        if (type == RecordType::device)
            scheduleRebuild();
    });
    rebuildRows();
    updateBackend();
    updateHistory();
    updateIndexButton();
}

SearchSettingsPane::~SearchSettingsPane()
{
    // A load reads the catalog through the application's store.
    for (QFuture<void>& f : loads_)
        f.waitForFinished();
}

QWidget* SearchSettingsPane::buildResults()
{
    QGroupBox* box = PaneFormKit::section(QStringLiteral("Results"), QStringLiteral("resultsSection"));
    QBoxLayout* rows = PaneFormKit::rows(box);
    hints_ = new QCheckBox(QStringLiteral("Show why each result matched"));
    hints_->setObjectName(QStringLiteral("showMatchHints"));
    hints_->setChecked(app_.defaults().boolean(kHints, true));
    connect(hints_, &QCheckBox::toggled, this, [this](bool on) { app_.defaults().set(kHints, on); });
    rows->addWidget(hints_);
    // No on-device language model exists here, so its switch would change
    // nothing; what it would say about the model stays.
    QLabel* assist = PaneFormKit::caption(FoundationModelAssist::availabilityStatus().summary, font());
    assist->setObjectName(QStringLiteral("assistAvailability"));
    tints_.add(assist, Tint::Secondary);
    rows->addWidget(assist);
    clearHistory_ = new QPushButton;
    clearHistory_->setObjectName(QStringLiteral("clearHistory"));
    connect(clearHistory_, &QPushButton::clicked, this, [this] {
        // The assignment alone stores nothing.
        app_.setSearchHistory({});
        app_.defaults().remove(kHistory);
    });
    auto* historyLine = new QWidget;
    auto* hl = new QHBoxLayout(historyLine);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(clearHistory_);
    hl->addStretch(1);
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Recent searches"), historyLine));
    QLabel* keys = PaneFormKit::caption(QStringLiteral("Press Ctrl+F to search, Ctrl+Alt+F for the Advanced Search "
                                                       "builder, and Help > Search Syntax for every operator."),
                                        font());
    tints_.add(keys, Tint::Secondary);
    rows->addWidget(keys);
    return box;
}

QWidget* SearchSettingsPane::buildMeaning()
{
    QGroupBox* box = PaneFormKit::section(QStringLiteral("Search by meaning"), QStringLiteral("meaningSection"));
    QBoxLayout* rows = PaneFormKit::rows(box);
    meaningDefault_ = new QCheckBox(QStringLiteral("Compute meaning vectors for new devices by default"));
    meaningDefault_->setObjectName(QStringLiteral("semanticSearchDefault"));
    meaningDefault_->setChecked(app_.defaults().boolean(kMeaningDefault, false));
    connect(meaningDefault_, &QCheckBox::toggled, this, [this](bool on) {
        app_.defaults().set(kMeaningDefault, on);
        app_.startSemanticIndexing();
        updateRows();
    });
    rows->addWidget(meaningDefault_);
    QLabel* explain = PaneFormKit::caption(
        QStringLiteral("Lets you search for ideas instead of exact words, for example meaning:\"dog playing on a "
                       "beach\". It is off until you turn it on, here or per device in Settings > Devices. Vectors "
                       "are computed on this computer from names, paths, metadata and photo labels, and stored in "
                       "the catalog."),
        font());
    tints_.add(explain, Tint::Secondary);
    rows->addWidget(explain);

    modelRow_ = new QWidget;
    auto* modelColumn = new QVBoxLayout(modelRow_);
    modelColumn->setContentsMargins(0, 0, 0, 0);
    modelColumn->setSpacing(4);
    modelName_ = new QLabel;
    modelName_->setObjectName(QStringLiteral("modelName"));
    modelName_->setTextFormat(Qt::PlainText);
    modelColumn->addWidget(PaneFormKit::labelledRow(QStringLiteral("Model"), modelName_));
    modelDetails_ = PaneFormKit::caption(QString(), font());
    modelDetails_->setObjectName(QStringLiteral("modelDetails"));
    tints_.add(modelDetails_, Tint::Secondary);
    modelColumn->addWidget(modelDetails_);
    rows->addWidget(modelRow_);
    noModel_ = new QWidget;
    noModel_->setObjectName(QStringLiteral("noModel"));
    auto* warning = new QHBoxLayout(noModel_);
    warning->setContentsMargins(0, 0, 0, 0);
    noModelIcon_ = new QLabel;
    auto* warningText = new QLabel(QStringLiteral("No language model is available on this system."));
    warningText->setWordWrap(true);
    tints_.add(warningText, Tint::Orange);
    warning->addWidget(noModelIcon_, 0, Qt::AlignTop);
    warning->addWidget(warningText, 1);
    rows->addWidget(noModel_);

    cap_ = new PaneStepper(capMinimum, capMaximum, capStep, [](int mb) { return SearchPaneText::storageLimit(mb); });
    cap_->setObjectName(QStringLiteral("semanticCap"));
    cap_->setValue(int(app_.defaults().integer(kCap, capDefault)));
    connect(cap_, &PaneStepper::valueChanged, this, [this](int mb) { app_.defaults().set(kCap, mb); });
    rows->addWidget(cap_);
    used_ = new QLabel;
    used_->setObjectName(QStringLiteral("used"));
    used_->setText(ByteCountFormat::format(0));
    rows->addWidget(PaneFormKit::labelledRow(QStringLiteral("Used"), used_));
    about_ = PaneFormKit::caption(QString(), font());
    about_->setObjectName(QStringLiteral("aboutVectors"));
    tints_.add(about_, Tint::Secondary);
    rows->addWidget(about_);
    return box;
}

QWidget* SearchSettingsPane::buildShortcuts()
{
    QGroupBox* box = PaneFormKit::section(QStringLiteral("Shortcuts"), QStringLiteral("shortcutsSection"));
    QBoxLayout* rows = PaneFormKit::rows(box);
    hotkey_ = new QCheckBox(QStringLiteral("Global hotkey (Ctrl+Alt+Space) to open Quillmarsh"));
    hotkey_->setObjectName(QStringLiteral("globalHotkey"));
    connect(hotkey_, &QCheckBox::toggled, this, [this](bool on) {
        app_.defaults().set(kHotkey, on);
        // The shell takes the keys off and puts them back as the setting says.
        app_.installHotkeys();
    });
    rows->addWidget(hotkey_);
    QLabel* note = PaneFormKit::caption(
        QStringLiteral("Works on X11 desktops; on Wayland only where the desktop offers global shortcuts. Ctrl+K "
                       "always opens the command palette inside Quillmarsh."),
        font());
    tints_.add(note, Tint::Secondary);
    rows->addWidget(note);
    return box;
}

QWidget* SearchSettingsPane::buildDevices()
{
    QGroupBox* box = PaneFormKit::section(QStringLiteral("Devices"), QStringLiteral("devicesSection"));
    QBoxLayout* rows = PaneFormKit::rows(box);
    noDevices_ = new QLabel(QStringLiteral("No devices yet"));
    noDevices_->setObjectName(QStringLiteral("noDevices"));
    tints_.add(noDevices_, Tint::Secondary);
    rows->addWidget(noDevices_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(10);
    rows->addLayout(rowsLayout_);
    auto* buttons = new QHBoxLayout;
    indexNow_ = new QPushButton;
    indexNow_->setObjectName(QStringLiteral("indexNow"));
    connect(indexNow_, &QPushButton::clicked, this, [this] {
        if (app_.semanticRunning())
            app_.stopSemanticIndexing();
        else
            app_.startSemanticIndexing();
    });
    auto* remove = new QPushButton(QStringLiteral("Delete All Meaning Vectors..."));
    remove->setObjectName(QStringLiteral("deleteVectors"));
    connect(remove, &QPushButton::clicked, this, &SearchSettingsPane::confirmDelete);
    buttons->addWidget(indexNow_);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    return box;
}

void SearchSettingsPane::scheduleRebuild()
{
    // Records change while a row's own switch is being handled: the rows are
    // rebuilt after it returns, and only when the devices themselves changed.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildPending_ = false;
            rebuildRows();
        },
        Qt::QueuedConnection);
}

void SearchSettingsPane::rebuildRows()
{
    const QList<Device*> devices = app_.devices();
    bool same = devices.size() == rows_.size();
    for (qsizetype i = 0; same && i < devices.size(); ++i)
        same = devices[i]->id() == rows_[i].id && devices[i]->label() == rows_[i].label;
    if (!same) {
        for (Row& r : rows_)
            delete r.widget;
        rows_.clear();
        for (const Device* d : devices) {
            Row r;
            r.id = d->id();
            r.label = d->label();
            r.widget = new QWidget;
            r.widget->setObjectName(QStringLiteral("deviceRow"));
            auto* lines = new QVBoxLayout(r.widget);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(3);
            r.toggle = new QCheckBox(d->label());
            r.toggle->setObjectName(QStringLiteral("deviceSwitch"));
            lines->addWidget(r.toggle);
            r.state = new QWidget;
            auto* state = new QHBoxLayout(r.state);
            state->setContentsMargins(24, 0, 0, 0);
            r.bar = new QProgressBar;
            r.bar->setObjectName(QStringLiteral("deviceProgress"));
            r.bar->setTextVisible(false);
            r.bar->setFixedSize(120, 8);
            r.stateText = PaneFormKit::caption(QString(), font());
            r.stateText->setObjectName(QStringLiteral("deviceState"));
            tints_.add(r.stateText, Tint::Secondary);
            state->addWidget(r.bar);
            state->addWidget(r.stateText, 1);
            lines->addWidget(r.state);
            r.content = PaneFormKit::caption(QString(), font());
            r.content->setObjectName(QStringLiteral("deviceContent"));
            r.content->setContentsMargins(24, 0, 0, 0);
            tints_.add(r.content, Tint::Secondary);
            lines->addWidget(r.content);
            const QUuid id = r.id;
            connect(r.toggle, &QCheckBox::toggled, this, [this, id](bool on) { setDeviceSwitch(id, on); });
            rowsLayout_->addWidget(r.widget);
            rows_.append(r);
        }
        tints_.apply(palette());
    }
    noDevices_->setVisible(devices.isEmpty());
    updateRows();
}

void SearchSettingsPane::updateRows()
{
    const QMap<QString, IndexingProgress>& progress = app_.semanticProgress();
    for (Row& r : rows_) {
        Device* d = app_.device(r.id);
        if (!d)
            continue;
        const QString key = d->idText();
        const bool on = app_.semanticEnabled(*d);
        {
            const QSignalBlocker block(r.toggle);
            r.toggle->setChecked(on);
        }
        std::optional<SemanticStats> stats;
        if (const auto it = stats_.constFind(key); it != stats_.cend())
            stats = *it;
        std::optional<SearchPaneText::Progress> running;
        // The indexer's entry holds the device's total as its pending count.
        if (const auto it = progress.constFind(key); it != progress.cend())
            running = SearchPaneText::Progress{it->done, it->pending};
        std::optional<int64_t> content;
        if (const auto it = contentCounts_.constFind(key); it != contentCounts_.cend())
            content = *it;
        const SearchPaneText::DeviceLines lines = SearchPaneText::deviceLines(on, stats, running, content);
        r.state->setVisible(lines.stateLine);
        r.bar->setVisible(lines.progressBar);
        // A progress bar holds ints; the share is what it shows.
        constexpr int scale = 1000;
        r.bar->setRange(0, scale);
        r.bar->setValue(lines.barTotal > 0 ? int(lines.barValue * scale / lines.barTotal) : 0);
        r.stateText->setText(lines.stateText);
        r.content->setVisible(lines.contentText.has_value());
        r.content->setText(lines.contentText.value_or(QString()));
    }
    used_->setText(ByteCountFormat::format(totalBytes_));
}

void SearchSettingsPane::updateBackend()
{
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    modelRow_->setVisible(backend != nullptr);
    noModel_->setVisible(backend == nullptr);
    if (backend) {
        modelName_->setText(backend->displayName());
        modelDetails_->setText(backend->details());
        modelDetails_->setVisible(!backend->details().isEmpty());
    }
    noModelIcon_->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle"), 16,
                                                ThemeTints::color(Tint::Orange, palette())));
    about_->setText(SearchPaneText::aboutCaption(backend ? backend->dimension() : SearchPaneText::unknownDimension));
}

void SearchSettingsPane::updateHistory()
{
    const qsizetype n = app_.searchHistory().size();
    clearHistory_->setText(SearchPaneText::historyButton(n));
    clearHistory_->setEnabled(n > 0);
}

void SearchSettingsPane::updateIndexButton()
{
    indexNow_->setText(app_.semanticRunning() ? QStringLiteral("Pause Indexing") : QStringLiteral("Index Now"));
}

void SearchSettingsPane::setDeviceSwitch(const QUuid& id, bool on)
{
    Device* d = app_.device(id);
    if (!d)
        return;
    DeviceScanRules rules = DeviceScanRules::fromJson(d->rulesJSON());
    // Always an explicit choice: the device stops following the default.
    rules.semanticSearch = on;
    d->setRulesJSON(rules.json());
    // A failed save is reported by the application; the change stays in
    // memory and indexing follows it anyway.
    app_.container().save();
    app_.startSemanticIndexing();
    updateRows();
}

void SearchSettingsPane::confirmDelete()
{
    PaneFormKit::askToConfirm(window(),
                              {QStringLiteral("deleteVectorsConfirm"), QStringLiteral("Delete all meaning vectors?"),
                               QStringLiteral("Normal search is not affected. Vectors are recomputed if meaning search "
                                              "stays on."),
                               QStringLiteral("Delete"), QStringLiteral("delete")},
                              this, [this] {
                                  // The revision moves when the clear ends, which loads again; the
                                  // explicit load afterwards is the one that sees an empty index.
                                  app_.clearSemanticIndex().then(appContext(), whileAlive(this, [this] { refresh(); }));
                              });
}

int64_t SearchSettingsPane::progressDoneSum() const
{
    int64_t sum = 0;
    for (const IndexingProgress& p : app_.semanticProgress())
        sum += p.done;
    return sum;
}

void SearchSettingsPane::refresh()
{
    const EmbeddingBackends::BackendPtr backend = EmbeddingBackends::current();
    if (!backend)
        return;
    QStringList ids;
    for (const Device* d : app_.devices())
        ids << d->idText();
    CatalogStore* store = &app_.store();
    CatalogSearch* search = &app_.catalogSearch();
    const QString model = backend->id();
    const uint64_t number = ++loadsStarted_;
    QFuture<Loaded> load = QtConcurrent::run([store, search, ids, model] {
        Loaded out;
        // One device after the other on the browse queue; a failed figure
        // leaves that device out of its map.
        for (const QString& id : ids) {
            try {
                out.stats.insert(id, SemanticCatalog(*store).semanticStats(id, model).result());
            } catch (...) {
            }
            try {
                out.contentCounts.insert(id, search->contentIndexStats(id).result().indexed);
            } catch (...) {
            }
        }
        out.totalBytes = store->vectorFiles().totalBytes();
        return out;
    });
    loads_.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    loads_.append(QFuture<void>(load));
    load.then(appContext(), whileAlive(this, [this, number](const Loaded& figures) {
        if (number < newestApplied_)
            return;
        newestApplied_ = number;
        stats_ = figures.stats;
        contentCounts_ = figures.contentCounts;
        totalBytes_ = figures.totalBytes;
        ++loadsApplied_;
        updateRows();
        emit loaded();
    }));
}

void SearchSettingsPane::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    hotkey_->blockSignals(true);
    hotkey_->setChecked(app_.defaults().boolean(kHotkey, false));
    hotkey_->blockSignals(false);
    updateBackend();
    gemma_->refreshStatuses();
    doneSum_ = progressDoneSum();
    refresh();
}

void SearchSettingsPane::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        tints_.apply(palette());
        updateBackend();
    }
}

} // namespace qm
