#pragma once
// The options button of the results header: a pull-down menu of the six
// switches, the match mode, where words are looked for, and a reset. It
// edits AppState's search options only, one assignment per choice, and its
// icon and tooltip say whether anything differs from the defaults. The
// host places it in its header; it needs nothing but the application state.
#include "SearchOptions.h"

#include <QString>
#include <QToolButton>

class QAction;

namespace qm {

class AppState;

class SearchOptionsMenu : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char* defaultTooltip =
        "Search options: match case, accents, typos, regex, match mode, where to search";

    // The symbol the button shows and its tooltip for these options.
    static QString symbolName(const SearchOptions& options);
    static QString tooltip(const SearchOptions& options);

    explicit SearchOptionsMenu(AppState& app, QWidget* parent = nullptr);

    // The menu item with this text, top level or in a submenu.
    QAction* action(const QString& text) const;

private:
    void refresh();

    AppState& app_;
};

} // namespace qm
