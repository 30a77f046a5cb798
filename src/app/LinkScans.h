#pragma once
// The "scan" link: any web page, document or program can open one, so what
// it asks for is the link's wish, not the user's. Nothing it would start
// (scanning a drive or every connected one, attaching a disk image) runs
// before the user has said yes in the window: a device or every drive is
// asked about in a confirmation naming what the link asks, a folder opens
// the scan-options or new-drive sheet as a chosen folder does, and a disk
// image is asked about before it is attached. A run without the window
// (headless, or in the background) has nobody to ask, so it follows no such
// link: it says so in one alert line and does nothing. What the user types
// at the command line or drops on the window is not a link and is not asked
// about here.
//
// Main thread only.
#include <QString>

#include <optional>

namespace qm {

class AppState;

namespace LinkScans {

// Follows a "scan" link with its device reference (empty: every connected
// drive) and its "path" item; true when the link named something to do.
bool follow(AppState& app, const QString& reference, const std::optional<QString>& path);

} // namespace LinkScans

} // namespace qm
