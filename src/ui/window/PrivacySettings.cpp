/*
 * Shows the file access help in one reused dialog and starts the desktop's notification settings.
 * The button's menu entries call open(), which builds the dialog when there is none and then
 * scrolls it to the section anchor() names. The only state kept between calls is a guarded pointer
 * to that dialog, which becomes null when the dialog is deleted.
 */
#include "PrivacySettings.h"

#include "SymbolIcons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qm {

namespace PrivacySettings {

namespace {

// The two name attributes, "drives" and "folders", are the strings anchor() returns, so they must
// be changed together. The text is decoded as UTF-8 and shown as Qt's rich text, which knows only
// a subset of HTML.
const char* const kHelp = R"(
<h2><a name="drives"></a>Drives and Volumes</h2>
<p>Quillmarsh only reads the drives it catalogs; it never writes to them. To catalog a drive it must be
mounted and readable by you.</p>
<ul>
<li>Most desktops mount USB drives, memory cards and discs when they are plugged in, under
<tt>/media/</tt><i>your name</i> or <tt>/run/media/</tt><i>your name</i>. If a drive does not appear, open it
once in the file manager, or mount it with <tt>udisksctl mount -b /dev/sdX1</tt>.</li>
<li>Drives formatted for Windows or other computers (NTFS, exFAT, FAT) are mounted for the user who
mounted them. Linux file systems (ext4, Btrfs, XFS) keep their own owners and permissions: folders that
belong to another user may be unreadable to you.</li>
<li>On some systems removable drives are only available to members of a group such as
<tt>plugdev</tt> or <tt>disk</tt>. Ask your administrator to add you (<tt>sudo usermod -aG plugdev
</tt><i>your name</i>), then log out and in again.</li>
<li>Network shares must be mounted (for example with the file manager's "Connect to Server") before
they can be cataloged.</li>
</ul>
<h2><a name="folders"></a>Folders and Permissions</h2>
<p>Quillmarsh lists a folder only when you may read it and enter it. Folders it could not read are
reported in the scan's report and left out of the catalog.</p>
<ul>
<li>Check a folder's permissions in the file manager (Properties, Permissions) or with
<tt>ls -ld</tt> <i>folder</i>. You need read (<tt>r</tt>) and execute (<tt>x</tt>) permission on the folder
and on every folder above it.</li>
<li>Folders that belong to another user or to the system can be made readable by their owner, or
through a group you belong to (<tt>chgrp</tt>, <tt>chmod g+rx</tt>).</li>
<li>Sandboxed installations (Flatpak, Snap) see only the folders they were given: grant access to
your drives in the sandbox's permission settings.</li>
</ul>
)";

// Returned by reference so that open() can store a new dialog in it. QPointer clears itself on
// deletion, whether the user closed the dialog or its parent was destroyed, and the next open()
// then builds another.
QPointer<QDialog>& helpDialog()
{
    static QPointer<QDialog> dialog;
    return dialog;
}

} // namespace

QString anchor(Pane pane)
{
    return pane == Pane::fullDiskAccess ? QStringLiteral("drives") : QStringLiteral("folders");
}

void open(Pane pane, QWidget* parent)
{
    QPointer<QDialog>& dialog = helpDialog();
    if (!dialog) {
        // The parent counts only when the dialog is built; a later call with another parent reuses
        // the dialog under its first one.
        dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("fileAccessHelp"));
        // Without this, closing would only hide the dialog, and it would live on until its parent
        // goes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("File Access"));
        auto* layout = new QVBoxLayout(dialog);
        auto* text = new QTextBrowser;
        text->setObjectName(QStringLiteral("fileAccessText"));
        text->setHtml(QString::fromUtf8(kHelp));
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        // The Close button has the reject role, so it reports through rejected() and not
        // accepted().
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        layout->addWidget(buttons);
        dialog->resize(560, 480);
    }
    // The lookup goes by the object name given above and its result is used directly, so the two
    // names must stay equal. It runs for a new and a reused dialog alike, which is how a second
    // request moves an open dialog to the other section.
    dialog->findChild<QTextBrowser*>(QStringLiteral("fileAccessText"))->scrollToAnchor(anchor(pane));
    // For a dialog that is already visible show() changes nothing; raising and activating it bring
    // it back in front.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

std::optional<Command> notificationSettingsCommand(const std::function<QString(const QString&)>& find)
{
    // The order is the preference: with both programs installed the first is taken.
    const Command candidates[] = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
    };
    for (const Command& c : candidates) {
        const QString path = find(c.program);
        // The command carries the located path, not the bare name. If `find` returns nothing for
        // the first program and "/usr/bin/systemsettings" for the second, the result is that path
        // with "kcm_notifications".
        if (!path.isEmpty())
            return Command{path, c.arguments};
    }
    return std::nullopt;
}

void openNotifications()
{
    const auto command =
        notificationSettingsCommand([](const QString& name) { return QStandardPaths::findExecutable(name); });
    // Detached, so the settings program keeps running after this process ends.
    if (command)
        QProcess::startDetached(command->program, command->arguments);
}

} // namespace PrivacySettings

PermissionButtons::PermissionButtons(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("permissionButtons"));
    setText(QStringLiteral("File Access Help"));
    setIcon(SymbolIcons::icon(QStringLiteral("gearshape")));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("How to give Quillmarsh read access to drives and folders"));
    setAutoRaise(true);
    // The button has no action of its own; a click opens the menu at once.
    setPopupMode(QToolButton::InstantPopup);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(this);
    // window() is evaluated when the entry is chosen, so the dialog gets the top-level window the
    // button sits in at that moment.
    menu->addAction(QStringLiteral("Drives and Volumes"), this,
                    [this] { PrivacySettings::open(PrivacySettings::Pane::fullDiskAccess, window()); });
    menu->addAction(QStringLiteral("Folders and Permissions"), this,
                    [this] { PrivacySettings::open(PrivacySettings::Pane::filesAndFolders, window()); });
    setMenu(menu);
}

} // namespace qm
