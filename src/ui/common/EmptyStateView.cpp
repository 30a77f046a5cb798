/*
 * Stacks a symbol, a bold title and a wrapped message between two equal stretches, which keep them
 * centred vertically. The symbol and the message share a colour mixed from the palette, so
 * applyColours() runs at construction and again on a palette change.
 */
#include "EmptyStateView.h"

#include "SymbolIcons.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), symbol_(symbol), icon_(new QLabel), title_(new QLabel(title)), message_(new QLabel(message))
{
    setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    icon_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
    // pixelSize() is -1 for a font set in points, which then gets 20; a 13 pixel font becomes 19.
    big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() * 3 / 2 : 20);
    big.setBold(true);
    title_->setFont(big);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(icon_);
    layout->addSpacing(8);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addStretch(1);
    applyColours();
}

QString EmptyStateView::title() const
{
    return title_->text();
}

QString EmptyStateView::message() const
{
    return message_->text();
}

void EmptyStateView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColours();
    QWidget::changeEvent(event);
}

void EmptyStateView::applyColours()
{
    // Secondary text: the text colour two thirds of the way to the background,
    // readable on both palettes.
    const QColor text = palette().color(QPalette::WindowText);
    const QColor back = palette().color(QPalette::Window);
    // Two parts text to one part background in each channel: black (0) on white (255) gives 85.
    const auto mix = [](int a, int b) { return (a * 2 + b) / 3; };
    const QColor secondary(mix(text.red(), back.red()), mix(text.green(), back.green()), mix(text.blue(), back.blue()));
    QPalette p = message_->palette();
    p.setColor(QPalette::WindowText, secondary);
    message_->setPalette(p);
    // The colour is part of the pixmap, so the symbol has to be made again whenever the colour
    // changes.
    icon_->setPixmap(SymbolIcons::tinted(symbol_, 48, secondary));
}

} // namespace qm
