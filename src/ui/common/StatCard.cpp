/*
 * Stacks title, value and detail on a rounded ground and refits the two lower texts on every
 * resize. The full strings stay in value_ and detail_, because the labels may hold a shortened
 * form; each fit starts from them again, so a card made wider gets its text back. Title and detail
 * take their secondary colour in changeEvent.
 */
#include "StatCard.h"

#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

QColor secondaryText(const QPalette& p)
{
    return ThemeTints::color(Tint::Secondary, p);
}

} // namespace

StatCard::StatCard(const QString& title, const QString& value, const QString& symbol, const QString& detail,
                   QWidget* parent)
    : QFrame(parent), title_(title), value_(value), symbol_(symbol), detail_(detail)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcons::icon(symbol).pixmap(14, 14));
    titleLabel_ = new QLabel(title);
    head->addWidget(icon);
    head->addWidget(titleLabel_);
    head->addStretch();
    column->addLayout(head);

    valueLabel_ = new QLabel(value);
    QFont vf = valueLabel_->font();
    vf.setPointSize(valuePointSize);
    vf.setWeight(QFont::DemiBold);
    vf.setStyleHint(QFont::SansSerif);
    valueLabel_->setFont(vf);
    valueLabel_->setMinimumWidth(1);
    // With its width ignored, the label's text cannot force the card wider; fitValue adapts the
    // text to the card instead.
    valueLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(valueLabel_);

    detailLabel_ = new QLabel(detail);
    detailLabel_->setFont(scaledFont(detailLabel_->font(), 0.85));
    detailLabel_->setWordWrap(true);
    detailLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(detailLabel_);

    setAccessibleName(title + QLatin1Char(' ') + value + QLatin1Char(' ') + detail);
    // Null asks for the first tinting, once the labels exist; later ones follow palette events.
    changeEvent(nullptr);
}

int StatCard::valuePixelSize() const
{
    // The font is sized in points, for which QFont::pixelSize gives -1; QFontInfo reports the
    // resolved size.
    return QFontInfo(valueLabel_->font()).pixelSize();
}

void StatCard::changeEvent(QEvent* event)
{
    if (event)
        QFrame::changeEvent(event);
    if (!event || event->type() == QEvent::PaletteChange) {
        QPalette p = titleLabel_->palette();
        p.setColor(QPalette::WindowText, secondaryText(palette()));
        titleLabel_->setPalette(p);
        detailLabel_->setPalette(p);
    }
}

void StatCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitValue();
    fitDetail();
}

void StatCard::fitValue()
{
    // 28 is the left and right margin of 14 set in the constructor, so the two must change
    // together. A card narrower than that still gets a room of 1.
    const int room = std::max(1, width() - 28);
    QFont f = valueLabel_->font();
    double size = valuePointSize;
    f.setPointSizeF(size);
    // Goes down by whole points from 28 to 17, then to the floor of 28 * 0.6 = 16.8, where the
    // loop ends. What is still too wide there is elided.
    while (QFontMetrics(f).horizontalAdvance(value_) > room && size > valuePointSize * leastValueScale) {
        size = std::max(valuePointSize * leastValueScale, size - 1);
        f.setPointSizeF(size);
    }
    valueLabel_->setFont(f);
    valueLabel_->setText(QFontMetrics(f).elidedText(value_, Qt::ElideRight, room));
}

void StatCard::fitDetail()
{
    // Two lines at most: what does not fit on the second is cut there.
    const int room = std::max(1, width() - 28);
    const QFontMetrics fm(detailLabel_->font());
    QString text = detail_;
    if (fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text).height() > 2 * fm.lineSpacing()) {
        // The ellipsis is measured along with the text, since it could itself push a word onto a
        // third line.
        while (!text.isEmpty() &&
               fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text + QChar(0x2026)).height() >
                   2 * fm.lineSpacing())
            text.chop(1);
        text = text.trimmed() + QChar(0x2026);
    }
    detailLabel_->setText(text);
}

void StatCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // The secondary background level: a step away from the window colour.
    p.fillPath(path, ThemeTints::raised(palette()));
    QFrame::paintEvent(event);
}

} // namespace qm
