/*
 * Builds a fixed-size sheet from one scan record and lets the selected problem lines be copied.
 * The constructor reads the record once, turns the counts into sentences through the two static
 * text functions and fills the list. It keeps no reference to the scan, so later changes to the
 * record do not show here. Afterwards the event filter on the list takes the copy key and hands
 * selectedText() to the desktop object, which must outlive the sheet.
 */
#include "ScanReportSheet.h"

#include "ActiveScan.h"
#include "ByteCountFormat.h"
#include "Desktop.h"
#include "ScaledFont.h"
#include "ThemeTints.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

QString ScanReportSheet::summarySentence(const ScanSummary& s)
{
    const QLocale l;
    // Groups digits as the default locale does: 12345 reads "12,345" in English.
    auto n = [&](int64_t v) { return l.toString(qlonglong(v)); };
    return n(s.filesFound) + QStringLiteral(" files, ") + n(s.dirsFound) + QStringLiteral(" folders, ") +
           ByteCountFormat::format(s.bytes) + QStringLiteral(". New: ") + n(s.newCount) +
           QStringLiteral(", changed: ") + n(s.changedCount) + QStringLiteral(", removed: ") + n(s.removedCount) +
           QStringLiteral(".");
}

QString ScanReportSheet::snapshotLine(const ScanSummary& s)
{
    if (s.snapshotsScanned < 1)
        return {};
    return QStringLiteral("Time Machine snapshots cataloged: ") + QString::number(s.snapshotsScanned);
}

ScanReportSheet::ScanReportSheet(const ActiveScan& scan, Desktop& desktop, QWidget* parent)
    : QDialog(parent), desktop_(desktop)
{
    setObjectName(QStringLiteral("scanReport"));
    setWindowTitle(QStringLiteral("Scan Report"));
    setFixedSize(sheetWidth, sheetHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Scan Report - ") + scan.deviceLabel());
    title->setObjectName(QStringLiteral("reportTitle"));
    title->setFont(scaledFont(font(), 1.4, QFont::DemiBold));
    layout->addWidget(title);

    // Each call appends its label to the layout at once, so the order of the calls is the order on
    // the sheet.
    auto secondary = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, palette()));
        label->setPalette(p);
        layout->addWidget(label);
    };
    // A scan without a summary gets neither line; the title is then followed directly by the
    // problems.
    if (const std::optional<ScanSummary>& s = scan.summary()) {
        secondary(summarySentence(*s), "reportSummary");
        if (s->snapshotsScanned >= 1)
            secondary(snapshotLine(*s), "reportSnapshots");
    }

    auto* heading = new QLabel(QStringLiteral("Problems (permission errors and similar do not stop the scan)"));
    heading->setFont(scaledFont(font(), 1.0, QFont::DemiBold));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    problems_ = new QListWidget;
    problems_->setObjectName(QStringLiteral("reportProblems"));
    problems_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    problems_->setMinimumHeight(200);
    problems_->setFont(scaledFont(font(), 0.85));
    // The list measures one item and uses that size for the others, which keeps layout cheap with
    // many problems.
    problems_->setUniformItemSizes(true);
    problems_->addItems(scan.errors());
    problems_->installEventFilter(this);
    layout->addWidget(problems_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setDefault(true);
    done_->setAutoDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done_);
    layout->addLayout(bottom);
    // Must follow the list's creation and the layout: Done then has the focus when the sheet
    // opens, instead of the list before it in the tab order.
    done_->setFocus();
}

QString ScanReportSheet::selectedText() const
{
    // Walks the rows instead of asking for selectedItems(), which promises no order: picking row 3
    // and then row 1 still gives row 1 first.
    QStringList lines;
    for (int i = 0; i < problems_->count(); ++i)
        if (problems_->item(i)->isSelected())
            lines << problems_->item(i)->text();
    return lines.join(QLatin1Char('\n'));
}

bool ScanReportSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The list itself would copy only its current line.
    if (watched == problems_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty())
            desktop_.copyText(text);
        // The key counts as handled even when nothing is selected: the clipboard keeps its content
        // and the list's own copy does not run.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qm
