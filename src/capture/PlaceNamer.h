#pragma once
// Names the place nearest to a photo's position from the gazetteer that ships
// with the program ("Places.tsv": latitude, longitude, name, region and
// country code per line), without any network access.
//
// The table is read once per process, on the first lookup with a valid
// position, and kept in memory indexed by one-degree cells, without the
// text of its positions and with each region's name once; a lookup looks at
// the 3 x 3 cells around the position only (wrapping at +-180 degrees), so
// it costs a few hundred distance computations at most. A missing or
// unreadable gazetteer is tried once and then every lookup answers nothing.
//
// One lock guards the table: lookups from parallel captures run one after
// another, and reading the file happens outside the lock, once: lookups
// that come while it is read wait for it.
#include "CaptureReaders.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

class PlaceNamer {
public:
    struct City {
        float lat = 0;
        float lon = 0;
        QString name;
        QString admin;
        QString cc;
        bool operator==(const City&) const = default;
    };

    // The one instance the program uses; it reads the file named by
    // `setDataPath`, which must be called before its first lookup.
    static PlaceNamer& shared();
    static void setDataPath(std::optional<QString> path);
    static std::optional<QString> dataPath();
    // Where the program's own gazetteer is: beside the installed program
    // ("../share/quillmarsh/Places.tsv"), else in the build tree. Nothing
    // when neither exists.
    static std::optional<QString> bundledDataPath();

    // An instance that reads the process-wide data path on first use.
    PlaceNamer() = default;
    // An instance with its own gazetteer file (or none).
    explicit PlaceNamer(std::optional<QString> path);

    // "name, region, country" of the nearest place less than `maxKm` away;
    // nothing for an invalid position or when no place is that near.
    std::optional<QString> name(double lat, double lon, double maxKm);
    // Replaces the table with the places of a gazetteer text.
    void load(const QString& text);

    // How often the gazetteer file was read; for tests.
    int fileReads() const;

    // The places of a gazetteer text, in line order, bad lines skipped.
    static QList<City> parse(const QString& text);
    static int cellKey(int latCell, int lonCell) { return (latCell + 90) * 1000 + (lonCell + 180); }

private:
    void ensureLoaded();
    void loadUtf8(QByteArray text);

    bool ownPath_ = false;
    std::optional<QString> path_;

    std::mutex loadLock_;         // held while the file is read
    mutable std::mutex lock_;
    bool loaded_ = false;         // guarded by lock_
    // The loaded table keeps, per place in line order, its position and
    // where its name and its region stand in names_; a region (its name
    // and country code) is kept once for all its places. byCell_ lists the
    // places in order of their cell, in line order within one, and cells_
    // holds where each cell's places begin in it.
    struct Region {
        uint32_t admin = 0, adminLength = 0;
        uint32_t cc = 0, ccLength = 0;
    };
    struct Spot {
        float lat = 0;
        float lon = 0;
        uint32_t name = 0, nameLength = 0;
        uint32_t region = 0;
    };
    struct Cell {
        int key = 0;
        uint32_t begin = 0;
    };
    QByteArray names_;            // guarded by lock_; UTF-8
    std::vector<Region> regions_; // guarded by lock_
    std::vector<Spot> spots_;     // guarded by lock_
    std::vector<uint32_t> byCell_; // guarded by lock_
    std::vector<Cell> cells_;     // guarded by lock_, by key
    int fileReads_ = 0;           // guarded by lock_
};

// The place lookup file capture calls: the shared instance with a radius.
class GazetteerPlaceLookup final : public PlaceLookup {
public:
    std::optional<QString> name(double lat, double lon, double maxKm) const override;
};

} // namespace qm
