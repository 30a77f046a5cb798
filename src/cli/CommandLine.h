#pragma once
// Habits every command keeps: "--help" prints its usage and exits 0, "--"
// ends the options, and a usage error is one line naming the command, what
// was wrong and the usage, with exit code 2.
#include "OpenStores.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace qm::cli {

struct LaunchArguments {
    QStringList settings; // "-Key value" pairs, in order
    QStringList command;  // the command's name and its arguments
};

// Settings are read only before the command's name, so that after it a word
// such as "-draft" stays the command's own (for search, an excluded word).
LaunchArguments splitLaunchArguments(const QStringList& arguments);

bool isHelpOption(const QString& argument);

// Writes "quillmarsh COMMAND: PROBLEM (usage: ...)" and returns 2.
int usageError(const QString& command, const QString& problem, const QString& usage);

// The command's help: its usage line, then the description, then its exit
// codes (0 done, 1 failed, 2 usage error, and 3 for a command that Ctrl+C
// cancels) unless the description says them itself.
int printHelp(const QString& usage, const QString& description, bool cancellable = false);

enum class StoreAccess { read, write };

// The default stores, opened to read (beside a running Quillmarsh, read-only)
// or to write; a failure to open, and a staged restore that had to be
// abandoned, are said on `err`.
std::optional<OpenStores> openStoresSaying(StoreAccess access, QTextStream& err);

} // namespace qm::cli
