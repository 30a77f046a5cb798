/*
 * Gives each single capture bit its wording and its SQL filter, and builds the set of bits that a
 * scan's options ask for. The three switches compare the whole raw value, so a combined set such
 * as 3 takes the default branch; they are meant to be asked one bit at a time, in the form all()
 * yields. A new bit needs a case in each switch, a line in wanted() and a new upper bound in
 * all().
 */
#include "CaptureSignal.h"

#include "ScanOptions.h"

namespace qm {

QList<CaptureSignal> CaptureSignal::all()
{
    QList<CaptureSignal> out;
    // Doubling from 1 gives 1, 2, 4 and so on up to 1024. The bound names the highest bit, so a
    // bit above it would not be listed.
    for (int64_t bit = 1; bit <= archiveListing; bit <<= 1)
        out.append(CaptureSignal(bit));
    return out;
}

QString CaptureSignal::title() const
{
    switch (rawValue) {
    case hash: return QStringLiteral("Duplicate fingerprint");
    case metadata: return QStringLiteral("Metadata");
    case thumbnail: return QStringLiteral("Thumbnails");
    case textSnippet: return QStringLiteral("Text snippets");
    case fullText: return QStringLiteral("Full text");
    case imageLabels: return QStringLiteral("Image labels");
    case textInImages: return QStringLiteral("Text in images");
    case similarPhotos: return QStringLiteral("Similar-photo fingerprints");
    case placeNames: return QStringLiteral("Place names");
    case audioTranscripts: return QStringLiteral("Audio transcripts");
    case archiveListing: return QStringLiteral("Archive listings");
    default: return QStringLiteral("Signal");
    }
}

QString CaptureSignal::enables() const
{
    switch (rawValue) {
    case hash: return QStringLiteral("Exact duplicates, backup protection, verified copies");
    case metadata: return QStringLiteral("Camera, dates, media properties, tags");
    case thumbnail: return QStringLiteral("Previews of unplugged drives");
    case textSnippet: return QStringLiteral("Finding documents by what they say (first page)");
    case fullText: return QStringLiteral("Searching the full text of documents");
    case imageLabels: return QStringLiteral("Finding photos by what they show");
    case textInImages: return QStringLiteral("Finding screenshots and scans by the words in them");
    case similarPhotos: return QStringLiteral("Similar and near-duplicate photos and videos");
    case placeNames: return QStringLiteral("Searching photos by place, map and timeline");
    case audioTranscripts: return QStringLiteral("Finding the moment in audio and video");
    case archiveListing: return QStringLiteral("Searching inside zip and tar files");
    default: return QString();
    }
}

QString CaptureSignal::eligibleSQL(const QStringList& contentExtensions, bool ocrAllImages) const
{
    // The conditions are joined with AND and refer to the alias i, so the query that uses them
    // must name the table that way.
    const QString file = QStringLiteral("i.is_dir=0 AND i.in_archive=0 AND i.deleted=0");
    const QString images = file + QStringLiteral(" AND i.kind='image'");
    switch (rawValue) {
    case hash:
        return file + QStringLiteral(" AND i.size>0");
    case metadata:
        // Without the is_dir test folders qualify too, unlike for the other signals.
        return QStringLiteral("i.in_archive=0 AND i.deleted=0");
    case thumbnail:
        return file + QStringLiteral(" AND i.kind IN ('image','video','pdf')");
    case textSnippet:
    case fullText: {
        QStringList quoted;
        // The loop variable is a copy because remove() edits the string in place. The entries pdf
        // and o'x become 'pdf','ox'.
        for (QString ext : contentExtensions)
            quoted.append(QLatin1Char('\'') + ext.remove(QLatin1Char('\'')) + QLatin1Char('\''));
        // With no extensions the list is one empty literal, so the IN clause always has an
        // operand.
        const QString list = quoted.isEmpty() ? QStringLiteral("''") : quoted.join(QLatin1Char(','));
        return file + QStringLiteral(" AND i.size>0 AND i.ext IN (") + list + QLatin1Char(')');
    }
    case imageLabels:
    case placeNames:
        return images;
    case textInImages:
        if (ocrAllImages)
            return images;
        // AND binds tighter than OR in SQL. Without the parentheses the second and third name
        // tests would also select folders, deleted rows and other kinds.
        return file + QStringLiteral(" AND i.kind='image' AND (i.name LIKE 'Screenshot%' OR "
                                     "i.name LIKE 'Screen Shot%' OR i.name LIKE 'CleanShot%')");
    case similarPhotos:
        return file + QStringLiteral(" AND i.kind IN ('image','video')");
    case audioTranscripts:
        return file + QStringLiteral(" AND i.kind IN ('audio','video')");
    case archiveListing:
        return file + QStringLiteral(" AND i.kind='archive'");
    default:
        return QStringLiteral("0");
    }
}

CaptureSignal CaptureSignal::wanted(const ScanOptions& o)
{
    CaptureSignal w;
    if (o.hashMode != HashMode::none)
        w.insert(CaptureSignal(hash));
    if (o.extractMetadata)
        w.insert(CaptureSignal(metadata));
    if (o.generateThumbnails)
        w.insert(CaptureSignal(thumbnail));
    // With indexContent off and snippetChars at 200 only the snippet bit is set; with indexContent
    // on both text bits are set, even when snippetChars is 0.
    if (o.indexContent || o.snippetChars > 0)
        w.insert(CaptureSignal(textSnippet));
    if (o.indexContent)
        w.insert(CaptureSignal(fullText));
    if (o.classifyImages)
        w.insert(CaptureSignal(imageLabels));
    // Either switch sets the same bit. Which images it covers is decided in eligibleSQL by its
    // ocrAllImages argument.
    if (o.ocrScreenshots || o.ocrAllImages)
        w.insert(CaptureSignal(textInImages));
    if (o.perceptualHashes)
        w.insert(CaptureSignal(similarPhotos));
    if (o.placeNames)
        w.insert(CaptureSignal(placeNames));
    if (o.transcribeAudio && (o.profile == ScanProfile::deep || o.profile == ScanProfile::custom))
        w.insert(CaptureSignal(audioTranscripts));
    if (o.listArchives)
        w.insert(CaptureSignal(archiveListing));
    return w;
}

} // namespace qm
