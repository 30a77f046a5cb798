// Folders and disk images handed to the application: chosen in a panel,
// dropped on the window or opened with it. A folder is never catalogued on
// its own: it is scanned as a subpath of the volume that holds it, under
// that volume's device, so its items land where a scan of the whole volume
// puts them.
#include "AppState.h"

#include "Desktop.h"
#include "DriveMonitor.h"
#include "MountTable.h"
#include "VolumeRecord.h"

#include <algorithm>

#include <QFileInfo>

namespace qm {

namespace {

const QString unsupportedTitle = QStringLiteral("Unsupported item");
const QString unsupportedMessage =
    QStringLiteral("Drop a folder or a disk image (.dmg, .iso, .sparsebundle, .sparseimage, .cdr).");

QString extensionOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

const QStringList& AppState::diskImageExtensions()
{
    static const QStringList extensions{QStringLiteral("dmg"), QStringLiteral("iso"), QStringLiteral("sparsebundle"),
                                        QStringLiteral("sparseimage"), QStringLiteral("cdr"), QStringLiteral("img"),
                                        QStringLiteral("udif")};
    return extensions;
}

void AppState::chooseFolderToCatalog()
{
    FileChooser chooser;
    chooser.folders = true;
    chooser.files = false;
    chooser.prompt = QStringLiteral("Add to Catalog");
    chooser.message = QStringLiteral("Choose a folder to scan. It is only read, never modified.");
    const std::optional<QStringList> chosen = desktop_->choose(chooser);
    if (chosen && !chosen->isEmpty())
        catalogFolder(chosen->first());
}

void AppState::catalogFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (!info.isDir()) {
        catalogDiskImageOrAlert(path);
        return;
    }
    // Links are resolved before the volume is looked for: a link into
    // another volume catalogues the folder on the volume that really holds
    // it, and the subpath is always inside that volume.
    const QString folder = info.canonicalFilePath();
    if (folder.isEmpty())
        return;
    const std::optional<MountEntry> mount = MountTable::holding(options_.tools.mountTable(), folder);
    if (!mount)
        return;
    const QString& volumePath = mount->mountPoint;
    QString subpath;
    if (folder != volumePath)
        subpath = folder.mid(volumePath == QLatin1String("/") ? 1 : volumePath.size() + 1);

    const QList<DetectedVolume>& volumes = monitor_->volumes();
    const auto found = std::find_if(volumes.cbegin(), volumes.cend(),
                                    [&](const DetectedVolume& v) { return v.mountPath == volumePath; });
    if (found == volumes.cend()) {
        setAlert(AlertInfo(QStringLiteral("Volume not recognised"),
                           QStringLiteral("Could not identify the volume containing this folder.")));
        return;
    }
    VolumeRecord* record = matchVolumeRecord(*found);
    if (record && record->device()) {
        requestScan(*record->device(), record, subpath, true);
        return;
    }
    // The folder first: the sheet the prompt opens reads it for its title.
    setPendingFolderSubpath(subpath);
    setNewVolumePrompt(*found);
}

void AppState::chooseDiskImageToCatalog()
{
    FileChooser chooser;
    chooser.folders = false;
    chooser.files = true;
    chooser.message = QStringLiteral("Choose a disk image. It will be mounted read-only, scanned, then ejected.");
    chooser.prompt = QStringLiteral("Catalog Image");
    for (const QString& extension : diskImageExtensions())
        chooser.nameFilters.append(QStringLiteral("*.") + extension);
    const std::optional<QStringList> chosen = desktop_->choose(chooser);
    if (chosen && !chosen->isEmpty())
        catalogDiskImage(chosen->first());
}

void AppState::catalogDiskImageOrAlert(const QString& path)
{
    if (diskImageExtensions().contains(extensionOf(path)))
        catalogDiskImage(path);
    else
        setAlert(AlertInfo(unsupportedTitle, unsupportedMessage));
}

void AppState::catalogDiskImage(const QString& path)
{
    setAlert(std::nullopt);
    runDiskImageCatalog(path);
}

bool AppState::handleDrop(const QStringList& paths)
{
    bool handled = false;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString extension = extensionOf(path);
        // A sparse bundle is a folder, but it is an image.
        if (info.isDir() && extension != QLatin1String("sparsebundle"))
            catalogFolder(path);
        else if (diskImageExtensions().contains(extension))
            catalogDiskImage(path);
        else
            setAlert(AlertInfo(unsupportedTitle, unsupportedMessage));
        handled = true;
    }
    return handled;
}

} // namespace qm
