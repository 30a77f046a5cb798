#pragma once
// Where a user finds the README: installed with the program
// (PREFIX/share/doc/quillmarsh/README.md, beside PREFIX/bin), else, for a
// program run from its build folder, the source tree's.
#include <QString>

namespace qm::ReadmeLocation {

QString path();

} // namespace qm::ReadmeLocation
