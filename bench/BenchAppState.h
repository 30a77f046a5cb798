#pragma once
// The application core the interface benchmarks drive: headless, over a
// catalog folder and settings file of its own, and off every bus.
#include "AppState.h"
#include "Defaults.h"

#include <QDBusConnection>
#include <QTemporaryDir>

namespace qm::bench {

class BenchAppState {
public:
    BenchAppState() : defaults_(dir_.filePath(QStringLiteral("settings.conf"))), app_(options()) {}
    AppState& app() { return app_; }

private:
    AppState::Options options()
    {
        AppState::Options o;
        o.directory = dir_.filePath(QStringLiteral("Catalog"));
        o.testHost = false;
        o.headless = true;
        o.defaults = &defaults_;
        o.notificationBus = QDBusConnection(QStringLiteral("qm-no-bus"));
        return o;
    }

    QTemporaryDir dir_;
    Defaults defaults_;
    AppState app_;
};

} // namespace qm::bench
