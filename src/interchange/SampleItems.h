#pragma once
// The catalog records of one sample device. Six recipes imitate a photo
// archive, a music library, a backup volume, a video disc, a media share
// and a stick of work documents; every value follows from the device's
// index and its seeded generator, so regenerating gives the same records.
// The documents of three devices share fingerprints, so the copy and
// single-copy screens have something to find.
#include "ItemRecord.h"
#include "SplitMix64.h"

#include <QList>
#include <QSet>
#include <QString>

namespace qm::SampleData {

struct Builder {
    QString deviceID;
    QString volumeID;
    QList<ItemRecord> records; // in creation order
    QSet<QString> folders;

    // Records the folder and, before it, whichever ancestors are missing.
    void folder(const QString& path);
};

// Index 0 to 4 picks that recipe; any other index the work documents.
void fill(Builder& builder, int index, SplitMix64& rng);

} // namespace qm::SampleData
