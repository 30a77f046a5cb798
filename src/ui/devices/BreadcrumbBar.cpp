/*
 * Shows a device location as a row of link-like buttons and reports clicks through callbacks.
 * crumbs() turns device, volume and path into plain data; setState() compares that with what is
 * shown and rebuilds the row only on a difference. Colouring is a separate step, run after a
 * rebuild and again when the palette changes.
 */
#include "BreadcrumbBar.h"

#include "Device.h"
#include "DeviceKind.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"
#include "VolumeRecord.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qm {

// Empty pieces are dropped, so "/Photos//2024/" gives the crumbs "Photos" with path "Photos" and
// "2024" with path "Photos/2024". An id that matches no volume simply adds no volume crumb.
QList<BreadcrumbBar::Crumb> BreadcrumbBar::crumbs(const Device& device, const std::optional<QString>& volumeID,
                                                  const QString& path)
{
    QList<Crumb> out;
    out.append({Crumb::Kind::device, device.label(), DeviceKinds::symbolName(device.kind()), {}});
    if (volumeID && device.volumes().size() > 1) {
        for (const VolumeRecord* v : device.volumes()) {
            if (v->idText() == *volumeID) {
                out.append({Crumb::Kind::volume, v->name(), {}, {}});
                break;
            }
        }
    }
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < pieces.size(); ++k)
        out.append({Crumb::Kind::folder, pieces[k], {}, pieces.mid(0, k + 1).join(QLatin1Char('/'))});
    return out;
}

// The callbacks are called without a check, so all three must be set: clicking a crumb with an
// empty std::function would throw.
BreadcrumbBar::BreadcrumbBar(std::function<void()> goToRoot, std::function<void()> goToVolume,
                             std::function<void(const QString&)> goTo, QWidget* parent)
    : QScrollArea(parent), goToRoot_(std::move(goToRoot)), goToVolume_(std::move(goToVolume)), goTo_(std::move(goTo))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAccessibleName(QStringLiteral("Path"));
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    row_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The layout has to be on the strip before this call, or QScrollArea would not show what is
    // added later. The scroll area now owns the strip.
    setWidget(strip_);
    viewport()->setAutoFillBackground(false);
}

void BreadcrumbBar::setState(const Device& device, const std::optional<QString>& volumeID, const QString& path)
{
    const QList<Crumb> now = crumbs(device, volumeID, path);
    // An unchanged location keeps its buttons, along with their focus and hover state.
    if (now == shown_ && !buttons_.isEmpty())
        return;
    shown_ = now;
    // A click may lead here while its crumb is still emitting: old crumbs
    // go at the next turn of the event loop.
    while (QLayoutItem* item = row_->takeAt(0)) {
        // The layout item and its widget are separate objects: deleting the item leaves the widget
        // alive, and the closing stretch has no widget at all. Hiding takes the old crumb off
        // screen until its deferred deletion.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointers lead to widgets about to be deleted, so they must go before colourCrumbs()
    // walks the list.
    buttons_.clear();
    const int sepSide = QFontMetrics(scaledFont(font(), 0.85)).height();
    for (qsizetype i = 0; i < now.size(); ++i) {
        const Crumb& c = now[i];
        if (i > 0) {
            auto* sep = new QLabel(strip_);
            sep->setPixmap(SymbolIcons::tinted(QStringLiteral("chevron.right"), sepSide,
                                               palette().color(QPalette::PlaceholderText)));
            row_->addWidget(sep);
            sep->show();
        }
        // A link-styled crumb: text in the link colour, no frame.
        auto* b = new QToolButton(strip_);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setText(c.text);
        b->setToolButtonStyle(c.kind == Crumb::Kind::device ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
        if (c.kind == Crumb::Kind::device) {
            b->setIcon(SymbolIcons::icon(c.symbol));
            b->setFont(scaledFont(font(), 1.0)); // the callout size of the header
        }
        switch (c.kind) {
        case Crumb::Kind::device: connect(b, &QToolButton::clicked, this, [this] { goToRoot_(); }); break;
        case Crumb::Kind::volume: connect(b, &QToolButton::clicked, this, [this] { goToVolume_(); }); break;
        case Crumb::Kind::folder:
            // The path is copied into the lambda because `c` refers to a list that ends with this
            // call.
            connect(b, &QToolButton::clicked, this, [this, target = c.path] { goTo_(target); });
            break;
        }
        row_->addWidget(b);
        // A widget added to a strip already on screen stays hidden until
        // shown, and hidden crumbs would give the strip no height.
        b->show();
        buttons_.append(b);
    }
    row_->addStretch(1);
    colourCrumbs();
    // Measured last, once the new crumbs are in the layout, so the bar is exactly as tall as its
    // row.
    setFixedHeight(strip_->sizeHint().height());
}

void BreadcrumbBar::colourCrumbs()
{
    // Crumbs read as links: the accent of the current palette, light or dark.
    for (QWidget* b : buttons_) {
        // Starting from the button's own palette changes the text role alone. The link colour is
        // worked out from the bar's palette, which the buttons' overrides do not touch, so
        // repeated calls give the same result.
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, ThemeTints::link(palette()));
        b->setPalette(p);
    }
}

void BreadcrumbBar::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // Recolours the existing buttons without a rebuild; before the first setState() the list is
    // empty and nothing happens.
    if (event->type() == QEvent::PaletteChange)
        colourCrumbs();
}

} // namespace qm
