/*
 * Holds the routed screen and floats two children over it: the banner and the drop overlay. Drags
 * that carry a local file switch the overlay on, and a drop hands its paths to handler_ one at a
 * time through the event loop. placeOverlays computes both children's geometry again after a
 * resize, a banner change or a new screen, using headerControls to find what the banner should
 * stay clear of. The last two cases wait for a zero timer, so that layouts can settle first.
 */
#include "ContentColumn.h"

#include "AppState.h"
#include "BannerView.h"
#include "ContentRouter.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dropOverlay"));
    // Mouse events pass to the widgets below, so the overlay doesn't come between the pointer and
    // the column.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DropOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ThemeTints::color(Tint::Accent, palette());
    QColor fill = accent;
    fill.setAlphaF(0.08f);
    QPen pen(accent, 3);
    pen.setStyle(Qt::CustomDashLine);
    pen.setDashPattern({8.0 / 3, 8.0 / 3}); // dash lengths are in line widths
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 12, 12);

    // The label on its own plate in the middle.
    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);
    const QString label = QString::fromLatin1(text);
    const QFontMetrics metrics(font);
    const int iconSide = 22;
    const int textWidth = metrics.horizontalAdvance(label);
    // Padding of 16 on each side and a gap of 8 between icon and label: a label 200 wide and 24
    // high gives a plate of 262 by 56.
    const QSize plate(16 + iconSide + 8 + textWidth + 16, 16 + std::max(iconSide, metrics.height()) + 16);
    const QRect plateRect(QPoint((width() - plate.width()) / 2, (height() - plate.height()) / 2), plate);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(plateRect, 10, 10);
    const QRect iconRect(plateRect.left() + 16, plateRect.center().y() - iconSide / 2, iconSide, iconSide);
    p.drawPixmap(iconRect, SymbolIcons::tinted(QStringLiteral("square.and.arrow.down"), iconSide,
                                               palette().color(QPalette::WindowText)));
    p.setPen(palette().color(QPalette::WindowText));
    // right() is the last pixel inside the icon, so adding 9 leaves the gap of 8.
    p.drawText(QRect(iconRect.right() + 9, plateRect.top(), textWidth + 2, plateRect.height()),
               Qt::AlignVCenter | Qt::AlignLeft, label);
}

ContentColumn::ContentColumn(AppState& app, QWidget* parent)
    : QWidget(parent), router_(new ContentRouter(app)), banner_(new BannerView(app, this)), overlay_(new DropOverlay(this))
{
    setObjectName(QStringLiteral("contentColumn"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router_);
    handler_ = [&app](const QStringList& paths) { app.handleDrop(paths); };
    connect(&app, &AppState::bannerChanged, this, [this] { QTimer::singleShot(0, this, [this] { placeOverlays(); }); });
    connect(router_, &ContentRouter::viewReplaced, this, [this] {
        overlay_->raise();
        banner_->raise();
        // Where the new screen's header ends is known once it is laid out.
        QTimer::singleShot(0, this, [this] { placeOverlays(); });
    });
    placeOverlays();
}

bool ContentColumn::accepts(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    // One local file is enough: a mixed drag is accepted, and dropEvent skips its other URLs.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& u) { return u.isLocalFile(); });
}

void ContentColumn::dragEnterEvent(QDragEnterEvent* event)
{
    // After an enter left unaccepted Qt sends no move or drop for this drag, so the overlay stays
    // off.
    if (!accepts(event->mimeData()))
        return;
    event->acceptProposedAction();
    setTargeted(true);
}

void ContentColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
}

void ContentColumn::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void ContentColumn::dropEvent(QDropEvent* event)
{
    // A drop isn't followed by a leave event, so the overlay has to be hidden here.
    setTargeted(false);
    // Accepted at once; each URL then arrives on its own.
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    QPointer<ContentColumn> self(this);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Three dropped files make three calls with one path each, after this event has returned.
        QTimer::singleShot(0, this, [self, path] {
            if (self && self->handler_)
                self->handler_({path});
        });
    }
}

void ContentColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void ContentColumn::setTargeted(bool on)
{
    targeted_ = on;
    overlay_->setVisible(on);
    if (on)
        overlay_->raise();
}

void ContentColumn::placeOverlays()
{
    overlay_->setGeometry(rect());
    banner_->adjustSize();
    const QSize size = banner_->sizeHint().boundedTo(QSize(width() - 16, 200));
    QRect place((width() - size.width()) / 2, 8, size.width(), size.height());
    // The banner lies over the screen without moving it, so a click meant for
    // a row still lands on that row; it sits below whatever header control it
    // would cover (a browser's or the results' buttons, fields and texts), over
    // the first rows of the content instead.
    const QList<QRect> header = headerControls();
    // Controls come in no order of position, so a move can land on one checked earlier, and the
    // pass is repeated. A control whose bottom is at 37 sends the banner from 8 to 44; the tested
    // range then starts at 40, clear of it. A control that is hit ends no higher than 4 above the
    // banner, so a move goes down by at least 3 and the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& r : header) {
            if (r.intersects(place.adjusted(0, -4, 0, 4))) {
                place.moveTop(r.bottom() + 1 + 6);
                moved = true;
            }
        }
    }
    // If no room is left under the header, the banner goes back to the top and covers it.
    if (place.bottom() > height() - 8)
        place.moveTop(8);
    banner_->setGeometry(place);
    banner_->raise();
}

QList<QRect> ContentColumn::headerControls() const
{
    QList<QRect> out;
    QWidget* view = router_->currentView();
    // isHidden tells whether the banner itself was hidden, even before the window is shown;
    // without a banner the walk is saved.
    if (!view || banner_->isHidden())
        return out;
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(this) || w->width() <= 0 || w->height() <= 0)
            continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                             || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)
                             || (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty());
        if (!control)
            continue;
        // Rows and cards that scroll are content, not the header.
        bool scrolls = false;
        // The walk stops below view, so a screen that is itself a scroll area doesn't turn its
        // controls into scrolled content.
        for (QWidget* p = w->parentWidget(); p && p != view && !scrolls; p = p->parentWidget())
            scrolls = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (!scrolls)
            out << QRect(w->mapTo(this, QPoint(0, 0)), w->size());
    }
    return out;
}

} // namespace qm
