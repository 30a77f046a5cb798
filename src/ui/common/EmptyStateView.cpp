#include "EmptyStateView.h"

#include "SymbolIcons.h"
#include "ThemeTints.h"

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
    icon_->setPixmap(SymbolIcons::icon(symbol).pixmap(48, 48));
    icon_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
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
    QPalette p = message_->palette();
    p.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, palette()));
    message_->setPalette(p);
}

} // namespace qm
