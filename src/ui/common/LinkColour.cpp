/*
 * Sets a widget's text colour from its own palette and sets it again whenever that palette
 * changes. followColour() applies the colour once, then installs a Follower that listens for
 * PaletteChange; follow() and followSecondary() only supply the colour function.
 */
#include "LinkColour.h"

#include "ThemeTints.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qm {

namespace {

using ColourOf = std::function<QColor(const QPalette&)>;

void apply(QWidget* w, const ColourOf& colourOf)
{
    const QColor colour = colourOf(w->palette());
    // Setting a palette raises another PaletteChange, which leads back here through Follower; this
    // early return ends that loop.
    if (w->palette().color(QPalette::ButtonText) == colour && w->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette p = w->palette();
    // The Disabled group is left alone, so a disabled widget keeps its usual disabled text colour.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::ButtonText, colour);
        p.setColor(group, QPalette::WindowText, colour);
    }
    w->setPalette(p);
}

void applyNowAndLater(QWidget* w, const ColourOf& colourOf)
{
    apply(w, colourOf);
    // The widget is the timer's context, so the call is dropped if the widget is destroyed first.
    // The function is captured by copy because the reference may no longer be valid by then.
    QTimer::singleShot(0, w, [w, colourOf] { apply(w, colourOf); });
}

// Reapplies the colour when the palette the widget inherits changes; the
// change it makes itself settles at once (the colour is then the same).
class Follower : public QObject {
public:
    Follower(QWidget* w, ColourOf colourOf) : QObject(w), colourOf_(std::move(colourOf)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            if (auto* w = qobject_cast<QWidget*>(watched))
                applyNowAndLater(w, colourOf_);
        return false;
    }

private:
    ColourOf colourOf_;
};

} // namespace

void LinkColour::followColour(QWidget* widget, std::function<QColor(const QPalette&)> colour)
{
    applyNowAndLater(widget, colour);
    // The widget is the filter's parent and deletes it. The colour function is moved only here,
    // after its last use above.
    widget->installEventFilter(new Follower(widget, std::move(colour)));
}

void LinkColour::follow(QWidget* widget)
{
    followColour(widget, [](const QPalette& p) { return ThemeTints::link(p); });
}

void LinkColour::followSecondary(QWidget* widget)
{
    followColour(widget, [](const QPalette& p) { return ThemeTints::secondary(p); });
}

} // namespace qm
