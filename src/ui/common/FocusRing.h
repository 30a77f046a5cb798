#pragma once
// A ring around the control that has the keyboard focus, whatever it is:
// lists, scroll areas, flat link buttons and chips drawn by style sheets
// show no focus of their own under Fusion, so a keyboard user lost track of
// where the next key would go. The ring is a see-through child laid over
// the focused widget's window, just outside the widget, drawn in the
// chosen-segment colour (3:1 against the window); it follows the focus and
// the widget's moves, resizes and hiding. Clicks pass through it. It shows
// for focus that came from the keyboard (Tab, Shift+Tab, a shortcut), as
// desktops do, and stays away from a mouse click's focus.
#include <QObject>
#include <QPointer>

class QWidget;

namespace qm {

class FocusRing : public QObject {
public:
    // Starts following the application's focus (once; later calls do
    // nothing).
    static void install();
    // The application's ring, when installed.
    static FocusRing* instance();

    // The widget the ring is drawn around now; null while it shows none.
    QWidget* target() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* parent);
    void follow(QWidget* now, Qt::FocusReason reason);
    void place();
    void hideRing();

    QPointer<QWidget> target_;
    QPointer<QWidget> ring_; // made again when its window goes
};

} // namespace qm
