#include "TintedCaption.h"

#include "ScaledFont.h"
#include "SymbolIcons.h"

#include <QApplication>
#include <QEvent>

namespace qm {

namespace {

// Secondary text takes the readable caption colour rather than the faint
// Secondary tint.
QColor captionColor(Tint tint, const QPalette& palette)
{
    return tint == Tint::Secondary ? ThemeTints::caption(palette) : ThemeTints::color(tint, palette);
}

// The palette the caption would have without its own colour: the parent's,
// which follows the application's.
QPalette inheritedPalette(const QWidget& w)
{
    return w.parentWidget() ? w.parentWidget()->palette() : QApplication::palette(&w);
}

} // namespace

TintedCaption::TintedCaption(const QString& text, Tint tint, double scale, QWidget* parent)
    : QLabel(text, parent), tint_(tint)
{
    setWordWrap(true);
    setFont(scaledFont(font(), scale));
    applyTint();
}

void TintedCaption::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTint();
}

void TintedCaption::showEvent(QShowEvent* event)
{
    // Made before it had a parent: the parent's palette counts from here.
    applyTint();
    QLabel::showEvent(event);
}

void TintedCaption::applyTint()
{
    // Setting the colour raises another palette change; it stops here once
    // the colour is already the right one.
    const QColor wanted = captionColor(tint_, inheritedPalette(*this));
    if (palette().color(QPalette::WindowText) == wanted)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, wanted);
    setPalette(p);
}

TintedSymbol::TintedSymbol(const QString& symbol, int size, Tint tint, QWidget* parent)
    : QLabel(parent), symbol_(symbol), size_(size), tint_(tint)
{
    setFixedSize(size, size);
    draw();
}

void TintedSymbol::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        draw();
}

void TintedSymbol::showEvent(QShowEvent* event)
{
    draw();
    QLabel::showEvent(event);
}

void TintedSymbol::draw()
{
    setPixmap(SymbolIcons::tinted(symbol_, size_, captionColor(tint_, inheritedPalette(*this))));
}

} // namespace qm
