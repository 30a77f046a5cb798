#pragma once
// Where the system tools this program runs are found. Only the fixed tool
// folders are searched, never PATH, so a program of the same name planted in
// a user's folder is never run.
#include <QString>

namespace qm::SystemTools {

// Absolute path of the executable `name` in /usr/sbin, /usr/bin, /sbin or
// /bin (first found), else empty.
QString find(const QString& name);

} // namespace qm::SystemTools
