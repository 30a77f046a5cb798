#pragma once
// Saves the registry a moment after the last of a run of edits, and at once
// when the editor that made them goes away, so rules typed just before the
// window closes still reach the store. A failed save is reported by the
// store itself, which the application core turns into its alert.
//
// Main thread only. The delay runs on the application core's scheduler.
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace qm {

class AppState;

class DeferredRegistrySave : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t delayMs = 500;

    explicit DeferredRegistrySave(AppState& app, QObject* parent = nullptr);
    ~DeferredRegistrySave() override;

    // An edit was made: the save waits for 0.5 s without another one.
    void changed();
    // The pending save now, when there is one.
    void flush();
    bool isPending() const { return task_ != 0; }

private:
    QPointer<AppState> app_;
    uint64_t task_ = 0; // main thread only
};

} // namespace qm
