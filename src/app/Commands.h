#pragma once
// The command-line actions of quillmarsh, one function per command, each in
// its own file. Each takes the arguments after its name and returns the
// process exit code; the application object exists already.
#include <QStringList>

namespace qm::app {

// No arguments: where the catalog is, its schema version and item count.
int runInfo();

// "scan FOLDER [--profile quick|standard|deep]".
int runScan(const QStringList& arguments);

// "search QUERY [--limit N] [--json]".
int runSearch(const QStringList& arguments);

} // namespace qm::app
