/*
 * Reads the index ahead of time on a separate thread and hands it over at most once. The
 * constructor starts the thread and publishes its Reading through a weak pointer; take() finds it
 * there, joins the thread and moves the index out. The preload object owns the Reading, so it must
 * still be alive when the search asks.
 */
#include "SearchIndexPreload.h"

#include "AcceleratorIndexFile.h"
#include "AcceleratorIndexSegment.h"
#include "SearchIndexDelta.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <thread>

namespace qm {

struct SearchIndexPreload::Reading {
    QString indexPath;
    std::mutex lock; // over the fields below
    std::thread thread;
    std::unique_ptr<AcceleratorIndex> index;
    QByteArray stamp; // of the state `index` holds

    // May be called repeatedly: the first caller joins, later ones find nothing joinable. The
    // reading thread must never take this lock, or the join would wait for ever.
    void wait()
    {
        std::lock_guard hold(lock);
        if (thread.joinable())
            thread.join();
    }
};

namespace {

std::mutex currentLock;
std::weak_ptr<SearchIndexPreload::Reading> current; // the one a search may take from

// The index file with its changes file put in when they extend it, as
// loadSearchIndexAt() reads them; with the stamp of the state it holds.
void readLatest(SearchIndexPreload::Reading& r, const QString& changesPath)
{
    std::optional<AcceleratorIndexFile::Loaded> loaded = AcceleratorIndexFile::load(r.indexPath);
    if (!loaded)
        return;
    QByteArray stamp = loaded->stamp;
    const std::optional<SearchIndexDelta> delta = SearchIndexDelta::load(changesPath);
    if (delta && delta->base == stamp) {
        // Returning here leaves `index` null, so take() finds nothing and the search loads the
        // files itself.
        if (!AcceleratorIndexSegment::apply(
                std::string_view(delta->difference.constData(), size_t(delta->difference.size())), *loaded->index))
            return;
        stamp = delta->to;
    }
    r.index = std::move(loaded->index);
    r.stamp = stamp;
}

} // namespace

SearchIndexPreload::SearchIndexPreload(const QString& catalogFolder)
{
    const QDir folder(catalogFolder);
    const QString indexPath = folder.filePath(AcceleratorIndexFile::fileName);
    if (!QFileInfo::exists(indexPath))
        return;
    std::lock_guard hold(currentLock);
    if (current.lock())
        return;
    auto r = std::make_shared<Reading>();
    r->indexPath = indexPath;
    const QString changesPath = folder.filePath(SearchIndexDelta::fileName);
    try {
        // The thread gets a plain pointer: as an owner it could be the last one and destroy its
        // own joinable std::thread, which ends the program. The destructor's join keeps the
        // pointer valid.
        r->thread = std::thread([r = r.get(), changesPath] {
            try {
                readLatest(*r, changesPath);
            } catch (const std::exception&) {
                r->index.reset();
            }
        });
    } catch (const std::system_error&) {
        return; // no thread: the search reads the file itself
    }
    reading_ = r;
    current = r;
}

void SearchIndexPreload::wait() const
{
    if (reading_)
        reading_->wait();
}

SearchIndexPreload::~SearchIndexPreload()
{
    // A preload that started nothing must not clear `current`, which may belong to another.
    if (!reading_)
        return;
    reading_->wait();
    std::lock_guard hold(currentLock);
    current.reset();
}

std::unique_ptr<AcceleratorIndex> SearchIndexPreload::take(const QString& catalogPath, const QByteArray& stamp)
{
    std::shared_ptr<Reading> r;
    {
        // Held only to copy the pointer, so a long read does not block other users of `current`.
        std::lock_guard hold(currentLock);
        r = current.lock();
    }
    if (!r || QFileInfo(r->indexPath) != QFileInfo(AcceleratorIndexFile::pathBeside(catalogPath)))
        return nullptr;
    // wait() takes the same non-recursive lock, so it must come before the guard.
    r->wait();
    std::lock_guard hold(r->lock);
    std::unique_ptr<AcceleratorIndex> out = std::move(r->index);
    if (out && !stamp.isEmpty() && r->stamp == stamp)
        return out;
    return nullptr;
}

} // namespace qm
