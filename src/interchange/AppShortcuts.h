#pragma once
// The actions offered without any set-up by the user: five of the catalog
// actions, each run with its parameters at their defaults (one without a
// default is asked for when it runs), with the phrases that name it, a short
// title and the symbol it is shown with. There is no voice host here, so the
// phrases are kept as data; the desktop entry offers the five as its
// actions, named by the short title and started with "--desktop".
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

struct AppShortcut {
    QString commandName; // the catalog action it runs
    QStringList phrases; // each holds applicationNameToken once
    QString shortTitle;
    QString systemSymbol; // a symbol name of the window's icon table
    bool operator==(const AppShortcut&) const = default;
};

namespace QuillmarshShortcuts {

// Where a phrase names the application; the host puts the name in.
inline constexpr const char* applicationNameToken = "${applicationName}";

// Built afresh at each call, in a fixed order.
QList<AppShortcut> appShortcuts();

} // namespace QuillmarshShortcuts

} // namespace qm
