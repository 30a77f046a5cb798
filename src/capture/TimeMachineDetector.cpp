#include "TimeMachineDetector.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qm::TimeMachineDetector {

namespace {

const QString kBackupDB = QStringLiteral("Backups.backupdb");
const QString kBundleSuffix = QStringLiteral(".sparsebundle");
const QString kMachineMarker = QStringLiteral("com.apple.TimeMachine.MachineID.plist");

QString childPath(const QString& root, const QString& name)
{
    return root.endsWith(QLatin1Char('/')) ? root + name : root + QLatin1Char('/') + name;
}

// Follows a symbolic link at the end of the path, as an existence test would.
bool hasBackupDB(const QString& root)
{
    return QFileInfo(childPath(root, kBackupDB)).isDir();
}

bool isBundleName(const QString& name)
{
    return name.toLower().endsWith(kBundleSuffix);
}

bool hasMachineBundle(const QString& root, const std::optional<QStringList>& names)
{
    QStringList listed;
    if (names) {
        listed = *names;
    } else {
        QDir dir(root);
        if (!dir.exists() || !dir.isReadable())
            return false;
        listed = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::NoSort);
    }
    for (const QString& name : listed) {
        if (!isBundleName(name))
            continue;
        if (QFileInfo::exists(childPath(childPath(root, name), kMachineMarker)))
            return true;
    }
    return false;
}

} // namespace

bool looksLikeBackupVolume(const QString& root, const QString& /*name*/,
                           const std::optional<QStringList>& rootNames)
{
    if (rootNames) {
        // A listed backup database decides alone, even when it turns out to
        // be a plain file: the name is claimed and no bundle test is made.
        if (rootNames->contains(kBackupDB))
            return hasBackupDB(root);
        if (std::none_of(rootNames->begin(), rootNames->end(), isBundleName))
            return false;
        return hasMachineBundle(root, rootNames);
    }
    return hasBackupDB(root) || hasMachineBundle(root, std::nullopt);
}

} // namespace qm::TimeMachineDetector
