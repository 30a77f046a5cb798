/*
 * Shows the wanted list as a scrolling column above a copy banner, and turns clicks into calls on
 * the model. At every changed signal, rebuild discards the rows and makes new ones from the model,
 * so a row keeps no state that has to be updated in place. The banner's widgets live as long as
 * the view, and refreshBanner merely updates them, which lets copy progress move without a rebuild
 * for each step. Colours are fixed when a widget is built, so a palette change runs both.
 */
#include "WantedListView.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "CopyJob.h"
#include "ElidedLabel.h"
#include "EmptyStateView.h"
#include "RegistryRecord.h"
#include "StatusDot.h"
#include "SymbolIcons.h"
#include "LinkColour.h"
#include "ThemeTints.h"
#include "WantedEntry.h"
#include "WantedListModel.h"

#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// A font sized in points reports a pixel size of -1 and comes back unchanged. With 13 pixels and a
// delta of -2 the result has 11.
QFont resized(QFont f, int delta)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() + delta);
    return f;
}

// A label in the list's type: `elide` set gives a one-line label that
// shortens its text with "…" (in the middle for paths) in a narrow column.
QLabel* text(const QString& s, QWidget* parent, int delta = 0, std::optional<Tint> tint = std::nullopt,
             QFont::Weight weight = QFont::Normal, std::optional<Qt::TextElideMode> elide = std::nullopt)
{
    QLabel* label = elide ? new ElidedLabel(s, *elide, parent) : new QLabel(s, parent);
    QFont f = resized(label->font(), delta);
    f.setWeight(weight);
    label->setFont(f);
    if (tint) {
        // The colour is resolved now and stored in the label's own palette. It does not follow a
        // later theme change; changeEvent rebuilds the rows for that.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ThemeTints::color(*tint, p));
        label->setPalette(p);
    }
    return label;
}

QPushButton* smallButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setFont(resized(b->font(), -1));
    return b;
}

// The button shows just an icon, so the help text also serves as the accessible name for screen
// readers.
QToolButton* symbolButton(const QString& symbol, const QString& help, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    // The theme's outline symbols, in the secondary colour so the row stays quiet.
    b->setIcon(QIcon(SymbolIcons::tinted(symbol, 16, ThemeTints::color(Tint::Secondary, parent->palette()))));
    b->setToolTip(help);
    b->setAccessibleName(help);
    b->setAutoRaise(true);
    return b;
}

QPushButton* linkButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    LinkColour::follow(b);
    // The sheet sets border, padding and alignment but no colour, which is left to LinkColour.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-align: left; }"));
    return b;
}

QWidget* sectionHeader(const QString& title, QWidget* parent)
{
    auto* label = text(title, parent, -1, std::nullopt, QFont::DemiBold);
    label->setContentsMargins(0, 12, 0, 2);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The model is created without a parent because this object is not yet constructed while the
// delegated constructor's arguments are evaluated; the body sets the parent afterwards.
WantedListView::WantedListView(AppState& app, QWidget* parent) : WantedListView(app, new WantedListModel(app), parent)
{
    model_->setParent(this); // made here: the screen owns it
}

// A model passed in here is not adopted: the caller keeps it and must keep it alive as long as the
// view, which reads it at every rebuild and banner update.
WantedListView::WantedListView(AppState& app, WantedListModel* model, QWidget* parent)
    : QWidget(parent), app_(app), model_(model)
{
    setWindowTitle(QStringLiteral("Wanted List"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea(this);
    // The body takes the viewport's width, which is what makes long names elide and the summary
    // wrap instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_, 1);

    // The copy banner: progress while running, then the result.
    banner_ = new QFrame(this);
    banner_->setObjectName(QStringLiteral("copyBanner"));
    banner_->setAutoFillBackground(true);
    banner_->setBackgroundRole(QPalette::Button);
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(20, 20, 20, 20);
    progress_ = new QProgressBar(banner_);
    progress_->setFixedWidth(160);
    progress_->setTextVisible(false);
    bannerRow->addWidget(progress_);
    bannerIcon_ = new QLabel(banner_);
    bannerRow->addWidget(bannerIcon_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setWordWrap(true);
    // Room for two lines of text plus two pixels, so a long error message cannot push the list out
    // of the window.
    bannerText_->setMaximumHeight(bannerText_->fontMetrics().lineSpacing() * 2 + 2);
    bannerRow->addWidget(bannerText_, 1);
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"), banner_);
    dismiss_->setObjectName(QStringLiteral("dismiss"));
    bannerRow->addWidget(dismiss_);
    outer->addWidget(banner_);
    connect(dismiss_, &QPushButton::clicked, model_, &WantedListModel::dismissBanner);

    // Two separate paths: changed replaces the rows, bannerChanged touches the banner alone. The
    // start of a copy raises both, since the copy buttons depend on it.
    connect(model_, &WantedListModel::changed, this, &WantedListView::rebuild);
    connect(model_, &WantedListModel::bannerChanged, this, &WantedListView::refreshBanner);
    // The first fill is done by hand, as the model may have no reason to signal for a while. Both
    // calls need the widgets created above.
    rebuild();
    refreshBanner();
}

QWidget* WantedListView::content() const
{
    // Each rebuild installs another widget, so the pointer must not be kept across a change of the
    // model.
    return scroll_->widget();
}

void WantedListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows carry colours of the palette they were built in.
    if (event->type() == QEvent::PaletteChange && !rebuilding_) {
        // Building rows and setting palettes may bring another palette change to this view; the
        // flag keeps that from starting a nested rebuild.
        rebuilding_ = true;
        rebuild();
        refreshBanner();
        rebuilding_ = false;
    }
}

void WantedListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The plan is asked for at the first showing, not at construction. Later showings rely on the
    // model's own signals. The call is forced so that a model that has already planned the same
    // ids asks again.
    if (!shownOnce_) {
        shownOnce_ = true;
        model_->refreshPlan(true);
    }
}

void WantedListView::rebuild()
{
    // The old rows go later: one of their buttons may be what changed the list.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget gives up ownership, so the old rows have to be freed here; hiding them first
        // takes them off the screen until the event loop deletes them.
        old->hide();
        old->deleteLater();
    }
    // Tests all entries, retrieved ones included: a list with nothing but retrieved entries still
    // gets its section and the button to clear it.
    if (model_->entries().isEmpty()) {
        scroll_->setWidget(new EmptyStateView(
            QStringLiteral("checklist"), QStringLiteral("Wanted list is empty"),
            QStringLiteral("Mark items in search results as wanted. The list shows which drives to plug in, grouped "
                           "by device.")));
        return;
    }
    // Created without a parent; setWidget at the end hands it to the scroll area.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(4);
    // There is no plan until the first answer arrives, so the rows appear without this section at
    // first and the model's changed signal brings it in later.
    if (model_->plan() && !model_->plan()->steps.isEmpty())
        column->addWidget(planSection(body));
    for (const WantedListModel::Group& g : model_->groups()) {
        column->addWidget(divider(body));
        column->addWidget(groupHeader(g.device, g.entries, body));
        for (WantedEntry* e : g.entries)
            column->addWidget(entryRow(e, body));
    }
    if (!model_->done().isEmpty()) {
        column->addWidget(divider(body));
        column->addWidget(retrievedSection(body));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // viewport.
    column->addStretch(1);
    // Comes last because QScrollArea expects the widget to have its layout before it is set; a
    // layout added afterwards would leave the widget invisible.
    scroll_->setWidget(body);
}

QWidget* WantedListView::planSection(QWidget* parent)
{
    // The caller must have checked that a plan exists. The reference points into the model and is
    // used just while the section is built; no handler keeps it, since a new answer replaces the
    // plan.
    const RetrievalPlan& plan = *model_->plan();
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("plan"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionHeader(QStringLiteral("Retrieval plan"), section));
    auto* first = new QHBoxLayout;
    auto* summary = text(WantedListModel::planSummary(plan), section, -2, Tint::Secondary);
    summary->setObjectName(QStringLiteral("planSummary"));
    summary->setWordWrap(true);
    first->addWidget(summary, 1);
    auto* copy = smallButton(QStringLiteral("Copy Pull Checklist"), QStringLiteral("copyChecklist"), section);
    connect(copy, &QPushButton::clicked, model_, &WantedListModel::copyChecklist);
    first->addWidget(copy);
    column->addLayout(first);
    // Steps are shown in the order the plan gives them, numbered from 1.
    for (int i = 0; i < plan.steps.size(); ++i) {
        const RetrievalStep& step = plan.steps[i];
        auto* row = new QHBoxLayout;
        auto* number = text(QString::number(i + 1) + QLatin1Char('.'), section, -2, Tint::Secondary);
        number->setFixedWidth(20);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(number, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->addWidget(new StatusDot(step.online, section));
        top->addWidget(text(step.label, section, -1, std::nullopt, QFont::Medium));
        if (!step.location.isEmpty())
            top->addWidget(text(QStringLiteral("· ") + step.location, section, -2, Tint::Secondary));
        top->addStretch(1);
        lines->addLayout(top);
        lines->addWidget(text(WantedListModel::stepCounts(step), section, -2, Tint::Secondary));
        if (!step.alternates.isEmpty()) {
            auto* alt = text(QStringLiteral("Alternates: ") + step.alternates.join(QStringLiteral(", ")), section, -3,
                             Tint::Secondary);
            alt->setWordWrap(true);
            lines->addWidget(alt);
        }
        row->addLayout(lines, 1);
        column->addLayout(row);
    }
    return section;
}

// An online device gets the reveal and copy buttons. An offline one gets the notify button if its
// record exists, and otherwise no button at all.
QWidget* WantedListView::groupHeader(const QUuid& device, const QList<WantedEntry*>& entries, QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("group:") + RegistryRecord::uuidText(device));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    const bool online = model_->isOnline(device);
    row->addWidget(new StatusDot(online, header));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    auto* title = text(model_->groupTitle(device), header, 0, std::nullopt, QFont::DemiBold, Qt::ElideRight);
    title->setObjectName(QStringLiteral("title"));
    lines->addWidget(title);
    auto* status = text(model_->groupStatus(device), header, -2, online ? Tint::Green : Tint::Orange);
    status->setObjectName(QStringLiteral("status"));
    lines->addWidget(status);
    row->addLayout(lines, 1);
    if (online) {
        auto* reveal = smallButton(QStringLiteral("Reveal All"), QStringLiteral("revealAll"), header);
        // The handler holds its own copy of the list, because the groups rebuild loops over are
        // temporary. The entries behind the pointers still belong to the registry.
        connect(reveal, &QPushButton::clicked, model_, [this, entries] { model_->revealAll(entries); });
        row->addWidget(reveal);
        auto* copy = smallButton(QStringLiteral("Copy All To..."), QStringLiteral("copyAll"), header);
        // Read once, when the header is built. The model emits changed when a run starts or ends,
        // and the rebuild then sets the button anew.
        copy->setEnabled(!model_->copyRunning());
        connect(copy, &QPushButton::clicked, model_, [this, entries] { model_->copy(entries); });
        row->addWidget(copy);
    } else if (model_->offersNotify(device)) {
        auto* notify = smallButton(model_->isWatching(device) ? QStringLiteral("Stop Notifying")
                                                               : QStringLiteral("Notify Me"),
                                   QStringLiteral("notify"), header);
        // The handler carries the device alone: toggleNotify looks up the current watch state
        // itself, so the title shown does not decide what the click does.
        connect(notify, &QPushButton::clicked, model_, [this, device] { model_->toggleNotify(device); });
        row->addWidget(notify);
    }
    return header;
}

// The handlers keep the entry's pointer, so a row may be used only as long as its entry exists;
// after a change of the entries, rebuild replaces the rows.
QWidget* WantedListView::entryRow(WantedEntry* entry, QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("entry:") + entry->idText());
    rowWidget->setAccessibleName(entry->name());
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(20, 2, 0, 2);
    auto* icon = new QLabel(rowWidget);
    icon->setPixmap(SymbolIcons::tinted(entry->isDirectory() ? QStringLiteral("folder") : QStringLiteral("doc"), 16,
                                        ThemeTints::color(Tint::Secondary, rowWidget->palette())));
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addWidget(text(entry->name(), rowWidget, 0, std::nullopt, QFont::Normal, Qt::ElideRight));
    // The stored path is relative to its volume, so "Photos/a.jpg" reads "/Photos/a.jpg". Eliding
    // in the middle keeps both the top folder and the file name visible.
    lines->addWidget(text(QStringLiteral("/") + entry->relativePath(), rowWidget, -2, Tint::Secondary, QFont::Normal,
                          Qt::ElideMiddle));
    row->addLayout(lines, 1);
    row->addWidget(text(ByteCountFormat::format(model_->bytes(*entry)), rowWidget, -2, Tint::Secondary));
    // The state of the disk at build time, used to enable both buttons. The file may vanish before
    // the click, so reveal and copy ask reachable again.
    const bool available = model_->reachable(*entry).has_value();
    auto* reveal = smallButton(QStringLiteral("Reveal"), QStringLiteral("reveal"), rowWidget);
    reveal->setEnabled(available);
    connect(reveal, &QPushButton::clicked, model_, [this, entry] { model_->reveal(*entry); });
    row->addWidget(reveal);
    auto* copy = smallButton(QStringLiteral("Copy To..."), QStringLiteral("copyTo"), rowWidget);
    copy->setEnabled(available && !model_->copyRunning());
    connect(copy, &QPushButton::clicked, model_, [this, entry] { model_->copy({entry}); });
    row->addWidget(copy);
    auto* done = symbolButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Mark as retrieved"),
                              QStringLiteral("retrieved"), rowWidget);
    connect(done, &QToolButton::clicked, model_, [this, entry] { model_->markRetrieved(entry); });
    row->addWidget(done);
    auto* remove = symbolButton(QStringLiteral("xmark"), QStringLiteral("Remove from list"),
                                QStringLiteral("remove"), rowWidget);
    connect(remove, &QToolButton::clicked, model_, [this, entry] { model_->remove(entry); });
    row->addWidget(remove);
    return rowWidget;
}

QWidget* WantedListView::retrievedSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("retrieved"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(sectionHeader(QStringLiteral("Retrieved"), section));
    // These rows offer removal alone: a retrieved entry has no reveal, copy or size here.
    for (WantedEntry* e : model_->done()) {
        auto* row = new QHBoxLayout;
        auto* check = new QLabel(section);
        check->setPixmap(SymbolIcons::tinted(QStringLiteral("checkmark.circle.fill"), 16,
                                             ThemeTints::color(Tint::Green, section->palette())));
        row->addWidget(check);
        row->addWidget(new QLabel(e->name(), section));
        row->addStretch(1);
        auto* remove = linkButton(QStringLiteral("Remove"), QStringLiteral("removeRetrieved"), section);
        connect(remove, &QPushButton::clicked, model_, [this, e] { model_->remove(e); });
        row->addWidget(remove);
        column->addLayout(row);
    }
    auto* clear = linkButton(QStringLiteral("Clear Retrieved"), QStringLiteral("clearRetrieved"), section);
    connect(clear, &QPushButton::clicked, model_, &WantedListModel::clearRetrieved);
    column->addWidget(clear, 0, Qt::AlignLeft);
    return section;
}

void WantedListView::refreshBanner()
{
    const CopyJob& job = model_->copyJob();
    banner_->setVisible(model_->bannerShown());
    const bool running = job.isRunning();
    progress_->setVisible(running);
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    // The value is capped because QProgressBar ignores values outside its range: total 0 and done
    // 0 give 0 of 1.
    progress_->setRange(0, std::max(1, job.total()));
    progress_->setValue(std::min(job.done(), std::max(1, job.total())));
    bannerIcon_->setVisible(!running);
    dismiss_->setVisible(!running);
    // During a run the icon is hidden and keeps its last content; it is set again when the run has
    // ended.
    if (!running) {
        const bool ok = job.errors().isEmpty();
        const QColor tint = ThemeTints::color(ok ? Tint::Green : Tint::Orange, banner_->palette());
        if (ok) {
            // A QLabel holds either text or a pixmap, and setting one clears the other. The wanted
            // content must therefore be set second, here and in the other branch.
            bannerIcon_->setText(QString());
            bannerIcon_->setPixmap(SymbolIcons::tinted(QStringLiteral("checkmark.circle.fill"), 16, tint));
        } else {
            // The warning sign is a glyph of the interface font: the symbol set has no triangle.
            bannerIcon_->setPixmap(QPixmap());
            bannerIcon_->setText(QString(QChar(0x26A0)));
            // The glyph is drawn as text and takes its colour from the label's palette, whereas
            // the check mark's pixmap is already tinted.
            QPalette p = bannerIcon_->palette();
            p.setColor(QPalette::WindowText, tint);
            bannerIcon_->setPalette(p);
        }
    }
    bannerText_->setText(WantedListModel::bannerText(job));
}

} // namespace qm
