/*
 * Copies a device record and its volumes into a plain value and later turns that value into a JSON
 * object. The two steps are separate because the first reads live records, while the second uses
 * nothing but the copy. Volumes become JSON objects during the copy already, so the second step
 * just gathers them into an array.
 */
#include "DeviceExportInfo.h"

#include "Device.h"
#include "VolumeRecord.h"

namespace qm {

namespace {

// Keeps the order of the list, duplicates included; an empty list becomes an empty array rather
// than null.
JsonValue strings(const QStringList& list)
{
    JsonValue::Array a;
    a.reserve(size_t(list.size()));
    for (const QString& s : list)
        a.emplace_back(s);
    return JsonValue(std::move(a));
}

} // namespace

DeviceExportInfo DeviceExportInfo::from(const Device& device)
{
    DeviceExportInfo d;
    d.id = device.idText();
    d.label = device.label();
    d.kind = device.kindRaw();
    d.vendor = device.vendor();
    d.model = device.model();
    d.serial = device.serial();
    d.filesystem = device.filesystem();
    d.capacity = device.capacity();
    d.usedSpace = device.usedSpace();
    d.notes = device.notes();
    d.tags = device.tags();
    d.location = device.location();
    d.caseNumber = device.caseNumber();
    d.identityKeys = device.identityKeys();
    d.serverShare = device.serverShare();
    d.discID = device.discID();
    // Each volume is converted on the spot, so no pointer to a registry record remains in the copy
    // once this returns.
    for (const VolumeRecord* v : device.volumes()) {
        d.volumes.append(JsonValue::Object{
            {QStringLiteral("capacity"), v->capacity()},
            {QStringLiteral("free"), v->free()},
            {QStringLiteral("fs_type"), v->fsType()},
            {QStringLiteral("id"), v->idText()},
            {QStringLiteral("identity_keys"), strings(v->identityKeys())},
            {QStringLiteral("name"), v->name()},
            {QStringLiteral("volume_uuid"), v->volumeUUID()},
        });
    }
    return d;
}

// Can be called repeatedly: the stored volumes are copied into a local array, and just that array
// is moved into the result. Empty texts and zero sizes are written like any other value, so the
// set of members is the same for each device.
JsonValue::Object DeviceExportInfo::jsonObject() const
{
    JsonValue::Array vols;
    for (const JsonValue::Object& v : volumes)
        vols.emplace_back(v);
    return JsonValue::Object{
        {QStringLiteral("capacity"), capacity},
        {QStringLiteral("case_number"), caseNumber},
        {QStringLiteral("disc_id"), discID},
        {QStringLiteral("filesystem"), filesystem},
        {QStringLiteral("id"), id},
        {QStringLiteral("identity_keys"), strings(identityKeys)},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("label"), label},
        {QStringLiteral("location"), location},
        {QStringLiteral("model"), model},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("serial"), serial},
        {QStringLiteral("server_share"), serverShare},
        {QStringLiteral("tags"), strings(tags)},
        {QStringLiteral("used_space"), usedSpace},
        {QStringLiteral("vendor"), vendor},
        {QStringLiteral("volumes"), JsonValue(std::move(vols))},
    };
}

} // namespace qm
