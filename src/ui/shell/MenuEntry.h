#pragma once
// One line of a menu as the shell's menu models describe it, and the
// building of a QMenu from such lines. Menus are rebuilt from their model,
// never edited in place, so what a menu shows is always what its model says.
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace qm {

struct MenuEntry {
    enum class Kind { action, separator, text };
    Kind kind = Kind::action;
    QString id; // stable name of the line (object name of its action)
    QString title;
    QKeySequence shortcut;
    bool enabled = true;
    std::function<void()> run;

    static MenuEntry action(QString id, QString title, std::function<void()> run, QKeySequence shortcut = {})
    {
        MenuEntry e;
        e.id = std::move(id);
        e.title = std::move(title);
        e.run = std::move(run);
        e.shortcut = std::move(shortcut);
        return e;
    }
    // An inert line: shown, never chosen.
    static MenuEntry text(QString title)
    {
        MenuEntry e;
        e.kind = Kind::text;
        e.title = std::move(title);
        e.enabled = false;
        return e;
    }
    static MenuEntry separator()
    {
        MenuEntry e;
        e.kind = Kind::separator;
        return e;
    }
};

namespace MenuBuilding {
// Appends the entries to the menu; inert lines become disabled actions. A
// title's "&" is shown as it stands.
void append(QMenu& menu, const QList<MenuEntry>& entries);
} // namespace MenuBuilding

} // namespace qm
