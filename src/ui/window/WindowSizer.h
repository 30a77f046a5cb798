#pragma once
// Gives the main window a useful size once, after it is first shown: a
// window that comes up narrower than 1100 pixels becomes at most 1360 by
// 820, keeping 40 pixels free left and right and 30 above and below on a
// small screen, centred on the screen's available area. A window that opens
// 1100 or wider, and every later resize by the user, is left alone.
#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

namespace qm {

class WindowSizer : public QObject {
    Q_OBJECT
public:
    // The frame the window gets, or nothing when it keeps its own. Without a
    // screen, a 1440 by 900 area at the origin stands in.
    static std::optional<QRect> frameFor(const QRect& frame, const std::optional<QRect>& available);

    // Watches the window for its first show; acts once, in a later turn of
    // the event loop, then removes itself.
    static void install(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowSizer(QWidget* window);
    void apply();

    QWidget* window_;
};

} // namespace qm
