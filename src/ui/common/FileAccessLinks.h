#pragma once
// The three places that show a volume's access problem (the dashboard, the
// new-volume sheet and the first-run window) share its wording and its way
// to the "File Access Help" dialog. That dialog and its menu button live with
// the main window, above the screens, so the window hands them down here at
// start (see ScreenRegistry.cpp); until it does, no menu is offered and the
// help opens nothing.
#include "VolumeAccessIssue.h"

#include <QString>

#include <functional>

class QWidget;

namespace qm::FileAccessLinks {

// "Permission needed. ..." for a refused volume, "Waiting for access. ..."
// for one that did not answer in time.
QString issueText(VolumeAccessIssue issue);

using MenuFactory = std::function<QWidget*(QWidget* parent)>;
using HelpOpener = std::function<void(QWidget* from)>;

void setMenuFactory(MenuFactory factory);
void setHelpOpener(HelpOpener opener);

// The window's file-access menu button, or null while none is registered.
QWidget* makeMenu(QWidget* parent);
// Opens the help dialog; false when no opener is registered.
bool openHelp(QWidget* from);

} // namespace qm::FileAccessLinks
