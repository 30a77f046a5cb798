#pragma once
// What one committed write changed, told to the store's change listener
// after the commit, so that a copy of the catalog held in memory (the
// search accelerator) can re-read exactly those rows. It names rows, never
// values: the listener reads the committed state itself, so a change told
// twice or late does no harm.
#include "SearchStampSteps.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace qm {

struct CatalogChange {
    // Rows written, edited, marked seen or deleted, by id (a deleted id is
    // simply no longer found).
    QList<int64_t> items;
    // Rows may have been inserted: their ids are above every id seen before.
    bool inserted = false;
    // Rows of one volume whose removed flag may have changed: the folder's
    // own row (`self`), the rows below it (`below`); an empty path with
    // `below` stands for the whole volume.
    struct Subtree {
        QString device;
        QString volume;
        QString path;
        bool self = false;
        bool below = false;
    };
    QList<Subtree> subtrees;
    // The search stamp's moves made by the writes told of here (filled in
    // by the store as it tells the listener).
    std::vector<SearchStampStep> steps;

    bool isEmpty() const { return items.isEmpty() && !inserted && subtrees.isEmpty(); }
};

} // namespace qm
