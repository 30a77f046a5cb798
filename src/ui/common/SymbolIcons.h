#pragma once
// The icons of the interface by their symbol names ("folder.fill",
// "externaldrive.fill.badge.checkmark", the kinds' symbol names): one table
// maps each to a freedesktop icon name looked up in the icon theme, with a
// small drawing bundled in the program for when the theme lacks it, so a
// symbol never comes out empty.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace qm::SymbolIcons {

// The theme icon for the symbol, else its bundled drawing; a symbol the
// table does not know gets the generic document drawing.
QIcon icon(const QString& symbolName);

// The symbol drawn in one colour (its shape kept, its colours replaced), for
// symbols the interface shows in a state colour.
QPixmap tinted(const QString& symbolName, int size, const QColor& color);

// The freedesktop name the symbol maps to; empty when the table lacks it.
QString themeName(const QString& symbolName);

// Every symbol the table knows.
QStringList symbols();

// Uses the installed Adwaita theme when the platform names none (a bare X
// session, Xvfb), so theme lookups find the installed icons.
void useInstalledTheme();

} // namespace qm::SymbolIcons
