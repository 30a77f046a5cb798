/*
 * Builds a menu whose items each edit one part of AppState's search options. A choice copies the
 * current options, changes one field and assigns the whole back. The searchOptionsChanged signal
 * then brings the ticks, icon, tooltip and reset item into line, so changes made elsewhere show
 * here as well. The button holds no options of its own.
 */
#include "SearchOptionsMenu.h"

#include "AppState.h"

#include "SymbolIcons.h"

#include <QActionGroup>
#include <QMenu>

namespace qm {

// Options equal to a default-constructed SearchOptions get the plain symbol; a single differing
// field is enough for the other one.
QString SearchOptionsMenu::symbolName(const SearchOptions& options)
{
    return options == SearchOptions{} ? QStringLiteral("slider.horizontal.3")
                                      : QStringLiteral("slider.horizontal.below.rectangle");
}

QString SearchOptionsMenu::tooltip(const SearchOptions& options)
{
    if (options == SearchOptions{})
        return QString::fromLatin1(defaultTooltip);
    return QStringLiteral("Search options: ") + options.summary();
}

SearchOptionsMenu::SearchOptionsMenu(AppState& app, QWidget* parent) : QToolButton(parent), app_(app)
{
    setText(QStringLiteral("Options"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // No menu arrow beside the button.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));

    auto* menu = new QMenu(this);
    using Flag = bool SearchOptions::*;
    // Pairs each title with a pointer to its bool member, so one loop can serve all the switches.
    // A further bool option needs one more row.
    const std::pair<const char*, Flag> switches[] = {
        {"Match Case", &SearchOptions::matchCase},
        {"Accents Matter", &SearchOptions::diacriticSensitive},
        {"Tolerate Typos", &SearchOptions::fuzzy},
        {"Regular Expression", &SearchOptions::regex},
        {"Also Search by Meaning", &SearchOptions::semantic},
        {"Words Also Match Device Names", &SearchOptions::includeDeviceText},
    };
    for (const auto& [title, flag] : switches) {
        QAction* a = menu->addAction(QString::fromLatin1(title));
        a->setCheckable(true);
        // Marks the switches apart from the mode, scope and reset items, which carry no such data.
        a->setData(QStringLiteral("switch"));
        // Listens to triggered, not toggled: setChecked does not emit triggered, so bringing the
        // tick into line below cannot write the options again.
        connect(a, &QAction::triggered, this, [this, f = flag](bool on) {
            SearchOptions o = app_.searchOptions();
            o.*f = on;
            app_.setSearchOptions(o);
        });
        // The action is the context object, so the connection ends when the action is destroyed.
        connect(&app_, &AppState::searchOptionsChanged, a, [this, a, f = flag] { a->setChecked(app_.searchOptions().*f); });
        a->setChecked(app_.searchOptions().*flag);
    }
    menu->addSeparator();

    QMenu* match = menu->addMenu(QStringLiteral("Match"));
    // The group is exclusive by default, so ticking one mode unticks the one before.
    auto* modes = new QActionGroup(match);
    for (TextMatchMode m : TextMatchModes::allCases()) {
        QAction* a = match->addAction(TextMatchModes::title(m));
        a->setCheckable(true);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, m] {
            SearchOptions o = app_.searchOptions();
            o.mode = m;
            app_.setSearchOptions(o);
        });
        auto sync = [this, a, m] { a->setChecked(app_.searchOptions().mode == m); };
        connect(&app_, &AppState::searchOptionsChanged, a, sync);
        // Sets the first state by hand, since the signal reports later changes.
        sync();
    }
    QMenu* where = menu->addMenu(QStringLiteral("Search In"));
    auto* scopes = new QActionGroup(where);
    for (SearchScope s : SearchScopes::allCases()) {
        QAction* a = where->addAction(SearchScopes::title(s));
        a->setCheckable(true);
        scopes->addAction(a);
        connect(a, &QAction::triggered, this, [this, s] {
            SearchOptions o = app_.searchOptions();
            o.scope = s;
            app_.setSearchOptions(o);
        });
        auto sync = [this, a, s] { a->setChecked(app_.searchOptions().scope == s); };
        connect(&app_, &AppState::searchOptionsChanged, a, sync);
        sync();
    }
    menu->addSeparator();
    QAction* reset = menu->addAction(QStringLiteral("Reset Search Options"));
    reset->setObjectName(QStringLiteral("reset"));
    // Skips the assignment when the options already are the defaults.
    connect(reset, &QAction::triggered, this, [this] {
        if (app_.searchOptions() != SearchOptions{})
            app_.setSearchOptions(SearchOptions{});
    });
    // Has to come before refresh, which looks for the reset item through menu().
    setMenu(menu);
    connect(&app_, &AppState::searchOptionsChanged, this, &SearchOptionsMenu::refresh);
    refresh();
}

// Searches level by level from the top menu, so a top-level item wins over one with the same text
// in a submenu. The text must match exactly, and a submenu's own title, such as "Match", is found
// too. Gives null when nothing matches.
QAction* SearchOptionsMenu::action(const QString& text) const
{
    QList<QMenu*> menus{menu()};
    while (!menus.isEmpty()) {
        QMenu* m = menus.takeFirst();
        for (QAction* a : m->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                menus.append(a->menu());
        }
    }
    return nullptr;
}

void SearchOptionsMenu::refresh()
{
    const SearchOptions& o = app_.searchOptions();
    const bool plain = o == SearchOptions{};
    setIcon(SymbolIcons::icon(symbolName(o)));
    // Leaves the symbol's name readable as a dynamic property beside the icon made from it.
    setProperty("symbolName", symbolName(o));
    setToolTip(tooltip(o));
    // With the options at their defaults there is nothing to reset, so the item is greyed out.
    if (QAction* reset = action(QStringLiteral("Reset Search Options")))
        reset->setEnabled(!plain);
}

} // namespace qm
