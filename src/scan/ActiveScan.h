#pragma once
// One queued, running, paused or ended scan as the views see it. Lives on the
// main thread and is changed only there, by the coordinator; `changed` tells
// observers, and only when a value really changed (a summary or a cleanup
// always counts as a change).
#include "ScanControl.h"
#include "ScanOptions.h"
#include "ScanProgress.h"
#include "ScanStatus.h"
#include "ScanSummary.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qm {

class ActiveScan : public QObject {
    Q_OBJECT
public:
    // finished and failed are the end states; the others are live.
    struct State {
        enum class Case { finished, failed, queued, running, paused };
        Case kind = Case::queued;
        ScanStatus status = ScanStatus::completed; // finished only
        QString message;                           // failed only

        static State finished(ScanStatus s) { return {Case::finished, s, {}}; }
        static State failed(const QString& m) { return {Case::failed, ScanStatus::completed, m}; }
        static State queued() { return {Case::queued, ScanStatus::completed, {}}; }
        static State running() { return {Case::running, ScanStatus::completed, {}}; }
        static State paused() { return {Case::paused, ScanStatus::completed, {}}; }

        bool isEnded() const { return kind == Case::finished || kind == Case::failed; }
        bool isLive() const { return !isEnded(); }
        bool operator==(const State& o) const
        {
            return kind == o.kind && (kind != Case::finished || status == o.status) &&
                   (kind != Case::failed || message == o.message);
        }
    };

    ActiveScan(const QUuid& deviceID, const QUuid& volumeID, const QString& deviceLabel, const QString& mountPath,
               const QString& subpath, const ScanOptions& options, bool automatic, std::function<void()> cleanup,
               QObject* parent = nullptr);

    const QUuid& id() const { return id_; }
    const QUuid& deviceID() const { return deviceID_; }
    const QUuid& volumeID() const { return volumeID_; }
    const QString& deviceLabel() const { return deviceLabel_; }
    const QString& mountPath() const { return mountPath_; }
    const QString& subpath() const { return subpath_; }
    const ScanOptions& options() const { return options_; }
    const ScanControlPtr& control() const { return control_; }
    const ScanProgress& progress() const { return progress_; }
    const State& state() const { return state_; }
    const QStringList& errors() const { return errors_; }
    const std::optional<ScanSummary>& summary() const { return summary_; }
    bool automatic() const { return automatic_; }
    bool hasCleanup() const { return bool(cleanup_); }

    void setProgress(const ScanProgress& p);
    void setState(const State& s);
    void setErrors(const QStringList& e);
    void setSummary(const std::optional<ScanSummary>& s);
    void setAutomatic(bool a);
    // Runs the cleanup, if any, and clears it, so it runs at most once.
    void runCleanup();
    // Adds work to the cleanup, to run after what it already holds (a
    // request that joined this scan brings its own).
    void addCleanup(std::function<void()> more);

signals:
    void changed();

private:
    const QUuid id_;
    const QUuid deviceID_;
    const QUuid volumeID_;
    const QString deviceLabel_;
    const QString mountPath_;
    const QString subpath_;
    const ScanOptions options_;
    const ScanControlPtr control_;
    ScanProgress progress_;
    State state_;
    QStringList errors_;
    std::optional<ScanSummary> summary_;
    bool automatic_ = false;
    std::function<void()> cleanup_;
};

} // namespace qm
