/*
 * Shows, for one device, a progress line per capture signal and the count of items still lacking
 * something. Signals from the app, the device and the scans meet in keyMayHaveChanged(), which
 * starts load() only when the load key differs from the last one. load() reads in two steps, first
 * the coverage rows and then the missing count, and showRows() and showMissing() put the results
 * into the widgets. loaded() is emitted after the second step.
 */
#include "DeviceCaptureCoverage.h"

#include "ActiveScan.h"
#include "AppState.h"
#include "CaptureProfileTexts.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "ScanConfigStyle.h"
#include "ScanCoordinator.h"
#include "ThemeTints.h"
#include "WhileAlive.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm {

namespace CoverageLines {

// The percentage and the green state switch at the same point: 995 of 1000 is 99.5, which rounds
// to 100 and counts as complete, while 994 of 1000 shows 99 and does not. More captured than
// eligible, say 12 of 10, is cut to a full bar. With nothing eligible Line's defaults are
// returned, which avoids dividing by zero.
Line line(int64_t eligible, int64_t captured)
{
    if (eligible <= 0)
        return Line{};
    const double p = double(captured) / double(eligible) * 100.0;
    Line l;
    l.fraction = std::min(p / 100.0, 1.0);
    l.percent = int(std::min<double>(std::round(p), 100));
    l.complete = p >= 99.5;
    return l;
}

QString tooltip(const CatalogStore::SignalCoverage& row, const QLocale& locale)
{
    return row.signal.enables() + QStringLiteral(". ") + locale.toString(qlonglong(row.captured)) +
           QStringLiteral(" of ") + locale.toString(qlonglong(row.eligible)) + QStringLiteral(" items.");
}

QString missingText(int64_t missing, const QString& profileTitle, const QLocale& locale)
{
    return locale.toString(qlonglong(missing)) + QStringLiteral(" items lack something the ") + profileTitle +
           QStringLiteral(" profile asks for. An upgrade fills in only what is missing; nothing is rewritten.");
}

// busy is part of the key so that the end of a scan causes a new load even if the revision and the
// rules are unchanged: the ending goes from "-true" to "-false".
QString loadKey(qint64 revision, const QString& rulesJSON, bool busy)
{
    return QString::number(revision) + QLatin1Char('-') + rulesJSON + QLatin1Char('-') +
           (busy ? QStringLiteral("true") : QStringLiteral("false"));
}

bool deviceBusy(const ScanCoordinator& scans, const QUuid& deviceID)
{
    const QList<ActiveScan*>& all = scans.scans();
    return std::any_of(all.cbegin(), all.cend(), [&](const ActiveScan* s) {
        return s->deviceID() == deviceID && s->state().isLive();
    });
}

} // namespace CoverageLines

DeviceCaptureCoverage::DeviceCaptureCoverage(AppState& app, Device& device, QWidget* parent)
    : QWidget(parent), app_(app), device_(&device)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new QGroupBox(QStringLiteral("Captured from this device"));
    section->setObjectName(QStringLiteral("coverageSection"));
    outer->addWidget(section);
    auto* column = new QVBoxLayout(section);
    column->setSpacing(6);

    nothing_ = ScanConfigStyle::note(QStringLiteral("Nothing captured yet. Scan this device while it is connected."),
                                     ScanConfigStyle::callout(font()), palette());
    nothing_->setObjectName(QStringLiteral("nothingCaptured"));
    column->addWidget(nothing_);

    lines_ = new QWidget;
    linesColumn_ = new QVBoxLayout(lines_);
    linesColumn_->setContentsMargins(0, 0, 0, 0);
    linesColumn_->setSpacing(4);
    column->addWidget(lines_);

    missingText_ = ScanConfigStyle::note(QString(), ScanConfigStyle::caption(font()), palette());
    missingText_->setObjectName(QStringLiteral("missingText"));
    column->addWidget(missingText_);

    upgrade_ = new QPushButton(QStringLiteral("Upgrade This Device's Capture Now"));
    upgrade_->setObjectName(QStringLiteral("upgradeCapture"));
    column->addWidget(upgrade_, 0, Qt::AlignLeft);

    connectHint_ = new QWidget;
    connectHint_->setObjectName(QStringLiteral("connectHint"));
    auto* hint = new QHBoxLayout(connectHint_);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(6);
    hint->addWidget(ScanConfigStyle::symbol(QStringLiteral("externaldrive.badge.plus"), palette()), 0,
                    Qt::AlignTop);
    hint->addWidget(ScanConfigStyle::note(
                        QStringLiteral("Connect the device to fill the gaps. It will be done on the next scan."),
                        ScanConfigStyle::caption(font()), palette()),
                    1);
    column->addWidget(connectHint_);

    connect(upgrade_, &QPushButton::clicked, this, [this] {
        if (device_)
            app_.requestScan(*device_, nullptr, QString(), false);
    });
    connect(&app_, &AppState::catalogRevisionChanged, this, &DeviceCaptureCoverage::keyMayHaveChanged);
    connect(&app_, &AppState::onlineDeviceIDsChanged, this, &DeviceCaptureCoverage::showMissing);
    connect(&device, &Device::changed, this, &DeviceCaptureCoverage::keyMayHaveChanged);
    connect(&app_.scans(), &ScanCoordinator::scansChanged, this, &DeviceCaptureCoverage::watchScans);
    // showRows() puts the empty state in place first. watchScans() then starts the first load,
    // since key_ is still empty and a load key never is.
    showRows();
    watchScans();
}

// Runs at construction and whenever the scan list changes, as a new scan has no connection yet.
// Qt::UniqueConnection works for member functions but not for lambdas, so the slot must stay a
// member.
void DeviceCaptureCoverage::watchScans()
{
    // Each scan's state changes arrive on the scan itself; a connection made
    // twice is kept once.
    for (ActiveScan* s : app_.scans().scans())
        connect(s, &ActiveScan::changed, this, &DeviceCaptureCoverage::keyMayHaveChanged, Qt::UniqueConnection);
    keyMayHaveChanged();
}

void DeviceCaptureCoverage::keyMayHaveChanged()
{
    if (!device_)
        return;
    const bool busy = CoverageLines::deviceBusy(app_.scans(), device_->id());
    const QString key = CoverageLines::loadKey(app_.catalogRevision(),
                                               DeviceScanRules::fromJson(device_->rulesJSON()).json(), busy);
    upgrade_->setEnabled(!busy);
    if (key == key_)
        return;
    // Stored before load(), so signals that arrive while the load runs find the same key and
    // return.
    key_ = key;
    load();
}

// Needs device_ to be set, which keyMayHaveChanged() has checked. opts is taken once and used by
// both reads, so the rows and the missing count rest on the same options even if the rules change
// in between.
void DeviceCaptureCoverage::load()
{
    const ScanOptions opts = app_.effectiveOptions(*device_);
    const QString id = device_->idText();
    CatalogStore* store = &app_.store();
    QPointer<DeviceCaptureCoverage> self(this);
    auto missingLanded = [self](int64_t n) {
        if (!self)
            return;
        self->missing_ = n;
        ++self->loadsLanded_;
        self->showMissing();
        emit self->loaded();
    };
    auto askMissing = [self, store, opts, id, missingLanded] {
        if (!self)
            return;
        store->itemsMissing(CaptureSignal::wanted(opts), id, opts.contentExtensions, opts.ocrAllImages)
            .then(appContext(), whileAlive(self.data(), [missingLanded](int64_t n) { missingLanded(n); }))
            .onFailed(appContext(), whileAlive(self.data(), [missingLanded] { missingLanded(0); }));
    };
    // First step. showRows() redraws with the new rows while missing_ still holds the previous
    // load's count, until askMissing() is answered.
    auto rowsLanded = [self, askMissing](const QList<CatalogStore::SignalCoverage>& rows) {
        if (!self)
            return;
        self->rows_ = rows;
        self->showRows();
        askMissing();
    };
    // A failed read passes an empty list down the same path, so rows of an earlier load are
    // cleared and the count is still asked for.
    store->captureCoverage(id, opts.contentExtensions, opts.ocrAllImages)
        .then(appContext(),
            whileAlive(this, [rowsLanded](const QList<CatalogStore::SignalCoverage>& rows) { rowsLanded(rows); }))
        .onFailed(appContext(), whileAlive(this, [rowsLanded] { rowsLanded({}); }));
}

void DeviceCaptureCoverage::showRows()
{
    while (QLayoutItem* item = linesColumn_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QPalette pal = palette();
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // fontInfo() gives pixels even when the font was set in points, where font().pixelSize() is
    // -1. A 13 px font gives 11.05, so 11; the minimum of 1 is there because setPixelSize()
    // refuses zero.
    digits.setPixelSize(std::max(1, int(std::lround(fontInfo().pixelSize() * 0.85))));
    bool any = false;
    for (const CatalogStore::SignalCoverage& row : rows_) {
        // A signal that no file could carry gets no line; if that holds for every row, the
        // "Nothing captured yet" note is shown. A signal with eligible files but none captured
        // does get a line, at 0 %.
        if (row.eligible <= 0)
            continue;
        any = true;
        const CoverageLines::Line l = CoverageLines::line(row.eligible, row.captured);
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("coverageLine"));
        w->setProperty("signal", qlonglong(row.signal.rawValue));
        w->setToolTip(CoverageLines::tooltip(row, locale()));
        auto* line = new QHBoxLayout(w);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* title = new QLabel(row.signal.title());
        title->setObjectName(QStringLiteral("coverageTitle"));
        title->setFixedWidth(190);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("coverageBar"));
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(l.fraction * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        // Kept on the bar so that changeEvent() can pick the colour again without the row's
        // figures.
        bar->setProperty("complete", l.complete);
        QPalette bp = bar->palette();
        bp.setColor(QPalette::Highlight, l.complete ? ThemeTints::color(Tint::Green, pal) : ThemeTints::chosen(pal).fill);
        bar->setPalette(bp);
        auto* percent = new QLabel(QString::number(l.percent) + QLatin1Char('%'));
        percent->setObjectName(QStringLiteral("coveragePercent"));
        percent->setFont(digits);
        percent->setFixedWidth(44);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(title, 0, Qt::AlignVCenter);
        line->addWidget(bar, 1, Qt::AlignVCenter);
        line->addWidget(percent, 0, Qt::AlignVCenter);
        linesColumn_->addWidget(w);
    }
    nothing_->setVisible(!any);
    lines_->setVisible(any);
    showMissing();
}

// With nothing missing, the text, button and hint are all hidden; otherwise the text appears with
// either the button (device online) or the hint (offline). Runs after each step of a load and when
// the online devices change.
void DeviceCaptureCoverage::showMissing()
{
    if (!device_)
        return;
    const bool some = missing_ >= 1;
    if (some)
        missingText_->setText(CoverageLines::missingText(
            missing_, CaptureProfileTexts::title(app_.effectiveOptions(*device_).profile), locale()));
    const bool online = app_.onlineDeviceIDs().contains(device_->id());
    missingText_->setVisible(some);
    upgrade_->setVisible(some && online);
    connectHint_->setVisible(some && !online);
}

void DeviceCaptureCoverage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        ScanConfigStyle::retint(this);
        // Each bar has a highlight colour set on its own palette, which a new theme does not
        // replace, so it is chosen anew here. Setting it sends PaletteChange to the bar, not to
        // this widget, so the handler does not call itself.
        for (QProgressBar* bar : findChildren<QProgressBar*>(QStringLiteral("coverageBar"))) {
            QPalette bp = bar->palette();
            bp.setColor(QPalette::Highlight, bar->property("complete").toBool() ? ThemeTints::color(Tint::Green, palette())
                                                                                  : ThemeTints::chosen(palette()).fill);
            bar->setPalette(bp);
        }
    }
    QWidget::changeEvent(event);
}

} // namespace qm
