#include "ScanEjectActions.h"

#include "ActionHost.h"
#include "Device.h"
#include "DeviceScanRules.h"

namespace qm::ScanEjectActions {

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

QFuture<ActionResult> answer(const QString& sentence, bool refused = false)
{
    ActionResult r;
    r.value.text = sentence;
    r.dialog = sentence;
    r.refused = refused;
    return QtFuture::makeReadyFuture(r);
}

// The drive given on the command line (an id or a label), when it names one.
CatalogDeviceEntity givenDrive(ActionHost& host, const QVariantMap& args)
{
    return CatalogDeviceEntityQuery::argument(host, args.value(QStringLiteral("device")).toString());
}

QFuture<ActionResult> scan(ActionHost& host, const QVariantMap& args)
{
    // A drive mounted a moment ago counts.
    host.refreshOnlineState();
    if (!args.value(QStringLiteral("device")).toString().isEmpty()) {
        const CatalogDeviceEntity drive = givenDrive(host, args);
        Device* d = CatalogDeviceEntityQuery::resolve(host, drive);
        if (!d)
            return answer(QStringLiteral("Could not find drive ") + quoted(drive.label) + QStringLiteral(" in the catalog."),
                          true);
        if (!host.onlineDeviceIDs().contains(d->id()))
            return answer(quoted(d->label()) + QStringLiteral(" is currently offline."), true);
        // The rules are the application's to apply; its refusal is the answer,
        // since a started scan would be reported where none runs.
        if (const std::optional<QString> refusal = host.scanDevice(*d))
            return answer(*refusal, true);
        return answer(QStringLiteral("Started read-only scan of ") + quoted(d->label()) + u'.');
    }
    QStringList labels;
    for (const Device* d : host.devices()) {
        if (!host.onlineDeviceIDs().contains(d->id()))
            continue;
        const DeviceScanRules rules = DeviceScanRules::fromJson(d->rulesJSON());
        if (rules.ignored || !rules.allowScanning)
            continue;
        labels << d->label();
    }
    if (labels.isEmpty())
        return answer(QStringLiteral("No cataloged drives are currently connected."));
    // The application picks the volumes itself and may skip one already
    // being scanned; the answer names the drives chosen here all the same.
    host.scanConnectedDrives();
    return answer(QStringLiteral("Started read-only scan for ") + QString::number(labels.size())
                  + QStringLiteral(" connected drive") + (labels.size() == 1 ? QString() : QStringLiteral("s"))
                  + QStringLiteral(": ") + labels.join(QStringLiteral(", ")) + u'.');
}

QFuture<ActionResult> eject(ActionHost& host, const QVariantMap& args)
{
    host.refreshOnlineState();
    const CatalogDeviceEntity drive = givenDrive(host, args);
    Device* d = CatalogDeviceEntityQuery::resolve(host, drive);
    if (!d)
        return answer(QStringLiteral("Drive ") + quoted(drive.label) + QStringLiteral(" was not found."));
    if (!host.onlineDeviceIDs().contains(d->id()))
        return answer(quoted(d->label()) + QStringLiteral(" is already offline."));
    // Never forced; a busy volume shows its holders in the application.
    host.eject(*d, false);
    return answer(QStringLiteral("Requested safe eject for ") + quoted(d->label()) + u'.');
}

ActionParameter driveParameter(const char* title)
{
    ActionParameter p;
    p.name = QStringLiteral("device");
    p.title = QString::fromLatin1(title);
    p.type = ActionParameterType::text;
    p.placeholder = QStringLiteral("DRIVE");
    return p;
}

} // namespace

CatalogAction scanConnectedDrives()
{
    ActionDeclaration d;
    d.commandName = QStringLiteral("scan");
    d.title = QStringLiteral("Scan Connected Drives");
    ActionParameter drive = driveParameter("Specific Drive (Optional)");
    drive.option = QStringLiteral("drive");
    d.parameters = {drive};
    d.summary = QStringLiteral("Scan connected drives (${device})");
    d.place = ActionPlace::application;
    return {d, scan};
}

CatalogAction ejectCatalogedDrive()
{
    ActionDeclaration d;
    d.commandName = QStringLiteral("eject");
    d.title = QStringLiteral("Eject Cataloged Drive");
    ActionParameter drive = driveParameter("Drive");
    drive.positional = true;
    d.parameters = {drive};
    d.summary = QStringLiteral("Safely eject ${device}");
    d.place = ActionPlace::application;
    return {d, eject};
}

} // namespace qm::ScanEjectActions
