#pragma once
// The command line of quillmarsh. `run` takes the arguments after the
// program's name: leading "-Key value" pairs are settings for this run, the
// next word names the command (none opens the application) and everything
// after it is the command's own. Each command lives in its own file, takes
// the arguments after its name and returns the process exit code: 0 done,
// 1 failed, 2 a usage error (one line on stderr saying what was wrong),
// 3 cancelled. The application object exists already.
#include "ApplicationRun.h"

#include <QStringList>

namespace qm::cli {

// Without a command the application opens its window through `openWindow`
// (none: it runs without one).
int run(const QStringList& arguments, const WindowFactory& openWindow = {});

// Whether the arguments start the application rather than a command: no
// command, "--headless", or URLs and paths where the command would be.
// Decided before the application object exists, since the application
// needs a graphical one.
bool launchesApplication(const QStringList& arguments);
bool launchesHeadless(const QStringList& arguments);
// "--background": the application without showing a window.
bool launchesInBackground(const QStringList& arguments);
// Whether the command captures files ("scan"): decoding an image may lay out
// text with the font database, which needs a graphical application object
// even where nothing is shown.
bool capturesFiles(const QStringList& arguments);
// "[--headless] [URL|PATH ...]", after the launch settings.
int runApplicationLaunch(const QStringList& arguments, const WindowFactory& openWindow = {});

// "info": where the catalog is, its schema version and item count.
int runInfo();

// "scan FOLDER [--profile quick|standard|deep]"; without a folder, or with
// "--drive DRIVE", Scan Connected Drives in the application.
int runScan(const QStringList& arguments);

// "search QUERY [--limit N] [--json]".
int runSearch(const QStringList& arguments);

// "export FILE [--format csv|json] [--drive ID|LABEL]...".
int runExport(const QStringList& arguments);

// "import FILE [--json]".
int runImport(const QStringList& arguments);

// "backup".
int runBackup(const QStringList& arguments);

// "restore PATH [--yes]".
int runRestore(const QStringList& arguments);

// "index [--device NAME] [--passages] [--cap-mb N] [--stats] [--clear]".
int runIndex(const QStringList& arguments);

// "model status | download [--media] | remove".
int runModel(const QStringList& arguments);
// The catalog actions (ActionCommand.cpp): "where-is TEXT",
// "list-drives [--filter VALUE]", "sample-data load|remove", and
// "entities drive|item [--id ID]... [--matching TEXT]".
int runCatalogAction(const QString& name, const QStringList& arguments);
inline int runWhereIs(const QStringList& a) { return runCatalogAction(QStringLiteral("where-is"), a); }
inline int runListDrives(const QStringList& a) { return runCatalogAction(QStringLiteral("list-drives"), a); }
inline int runSampleData(const QStringList& a) { return runCatalogAction(QStringLiteral("sample-data"), a); }
int runEntities(const QStringList& arguments);
// "summary [QUERY] [--format json|csv|markdown] [--limit N]", "verify DRIVE
// [--max-gb N]", "risk DRIVE", "add-wanted QUERY [--max N]" and
// "checklist [--no-clipboard]".
inline int runSummary(const QStringList& a) { return runCatalogAction(QStringLiteral("summary"), a); }
inline int runVerify(const QStringList& a) { return runCatalogAction(QStringLiteral("verify"), a); }
inline int runRisk(const QStringList& a) { return runCatalogAction(QStringLiteral("risk"), a); }
inline int runAddWanted(const QStringList& a) { return runCatalogAction(QStringLiteral("add-wanted"), a); }
inline int runChecklist(const QStringList& a) { return runCatalogAction(QStringLiteral("checklist"), a); }
// "eject DRIVE": Eject Cataloged Drive, in the application.
inline int runEject(const QStringList& a) { return runCatalogAction(QStringLiteral("eject"), a); }

} // namespace qm::cli
