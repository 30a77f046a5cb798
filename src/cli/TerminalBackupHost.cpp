/*
 * Checks the registry for devices (none without a registry) and asks the restore question on the
 * terminal, where 0 means go ahead and 1 means decline.
 */
#include "TerminalBackupHost.h"

#include "Device.h"

#include <QTextStream>

#include <cstdio>

namespace qm::cli {

bool TerminalBackupHost::hasAnyDevice()
{
    return stores_.registry && !stores_.registry->fetch<Device>().isEmpty();
}

std::optional<int> TerminalDesktop::confirm(const Confirmation& question)
{
    if (yes_)
        return 0;
    QTextStream out(stdout);
    // The window's text speaks of a relaunch; here nothing is running.
    out << question.message << "\n"
        << "It is applied the next time Quillmarsh opens the catalog; the current catalog is then kept in the "
           "Backups folder as \"Quillmarsh-PreRestore-...\".\n"
        << "Restore? [y/N] ";
    out.flush();
    QTextStream in(stdin);
    // At end of input the answer is empty and declines, so a command run without a terminal
    // restores only with --yes.
    const QString answer = in.readLine().trimmed().toLower();
    if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
        return 0;
    return 1;
}

} // namespace qm::cli
