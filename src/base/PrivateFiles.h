#pragma once
// What the program keeps (the catalog folder and everything in it, its
// cache with the debug log, its settings) is nobody else's business on a
// machine shared with other accounts: every file and folder the process
// makes gets no permission for other users and, unless the catalog folder
// is one the user shares with a group, none for the group either, whatever
// the umask it was started with. Temporary files of SQLite, of Qt's saving
// and of our own writers are made through the same mask, so nothing needs
// a mode of its own. Folders and files that already exist keep theirs.
//
// Files written where the user chose (exports, copies off a device, the
// desktop's autostart entry) are the user's to share: they get the mode the
// user's own umask gives (userMode).
#include <QString>

#include <sys/types.h>

namespace qm::PrivateFiles {

// Narrows the process's umask; first thing in main, before any file is made.
void keepFromOthers();

// The catalog folder the process works in: one that already grants its
// group access keeps doing so for the files made in it from now on.
void shareWithGroupOf(const QString& catalogFolder);

// `mode` (e.g. 0666 for a file, 0777 for a folder) as the umask the process
// was started with leaves it.
mode_t userMode(mode_t mode);

} // namespace qm::PrivateFiles
