/*
 * Each setter stores the value first and emits changed() last, so a slot that reads the scan back
 * sees the new value. Progress, state, errors and the automatic flag return early on an equal
 * value, which also keeps a slot that writes the same value back from looping.
 */
#include "ActiveScan.h"

namespace qm {

ActiveScan::ActiveScan(const QUuid& deviceID, const QUuid& volumeID, const QString& deviceLabel,
                       const QString& mountPath, const QString& subpath, const ScanOptions& options, bool automatic,
                       std::function<void()> cleanup, QObject* parent)
    : QObject(parent), id_(QUuid::createUuid()), deviceID_(deviceID), volumeID_(volumeID), deviceLabel_(deviceLabel),
      mountPath_(mountPath), subpath_(subpath), options_(options), control_(std::make_shared<ScanControl>()),
      progress_(ScanProgress::fresh()), automatic_(automatic), cleanup_(std::move(cleanup))
{
}

void ActiveScan::setProgress(const ScanProgress& p)
{
    if (progress_ == p)
        return;
    progress_ = p;
    emit changed();
}

void ActiveScan::setState(const State& s)
{
    if (state_ == s)
        return;
    state_ = s;
    emit changed();
}

void ActiveScan::setErrors(const QStringList& e)
{
    if (errors_ == e)
        return;
    errors_ = e;
    emit changed();
}

void ActiveScan::setSummary(const std::optional<ScanSummary>& s)
{
    summary_ = s;
    emit changed();
}

void ActiveScan::setAutomatic(bool a)
{
    if (automatic_ == a)
        return;
    automatic_ = a;
    emit changed();
}

void ActiveScan::runCleanup()
{
    if (!cleanup_)
        return;
    // The member is emptied before the call, so a cleanup that calls runCleanup() again finds
    // nothing to run.
    auto cleanup = std::exchange(cleanup_, {});
    cleanup();
    emit changed();
}

void ActiveScan::addCleanup(std::function<void()> more)
{
    if (!more)
        return;
    if (!cleanup_) {
        cleanup_ = std::move(more);
    } else {
        // Each addition wraps the chain so far: adding B and then C to A runs A, B, C.
        cleanup_ = [first = std::move(cleanup_), then = std::move(more)] {
            first();
            then();
        };
    }
    emit changed();
}

} // namespace qm
