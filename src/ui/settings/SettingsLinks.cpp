/*
 * Keeps two process-wide callbacks, empty until set, and has each open function call its own or
 * return false.
 */
#include "SettingsLinks.h"

namespace qm::SettingsLinks {

namespace {

FileAccessOpener& fileAccess()
{
    // Constructed on first use, so a setter called during another file's static initialisation
    // still finds a valid object.
    static FileAccessOpener opener;
    return opener;
}

NotificationSettingsOpener& notificationSettings()
{
    static NotificationSettingsOpener opener;
    return opener;
}

} // namespace

void setFileAccessOpener(FileAccessOpener opener)
{
    fileAccess() = std::move(opener);
}

void setNotificationSettingsOpener(NotificationSettingsOpener opener)
{
    notificationSettings() = std::move(opener);
}

bool openFileAccess(FileAccess section, QWidget* from)
{
    if (!fileAccess())
        return false;
    fileAccess()(section, from);
    return true;
}

bool openNotificationSettings()
{
    if (!notificationSettings())
        return false;
    notificationSettings()();
    return true;
}

} // namespace qm::SettingsLinks
