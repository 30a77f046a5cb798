/*
 * Works out whether a row's device is reachable and turns the answer into a text, an optional
 * symbol and a tint. describe() makes that line from AppState; paint() draws a given line straight
 * into a list row, while the widget shows it in two labels. The widget keeps its own copy of the
 * row and rebuilds the whole line in refresh() on a device signal, a resize or a palette change.
 */
#include "AvailabilityText.h"

#include "AppState.h"
#include "SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qm {

AvailabilityText::Line AvailabilityText::describe(const AppState& app, const CatalogRow& row)
{
    // An ID that does not parse gives a null QUuid and is not looked up as online; the briefs are
    // still searched with the string itself.
    const QUuid id(row.deviceID);
    if (!id.isNull() && app.onlineDeviceIDs().contains(id))
        return {QStringLiteral("Available now"), QStringLiteral("checkmark.circle.fill"), Tint::Green};
    const auto brief = app.deviceBriefs().constFind(row.deviceID);
    if (brief != app.deviceBriefs().cend()) {
        QString text = QStringLiteral("Offline - insert \"") + brief->label + u'"';
        if (!brief->location.isEmpty())
            text += QStringLiteral(" (") + brief->location + u')';
        return {text, {}, Tint::Orange};
    }
    return {QStringLiteral("Unknown device"), {}, Tint::Secondary};
}

void AvailabilityText::paint(QPainter& painter, const QRect& rect, const Line& line, const QPalette& palette,
                             bool selected)
{
    painter.save();
    const QColor color = selected ? palette.color(QPalette::HighlightedText) : ThemeTints::color(line.tint, palette);
    QRect text = rect;
    if (!line.symbol.isEmpty()) {
        const int side = std::min(14, rect.height());
        const QRect icon(rect.left(), rect.center().y() - side / 2, side, side);
        painter.drawPixmap(icon, SymbolIcons::tinted(line.symbol, side, color));
        // QRect::right() is the last pixel inside, so 5 leaves a gap of four: with an icon at 0 to
        // 13 the text starts at 18.
        text.setLeft(icon.right() + 5);
    }
    painter.setPen(color);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(line.text, Qt::ElideRight, text.width()));
    painter.restore();
}

AvailabilityText::AvailabilityText(AppState& app, const CatalogRow& row, QWidget* parent)
    : QWidget(parent), app_(app), row_(row), icon_(new QLabel), text_(new QLabel)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(icon_);
    layout->addWidget(text_, 1);
    text_->setTextFormat(Qt::PlainText);
    connect(&app, &AppState::onlineDeviceIDsChanged, this, &AvailabilityText::refresh);
    connect(&app, &AppState::deviceBriefsChanged, this, &AvailabilityText::refresh);
    refresh();
}

QString AvailabilityText::text() const
{
    return full_;
}

void AvailabilityText::changeEvent(QEvent* event)
{
    // refresh() sets the palette of the label, not of this widget, so it does not bring this event
    // back.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void AvailabilityText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void AvailabilityText::refresh()
{
    const Line line = describe(app_, row_);
    // Kept apart because the label may hold only the shortened text.
    full_ = line.text;
    // One line: a long label is cut, not wrapped.
    text_->setText(text_->fontMetrics().elidedText(line.text, Qt::ElideRight, std::max(text_->width(), 240)));
    text_->setToolTip(line.text);
    QPalette p = text_->palette();
    // The tint is resolved against this widget's palette: the label's own text colour was
    // overwritten by earlier refreshes.
    p.setColor(QPalette::WindowText, ThemeTints::color(line.tint, palette()));
    text_->setPalette(p);
    icon_->setVisible(!line.symbol.isEmpty());
    if (!line.symbol.isEmpty())
        icon_->setPixmap(SymbolIcons::tinted(line.symbol, 14, ThemeTints::color(line.tint, palette())));
}

} // namespace qm
