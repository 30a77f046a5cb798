/*
 * Shows one row for each scan of the feed, with a link below them that clears the ended ones. Two
 * signals drive it: the feed's scansChanged rebuilds the rows, while a scan's own changed signal
 * refreshes its row and decides whether the clear link shows. Rows draw what
 * ScanRowModel::describe returns and send pause, resume and cancel to the coordinator. A row's
 * issues link travels as showReport to the panel, which opens the report sheet.
 */
#include "ScanStatusPanel.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "ScaledFont.h"
#include "ScanCoordinator.h"
#include "ScanFeed.h"
#include "ScanReportSheet.h"
#include "ScanRowModel.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// A button that reads as a link: its text in the accent tint, nothing else.
class LinkButton final : public QAbstractButton {
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Clicking does not take the focus, so the underline drawn for it appears for keyboard
        // users and not after a mouse press.
        setFocusPolicy(Qt::TabFocus);
    }
    // QAbstractButton gives no size of its own; without this the layout would have no width to
    // reserve for the text.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 2, fm.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        QColor c = ThemeTints::color(Tint::Accent, palette());
        if (isDown())
            c = c.darker(130);
        p.setPen(c);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
        // Draws the same text again over the first, now underlined, as the focus mark.
        if (hasFocus()) {
            QFont f = font();
            f.setUnderline(true);
            p.setFont(f);
            p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
        }
    }
};

// One line of text cut in the middle when it does not fit.
class MiddleElidedLabel final : public QWidget {
public:
    using QWidget::QWidget;
    void setText(const QString& text)
    {
        text_ = text;
        setToolTip(text);
        update();
    }
    const QString& text() const { return text_; }
    void setColor(const QColor& c)
    {
        color_ = c;
        update();
    }
    // The font's ascent, then as far down as its descenders and underscore
    // reach (an underscore can sit below the font's descent and was cut
    // off), with a point of room above and below.
    int lineHeight() const
    {
        const QFontMetrics fm(font());
        // bottom() is the last row inside the box, hence the + 1. With ascent 11, descent 3 and a
        // box bottom of 3, the height is 1 + 11 + 4 + 1 = 17.
        return 1 + fm.ascent() + std::max(fm.descent(), fm.boundingRect(QStringLiteral("_gjpqy")).bottom() + 1) + 1;
    }
    // Neither hint depends on the text's width, so a long path cannot widen the panel.
    QSize sizeHint() const override { return {60, lineHeight()}; }
    QSize minimumSizeHint() const override { return {20, lineHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(color_);
        const QFontMetrics fm(font());
        // Centres the line in spare height; the 1 is the room above the ascent. Height 21, line
        // height 17 and ascent 11 put the baseline at 2 + 1 + 11 = 14.
        const int baseline = (height() - lineHeight()) / 2 + 1 + fm.ascent();
        p.drawText(0, baseline, fm.elidedText(text_, Qt::ElideMiddle, width()));
    }

private:
    QString text_;
    QColor color_;
};

// The label has no parent yet; the layout it is added to gives it one. The owner only supplies the
// font to scale.
QLabel* captionLabel(QWidget* owner, double scale)
{
    auto* l = new QLabel;
    l->setFont(scaledFont(owner->font(), scale));
    return l;
}

// Stores a fixed colour in the widget's palette, so it does not follow a theme change by itself;
// ScanRow::changeEvent sets it again.
void setTextColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

} // namespace

// Creates the parts for every state once; refresh() then shows and hides them. It has to run last,
// because it touches all of them.
ScanRow::ScanRow(AppState& app, ActiveScan& scan, QWidget* parent) : QWidget(parent), app_(app), scan_(&scan)
{
    setObjectName(QStringLiteral("scanRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    title_ = new QLabel;
    title_->setFont(scaledFont(font(), 0.95, QFont::Medium));
    // Plain text keeps a folder name that contains markup characters from being read as rich text.
    title_->setTextFormat(Qt::PlainText);
    // An ignored width lets the title be narrower than its text, so a long name cannot push the
    // buttons out or widen the panel.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title_, 1);
    queued_ = captionLabel(this, 0.85);
    queued_->setText(QStringLiteral("Queued"));
    header->addWidget(queued_);
    // Two buttons match the most controls describe() returns, for a running or paused scan. A
    // third control would need a third button and its own handler, as refresh() shows only as many
    // as exist.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton;
        b->setAutoRaise(true);
        b->setIconSize(QSize(14, 14));
        b->setFocusPolicy(Qt::TabFocus);
        header->addWidget(b);
        buttons_ << b;
    }
    layout->addLayout(header);

    bar_ = new QProgressBar;
    // An equal minimum and maximum make Qt draw a moving busy bar, since the row has no share of
    // work done to show.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    layout->addWidget(bar_);
    phase_ = captionLabel(this, 0.85);
    count_ = captionLabel(this, 0.85);
    rate_ = captionLabel(this, 0.8);
    for (QLabel* l : {phase_, count_, rate_}) {
        l->setTextFormat(Qt::PlainText);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(l);
    }
    auto* path = new MiddleElidedLabel;
    path->setObjectName(QStringLiteral("scanPath"));
    path->setFont(scaledFont(font(), 0.8));
    path_ = path;
    layout->addWidget(path_);

    failure_ = captionLabel(this, 0.85);
    failure_->setWordWrap(true);
    failure_->setTextFormat(Qt::PlainText);
    layout->addWidget(failure_);

    finishedLine_ = new QWidget;
    auto* line = new QHBoxLayout(finishedLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    finishedIcon_ = new QLabel;
    finishedText_ = captionLabel(this, 0.85);
    files_ = captionLabel(this, 0.85);
    line->addWidget(finishedIcon_);
    line->addWidget(finishedText_);
    line->addWidget(files_);
    line->addStretch(1);
    auto* issues = new LinkButton(QString());
    issues->setObjectName(QStringLiteral("issuesLink"));
    issues->setFont(scaledFont(font(), 0.85));
    issues_ = issues;
    line->addWidget(issues_);
    layout->addWidget(finishedLine_);

    // The pause button looks at the scan when it is pressed, not when drawn.
    connect(buttons_[0], &QToolButton::clicked, this, [this] {
        if (!scan_)
            return;
        // The first button stands for pause, resume or remove from queue, so the current
        // description decides. An ended scan has no controls, and a press that comes that late
        // does nothing.
        const ScanRowText t = ScanRowModel::describe(*scan_, app_.scheduler().now());
        if (t.controls.isEmpty())
            return;
        if (t.controls[0].control == ScanRowText::Control::pauseOrResume) {
            if (scan_->state().kind == ActiveScan::State::Case::paused)
                app_.scans().resume(scan_);
            else
                app_.scans().pause(scan_);
        } else {
            // A queued scan leaves the queue through the same cancel call that stops a running
            // one.
            app_.scans().cancel(scan_);
        }
    });
    connect(buttons_[1], &QToolButton::clicked, this, [this] {
        if (scan_)
            app_.scans().cancel(scan_);
    });
    connect(issues_, &QAbstractButton::clicked, this, [this] {
        if (scan_)
            emit showReport(scan_);
    });
    // The row is the receiver, so this connection ends with it when the panel rebuilds its rows.
    connect(&scan, &ActiveScan::changed, this, &ScanRow::refresh);
    refresh();
}

QString ScanRow::title() const
{
    return title_->text();
}

QToolButton* ScanRow::controlButton(int index) const
{
    // isVisibleTo() asks whether the button would show if the row did, so the answer holds even
    // while the panel is off screen. Hidden buttons and indexes out of range give null.
    return index >= 0 && index < buttons_.size() && buttons_[index]->isVisibleTo(this) ? buttons_[index] : nullptr;
}

// Describes the scan afresh and writes the result into every part, so no text from an earlier
// state stays visible. It runs on each change of the scan and of the palette.
void ScanRow::refresh()
{
    if (!scan_)
        return;
    const ScanRowText t = ScanRowModel::describe(*scan_, app_.scheduler().now());
    const QPalette& pal = palette();
    const QColor secondary = ThemeTints::color(Tint::Secondary, pal);
    title_->setText(t.title);
    queued_->setVisible(t.queued);
    setTextColor(queued_, secondary);
    for (int i = 0; i < buttons_.size(); ++i) {
        // A queued scan has one control, so button 0 shows and button 1 is hidden; an ended scan
        // hides both.
        const bool shown = i < t.controls.size();
        buttons_[i]->setVisible(shown);
        if (shown) {
            buttons_[i]->setIcon(SymbolIcons::icon(t.controls[i].symbol));
            buttons_[i]->setToolTip(t.controls[i].help);
            buttons_[i]->setAccessibleName(t.controls[i].help);
        }
    }
    bar_->setVisible(t.progress);
    phase_->setVisible(t.progress);
    count_->setVisible(t.progress);
    rate_->setVisible(t.progress);
    path_->setVisible(t.progress);
    phase_->setText(t.phaseLine);
    count_->setText(t.countLine);
    rate_->setText(t.rateLine);
    // The cast holds because the constructor puts nothing but a MiddleElidedLabel into path_.
    static_cast<MiddleElidedLabel*>(path_)->setText(t.path);
    static_cast<MiddleElidedLabel*>(path_)->setColor(secondary);
    for (QLabel* l : {phase_, rate_})
        setTextColor(l, secondary);

    failure_->setVisible(!t.failure.isEmpty());
    failure_->setText(t.failure);
    setTextColor(failure_, ThemeTints::color(Tint::Red, pal));

    finishedLine_->setVisible(t.finished);
    // Otherwise the old contents may stay, because the line that holds them is hidden as a whole.
    if (t.finished) {
        finishedIcon_->setPixmap(SymbolIcons::tinted(t.finishedSymbol, 14, ThemeTints::color(t.finishedTint, pal)));
        finishedText_->setText(t.finishedText);
        files_->setText(t.filesText);
        files_->setVisible(!t.filesText.isEmpty());
        setTextColor(files_, secondary);
        issues_->setVisible(t.issuesText.has_value());
        issues_->setText(t.issuesText.value_or(QString()));
        issues_->updateGeometry();
    }

    // The row's spoken name joins the texts that apply, for example "Disk, Finished, 1,200 files,
    // 3 issues". Fields of other states are empty and drop out; the current path is not included.
    QStringList spoken{t.title};
    if (t.queued)
        spoken << QStringLiteral("Queued");
    for (const QString& s : {t.phaseLine, t.countLine, t.rateLine, t.failure, t.finishedText, t.filesText})
        if (!s.isEmpty())
            spoken << s;
    if (t.issuesText)
        spoken << *t.issuesText;
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

void ScanRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tints and the finished icon are worked out from the palette, so they must be made again.
    // refresh() sets palettes on child widgets only, not on the row, so it does not call itself
    // through here.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

ScanStatusPanel::ScanStatusPanel(AppState& app, ScanFeed& feed, QWidget* parent)
    : QWidget(parent), app_(app), feed_(feed)
{
    setObjectName(QStringLiteral("scanStatusPanel"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);
    auto* body = new QWidget;
    rowsLayout_ = new QVBoxLayout(body);
    rowsLayout_->setContentsMargins(10, 8, 10, 10);
    rowsLayout_->setSpacing(8);
    outer->addWidget(body);
    // Has no place in the layout until rebuild() adds it below the rows.
    auto* clear = new LinkButton(QStringLiteral("Clear Finished"));
    clear->setObjectName(QStringLiteral("clearFinished"));
    clear->setFont(scaledFont(font(), 0.85));
    clear_ = clear;
    connect(clear_, &QAbstractButton::clicked, this, [this] { feed_.clearFinished(); });
    connect(&feed_, &ScanFeed::scansChanged, this, &ScanStatusPanel::rebuild);
    rebuild();
}

// Replaces all rows instead of matching old ones to new, which is cheap because scansChanged
// reports only added and removed scans. The clear link is taken out and put back so that it stays
// last.
void ScanStatusPanel::rebuild()
{
    for (ScanRow* r : rows_)
        r->deleteLater();
    rows_.clear();
    rowsLayout_->removeWidget(clear_);
    const QList<ActiveScan*> scans = feed_.scans();
    for (ActiveScan* s : scans) {
        auto* row = new ScanRow(app_, *s);
        connect(row, &ScanRow::showReport, this, &ScanStatusPanel::openReport);
        // This connection belongs to the panel and outlives the rows, so a scan that stays listed
        // would gain another one at each rebuild without UniqueConnection.
        connect(s, &ActiveScan::changed, this, &ScanStatusPanel::followEnded, Qt::UniqueConnection);
        rowsLayout_->addWidget(row);
        rows_ << row;
    }
    rowsLayout_->addWidget(clear_, 0, Qt::AlignLeft);
    followEnded();
    // The whole panel, divider included, disappears when no scan is listed.
    setVisible(!scans.isEmpty());
}

// A scan that ends while it stays listed sends changed and not scansChanged, so the link needs
// this second path besides rebuild(). An empty list hides it.
void ScanStatusPanel::followEnded()
{
    const QList<ActiveScan*> scans = feed_.scans();
    clear_->setVisible(std::any_of(scans.cbegin(), scans.cend(), [](const ActiveScan* s) { return s->state().isEnded(); }));
}

void ScanStatusPanel::openReport(ActiveScan* scan)
{
    if (!scan)
        return;
    // Closes the earlier report first, so the panel has one open at a time.
    if (report_)
        report_->close();
    // The parent is the window and not the row, so the sheet stays open when a rebuild deletes the
    // row it came from.
    auto* sheet = new ScanReportSheet(*scan, app_.desktop(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    report_ = sheet;
    // Returns at once instead of waiting for the sheet to close, which is why the sheet lives on
    // the heap and deletes itself on closing.
    sheet->open();
}

} // namespace qm
