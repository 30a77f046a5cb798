#pragma once
// The program's version: the project's, which the Debian package carries too.
#include <QString>

namespace qm::cli {

QString programVersion();

// "quillmarsh --version": "quillmarsh VERSION" on stdout; returns 0.
int printVersion();

} // namespace qm::cli
