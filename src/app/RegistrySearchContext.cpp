/*
 * Walks the registry's devices by label and copies their searchable text into plain values, then
 * adds the calendar and clock to make a complete request.
 */
#include "RegistrySearchContext.h"

#include "Device.h"
#include "RegistryStore.h"
#include "VolumeRecord.h"

#include <QDateTime>

namespace qm {

SearchContext searchContextOf(const RegistryStore& registry)
{
    SearchContext context;
    for (const Device* d : registry.devicesByLabel()) {
        DeviceSearchInfo info;
        info.id = d->idText();
        info.label = d->label();
        info.tags = d->tags();
        info.location = d->location();
        info.haystack = DeviceSearchInfo::makeHaystack(d->label(), d->location(), d->notes(), d->caseNumber(),
                                                       d->vendor(), d->model(), d->tags());
        context.devices.append(info);
        // Each volume entry carries its device's id as well, which ties it back to the device
        // appended just above.
        for (const VolumeRecord* v : d->volumes())
            context.volumes.append({v->idText(), d->idText(), v->name()});
    }
    return context;
}

SearchRequest searchRequestFor(const QString& text, const RegistryStore& registry)
{
    SearchRequest request;
    request.text = text;
    request.context = searchContextOf(registry);
    request.calendar = CalendarSettings::current();
    // Seconds with a fraction: 1500 ms becomes 1.5.
    request.now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return request;
}

} // namespace qm
