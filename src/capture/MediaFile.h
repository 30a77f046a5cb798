#pragma once
// One audio or video file opened for reading its properties and frames.
//
// The file is read through our own I/O layer rather than FFmpeg's file
// protocol so that every read can be abandoned: reads never block for long
// (a pipe or a stalled device is polled) and each one checks the caller's
// stop token, as does FFmpeg's interrupt callback. That is what lets the
// capture's time limits actually stop a read instead of waiting for it.
// The file is opened without updating its access time where the system
// allows, so cataloguing never writes to the medium.
//
// Not thread-safe: one MediaFile belongs to one reader; any number of them
// may be open at once.
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace qm {

class MediaFile {
public:
    struct Track {
        enum class Type { video, audio, other };
        Type type = Type::other;
        // The codec as a four-character code (most significant byte first),
        // in the form the media frameworks of the other platform use
        // ("avc1", "aac ", "lpcm"); absent when it has no such code.
        std::optional<uint32_t> codec;
        // FFmpeg's short name of an audio codec that has no such code
        // ("vorbis"); absent otherwise.
        std::optional<QString> codecName;
        double bitRate = 0;    // estimated, bits per second; 0 when unknown
        double width = 0;      // stored picture size, before any rotation
        double height = 0;
        double frameRate = 0;  // nominal frames per second
        double sampleRate = 0; // hertz
        int channels = 0;
    };

    // Nothing when the file cannot be opened as media or `stop` is requested
    // while it is being opened.
    static std::unique_ptr<MediaFile> open(const QString& path, std::stop_token stop = {});
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    // Seconds; absent when the container gives no duration (a live or
    // broken stream).
    std::optional<double> duration() const;
    // The container's tags in their stored order: (key, value).
    QList<QPair<QString, QString>> metadata() const;
    // The container's overall bits per second; absent when it gives none.
    std::optional<double> bitRate() const;
    // Streams in the file's order. Cover pictures are not video tracks.
    QList<Track> tracks() const;
    bool hasVideo() const;
    // Bits per second of each stream, in the order of tracks(), measured
    // from the sizes of its packets over the time they span; 0 for a stream
    // with no timed packets. Packets are read from where the file stands
    // (its start, right after opening) until `maxBytes` of them were read.
    QList<double> measuredBitRates(int64_t maxBytes);

    // The video frame shown at `seconds` from the start, upright, scaled
    // down to fit `maxSize` with its display aspect kept. With a tolerance
    // above 0 the first frame no earlier than `seconds - tolerance` is taken,
    // which saves decoding up to the exact time. Nothing when there is no
    // video track or no frame could be decoded.
    std::optional<QImage> frameAt(double seconds, QSize maxSize, double tolerance = 0);

    struct State;

private:
    explicit MediaFile(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};

} // namespace qm
