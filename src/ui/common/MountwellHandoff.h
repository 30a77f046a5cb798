#pragma once
// Hands an offline volume to Mountwell, the separate mounting application,
// through the desktop: (1) when a program is registered for the
// "mountwell:" scheme, open mountwell://mount?volume=<label>; (2) else start
// the program of the first "mountwell.desktop" or "mountwell-enterprise.desktop"
// entry found in the application folders (tried in that order of names);
// (3) else open the product page setting when it reads as a web address.
// Outcomes are not examined: each step only decides whether it applies.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qm {

class Desktop;

namespace Mountwell {

inline constexpr const char* productPageKey = "mountwellProductPage";
inline constexpr double schemeQuerySeconds = 3.0;

// The label is percent-encoded as a query value, so "&", "=" and "+" in it
// reach Mountwell as part of the name.
QUrl mountURL(const QString& volumeLabel);
// The first entry file of the application, by name first and folder second.
std::optional<QString> findDesktopEntry(const QStringList& folders);
// The program and arguments of the entry's Exec line, field codes dropped;
// nothing when the file has no usable Exec line.
std::optional<QStringList> execCommand(const QString& desktopFile);
// Splits an Exec value as the desktop entry rules quote it.
QStringList splitExec(const QString& exec);

void handOff(Desktop& desktop, const QString& volumeLabel, const QString& productPage);

} // namespace Mountwell
} // namespace qm
