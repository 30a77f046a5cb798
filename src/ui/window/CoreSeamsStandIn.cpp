/*
 * Window-level operations composed from AppState's own getters and setters, with no state kept
 * here. Scanning all drives comes down to requestScan() for each online device, and both catalog
 * commands share chooseAndDrop(), which feeds the chosen paths to the same handler as a drop.
 */
#include "CoreSeamsStandIn.h"

#include "AppState.h"
#include "Defaults.h"
#include "Desktop.h"
#include "Device.h"
#include "VolumeRecord.h"

namespace qm::CoreSeams {

SearchSyntax::SuggestionContext suggestionContext(const AppState& app)
{
    SearchSyntax::SuggestionContext context;
    for (const Device* d : app.devices())
        context.deviceLabels << d->label();
    for (const TagUse& t : app.tagList())
        context.tags << t.tag;
    context.recentSearches = app.searchHistory();
    return context;
}

void recordSearch(AppState& app, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2)
        return;
    QStringList history = app.searchHistory();
    // Earlier spellings go before the new one is put in front, so the latest spelling wins:
    // recording "foo" over [bar, Foo] gives [foo, bar].
    history.removeIf([&trimmed](const QString& h) { return h.compare(trimmed, Qt::CaseInsensitive) == 0; });
    history.prepend(trimmed);
    while (history.size() > 30)
        history.removeLast();
    app.setSearchHistory(history);
    app.defaults().set(QStringLiteral("searchHistory"), history);
}

void scanConnectedDrives(AppState& app)
{
    for (Device* d : app.devices())
        if (app.onlineDeviceIDs().contains(d->id()))
            requestScan(app, *d);
}

namespace {

void chooseAndDrop(AppState& app, bool folders)
{
    FileChooser chooser;
    chooser.title = folders ? QStringLiteral("Add Folder to Catalog") : QStringLiteral("Add Disk Image to Catalog");
    chooser.prompt = QStringLiteral("Catalog");
    chooser.folders = folders;
    chooser.files = !folders;
    if (!folders)
        chooser.nameFilters = {QStringLiteral("*.iso"), QStringLiteral("*.img"), QStringLiteral("*.dmg")};
    // No value from the chooser means nothing is handled as a drop.
    if (const std::optional<QStringList> chosen = app.desktop().choose(chooser))
        app.handleDrop(*chosen);
}

} // namespace

void chooseFolderToCatalog(AppState& app)
{
    chooseAndDrop(app, true);
}

void chooseDiskImageToCatalog(AppState& app)
{
    chooseAndDrop(app, false);
}

void requestScan(AppState& app, Device& device)
{
    VolumeRecord* volume = app.pickOnlineVolume(device);
    if (!volume)
        return;
    // value() yields an empty string for a volume without a mount entry, so such a device is
    // skipped silently, just like one with no online volume.
    const QString mount = app.volumeMounts().value(volume->id());
    if (mount.isEmpty())
        return;
    app.enqueueScan(device, *volume, mount, QString(), std::nullopt, false);
}

} // namespace qm::CoreSeams
