#include "PaneFormKit.h"

#include "ScaledFont.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qm {

namespace PaneFormKit {

QGroupBox* section(const QString& title, const QString& objectName)
{
    auto* box = new QGroupBox(title);
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    return box;
}

QBoxLayout* rows(QGroupBox* section)
{
    return static_cast<QBoxLayout*>(section->layout());
}

QLabel* caption(const QString& text, const QFont& base, double scale)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(scaledFont(base, scale));
    return label;
}

QWidget* labelledRow(const QString& label, QWidget* value, Qt::Alignment labelAlignment)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    // The values of a section line up behind labels of one width.
    name->setMinimumWidth(labelWidth);
    line->addWidget(name, 0, labelAlignment);
    line->addWidget(value, 1);
    return row;
}

void askToConfirm(QWidget* parent, const Confirmation& ask, QObject* context, std::function<void()> confirmed)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(ask.objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(ask.text);
    box->setInformativeText(ask.informativeText);
    QPushButton* destroy = box->addButton(ask.buttonText, QMessageBox::DestructiveRole);
    destroy->setObjectName(ask.buttonObjectName);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QDialog::finished, context, [box, destroy, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == destroy)
            confirmed();
    });
    box->open();
}

} // namespace PaneFormKit

void PaneTints::add(QWidget* widget, Tint tint)
{
    entries_.removeIf([widget](const Entry& e) { return !e.widget || e.widget == widget; });
    entries_.append({widget, tint});
}

void PaneTints::apply(const QPalette& palette)
{
    for (const Entry& e : std::as_const(entries_)) {
        if (!e.widget)
            continue;
        QPalette p = e.widget->palette();
        // The disabled text colour is too faint for the paragraphs these panes
        // explain themselves in.
        const QColor c =
            e.tint == Tint::Secondary ? ThemeTints::caption(palette) : ThemeTints::color(e.tint, palette);
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        e.widget->setPalette(p);
    }
}

PaneStepper::PaneStepper(int minimum, int maximum, int step, std::function<QString(int)> text, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum), text_(std::move(text))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    line->addWidget(label_);
    auto* pair = new QVBoxLayout;
    pair->setSpacing(0);
    up_ = new QToolButton;
    up_->setObjectName(QStringLiteral("stepUp"));
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton;
    down_->setObjectName(QStringLiteral("stepDown"));
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setFixedSize(18, 11);
        b->setAutoRepeat(true);
        pair->addWidget(b);
    }
    line->addLayout(pair);
    line->addStretch(1);
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    showValue();
}

void PaneStepper::setValue(int value)
{
    value_ = value;
    showValue();
}

QString PaneStepper::text() const
{
    return label_->text();
}

void PaneStepper::stepBy(int steps)
{
    const int next = std::clamp(value_ + steps * step_, minimum_, maximum_);
    if (next == value_)
        return;
    value_ = next;
    showValue();
    emit valueChanged(value_);
}

void PaneStepper::showValue()
{
    label_->setText(text_(value_));
    up_->setAccessibleName(QStringLiteral("Increase: ") + label_->text());
    down_->setAccessibleName(QStringLiteral("Decrease: ") + label_->text());
    up_->setEnabled(value_ < maximum_);
    down_->setEnabled(value_ > minimum_);
}

PaneElidedLabel::PaneElidedLabel(int lines, QWidget* parent) : QLabel(parent), lines_(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PaneElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    setToolTip(text);
    relayout();
}

QSize PaneElidedLabel::minimumSizeHint() const
{
    return {40, QLabel::minimumSizeHint().height()};
}

QSize PaneElidedLabel::sizeHint() const
{
    return {std::min(QLabel::sizeHint().width(), 360), QLabel::sizeHint().height()};
}

void PaneElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        relayout();
}

void PaneElidedLabel::relayout()
{
    const QFontMetrics fm(font());
    const int width = std::max(40, contentsRect().width());
    QString shown;
    if (fm.horizontalAdvance(full_) <= width) {
        shown = full_;
    } else if (lines_ == 1) {
        shown = fm.elidedText(full_, Qt::ElideMiddle, width);
    } else {
        // The beginning fills the first line; the end of the rest fills the
        // last, shortened in the middle when it is still too long.
        qsizetype fits = 1;
        while (fits < full_.size() && fm.horizontalAdvance(full_.left(fits + 1)) <= width)
            ++fits;
        shown = full_.left(fits) + QLatin1Char('\n') + fm.elidedText(full_.mid(fits), Qt::ElideMiddle, width);
    }
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

} // namespace qm
