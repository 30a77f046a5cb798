/*
 * Converts capture profiles to and from their stored text and lists what each one captures.
 * toRaw() holds the spellings, and fromRaw() finds a profile by running the values of allCases()
 * through it, so a new profile must be added to both or its stored text won't read back.
 */
#include "ScanProfile.h"

namespace qm::ScanProfiles {

QList<ScanProfile> allCases()
{
    return {ScanProfile::quick, ScanProfile::standard, ScanProfile::deep, ScanProfile::custom};
}

QString toRaw(ScanProfile p)
{
    switch (p) {
    case ScanProfile::quick: return QStringLiteral("quick");
    case ScanProfile::standard: return QStringLiteral("standard");
    case ScanProfile::deep: return QStringLiteral("deep");
    case ScanProfile::custom: return QStringLiteral("custom");
    }
    // Reached only by a value outside the four cases; leaving out a default label lets compilers
    // warn about an unhandled case.
    return QStringLiteral("custom");
}

std::optional<ScanProfile> fromRaw(const QString& raw)
{
    for (ScanProfile p : allCases())
        if (toRaw(p) == raw)
            return p;
    return std::nullopt;
}

QStringList captures(ScanProfile p)
{
    // The lists are cumulative: quick has 3 entries, standard appends 8 to make 11, and deep
    // appends 6 more to make 17.
    const QStringList quick = {"Names, paths, folders", "Sizes, dates, kinds", "Folder structure"};
    const QStringList standard = quick + QStringList{
        "Metadata (EXIF, media info, tags)", "Thumbnails", "Duplicate fingerprint (partial hash)",
        "Place names for GPS photos", "Text snippet of documents, code and PDFs", "Image labels (object detector)",
        "Text in screenshots (OCR)", "Archive listings"};
    const QStringList deep = standard + QStringList{
        "Full text of documents", "Text in all images (OCR)", "Similar-photo fingerprints", "Video key frames",
        "Audio transcripts (opt-in)", "Meaning vectors per passage"};
    switch (p) {
    case ScanProfile::quick: return quick;
    case ScanProfile::standard: return standard;
    case ScanProfile::deep: return deep;
    case ScanProfile::custom: return {};
    }
    return {};
}

} // namespace qm::ScanProfiles
