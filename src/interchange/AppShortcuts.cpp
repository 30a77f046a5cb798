/*
 * Builds the fixed table of shortcuts, each tying a command name to its phrases, short title and
 * symbol. The phrases come from one helper that inserts the application name's token, leaving the
 * name itself to the host.
 */
#include "AppShortcuts.h"

namespace qm::QuillmarshShortcuts {

namespace {

QString phrase(const char* before, const char* after = "")
{
    // phrase("Ask ", " where my file is") gives "Ask ${applicationName} where my file is". No
    // space is added, so each part must bring its own.
    return QString::fromLatin1(before) + QLatin1String(applicationNameToken) + QString::fromLatin1(after);
}

} // namespace

QList<AppShortcut> appShortcuts()
{
    // The first text of each entry must match a catalog action's command name exactly.
    return {
        {QStringLiteral("where-is"),
         {phrase("Where is a file in "), phrase("Find where a file is stored in "), phrase("Ask ", " where my file is")},
         QStringLiteral("Where Is File"),
         QStringLiteral("magnifyingglass.circle")},
        {QStringLiteral("search"),
         {phrase("Search "), phrase("Search my drives in ")},
         QStringLiteral("Search Catalog"),
         QStringLiteral("externaldrive.badge.magnifyingglass")},
        {QStringLiteral("list-drives"),
         {phrase("List drives in "), phrase("Which drives need attention in ")},
         QStringLiteral("List Drives"),
         QStringLiteral("externaldrive")},
        {QStringLiteral("checklist"),
         {phrase("Get shelf pull checklist from "), phrase("Copy pull checklist in ")},
         QStringLiteral("Pull Checklist"),
         QStringLiteral("checklist")},
        {QStringLiteral("scan"),
         {phrase("Scan connected drives in "), phrase("Update drive catalog in ")},
         QStringLiteral("Scan Connected Drives"),
         QStringLiteral("arrow.clockwise.circle")},
    };
}

} // namespace qm::QuillmarshShortcuts
