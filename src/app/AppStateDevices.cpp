// The questions AppState answers about the catalogued devices: the device
// list and one device, the cached summaries, the tag list, where a
// catalogued path is now, the search context and a device's scan options.
#include "AppState.h"

#include "CatalogStore.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "RegistryStore.h"
#include "RegistrySearchContext.h"
#include "ScanCoordinator.h"
#include "VolumeRecord.h"

#include <QCollator>
#include <QDir>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QFuture>
#include <QLocale>
#include <QScopeGuard>
#include <QPromise>

#include <algorithm>

namespace qm {

QList<Device*> AppState::devices() const
{
    return container_->devicesByLabel();
}

Device* AppState::device(const QUuid& id) const
{
    return container_->find<Device>(id);
}

void AppState::refreshDeviceCache()
{
    QMap<QString, DeviceBrief> briefs;
    for (const Device* d : devices())
        briefs.insert(d->idText(), DeviceBrief{d->id(), d->label(), d->locationDescription(), d->kind()});
    setDeviceBriefs(briefs);
    syncDeviceInfo();
}

QFuture<void> AppState::refreshTags()
{
    // A watcher rather than a continuation on the future: it reports a
    // future that has already finished as reliably as one still running.
    // The returned future ends once the list is in place.
    QPointer<AppState> self(this);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> loaded = promise->future();
    promise->start();
    auto* watcher = new QFutureWatcher<QList<CatalogStore::TagCount>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, promise] {
        watcher->deleteLater();
        const auto finish = qScopeGuard([&] { promise->finish(); });
        if (!self)
            return;
        const QFuture<QList<CatalogStore::TagCount>> done = watcher->future();
        QHash<QString, int64_t> counts;
        try {
            for (const CatalogStore::TagCount& t : done.result())
                counts[t.tag] += t.count;
        } catch (const std::exception&) {
            // Without the catalog's tags the devices' own still count.
        }
        for (const Device* d : self->devices())
            for (const QString& tag : d->tags())
                counts[tag] += 1;
        QList<TagUse> list;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            list.append({it.key(), it.value()});
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(list.begin(), list.end(),
                  [&](const TagUse& a, const TagUse& b) { return collator.compare(a.tag, b.tag) < 0; });
        self->setTagList(list);
    });
    watcher->setFuture(store_->allTags());
    return loaded;
}

std::optional<QString> AppState::localURL(const QString& volumeID, const QString& relativePath) const
{
    const std::optional<QUuid> id = RegistryRecord::parseUuid(volumeID);
    if (!id)
        return std::nullopt;
    const auto mount = volumeMounts_.constFind(*id);
    if (mount == volumeMounts_.cend())
        return std::nullopt;
    if (relativePath.isEmpty())
        return *mount;
    return QDir(*mount).filePath(relativePath);
}

SearchContext AppState::searchContext() const
{
    SearchContext context = searchContextOf(*container_);
    for (const QUuid& id : onlineDeviceIDs_)
        context.onlineIDs.insert(RegistryRecord::uuidText(id));
    return context;
}

ScanOptions AppState::effectiveOptions(const Device& device) const
{
    ScanOptions options = DeviceScanRules::fromJson(device.rulesJSON()).apply(ScanOptions::loadDefaults(*defaults_));
    if (neighbours_.loadSchedule(*defaults_).lowPriority)
        options.lowPriority = true;
    return options;
}

} // namespace qm
