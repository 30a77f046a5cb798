/*
 * Ties one flag to SQLite connections in two ways: making the request interrupts each watched
 * handle, and a progress handler lets later statements notice the flag. Registering a watch and
 * making the request exclude each other through the mutex, so a handle is either refused at
 * registration or found in the list.
 */
#include "StopRequest.h"

#include "SQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>

namespace qm {

namespace {

// Virtual machine steps between two looks at the request: a look is one
// atomic load, and a thousand steps take microseconds.
constexpr int kStepsPerLook = 1000;

} // namespace

void StopRequest::request()
{
    const std::lock_guard lock(mutex_);
    // Set before the interrupts, so a statement begun just after its interrupt still finds the
    // flag.
    requested_.store(true);
    for (sqlite3* handle : watched_)
        sqlite3_interrupt(handle);
}

int StopRequest::progress(void* request)
{
    return static_cast<const StopRequest*>(request)->requested() ? 1 : 0;
}

StopRequest::Watch::Watch(StopRequest* request, SQLiteConnection& connection)
    : request_(request), handle_(connection.handle())
{
    if (!request_)
        return;
    const std::lock_guard lock(request_->mutex_);
    if (request_->requested())
        throw SQLiteError(QStringLiteral("interrupted"));
    request_->watched_.push_back(handle_);
    sqlite3_progress_handler(handle_, kStepsPerLook, &StopRequest::progress, request_);
}

void StopRequest::Watch::stopNow() const
{
    if (request_ && request_->requested())
        throw SQLiteError(QStringLiteral("interrupted"));
}

StopRequest::Watch::~Watch()
{
    if (!request_)
        return;
    // Held until the handle has left the list, so no interrupt from this request arrives after the
    // destructor returns.
    const std::lock_guard lock(request_->mutex_);
    sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    auto& watched = request_->watched_;
    watched.erase(std::find(watched.begin(), watched.end(), handle_));
}

} // namespace qm
