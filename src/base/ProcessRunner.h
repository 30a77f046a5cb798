#pragma once
// The one way the program runs an external command-line tool: a fixed
// executable path and argument list (never a shell), optional input, both
// output streams collected in full, and a time-out that really ends the tool.
//
// The tool runs in a process group of its own. When the time-out passes
// while it still runs, the group gets SIGTERM and, after a short grace,
// SIGKILL; reading stops soon after that even when some descendant that left
// the group still holds a pipe open, so no call outlives its time-out by
// more than the grace. The exit status is handed back, never judged: callers
// decide what a non-zero status means. No state is kept between calls, and
// calls may run on several threads at once.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm::ProcessRunner {

struct Output {
    // The exit code when the tool exited, the signal number when a signal
    // ended it; 0 means success.
    int32_t status = 0;
    // Everything the tool wrote to standard output, unaltered.
    QByteArray stdout;
    // Standard error as strict UTF-8; empty when those bytes are not valid.
    QString stderr;

    bool operator==(const Output&) const = default;
};

// How long a tool that outlived its time-out gets after SIGTERM before
// SIGKILL.
inline constexpr double terminationGraceSeconds = 2.0;

// Runs `path` with `arguments`. Standard input is a pipe that receives
// `input` and is then closed, or the null device when no input is given.
// Blocks until the tool has ended and both its output streams are at end of
// file, or until the time-out and grace have passed. Nothing when `path` is
// not an executable regular file or the tool cannot be started.
std::optional<Output> runProcess(const QString& path, const QStringList& arguments,
                                 const std::optional<QByteArray>& input, double timeoutSeconds);

// The folders searched for tools, in order. The process's PATH is not used.
QStringList searchFolders();

// The first executable found, trying each name in all folders before the
// next name.
std::optional<QString> which(const QStringList& names, const QStringList& folders = searchFolders());

// True for an existing regular file the current user may execute.
bool isExecutableFile(const QString& path);

} // namespace qm::ProcessRunner
