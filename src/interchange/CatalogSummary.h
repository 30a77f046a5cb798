#pragma once
// The texts of the Export Catalog Summary action: an inventory of every
// drive, or a table of the items a search found, as JSON, CSV or Markdown.
//
// Labels, names and paths come from the media and may hold anything, so the
// CSV and Markdown texts are escaped: a CSV value sits in double quotes with
// its own quotes doubled (a line break stays inside the quotes), and a
// Markdown cell writes "|" as "\|" and a line break as a space, so one row
// is always one line of cells.
#include "ActionEntities.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace qm {

class ActionHost;

struct InventoryRow {
    QString id; // upper-case UUID text
    QString label;
    QString kind; // the kind's raw value; "other" for a text that names none
    QString location;
    bool online = false;
    int64_t capacityBytes = 0;
    int64_t itemCount = 0;
    QString lastVerifiedSummary;
    bool operator==(const InventoryRow&) const = default;
};

namespace CatalogSummary {

// One row per registry device, in registry order, online as of the host's
// last refresh.
QList<InventoryRow> inventory(const ActionHost& host);

// Lines joined by single line feeds with none after the last; JSON
// pretty-printed with sorted keys.
QString inventoryText(const QList<InventoryRow>& rows, CatalogSummaryFormat format);
// Sizes in the Markdown table as byte counts, in binary units when asked.
QString searchText(const QList<CatalogItemEntity>& items, CatalogSummaryFormat format, bool binaryUnits);

// "\"a \"\"b\"\"\"": the value in double quotes, its own quotes doubled.
QString csvValue(const QString& value);
// "|" as "\|", each line break (CR LF, LF or CR) as one space.
QString markdownCell(const QString& value);

} // namespace CatalogSummary

} // namespace qm
