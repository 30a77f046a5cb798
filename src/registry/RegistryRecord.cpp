/*
 * Writes and reads the text form of record ids and carries field edits towards the store: touch()
 * turns a clean record dirty and queues it for the next save.
 */
#include "RegistryRecord.h"

#include "RegistryStore.h"

#include <QRegularExpression>

namespace qm {

RegistryRecord::RegistryRecord(const QUuid& id) : id_(id) {}

RegistryRecord::~RegistryRecord() = default;

QString RegistryRecord::idText() const
{
    return uuidText(id_);
}

QString RegistryRecord::uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> RegistryRecord::parseUuid(const QString& text)
{
    // QUuid also takes braces and other lengths; only the plain form counts.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QDateTime RegistryRecord::now()
{
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
}

void RegistryRecord::touch()
{
    // An inserted or dirty record is already queued, and its values are read only when save()
    // writes it, so a later edit needs no second entry.
    if (store_ && state_ == State::clean) {
        state_ = State::dirty;
        store_->noteChanged(this);
    }
    emit changed();
}

} // namespace qm
