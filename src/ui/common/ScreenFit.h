#pragma once
// Windows and sheets never taller or wider than the screen they open on:
// the size a window would like, cut down to the screen's work area (less
// room for the window's frame). What no longer fits scrolls inside it.
#include <QSize>

class QWidget;

namespace qm::ScreenFit {

// Height kept free for the title bar and frame the desktop adds.
inline constexpr int frameAllowance = 48;

QSize within(const QWidget* widget, QSize wanted);

} // namespace qm::ScreenFit
