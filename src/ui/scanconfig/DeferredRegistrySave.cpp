/*
 * Restarts one scheduler task at each edit; that task, flush() or the destructor then writes the
 * registry, with task_ holding the waiting task's id.
 */
#include "DeferredRegistrySave.h"

#include "AppState.h"
#include "RegistryStore.h"

namespace qm {

DeferredRegistrySave::DeferredRegistrySave(AppState& app, QObject* parent) : QObject(parent), app_(&app) {}

DeferredRegistrySave::~DeferredRegistrySave()
{
    flush();
}

void DeferredRegistrySave::changed()
{
    if (!app_)
        return;
    if (task_ != 0)
        app_->scheduler().cancel(task_);
    task_ = app_->scheduler().runAfter(delayMs, this, [this] {
        task_ = 0;
        if (app_)
            app_->container().save();
    });
}

void DeferredRegistrySave::flush()
{
    if (task_ == 0)
        return;
    const uint64_t task = task_;
    // Cleared before save(), so a flush() reached from within it returns at once.
    task_ = 0;
    if (!app_)
        return;
    app_->scheduler().cancel(task);
    app_->container().save();
}

} // namespace qm
