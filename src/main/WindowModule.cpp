/*
 * Loads the window's shared library, looks up its exported function and keeps the table of entries
 * that function returns for later calls.
 */
#include "WindowModule.h"

#include "ProgramModules.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace qm {

const WindowModule& windowModule()
{
    // The static's initialiser runs once, so later calls neither load nor look up again; a failure
    // exits from inside it.
    static const WindowModule* const module = [] {
        QString problem;
        void* handle = ProgramModules::load(QStringLiteral("libquillmarsh-window.so"), problem);
        using Entry = const WindowModule* (*)();
        const auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, "quillmarsh_window_module")) : nullptr;
        if (!entry) {
            if (problem.isEmpty())
                problem = QStringLiteral("the module has no window");
            std::fprintf(stderr, "quillmarsh: the window could not be loaded (%s)\n",
                         QFile::encodeName(problem).constData());
            std::exit(1);
        }
        return entry();
    }();
    return *module;
}

} // namespace qm
