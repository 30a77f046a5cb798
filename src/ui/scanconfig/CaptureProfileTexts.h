#pragma once
// The titles and one-sentence explanations of the capture profiles, shared by
// every view that names or explains a profile (the picker, a device's profile
// row), so the wording is the same wherever the user meets it.
#include "ScanProfile.h"

#include <QString>

namespace qm::CaptureProfileTexts {

inline QString title(ScanProfile profile)
{
    switch (profile) {
    case ScanProfile::quick: return QStringLiteral("Quick");
    case ScanProfile::standard: return QStringLiteral("Standard");
    case ScanProfile::deep: return QStringLiteral("Deep");
    case ScanProfile::custom: return QStringLiteral("Custom");
    }
    return {};
}

inline QString description(ScanProfile profile)
{
    switch (profile) {
    case ScanProfile::quick:
        return QStringLiteral("Names, paths, sizes, dates and kinds. Seconds per terabyte, no file is opened.");
    case ScanProfile::standard:
        return QStringLiteral("Plus metadata, thumbnails, duplicate fingerprints, places for photos, text snippets, "
                              "image labels and text in screenshots.");
    case ScanProfile::deep:
        return QStringLiteral("Plus full text, text in every image, similar-photo fingerprints, video key frames, "
                              "audio transcripts (opt-in) and meaning vectors. Slow, resumable.");
    case ScanProfile::custom: return QStringLiteral("Your own combination of the switches below.");
    }
    return {};
}

} // namespace qm::CaptureProfileTexts
