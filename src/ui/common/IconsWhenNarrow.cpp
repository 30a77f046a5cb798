/*
 * Switches a row's tool buttons between text beside the icon and icon only, each time the row is
 * resized or refit() is called. The texts are switched on first, so that the layout's minimum
 * width is measured with them, and are taken away again when that width exceeds the room inside
 * the row's margins.
 */
#include "IconsWhenNarrow.h"

#include <QEvent>
#include <QLayout>
#include <QToolButton>
#include <QWidget>

namespace qm {

IconsWhenNarrow::IconsWhenNarrow(QWidget* row, QLayout* layout, QList<QToolButton*> buttons)
    : QObject(row), row_(row), layout_(layout)
{
    for (QToolButton* b : buttons) {
        buttons_ << b;
        if (b->toolTip().isEmpty())
            b->setToolTip(b->text());
    }
    row->installEventFilter(this);
}

bool IconsWhenNarrow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == row_ && event->type() == QEvent::Resize)
        refit();
    return false;
}

void IconsWhenNarrow::refit()
{
    // Changing the styles can resize the row, which would come back here through the filter; the
    // flag stops that recursion.
    if (fitting_ || row_->width() <= 0)
        return;
    fitting_ = true;
    const auto style = [this](Qt::ToolButtonStyle s) {
        for (QToolButton* b : std::as_const(buttons_))
            if (b)
                b->setToolButtonStyle(s);
        layout_->invalidate();
    };
    style(Qt::ToolButtonTextBesideIcon);
    const QMargins outer = row_->layout() ? row_->layout()->contentsMargins() : QMargins();
    const int room = row_->width() - outer.left() - outer.right();
    // A 300 pixel row with margins of 10 on both sides has room for 280: a minimum of 280 keeps
    // the texts, 281 drops them.
    iconsOnly_ = layout_->minimumSize().width() > room;
    if (iconsOnly_)
        style(Qt::ToolButtonIconOnly);
    fitting_ = false;
}

} // namespace qm
