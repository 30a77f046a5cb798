#pragma once
// Finds the processes that hold files open on a mounted volume with lsof's
// field output, folds it into one holder per process with this application
// first, and renders holders as short lines for people. Every failure (no
// tool, a time-out, output that is not UTF-8) gives an empty list; nothing is
// reported from here.
#include "OpenFileHolder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm::OpenFileHolders {

// Runs lsof with these arguments and a time-out in seconds; nothing when the
// tool is missing or cannot be started, else its standard output (a tool that
// ran past the time-out was stopped and gives what it wrote until then).
using LsofRunner = std::function<std::optional<QByteArray>(const QStringList& arguments, double timeoutSeconds)>;

// The system's lsof, looked up in the fixed tool folders (Debian keeps it in
// /usr/bin); empty when there is none.
QString lsofPath();
// Runs the real tool through the process runner.
LsofRunner systemRunner();

// Holders of files on `mountPath`. Blocks while the tool runs (at most 25 s),
// so callers keep it off the main thread.
QList<OpenFileHolder> list(const QString& mountPath, int32_t selfPID);
QList<OpenFileHolder> list(const QString& mountPath, int32_t selfPID, const LsofRunner& runner);

// Folds lsof "-F pcfn" output; keeps at most `maxFiles` names per process.
QList<OpenFileHolder> parse(const QString& output, int32_t selfPID, int maxFiles);

// One line per holder: "Preview (PID 412) - a.jpg and 2 more".
QString summary(const QList<OpenFileHolder>& holders);

} // namespace qm::OpenFileHolders
