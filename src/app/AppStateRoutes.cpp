// The application's URL scheme: a link opens a device, runs a search,
// switches to a library view, scans drives or opens a device's information
// sheet. Link text is only compared, looked up or tested for existence; it
// never reaches a shell or a command line. Every route but "scan" only
// shows something; what "scan" would start is asked first (LinkScans.h).
#include "AppState.h"

#include "Device.h"
#include "LinkScans.h"
#include "RegistryRecord.h"

#include <QHash>
#include <QUrl>

namespace qm {

namespace {

struct RouteParts {
    QString route;
    QStringList path;
    QHash<QString, QString> query;

    QString firstPath() const { return path.isEmpty() ? QString() : path.first(); }
    std::optional<QString> item(const char* name) const
    {
        const auto it = query.constFind(QString::fromLatin1(name));
        if (it == query.cend())
            return std::nullopt;
        return *it;
    }
};

// Components are cut apart before they are decoded, so an encoded "/"
// stays inside its component.
QStringList pathParts(const QUrl& url)
{
    QStringList parts;
    for (const QString& encoded : url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(encoded.toUtf8()));
    return parts;
}

// Only items written with "=" have a value; names are compared without
// letter case, and the first of a repeated name is the one used.
QHash<QString, QString> queryItems(const QUrl& url)
{
    QHash<QString, QString> items;
    if (!url.hasQuery())
        return items;
    for (const QString& pair : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(pair.left(eq).toUtf8()).toLower();
        if (!items.contains(name))
            items.insert(name, QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    return items;
}

bool acceptedScheme(const QString& scheme)
{
    const QString s = scheme.toLower();
    return s == u"quillmarsh" || s == u"shelfwright" || s == u"vantory";
}

} // namespace

bool AppState::handleURL(const QUrl& url)
{
    if (url.scheme().isEmpty() || !acceptedScheme(url.scheme()))
        return false;
    RouteParts parts{url.host(QUrl::FullyDecoded).toLower(), pathParts(url), queryItems(url)};
    const QString& route = parts.route;

    if (route == u"device" || route == u"drive") {
        const QString reference = !parts.path.isEmpty() ? parts.firstPath()
                                                        : parts.item("id").value_or(parts.item("device").value_or(QString()));
        Device* d = findDevice(reference);
        if (!d)
            return false;
        setSidebarSelection(SidebarItem::device(d->id()));
        return true;
    }
    if (route == u"search" || route == u"find") {
        const QString text = parts.item("q").value_or(parts.item("query").value_or(parts.firstPath()));
        if (const auto meaning = parts.item("meaning");
            meaning && (*meaning == u"1" || meaning->compare(u"true", Qt::CaseInsensitive) == 0))
            mutateSearchOptions([](SearchOptions& o) { o.semantic = true; });
        setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
        setSearchText(text);
        setSearchPresented(true);
        return true;
    }
    if (route == u"wanted") {
        setSidebarSelection(SidebarItem::of(SidebarItem::Kind::wanted));
        return true;
    }
    if (route == u"spacemap") {
        setSidebarSelection(SidebarItem::of(SidebarItem::Kind::spaceMap));
        return true;
    }
    if (route == u"duplicates") {
        setSidebarSelection(SidebarItem::of(SidebarItem::Kind::duplicates));
        return true;
    }
    if (route == u"dashboard") {
        setSidebarSelection(SidebarItem::dashboard());
        return true;
    }
    if (route == u"scan")
        return LinkScans::follow(*this, parts.item("device").value_or(parts.firstPath()), parts.item("path"));
    if (route == u"verify") {
        refreshOnlineState();
        Device* d = findDevice(parts.item("device").value_or(parts.firstPath()));
        if (!d)
            return false;
        setSidebarSelection(SidebarItem::device(d->id()));
        setDeviceInfoID(d->id());
        return true;
    }
    return false;
}

Device* AppState::findDevice(const QString& reference) const
{
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    if (const std::optional<QUuid> id = RegistryRecord::parseUuid(trimmed))
        if (Device* d = device(*id))
            return d;
    const QString text = trimmed.toLower();
    // Device by device: an earlier label that merely contains the text wins
    // over a later one that equals it.
    for (Device* d : devices()) {
        const QString label = d->label().toLower();
        if (d->idText().toLower() == text || label == text || label.contains(text))
            return d;
    }
    return nullptr;
}

} // namespace qm
