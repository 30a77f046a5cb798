#pragma once
// The insight screens as the window builds them, so the window needs only
// this header and not what the screens are made of.
class QWidget;

namespace qm {

class AppState;

QWidget* makeSpaceMapView(AppState& app);
QWidget* makeWantedListView(AppState& app);
QWidget* makeDuplicatesView(AppState& app);

} // namespace qm
