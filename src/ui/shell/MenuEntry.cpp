/*
 * Fills a QMenu from a list of entries, in list order, turning each into a separator or an action
 * that calls the entry's function when triggered.
 */
#include "MenuEntry.h"

#include <QAction>
#include <QMenu>

namespace qm {

void MenuBuilding::append(QMenu& menu, const QList<MenuEntry>& entries)
{
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        // Names from drives may hold "&", which would otherwise mark a mnemonic.
        QString title = e.title;
        title.replace(u'&', QLatin1String("&&"));
        QAction* action = menu.addAction(title);
        action->setObjectName(e.id);
        // A text entry stays disabled even if its enabled flag is set.
        action->setEnabled(e.kind == MenuEntry::Kind::action && e.enabled);
        if (!e.shortcut.isEmpty())
            action->setShortcut(e.shortcut);
        if (e.run)
            QObject::connect(action, &QAction::triggered, action, [run = e.run] { run(); });
    }
}

} // namespace qm
