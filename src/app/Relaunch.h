#pragma once
// Starting the program again after this process, for a restore to go in.
// The new process is told our process id and waits for our end before it
// does anything else: until then this process still holds the session's
// name (the new one would hand its arguments to it and stop) and the
// catalog's stores (which the restore moves aside).
#include <QString>
#include <QStringList>

namespace qm::Relaunch {

inline constexpr const char* waitVariable = "QUILLMARSH_RELAUNCH_AFTER";
inline constexpr int waitTimeoutMs = 30'000;

// Starts `program` detached with `arguments`, told to wait for this process.
bool startAfterThisProcess(const QString& program, const QStringList& arguments);

// In a relaunched process: waits (at most `timeoutMs`) for the process
// named by the variable to end, then removes the variable so that nothing
// started from here waits too. Does nothing without it.
void waitForPreviousInstance(int timeoutMs = waitTimeoutMs);

// Whether a process has ended (an unreaped one counts as ended).
bool hasEnded(qint64 pid);

} // namespace qm::Relaunch
