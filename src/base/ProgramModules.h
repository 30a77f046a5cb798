#pragma once
// The modules the program loads when it needs them (the file readers, the
// window), from lib/quillmarsh beside the folder of the executable, in the
// build tree as installed. Their files are opened once at start-up and the
// descriptors kept (closed on exec): a module is later loaded from its own
// descriptor, so an upgrade or rebuild that replaces the files meanwhile is
// never mixed with the program already running. Each module carries the build
// stamp of the program it was built with; one that carries another is refused.
#include <QString>
#include <QStringList>

namespace qm::ProgramModules {

// The folder the modules are in.
QString folder();

// Opens the module files named and notes the program's own build stamp.
// Called once, before anything may load a module; a file that cannot be
// opened is refused when it is loaded.
void keep(const QStringList& fileNames, const char* stamp);

// Loads a module kept at start-up (once; later calls give the same handle,
// or the same refusal). Null with `problem` set to why when it cannot be.
void* load(const QString& fileName, QString& problem);

// The text that starts every build stamp; what follows tells the builds apart.
inline constexpr char stampMark[] = "quillmarsh-build-stamp:";

} // namespace qm::ProgramModules
