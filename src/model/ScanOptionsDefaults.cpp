#include "Defaults.h"
#include "ScanOptions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

void ScanOptions::saveDefaults(const ScanOptions& options)
{
    saveDefaults(options, Defaults::shared());
}

void ScanOptions::saveDefaults(const ScanOptions& options, Defaults& defaults)
{
    defaults.setJsonData(QString::fromLatin1(defaultsKey), options.toJson());
}

ScanOptions ScanOptions::loadDefaults()
{
    return loadDefaults(Defaults::shared());
}

ScanOptions ScanOptions::loadDefaults(Defaults& defaults)
{
    const auto bytes = defaults.jsonData(QString::fromLatin1(defaultsKey));
    if (!bytes)
        return ScanOptions();
    const auto decoded = fromJson(*bytes);
    if (!decoded)
        return ScanOptions();
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (doc.isObject() && !doc.object().contains(QLatin1String("profile"))) {
        // A set saved before capture profiles existed: give it the profile
        // closest to what it asked for and store it that way at once.
        ScanOptions upgraded = *decoded;
        upgraded.apply(upgraded.indexContent ? ScanProfile::deep : ScanProfile::standard);
        saveDefaults(upgraded, defaults);
        return upgraded;
    }
    return *decoded;
}

} // namespace qm
