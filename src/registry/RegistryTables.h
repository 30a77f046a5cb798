#pragma once
// How each record type is laid out in "Catalog.store": one table per type,
// named after it, one column per stored field under the field's name. Used by
// RegistryStore only.
#include "RegistryRecord.h"
#include "SQLiteConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

struct RegistryTables {
    struct Table {
        RecordType type;
        QString name;
        QStringList columns; // "id" first
        QString createSql;
    };
    // A record read back, with the id text of the device it points at (for
    // volumes and scans; empty when none).
    struct Loaded {
        RegistryRecord* record = nullptr;
        QString deviceID;
    };

    // In record-type order: Device, VolumeRecord, ScanRecord, WantedEntry,
    // SavedSearch, ConnectionWatch.
    static const QList<Table>& tables();
    static const Table& table(RecordType type);

    // The record's column values in the table's column order.
    static SQLiteConnection::Params values(const RegistryRecord& record);
    // A new record object from one row selected with the table's columns.
    static Loaded load(RecordType type, const SQLiteConnection::Statement& row);
};

} // namespace qm
