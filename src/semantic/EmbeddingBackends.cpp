/*
 * Holds a process-wide, mutex-guarded list of backends together with the chosen id, and works out
 * from them which backend to use. Registration and choice only write that state; a lookup copies
 * the list under the lock, adds the built-in backend if needed, and searches the copy. The copies
 * are shared pointers, so a backend replaced meanwhile lives on for whoever still holds it.
 */
#include "EmbeddingBackends.h"

#include "WordVectorBackend.h"

#include <mutex>

namespace qm::EmbeddingBackends {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<BackendPtr> registered; // guarded by mutex
    std::optional<QString> chosenID;    // guarded by mutex
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void registerBackend(BackendPtr backend)
{
    if (!backend)
        return;
    Registry& r = registry();
    const QString id = backend->id();
    std::lock_guard lock(r.mutex);
    // These id() calls run under the lock, and the mutex is not recursive, so no backend's id()
    // may call back into this registry.
    std::erase_if(r.registered, [&](const BackendPtr& b) { return b->id() == id; });
    r.registered.push_back(std::move(backend));
}

void setChosenID(const std::optional<QString>& id)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.chosenID = id;
}

std::vector<BackendPtr> available()
{
    // The built-in backend is made (and its table mapped) outside the
    // registry's lock, so a slow first load never blocks a registration.
    BackendPtr builtIn = WordVectorBackend::shared();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<BackendPtr> out = r.registered;
    for (const BackendPtr& b : out) {
        if (b->id() == WordVectorBackend::builtInID())
            return out;
    }
    if (builtIn)
        out.push_back(std::move(builtIn));
    return out;
}

BackendPtr current()
{
    // available() takes the lock itself, so it must be called before the lock below, not inside
    // it. A chosen id that matches nothing in the list is no error: the built-in backend is tried
    // next.
    const std::vector<BackendPtr> list = available();
    std::optional<QString> chosen;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        chosen = r.chosenID;
    }
    if (chosen) {
        for (const BackendPtr& b : list) {
            if (b->id() == *chosen)
                return b;
        }
    }
    for (const BackendPtr& b : list) {
        if (b->id() == WordVectorBackend::builtInID())
            return b;
    }
    return list.empty() ? nullptr : list.front();
}

void resetForTesting()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registered.clear();
    r.chosenID.reset();
}

} // namespace qm::EmbeddingBackends
