/*
 * Builds the widgets that settings panes are assembled from. A pane calls column() once to turn
 * its scroll area into a column ending in a stretch, section() inserts boxes above that stretch,
 * and rows() hands back a box's layout for the caller to fill. The stepper sends its clicks
 * through moveTo(), which alone emits stepped(), while refresh() derives the title, accessible
 * names and enabled buttons from the current value.
 */
#include "SettingsFormKit.h"

#include "ScaledFont.h"
#include "TintedCaption.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

// The value starts at the minimum, and refresh() already calls the title function here, so it must
// not be empty: calling an empty std::function throws.
SettingsStepper::SettingsStepper(int64_t minimum, int64_t maximum, int64_t step, TitleFor title, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), titleFor_(std::move(title)),
      value_(minimum), label_(new QLabel), down_(new QToolButton), up_(new QToolButton)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_->setWordWrap(true);
    layout->addWidget(label_, 1);
    down_->setText(QStringLiteral("\u2212"));
    up_->setText(QStringLiteral("+"));
    for (QToolButton* b : {down_, up_}) {
        // Holding a button down repeats clicked, so stepped() can arrive many times in one press.
        b->setAutoRepeat(true);
        b->setFixedWidth(28);
    }
    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    pair->addWidget(down_);
    pair->addWidget(up_);
    layout->addLayout(pair);
    connect(down_, &QToolButton::clicked, this, &SettingsStepper::stepDown);
    connect(up_, &QToolButton::clicked, this, &SettingsStepper::stepUp);
    refresh();
}

void SettingsStepper::setValue(int64_t value)
{
    // Stored without clamping, so a value outside the range stays as it is until a step moves it.
    value_ = value;
    refresh();
}

void SettingsStepper::stepUp()
{
    // Clamped at both ends because the start may lie outside the range. With range 50 to 20000 and
    // step 50, 10 becomes 60, while -100 reaches -50 and is lifted to 50.
    moveTo(std::max(std::min(value_ + step_, maximum_), minimum_));
}

void SettingsStepper::stepDown()
{
    // With the same range, 75 drops to 25 and is raised to 50, and 30000 drops to 29950 and is cut
    // to 20000.
    moveTo(std::min(std::max(value_ - step_, minimum_), maximum_));
}

QString SettingsStepper::title() const
{
    return label_->text();
}

void SettingsStepper::moveTo(int64_t value)
{
    // A step at an end clamps back to the same value and stops here, so nothing is emitted.
    if (value == value_)
        return;
    // Stored before the signal goes out, so a slot that reads value() sees the new number.
    value_ = value;
    refresh();
    emit stepped(value_);
}

void SettingsStepper::refresh()
{
    // The label must be set first, since both accessible names are built from its text.
    label_->setText(titleFor_(value_));
    // Four of these sit on one pane: each button says what it changes.
    down_->setAccessibleName(QStringLiteral("Decrease: ") + label_->text());
    up_->setAccessibleName(QStringLiteral("Increase: ") + label_->text());
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}

namespace SettingsForm {

QVBoxLayout* column(QScrollArea& pane)
{
    pane.setFrameShape(QFrame::NoFrame);
    pane.setWidgetResizable(true);
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsPaneContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    // Must stay the last item: section() inserts at count() - 1 and relies on it.
    layout->addStretch(1);
    pane.setWidget(content);
    return layout;
}

QGroupBox* section(QVBoxLayout* column, const QString& title)
{
    // The title stands above the box, as a header, rather than in its
    // frame: the rows keep the body font.
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    if (!title.isEmpty()) {
        auto* header = new QLabel(title);
        header->setObjectName(QStringLiteral("settingsSectionHeader"));
        header->setFont(scaledFont(QApplication::font(), 1.0, QFont::DemiBold));
        header->setContentsMargins(4, 0, 0, 0);
        stack->addWidget(header);
    }
    auto* box = new QGroupBox;
    // The visible title is a separate label, so the box carries it for assistive tools.
    box->setAccessibleName(title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    stack->addWidget(box);
    // Before the stretch that keeps the sections at the top.
    column->insertWidget(column->count() - 1, holder);
    return box;
}

QVBoxLayout* rows(QGroupBox* section)
{
    // The cast holds only for boxes made by section(), which gives them a QVBoxLayout.
    return static_cast<QVBoxLayout*>(section->layout());
}

TintedCaption* caption(const QString& text, Tint tint)
{
    auto* label = new TintedCaption(text, tint, 0.85);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget* titled(const QString& title, QWidget* control, bool stretchControl)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title);
    // A mnemonic in the title moves the focus to the control.
    label->setBuddy(control);
    layout->addWidget(label);
    if (stretchControl) {
        layout->addWidget(control, 1);
    } else {
        layout->addStretch(1);
        layout->addWidget(control);
    }
    return row;
}

QWidget* sideBySide(std::initializer_list<QWidget*> widgets, bool trailing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (trailing)
        layout->addStretch(1);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    if (!trailing)
        layout->addStretch(1);
    return row;
}

QCheckBox* toggle(const QString& text)
{
    return new QCheckBox(text);
}

QPushButton* button(const QString& text)
{
    auto* b = new QPushButton(text);
    // Inside a dialog a push button is auto-default, so Enter could press it by accident.
    b->setAutoDefault(false);
    return b;
}

} // namespace SettingsForm

} // namespace qm
