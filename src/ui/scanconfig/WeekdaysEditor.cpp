/*
 * Shows the bound set of weekdays as a row of checkable buttons in the order of the locale's week.
 * A toggle reads the set, changes one day, writes it and refreshes the buttons from what was kept.
 * A change of locale rebuilds the buttons, while a change of palette only restyles them.
 */
#include "WeekdaysEditor.h"

#include "ScheduleValueRules.h"
#include "ScaledFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace qm {

namespace Rules = ScheduleValueRules;

WeekdaysEditor::WeekdaysEditor(ValueBinding<std::set<int>> weekdays, QWidget* parent)
    : QWidget(parent), weekdays_(std::move(weekdays))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    build();
}

void WeekdaysEditor::build()
{
    // The cast relies on the constructor installing a QHBoxLayout before it calls build().
    auto* line = static_cast<QHBoxLayout*>(layout());
    for (QPushButton* b : buttons_)
        delete b;
    buttons_.clear();
    const QLocale shown = locale();
    for (const int day : Rules::weekdayOrder(shown.firstDayOfWeek())) {
        auto* b = new QPushButton(shown.dayName(Rules::qtDay(day), QLocale::ShortFormat));
        b->setObjectName(QStringLiteral("weekday"));
        // The stored day number travels with the button, since its position depends on the locale;
        // refresh() reads it back.
        b->setProperty("weekday", day);
        b->setCheckable(true);
        b->setFont(scaledFont(font(), 0.85));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
        b->setMaximumWidth(b->minimumWidth() + 8);
        line->insertWidget(buttons_.size(), b, 0, Qt::AlignVCenter);
        connect(b, &QPushButton::toggled, this, [this, day](bool on) {
            weekdays_.set(Rules::withWeekday(weekdays_.get(), day, on));
            // Switching off the last day leaves the set as it was, so this checks the button
            // again.
            refresh();
        });
        buttons_.append(b);
    }
    // True on the first build only. Deleted buttons leave the layout but the stretch stays, so a
    // rebuild counts 8 items against 7 buttons and adds no second one.
    if (line->count() == buttons_.size())
        line->addStretch(1);
    paintButtons();
    refresh();
}

void WeekdaysEditor::paintButtons()
{
    // The style's sunken look alone is hard to tell from a raised button in
    // dark palettes: a chosen day wears the selection colour. The colours
    // are written out, and again at each palette change.
    const QPalette p = palette();
    const QString sheet =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                       "padding: 2px 6px; }"
                       "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
            .arg(p.color(QPalette::Button).name(), p.color(QPalette::ButtonText).name(),
                 p.color(QPalette::Mid).name(), p.color(QPalette::Highlight).name(),
                 p.color(QPalette::HighlightedText).name());
    for (QPushButton* b : buttons_)
        b->setStyleSheet(sheet);
}

void WeekdaysEditor::refresh()
{
    const std::set<int> days = weekdays_.get();
    for (QPushButton* b : buttons_) {
        // Otherwise setChecked() would raise toggled and write the set from within its own
        // display.
        const QSignalBlocker quiet(b);
        b->setChecked(days.count(b->property("weekday").toInt()) > 0);
    }
}

void WeekdaysEditor::changeEvent(QEvent* event)
{
    // An empty list means build() has not run yet, and there may be no layout to fill.
    if (event->type() == QEvent::LocaleChange && !buttons_.isEmpty())
        build();
    if (event->type() == QEvent::PaletteChange)
        paintButtons();
    QWidget::changeEvent(event);
}

} // namespace qm
