#include "WindowModule.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace qm {

const WindowModule& windowModule()
{
    static const WindowModule* const module = [] {
        // Asked before the application object exists: the folder of the
        // executable itself.
        const QString file =
            QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                      + QStringLiteral("/../lib/quillmarsh/libquillmarsh-window.so"))
                .absoluteFilePath();
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        using Entry = const WindowModule* (*)();
        const auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, "quillmarsh_window_module")) : nullptr;
        if (!entry) {
            const char* error = dlerror();
            std::fprintf(stderr, "quillmarsh: the window could not be loaded (%s)\n",
                         error ? error : QFile::encodeName(file).constData());
            std::exit(1);
        }
        return entry();
    }();
    return *module;
}

} // namespace qm
