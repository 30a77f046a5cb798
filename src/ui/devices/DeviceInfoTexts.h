#pragma once
// What the device information sheet shows, worked out apart from its
// widgets so the rules can be tested without a display: the tags typed as
// one text, the order of the per-kind totals, the snapshot lines per
// machine, the scan history rows, the title of the scanning rules, the
// hardware rows, the capacity figures and the stored photo. The
// case card, the integrity check and the retirement advice have headers of
// their own (DeviceCaseCard.h, DeviceVerifyTexts.h, DeviceRetirementTexts.h).
#include "CatalogResults.h"
#include "DurationText.h"
#include "ThemeTints.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm {

class Device;
class ScanRecord;

namespace DeviceInfoTexts {

// ---- identity and content ----

// Pieces between commas, blanks and tabs trimmed from both ends, empty ones
// dropped; order, case and repeats as typed. Line breaks stay.
QStringList parseTags(const QString& text);
// Largest byte total first; equal totals keep the catalog's order.
QList<KindStat> kindOrder(const QList<KindStat>& kinds);
inline constexpr int chartedKinds = 8;

struct SnapshotLine {
    QDateTime date;
    int64_t fileCount = 0;
};
struct MachineSnapshots {
    QString machine;
    QList<SnapshotLine> lines; // at most shownSnapshots
    int older = 0;             // how many more the machine has
};
inline constexpr int shownSnapshots = 50;
// Machines in plain text order, each with its snapshots in catalog order.
QList<MachineSnapshots> snapshotGroups(const QList<SnapshotInfo>& snapshots);
// "... and 3 older snapshots"
QString olderSnapshotsLine(int older);

struct ScanRow {
    QString symbol;
    Tint tint = Tint::Orange;
    QString title;  // start and duration
    QString detail; // counts
    std::optional<QString> issues; // "3 issues", when there were any
};
inline constexpr int shownScans = 15;
ScanRow scanRow(const ScanRecord& scan);
// Minutes and seconds of a length in seconds: "0:05", "75:03".
using DurationText::minutesSeconds;

// "Following the global settings", "Ignored" or "Custom rules".
QString rulesTitle(const QString& rulesJSON);

struct HardwareRow {
    QString label;
    QString value; // "-" when there is nothing to show
};
QList<HardwareRow> hardwareRows(const Device& device, const QStringList& volumeNames);

struct Capacity {
    int64_t usedSector = 0; // what the ring draws
    int64_t freeSector = 0;
    QString usedLine;       // "400 GB used of 1 TB"
    QString freeLine;       // "600 GB free"
    QString accessibleText; // "Used 400 GB of 1 TB"
};
Capacity capacity(int64_t capacityBytes, int64_t usedBytes);

// Whether "Case number" is offered: a disc, or a case number already kept.
bool showsCaseNumber(const Device& device);

// ---- the photo ----

inline constexpr int photoWidth = 480;
inline constexpr int photoQuality = 80;
// What decoding one chosen file may allocate, in megabytes.
inline constexpr int photoAllocationLimitMB = 256;
// The file scaled to 480 pixels wide (height in proportion, small images
// enlarged too) as JPEG at quality 80; nothing when it cannot be read or
// encoded.
std::optional<QByteArray> scaledPhoto(const QString& path);

} // namespace DeviceInfoTexts

} // namespace qm
