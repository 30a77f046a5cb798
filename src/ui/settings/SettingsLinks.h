#pragma once
// The two ways out of the settings window into the window's own help and
// the desktop's settings: the "File Access" help at one of its sections,
// and the desktop's notification settings. Both live with the main window,
// above this library, so the window hands them down at start (see
// ScreenRegistry.cpp); until it does, the buttons open nothing.
#include <functional>

class QWidget;

namespace qm::SettingsLinks {

enum class FileAccess { drivesAndVolumes, foldersAndPermissions };

using FileAccessOpener = std::function<void(FileAccess section, QWidget* from)>;
using NotificationSettingsOpener = std::function<void()>;

void setFileAccessOpener(FileAccessOpener opener);
void setNotificationSettingsOpener(NotificationSettingsOpener opener);

// False when nothing is registered.
bool openFileAccess(FileAccess section, QWidget* from);
bool openNotificationSettings();

} // namespace qm::SettingsLinks
