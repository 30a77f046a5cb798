#pragma once
// The program's own icon, where the desktop shows the program rather than
// one of its screens: the tray, notifications. It is looked up by the name
// the desktop entry uses, so the installed icon (and a theme's own drawing
// of it) wins; the drawing built into the program stands in when no theme
// has it.
#include <QIcon>

namespace qm::AppIcon {

inline constexpr const char* name = "quillmarsh";

QIcon icon();

} // namespace qm::AppIcon
