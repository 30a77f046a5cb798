#pragma once
// The window of a normal launch: made and shown on the running application
// core, before the core starts.
#include <QObject>

#include <memory>

namespace qm {

class AppState;

std::unique_ptr<QObject> openMainWindow(AppState& app);

} // namespace qm
