// The "Video" and "Audio" groups and a video's poster thumbnail, read with
// FFmpeg under the capture's time limit.
#include "MetadataExtractor.h"

#include "MediaFile.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace qm::MetadataExtractor {

namespace {

constexpr int kPosterPixels = 160;
constexpr double kPosterQuality = 0.7;
// Packets read to measure the rates of streams that state none: enough for
// a steady average (half a minute of lossless sound, several seconds of a
// high-rate film), little enough to cost a large file only a moment.
constexpr int64_t kMeasuredBytes = 8 * 1024 * 1024;

struct AVOut {
    QMap<QString, QString> group;
    std::optional<QByteArray> thumb;
};

// Container tags that stand for the common metadata keys of the other
// platform's media framework, by the label they are shown under. QuickTime
// files from phones keep make, model and software under their own keys;
// "encoder" is the tag FFmpeg reads from QuickTime's software atom.
std::optional<QString> labelForTag(const QString& key)
{
    static const QHash<QString, QString> labels{
        {"title", "Title"},
        {"artist", "Artist"},
        {"album", "Album"},
        {"author", "Creator"},
        {"genre", "Genre"},
        {"creation_time", "Created"},
        {"date", "Created"},
        {"com.apple.quicktime.creationdate", "Created"},
        {"subject", "Subject"},
        {"description", "Description"},
        {"comment", "Description"},
        {"copyright", "Copyright"},
        {"make", "Make"},
        {"com.apple.quicktime.make", "Make"},
        {"model", "Model"},
        {"com.apple.quicktime.model", "Model"},
        {"software", "Software"},
        {"encoder", "Software"},
        {"com.apple.quicktime.software", "Software"},
    };
    const auto it = labels.constFind(key.toLower());
    if (it == labels.cend())
        return std::nullopt;
    return it.value();
}

QString kilobits(double bitsPerSecond)
{
    return QStringLiteral("%1 kbps").arg(qlonglong(std::trunc(bitsPerSecond / 1000.0)));
}

AVOut readMedia(const QString& path, bool isVideo, bool wantThumb, std::stop_token stop)
{
    AVOut out;
    const auto media = MediaFile::open(path, stop);
    if (!media)
        return out;
    const std::optional<double> duration = media->duration();
    if (duration && *duration > 0)
        out.group.insert(QStringLiteral("Duration"), formatDuration(*duration));

    for (const auto& [key, value] : media->metadata()) {
        if (const auto label = labelForTag(key); label && !value.isEmpty())
            out.group.insert(*label, value);
    }

    const QList<MediaFile::Track> tracks = media->tracks();
    // A stream that states no rate of its own (Matroska, WebM, FLAC; Ogg
    // states only the encoder's nominal one) is measured from its own
    // packets: the file's rate holds the container's headers, cover art and
    // every other stream too. Only a file of one stream whose packets tell
    // nothing falls back on the file's rate.
    const auto avTracks = std::count_if(tracks.cbegin(), tracks.cend(), [](const MediaFile::Track& t) {
        return t.type != MediaFile::Track::Type::other;
    });
    std::optional<QList<double>> measured;
    const auto rateOf = [&](qsizetype index) -> double {
        if (tracks[index].bitRate > 0)
            return tracks[index].bitRate;
        if (!measured)
            measured = media->measuredBitRates(kMeasuredBytes);
        const double rate = index < measured->size() ? measured->at(index) : 0;
        if (rate <= 0 && avTracks == 1)
            return media->bitRate().value_or(0);
        return rate;
    };
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        const MediaFile::Track& track = tracks[index];
        const double bitRate = track.type == MediaFile::Track::Type::other ? 0 : rateOf(index);
        if (track.type == MediaFile::Track::Type::video) {
            if (track.codec)
                out.group.insert(QStringLiteral("Video Codec"), fourCC(*track.codec));
            if (track.width > 0)
                out.group.insert(QStringLiteral("Resolution"), QStringLiteral("%1 x %2")
                                                                   .arg(qlonglong(std::trunc(track.width)))
                                                                   .arg(qlonglong(std::trunc(track.height))));
            if (track.frameRate > 0)
                out.group.insert(QStringLiteral("Frame Rate"), fixedDecimal(track.frameRate, 2) + QStringLiteral(" fps"));
            if (bitRate > 0)
                out.group.insert(QStringLiteral("Video Bitrate"), kilobits(bitRate));
        } else if (track.type == MediaFile::Track::Type::audio) {
            if (track.codec)
                out.group.insert(QStringLiteral("Audio Codec"), fourCC(*track.codec));
            else if (track.codecName)
                out.group.insert(QStringLiteral("Audio Codec"), *track.codecName);
            if (bitRate > 0)
                out.group.insert(QStringLiteral("Bitrate"), kilobits(bitRate));
            if (track.sampleRate > 0)
                out.group.insert(QStringLiteral("Sample Rate"), fixedDecimal(track.sampleRate / 1000.0, 1) + QStringLiteral(" kHz"));
            if (track.channels != 0)
                out.group.insert(QStringLiteral("Channels"), QString::number(track.channels));
        }
    }

    if (isVideo && wantThumb && duration) {
        // One second in, or the middle of a shorter clip, on the media clock's 1/600 s.
        const double at = std::round(std::min(std::max(*duration * 0.5, 0.0), 1.0) * 600.0) / 600.0;
        if (const auto frame = media->frameAt(at, QSize(kPosterPixels, kPosterPixels)))
            out.thumb = jpegData(*frame, kPosterQuality);
    }
    return out;
}

} // namespace

void avInfo(const QString& path, bool isVideo, bool wantThumb, ExtractionResult& into, bool keepGroups,
            double limitSeconds)
{
    const auto out = withTimeout<AVOut>(limitSeconds, [&](std::stop_token stop) -> std::optional<AVOut> {
        return readMedia(path, isVideo, wantThumb, stop);
    });
    if (!out)
        return;
    if (keepGroups && !out->group.isEmpty())
        into.groups.insert(isVideo ? QStringLiteral("Video") : QStringLiteral("Audio"), out->group);
    if (out->thumb)
        into.thumbnail = out->thumb;
}

} // namespace qm::MetadataExtractor
