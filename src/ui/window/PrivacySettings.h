#pragma once
// Where the user learns how to give Quillmarsh what it needs. Linux has no
// privacy panes to open: both file-access entries open one in-app
// "File Access" help dialog at the matching section (read access to mounted
// drives; folder permissions and groups). Notifications open the desktop's
// own notification settings when one of the known settings programs is
// installed, and do nothing otherwise.
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <optional>

class QWidget;

namespace qm {

namespace PrivacySettings {

enum class Pane { fullDiskAccess, filesAndFolders };

// The help section's anchor for a pane.
QString anchor(Pane pane);
// Opens (or raises) the help dialog at the pane's section.
void open(Pane pane, QWidget* parent = nullptr);

struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};
// The first settings program that `find` locates (a path, or empty when not
// installed): GNOME's, then KDE's.
std::optional<Command> notificationSettingsCommand(const std::function<QString(const QString&)>& find);
void openNotifications();

} // namespace PrivacySettings

// A small borderless menu button "File Access Help" with "Drives and
// Volumes" and "Folders and Permissions".
class PermissionButtons : public QToolButton {
    Q_OBJECT
public:
    explicit PermissionButtons(QWidget* parent = nullptr);
};

} // namespace qm
