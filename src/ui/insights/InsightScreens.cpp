/*
 * Creates each insight screen and returns it as a plain QWidget, so a caller can hold it without
 * its concrete type.
 */
#include "InsightScreens.h"

#include "DuplicatesView.h"
#include "SpaceMapView.h"
#include "WantedListView.h"

namespace qm {

QWidget* makeSpaceMapView(AppState& app)
{
    return new SpaceMapView(app);
}

QWidget* makeWantedListView(AppState& app)
{
    return new WantedListView(app);
}

QWidget* makeDuplicatesView(AppState& app)
{
    return new DuplicatesView(app);
}

} // namespace qm
