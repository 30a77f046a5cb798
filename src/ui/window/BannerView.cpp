/*
 * Shows the application's current banner as a capsule with Rescan and dismiss buttons and takes it
 * down after a wait. The state holds the banner: the buttons and the timer clear it there, and
 * bannerChanged leads through follow, which keeps the wait, to refresh, which updates the widgets.
 * timedID_ and clearTask_ belong together and tell whose wait is running.
 */
#include "BannerView.h"

#include "AppState.h"
#include "Device.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace qm {

BannerView::BannerView(AppState& app, QWidget* parent)
    : QFrame(parent), app_(app), icon_(new QLabel), message_(new QLabel), rescan_(new QPushButton), dismiss_(new QToolButton)
{
    setObjectName(QStringLiteral("banner"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    message_->setTextFormat(Qt::PlainText);
    rescan_->setText(QStringLiteral("Rescan"));
    rescan_->setObjectName(QStringLiteral("bannerRescan"));
    dismiss_->setIcon(SymbolIcons::icon(QStringLiteral("xmark")));
    dismiss_->setAutoRaise(true);
    dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
    dismiss_->setToolTip(QStringLiteral("Dismiss"));
    row->addWidget(icon_);
    row->addWidget(message_);
    row->addWidget(rescan_);
    row->addWidget(dismiss_);
    connect(rescan_, &QPushButton::clicked, this, &BannerView::rescan);
    connect(dismiss_, &QToolButton::clicked, this, &BannerView::dismiss);
    connect(&app_, &AppState::bannerChanged, this, &BannerView::follow);
    // A banner set before the view existed gave this view no signal, so it is taken up here.
    follow();
}

BannerView::~BannerView()
{
    if (clearTask_)
        app_.scheduler().cancel(clearTask_);
    // The wait ends with the view: its banner goes with it.
    if (timedID_ && app_.banner() && app_.banner()->id == *timedID_)
        app_.setBanner(std::nullopt);
}

void BannerView::paintEvent(QPaintEvent*)
{
    // A capsule in the palette's base colour with a hairline edge, so it
    // stands out from the content on light and dark palettes alike.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    // Half a pixel inward puts the 1-pixel pen on pixel centres and inside the widget. At a height
    // of 36 the shape is 35 high with ends of radius 17.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void BannerView::changeEvent(QEvent* event)
{
    // The symbol's tint is baked into its pixmap, so a new palette needs it made again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QFrame::changeEvent(event);
}

// Looks the device up at the time of asking. If the drive has left the state while its banner
// still shows, this gives null and rescan just takes the banner down.
Device* BannerView::rescanDevice() const
{
    const std::optional<ConnectionBanner>& b = app_.banner();
    if (!b || !b->offersRescan)
        return nullptr;
    return app_.device(b->deviceID);
}

QString BannerView::message() const
{
    return message_->text();
}

void BannerView::rescan()
{
    // The device is read from the banner, so the scan is requested before the banner is cleared.
    if (Device* d = rescanDevice())
        app_.requestScan(*d, nullptr, QString(), false);
    app_.setBanner(std::nullopt);
}

void BannerView::dismiss()
{
    app_.setBanner(std::nullopt);
}

void BannerView::follow()
{
    const std::optional<ConnectionBanner>& b = app_.banner();
    // The same banner signalled again, at 4 s say, skips both branches and keeps its wait: it
    // still goes at 9 s.
    if (b && (!timedID_ || *timedID_ != b->id)) {
        // A new banner: its own full wait; the older one's is dropped.
        if (clearTask_)
            app_.scheduler().cancel(clearTask_);
        const QUuid id = b->id;
        timedID_ = id;
        clearTask_ = app_.scheduler().runAfter(clearAfterMs, this, [this, id] {
            // Zero stands for no wait. It is set before the banner is cleared, so follow doesn't
            // cancel the task that is running now.
            clearTask_ = 0;
            if (app_.banner() && app_.banner()->id == id)
                app_.setBanner(std::nullopt);
        });
    } else if (!b) {
        if (clearTask_)
            app_.scheduler().cancel(clearTask_);
        clearTask_ = 0;
        timedID_.reset();
    }
    refresh();
}

void BannerView::refresh()
{
    const std::optional<ConnectionBanner>& b = app_.banner();
    setVisible(b.has_value());
    if (!b)
        return;
    icon_->setPixmap(SymbolIcons::tinted(QStringLiteral("externaldrive.fill.badge.checkmark"), 18,
                                         ThemeTints::color(Tint::Green, palette())));
    message_->setText(b->message);
    rescan_->setVisible(rescanDevice() != nullptr);
    adjustSize();
}

} // namespace qm
