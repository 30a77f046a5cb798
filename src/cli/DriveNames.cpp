/*
 * Matches a typed drive name against the catalog's identifiers and labels, and words the error
 * with close suggestions when nothing fits. unknownDrive opens the registry read-only and tests
 * each drive with namesDrive; on a miss, the labels gathered on the way go to unknownDriveText,
 * whose ending comes from closestDrivesText and so from closestDriveNames. A caller that already
 * holds the labels can use those three without the registry being opened again.
 */
#include "DriveNames.h"

#include "Device.h"
#include "EditDistance.h"
#include "OpenStores.h"
#include "RegistryError.h"
#include "RegistryStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qm::cli {

bool namesDrive(const QString& name, const Device& drive)
{
    const QString folded = name.toLower();
    return drive.idText().toLower() == folded || drive.label().toLower() == folded;
}

std::optional<QString> unknownDrive(const QString& name)
{
    const QString folder = defaultCatalogFolder();
    QStringList labels;
    // With no registry file the labels stay empty, so the name is reported as unknown without
    // suggestions.
    if (QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(RegistryStore::fileName)))) {
        try {
            RegistryStore registry(folder, RegistryStore::OpenMode::readOnly);
            for (const Device* d : registry.devicesByLabel()) {
                if (namesDrive(name, *d))
                    return std::nullopt;
                labels << d->label();
            }
        } catch (const RegistryError&) {
            return std::nullopt;
        }
    }
    return unknownDriveText(name, labels);
}

QStringList closestDriveNames(const QString& name, const QStringList& labels)
{
    const QString wanted = name.trimmed().toLower();
    if (wanted.isEmpty())
        return {};
    CharacterKeys keys;
    const std::vector<uint32_t> wantedKeys = keys.keys(wanted);
    // A third of the name's length, at least one edit and at most three.
    const int cap = std::clamp(int(wantedKeys.size()) / 3, 1, 3);
    struct Near {
        int distance;
        QString label;
    };
    std::vector<Near> near;
    for (const QString& label : labels) {
        const QString folded = label.toLower();
        int distance = EditDistance::osa(wantedKeys, keys.keys(folded), cap);
        // With "photo" the cap is 5 / 3 = 1; "photos 2019" is further off but holds the name, so
        // it gets 2 and sorts last. The three-character floor keeps a label such as "a" from being
        // offered for nearly every name.
        if (distance > cap && (folded.contains(wanted) || (folded.size() >= 3 && wanted.contains(folded))))
            distance = cap + 1; // after every close spelling, but still offered
        else if (distance > cap)
            continue;
        near.push_back({distance, label});
    }
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    QStringList out;
    for (const Near& n : near) {
        if (out.size() == 3)
            break;
        // Drives may share a label; repeats are skipped and do not use up one of the three places.
        if (!out.contains(n.label))
            out << n.label;
    }
    return out;
}

QString closestDrivesText(const QString& name, const QStringList& labels)
{
    const QStringList close = closestDriveNames(name, labels);
    if (close.isEmpty())
        return {};
    return QStringLiteral("; closest: \"") + close.join(QStringLiteral("\", \"")) + u'"';
}

QString unknownDriveText(const QString& name, const QStringList& labels)
{
    return QStringLiteral("no drive \"%1\" in the catalog").arg(name) + closestDrivesText(name, labels);
}

} // namespace qm::cli
