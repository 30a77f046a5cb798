/*
 * Draws a small online or offline dot and lays out a centred icon, title and message for an empty
 * view. Both take their content in the constructor and have no setters, so a change of state needs
 * a new widget. Colours come from ThemeTints and the widget's palette.
 */
#include "InspectorStandIn.h"

#include "ScaledFont.h"
#include "SymbolIconStandIn.h"
#include "ThemeTints.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {

StatusDotStandIn::StatusDotStandIn(bool online, QWidget* parent) : QWidget(parent), online_(online)
{
    setFixedSize(8, 8);
    // The state is otherwise shown by colour alone, so screen readers get it as a name.
    setAccessibleName(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
}

void StatusDotStandIn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The palette is read at each paint, so a repaint picks up changed colours.
    QColor c = online_ ? ThemeTints::color(Tint::Green, palette()) : ThemeTints::color(Tint::Secondary, palette());
    if (!online_)
        c.setAlphaF(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(0, 0, 8, 8));
}

EmptyStateStandIn::EmptyStateStandIn(const QString& symbol, const QString& title, const QString& message,
                                     QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height and keep the block in the middle.
    column->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIconStandIn::icon(symbol).pixmap(40, 40));
    icon->setAlignment(Qt::AlignHCenter);
    auto* head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("title"));
    head->setFont(scaledFont(head->font(), 1.3, QFont::Bold));
    head->setAlignment(Qt::AlignHCenter);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // A changed copy is set on this label alone; the title keeps its normal colour.
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, palette()));
    text->setPalette(pal);
    column->addWidget(icon);
    column->addWidget(head);
    column->addWidget(text);
    column->addStretch();
}

} // namespace qm
