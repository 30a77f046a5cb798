#pragma once
// Where Qt's messages go, and with them those of the libraries that report
// through Qt (the image readers' "libpng warning: ..." among them): to a
// debug log file, never to the user's terminal, unless asked for with
// setEcho (the --verbose flag) or with QT_LOGGING_RULES in the environment.
// Fatal messages are always shown. The log is kept small: at install, a log
// over a megabyte is moved aside (one older log is kept).
#include <QString>

namespace qm::DebugLog {

// Installs the message handler writing to `filePath` (its folder is made).
void install(const QString& filePath);

// Also writes every message to stderr.
void setEcho(bool echo);

// The default log file: "debug.log" in the application's cache folder.
QString defaultPath();

} // namespace qm::DebugLog
