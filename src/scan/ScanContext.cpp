/*
 * Keeps a scan's running account and its waits: problems are counted and grouped by errno,
 * progress goes out through one callback, and pause and cancel are noticed by polling the control
 * flags. A cancel leaves the waits as a ScanCancelled exception, so callers unwind instead of
 * testing a result. Empty seams are filled once, at construction, which lets the waits call
 * env.checkSpace directly.
 */
#include "ScanContext.h"

#include "DirectoryReader.h"
#include "FileNames.h"
#include "SQLiteError.h"

#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace qm {

namespace {

const QString kDiskFullText =
    QStringLiteral("The disk that holds the catalog is full. Nothing was lost; free some space and scan again.");

ScanEnvironment withDefaults(ScanEnvironment env)
{
    if (!env.capture)
        env.capture = FileCapture::standard();
    if (!env.checkSpace)
        env.checkSpace = [](const QString& folder) { return DiskSpace::check(folder, 0); };
    if (!env.attach)
        env.attach = [](const QString& image) { return DiskImageMounter::attach(image); };
    if (!env.detach)
        env.detach = [](const MountedImage& image) { DiskImageMounter::detach(image); };
    return env;
}

} // namespace

ScanContext::ScanContext(ScanJob job_, CatalogStore& store_, ScanControlPtr control_, ProgressCallback onProgress,
                         ScanEnvironment env_)
    : job(std::move(job_)), store(store_), control(std::move(control_)), env(withDefaults(std::move(env_))),
      progress(ScanProgress::fresh()), onProgress_(std::move(onProgress))
{
}

QString ScanContext::describe(const std::exception& e)
{
    // Tested before the types below, so a full disk reported as an SQLiteError still gets the
    // advice to free space.
    if (DiskSpace::isDiskFull(e))
        return kDiskFullText;
    if (const auto* sql = dynamic_cast<const SQLiteError*>(&e))
        return sql->description();
    if (const auto* image = dynamic_cast<const DiskImageError*>(&e))
        return image->description();
    return QString::fromLocal8Bit(e.what());
}

void ScanContext::emitIfDue(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // After a report at 0 ms, unforced calls at 40 and 90 ms are dropped and one at 100 ms goes
    // out. Dropped calls leave lastEmit_ alone, so frequent calls cannot postpone the next report.
    if (!force && emittedOnce_ && now - lastEmit_ < std::chrono::milliseconds(100))
        return;
    lastEmit_ = now;
    emittedOnce_ = true;
    report();
}

void ScanContext::report() const
{
    if (onProgress_)
        onProgress_(progress);
}

void ScanContext::log(const QString& text)
{
    // Counted even when the text is not kept, so this number can exceed the size of
    // summary.errors.
    ++progress.errors;
    if (summary.errors.size() < ScanSummary::maxKeptErrors)
        summary.errors.append(FileNames::shown(text));
}

void ScanContext::noteUnreadable(int error, const QString& path)
{
    Unreadable& u = unreadable[error];
    ++u.count;
    if (u.firstPaths.size() < Unreadable::namedMost)
        u.firstPaths.append(path);
}

QString ScanContext::unreadableText(int error, const Unreadable& u)
{
    QString text = QStringLiteral("%1 %2 could not be read (%3): ")
                       .arg(u.count)
                       .arg(u.count == 1 ? QStringLiteral("item") : QStringLiteral("items"),
                            DirectoryReader::errorText(error).toLower());
    text += u.firstPaths.join(QStringLiteral(", "));
    // With 7 failures and 5 kept paths the text ends in "and 2 more"; with 5 or fewer nothing is
    // added.
    if (const int64_t more = u.count - u.firstPaths.size(); more > 0)
        text += QStringLiteral(" and %1 more").arg(more);
    return text;
}

void ScanContext::sleepFor(std::chrono::milliseconds d) const
{
    std::this_thread::sleep_for(d);
}

void ScanContext::pauseCheckpoint()
{
    // A cancel also ends this loop, so a paused scan can be cancelled without being resumed.
    while (control->paused() && !control->cancelled())
        sleepFor(env.pausePoll);
    if (control->cancelled())
        throw ScanCancelled();
}

void ScanContext::waitForDiskSpace()
{
    const QString folder = QFileInfo(store.url()).path();
    std::optional<DiskSpace::Low> low = env.checkSpace(folder);
    if (!low)
        return;
    while (low) {
        progress.pausedForSpace = true;
        progress.phase = QStringLiteral("Paused: ") + low->message();
        emitIfDue(true);
        // A user's pause is sat out before the timed wait starts, so it does not count towards
        // spaceRecheck.
        while (control->paused() && !control->cancelled())
            sleepFor(env.pausePoll);
        // The re-check waits in short slices so that a cancel ends the wait
        // at once rather than after the whole interval.
        for (auto waited = std::chrono::milliseconds(0); waited < env.spaceRecheck;) {
            if (control->cancelled()) {
                // Cleared before throwing, since progress outlives this wait and would go on
                // showing a pause for space.
                progress.pausedForSpace = false;
                throw ScanCancelled();
            }
            // With the defaults of 4000 and 150 ms, 26 full slices make 3900 ms and the last is
            // cut to 100.
            const auto slice = std::min(env.pausePoll, env.spaceRecheck - waited);
            sleepFor(slice);
            waited += slice;
        }
        if (control->cancelled()) {
            progress.pausedForSpace = false;
            throw ScanCancelled();
        }
        low = env.checkSpace(folder);
    }
    progress.phase = QStringLiteral("Scanning");
    progress.pausedForSpace = false;
}

} // namespace qm
