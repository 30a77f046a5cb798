#pragma once
// Where the messages of Qt and of the libraries below it go: to a debug log
// file, never to the user's terminal, unless asked for with setEcho (the
// --verbose flag) or with QT_LOGGING_RULES in the environment. Qt's messages
// come through its message handler; libraries that print to stderr
// themselves (libpng's "libpng error: Read Error") are caught by pointing
// the process's stderr at the log, so what the program itself tells the
// user goes through terminal() instead. Fatal messages are always shown.
// The log is kept small: at install, a log over a megabyte is moved aside
// (one older log is kept).
#include <QString>

#include <cstdio>

namespace qm::DebugLog {

// Installs the message handler writing to `filePath` (its folder is made).
void install(const QString& filePath);

// Also writes every message to the terminal, and lets libraries print there.
void setEcho(bool echo);

// The stderr the program was started with, for what the user must see.
std::FILE* terminal();

// The default log file: "debug.log" in the application's cache folder.
QString defaultPath();

} // namespace qm::DebugLog
