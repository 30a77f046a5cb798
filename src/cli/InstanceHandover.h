#pragma once
// The running application as a command meets it: the process that owns the
// application's name on the session bus, whether its main thread answers
// within a few seconds, and whether the process holding the catalog folder's
// lock is an application (which a command must not wait for: it holds the
// lock for as long as it runs) or another command (which ends).
#include <QDBusConnection>
#include <QString>
#include <QTextStream>

#include <optional>

namespace qm::cli {

// The process of the running application on the session bus, if one runs:
// the one test every command makes of whether the application runs.
std::optional<qint64> runningInstance(const QDBusConnection& bus = QDBusConnection::sessionBus());

// True when the application answers; otherwise says on `err` that process
// `pid` does not answer and what was not done.
bool instanceAnswers(const QString& command, qint64 pid, const QString& nothingDone, QTextStream& err);

// Whether process `pid` was started as the application rather than as a
// command (read from its command line).
bool isApplicationProcess(qint64 pid);

// The line for a lock held by the running application, which answers here
// but does not take this command's work: only one process writes the
// catalog. `doneByApplication` says what it does itself, when anything.
QString besideApplicationText(const QString& command, qint64 pid, const QString& doneByApplication,
                              const QString& nothingDone);

// The line for a lock held by an application that cannot be reached here.
QString unreachableHolderText(const QString& command, qint64 pid, const QString& nothingDone);

} // namespace qm::cli
