#pragma once
// The few operations of the application core the window calls that the core
// does not offer yet. Each is the least the window needs, written over what
// AppState has today, and each goes away for the core's own member of the
// same name.
#include "SearchSyntax.h"

#include <QString>
#include <QUuid>

namespace qm {

class AppState;
class Device;

namespace CoreSeams {

// AppState.suggestionContext(): device labels, tags and recent searches.
SearchSyntax::SuggestionContext suggestionContext(const AppState& app);
// AppState.recordSearch(_:): trimmed, at least 2 characters, newest first,
// no case-insensitive repeats, at most 30, kept under "searchHistory".
void recordSearch(AppState& app, const QString& text);
// AppState.scanConnectedDrives(): every connected catalogued device scanned.
void scanConnectedDrives(AppState& app);
// AppState.chooseFolderToCatalog() / chooseDiskImageToCatalog(): the chosen
// item handled as a drop.
void chooseFolderToCatalog(AppState& app);
void chooseDiskImageToCatalog(AppState& app);
// AppState.requestScan(device:volume:subpath:askOptions:) without a volume:
// the device's first mounted volume, the whole volume, no options sheet.
void requestScan(AppState& app, Device& device);

} // namespace CoreSeams
} // namespace qm
