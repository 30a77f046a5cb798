#pragma once
// The catalog folder's lock for the commands that write, taken one way by
// all of them: wait while another process holds it, saying which, until
// Ctrl+C gives up; refuse at once when the holder is an application that
// cannot be reached, or when the folder cannot be written.
#include "CatalogFolderLock.h"

#include <QString>

#include <functional>
#include <memory>

namespace qm::cli {

// What a command changes in the common way (scan waits for another scan,
// and gives a folder to the running application instead of waiting).
struct CatalogLockWay {
    // The line said while process `holder` writes; unset: the common one.
    std::function<QString(qint64 holder)> waitingText;
    // When another process holds the lock and the application runs on this
    // bus, the command hands its work over instead: the exit code of that.
    // The folder's writability is then judged only once the lock fails.
    std::function<int(qint64 application)> handOver;
    // The command's own Ctrl+C, already caught; unset: caught here while
    // waiting, and left to its default after.
    std::function<bool()> interrupted;
    // What the running application does itself of the command's work, said
    // when it holds the lock and answers here; unset: nothing is added.
    QString doneByApplication;
};

// The lock, or null after printing why not; `code` is then the exit code
// (3 gave up, 1 failed, or the hand-over's). `nothingDone` ends the lines.
std::unique_ptr<CatalogFolderLock> takeCatalogLock(const QString& command, const QString& nothingDone, int& code,
                                                   const CatalogLockWay& way = {});

} // namespace qm::cli
