/*
 * Reads media files with FFmpeg over its own descriptor-based I/O and reports tags, duration,
 * tracks, bit rates and single frames as images. `open` builds a `State` that owns the descriptor,
 * the I/O context, the demuxer and later the decoder, and the other methods work on that `State`.
 * Every read passes through `readSource`, which looks at the caller's stop token, so a stop
 * request also ends probing and packet reading. Tags and tracks come from what `open` has already
 * probed, while `frameAt` and `measuredBitRates` pull packets and so move the one read position
 * they share. The decoder is created at the first frame request.
 */
#include "MediaFile.h"

#include "FileNames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// A frame request never decodes more than this many frames, so a file with
// absurdly long groups of pictures cannot hold a capture for long.
constexpr int kMaxDecodedFrames = 1500;

// Packs four characters with the first in the highest byte: 'a','v','c','1' gives 0x61766331.
// Codes of three letters are padded with a space at the end.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    // The step through `uint8_t` keeps a negative `char` from being sign-extended over the
    // neighbouring bytes.
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

// Codec codes as the other platform's media framework reports them: the
// sample description type for video and the audio format id for audio.
std::optional<uint32_t> videoCode(AVCodecID id)
{
    // The result depends on the codec id alone, so the variants of a codec share one code: every
    // ProRes flavour comes out as "apcn". An id not listed gives no value.
    switch (id) {
    case AV_CODEC_ID_H264: return fourcc('a', 'v', 'c', '1');
    case AV_CODEC_ID_HEVC: return fourcc('h', 'v', 'c', '1');
    case AV_CODEC_ID_MPEG4: return fourcc('m', 'p', '4', 'v');
    case AV_CODEC_ID_MPEG2VIDEO: return fourcc('m', 'p', '2', 'v');
    case AV_CODEC_ID_MPEG1VIDEO: return fourcc('m', 'p', '1', 'v');
    case AV_CODEC_ID_MJPEG: return fourcc('j', 'p', 'e', 'g');
    case AV_CODEC_ID_PRORES: return fourcc('a', 'p', 'c', 'n');
    case AV_CODEC_ID_AV1: return fourcc('a', 'v', '0', '1');
    case AV_CODEC_ID_VP9: return fourcc('v', 'p', '0', '9');
    case AV_CODEC_ID_VP8: return fourcc('v', 'p', '0', '8');
    case AV_CODEC_ID_H263: return fourcc('h', '2', '6', '3');
    case AV_CODEC_ID_DVVIDEO: return fourcc('d', 'v', 'c', ' ');
    case AV_CODEC_ID_PNG: return fourcc('p', 'n', 'g', ' ');
    case AV_CODEC_ID_QTRLE: return fourcc('r', 'l', 'e', ' ');
    default: return std::nullopt;
    }
}

std::optional<uint32_t> audioCode(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return fourcc('a', 'a', 'c', ' ');
    case AV_CODEC_ID_MP3: return fourcc('.', 'm', 'p', '3');
    case AV_CODEC_ID_MP2: return fourcc('.', 'm', 'p', '2');
    case AV_CODEC_ID_MP1: return fourcc('.', 'm', 'p', '1');
    case AV_CODEC_ID_ALAC: return fourcc('a', 'l', 'a', 'c');
    case AV_CODEC_ID_AC3: return fourcc('a', 'c', '-', '3');
    case AV_CODEC_ID_EAC3: return fourcc('e', 'c', '-', '3');
    case AV_CODEC_ID_FLAC: return fourcc('f', 'l', 'a', 'c');
    case AV_CODEC_ID_OPUS: return fourcc('o', 'p', 'u', 's');
    case AV_CODEC_ID_AMR_NB: return fourcc('s', 'a', 'm', 'r');
    case AV_CODEC_ID_AMR_WB: return fourcc('s', 'a', 'w', 'b');
    case AV_CODEC_ID_ADPCM_IMA_QT: return fourcc('i', 'm', 'a', '4');
    case AV_CODEC_ID_ILBC: return fourcc('i', 'l', 'b', 'c');
    case AV_CODEC_ID_QDM2: return fourcc('Q', 'D', 'M', '2');
    case AV_CODEC_ID_PCM_ALAW: return fourcc('a', 'l', 'a', 'w');
    case AV_CODEC_ID_PCM_MULAW: return fourcc('u', 'l', 'a', 'w');
    default: break;
    }
    // The many plain PCM layouts differ in sample size and byte order but share the name prefix
    // "pcm_", so one test covers them. A-law and mu-law carry that prefix too, which is why the
    // switch has to catch them first.
    const AVCodecDescriptor* desc = avcodec_descriptor_get(id);
    if (desc && desc->name && qstrncmp(desc->name, "pcm_", 4) == 0)
        return fourcc('l', 'p', 'c', 'm');
    return std::nullopt;
}

// The stream's own bit rate where the file states it. Ogg's is the
// encoder's nominal rate from the stream header, not what was stored, so it
// counts as unstated; Matroska states it only in the statistics tags that
// muxers such as mkvmerge write.
double statedBitRate(const AVFormatContext* fmt, const AVStream* s)
{
    if (fmt->iformat && fmt->iformat->name && qstrcmp(fmt->iformat->name, "ogg") == 0)
        return 0;
    if (s->codecpar->bit_rate > 0)
        return double(s->codecpar->bit_rate);
    // The tag is free text: a value that is not a number converts to 0, and a negative one is
    // turned into 0, so both count as unstated.
    if (const AVDictionaryEntry* bps = av_dict_get(s->metadata, "BPS", nullptr, 0)) {
        const double rate = QByteArray(bps->value).toDouble();
        return rate > 0 ? rate : 0;
    }
    return 0;
}

bool isQuickTimeFamily(const AVFormatContext* fmt)
{
    // FFmpeg has one demuxer for QuickTime, MP4 and their relatives, and its name is a
    // comma-separated list that starts with "mov". Hence the comparison of the prefix, not of the
    // whole name.
    return fmt->iformat && fmt->iformat->name && qstrncmp(fmt->iformat->name, "mov", 3) == 0;
}

// What the FFmpeg callbacks get as their opaque pointer. FFmpeg keeps that raw address for as long
// as the file is open, so the object must stay where it is.
struct FileSource {
    int fd = -1;
    std::stop_token stop;
};

// FFmpeg's read callback: returns the number of bytes read or a negative error. A short read is
// fine, as FFmpeg asks again for the rest.
int readSource(void* opaque, uint8_t* buffer, int size)
{
    auto* source = static_cast<FileSource*>(opaque);
    for (;;) {
        // Looked at before each attempt, so a source that yields nothing is left within about one
        // poll interval of a stop request.
        if (source->stop.stop_requested())
            return AVERROR_EXIT;
        const ssize_t n = ::read(source->fd, buffer, size_t(size));
        if (n > 0)
            return int(n);
        // The end has to be reported as AVERROR_EOF; FFmpeg does not take a count of 0 as the end
        // of the data.
        if (n == 0)
            return AVERROR_EOF;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A pipe or device with nothing to give yet: wait a little, then
            // look at the stop token again.
            pollfd p{source->fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            // The outcome of the poll does not matter: data, a timeout and a signal all lead to
            // another look at the token and another read.
            continue;
        }
        return AVERROR(errno);
    }
}

// FFmpeg's seek callback, used for regular files only.
int64_t seekSource(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<FileSource*>(opaque);
    // Here FFmpeg asks for the file's size and expects the position to stay where it is, so this
    // must not reach `lseek`.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(source->fd, &st) == 0 && S_ISREG(st.st_mode))
            return st.st_size;
        return -1;
    }
    // AVSEEK_FORCE is a hint FFmpeg may add to `whence`; the kernel does not know it and would
    // refuse the call.
    whence &= ~AVSEEK_FORCE;
    const off_t at = ::lseek(source->fd, off_t(offset), whence);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// FFmpeg polls this during operations that may block; a non-zero answer makes it give up.
int interruptRequested(void* opaque)
{
    return static_cast<FileSource*>(opaque)->stop.stop_requested() ? 1 : 0;
}

int openReadOnly(const QString& path)
{
    const QByteArray native = FileNames::toNative(path);
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and is what makes
    // `readSource` see EAGAIN instead of hanging where no stop request reaches it. O_NOCTTY keeps
    // a terminal device from becoming the process's controlling terminal.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(native.constData(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) // O_NOATIME needs ownership of the file
        fd = ::open(native.constData(), flags);
    return fd;
}

// Clockwise rotation in degrees (0, 90, 180, 270) that shows the stream upright.
int uprightRotation(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The display matrix is nine 32-bit values; anything shorter is treated as no rotation.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // FFmpeg gives the angle counter-clockwise, so the sign is flipped, and the result is rounded
    // to the nearest quarter turn. An angle of 90 becomes -90 and, after the correction below,
    // 270; an angle of -88 becomes 90.
    int degrees = int(std::lround(-counterClockwise / 90.0)) * 90;
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

} // namespace

// Everything an open file owns. It lives on the heap and does not move when its `unique_ptr` is
// handed on, which the pointers to `source` held by the I/O context and the interrupt callback
// rely on.
struct MediaFile::State {
    FileSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    int videoStream = -1;
    bool decoderFailed = false;

    // Also cleans up after an `open` that gave up halfway, so each member may still be unset. The
    // order matters: the demuxer uses the I/O context, which in turn uses the descriptor, so each
    // goes before what it depends on.
    ~State()
    {
        if (decoder)
            avcodec_free_context(&decoder);
        if (format)
            avformat_close_input(&format);
        if (io) {
            // The buffer is freed through the context because FFmpeg may have replaced the one
            // passed in at the start, and `avio_context_free` does not free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (source.fd >= 0)
            ::close(source.fd);
    }

    // Opens the decoder at the first call and reuses it afterwards. Files that are only asked for
    // tags, tracks or rates do without one.
    bool openDecoder()
    {
        if (decoder)
            return true;
        if (decoderFailed || videoStream < 0)
            return false;
        const AVCodecParameters* par = format->streams[videoStream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!decoder || avcodec_parameters_to_context(decoder, par) < 0) {
            decoderFailed = true;
            return false;
        }
        // Up to six captures run at once; one decoding thread each is enough.
        decoder->thread_count = 1;
        if (avcodec_open2(decoder, codec, nullptr) < 0) {
            avcodec_free_context(&decoder);
            decoderFailed = true;
            return false;
        }
        return true;
    }
};

MediaFile::MediaFile(std::unique_ptr<State> state) : d(std::move(state)) {}
MediaFile::~MediaFile() = default;

// Returns null if the file cannot be opened or probed, or if a stop was requested by the end of
// probing. Each early return leaves the cleanup to the destructor of `State`. A file without video
// still opens.
std::unique_ptr<MediaFile> MediaFile::open(const QString& path, std::stop_token stop)
{
    static std::once_flag quiet;
    // Readers never log; FFmpeg would otherwise print about every odd file.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    auto state = std::make_unique<State>();
    state->source.stop = stop;
    state->source.fd = openReadOnly(path);
    if (state->source.fd < 0)
        return nullptr;
    struct stat st {};
    // Opening a directory read-only succeeds on Linux, so it has to be turned away here.
    if (::fstat(state->source.fd, &st) != 0 || S_ISDIR(st.st_mode))
        return nullptr;

    // Has to come from FFmpeg's allocator, since FFmpeg may free or replace it. It belongs to the
    // I/O context once that exists; before that, the failure path below frees it by hand.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return nullptr;
    state->io = avio_alloc_context(buffer, kIoBufferSize, 0, &state->source, readSource, nullptr,
                                   S_ISREG(st.st_mode) ? seekSource : nullptr);
    if (!state->io) {
        av_free(buffer);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode))
        state->io->seekable = 0;

    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return nullptr;
    format->pb = state->io;
    // Tells FFmpeg that `pb` is the caller's, so closing the input leaves the I/O context for the
    // destructor of `State` to free.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback.callback = interruptRequested;
    format->interrupt_callback.opaque = &state->source;
    // The name only helps the format probe; all reading goes through our I/O.
    const QByteArray name = FileNames::toNative(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return nullptr; // avformat_open_input freed the context
    // Stored only after success: on failure FFmpeg has already freed the context, and a pointer
    // kept in `state` would be freed a second time.
    state->format = format;
    // Probing reads packets and can end early on a stop request with only part of the streams
    // known, so the token is checked again before the result is used.
    if (avformat_find_stream_info(format, nullptr) < 0 || stop.stop_requested())
        return nullptr;

    // The first real video stream wins. Cover art is also exposed as a video stream, and without
    // the disposition test a song with a cover would count as a video.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            state->videoStream = int(i);
            break;
        }
    }
    return std::unique_ptr<MediaFile>(new MediaFile(std::move(state)));
}

std::optional<double> MediaFile::duration() const
{
    if (d->format->duration == AV_NOPTS_VALUE || d->format->duration < 0)
        return std::nullopt;
    // FFmpeg states the duration in microseconds: 2500000 becomes 2.5 seconds.
    return double(d->format->duration) / double(AV_TIME_BASE);
}

QList<QPair<QString, QString>> MediaFile::metadata() const
{
    QList<QPair<QString, QString>> tags;
    const AVDictionaryEntry* entry = nullptr;
    // Passing the last entry back in makes `av_dict_get` carry on after it, which walks the whole
    // dictionary.
    while ((entry = av_dict_get(d->format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags.append({QString::fromUtf8(entry->key), QString::fromUtf8(entry->value)});
    // Ogg has no container tags: FFmpeg puts the Vorbis comments of Vorbis,
    // Opus and FLAC-in-Ogg on each stream, so those are the file's tags.
    if (d->format->iformat && d->format->iformat->name && qstrcmp(d->format->iformat->name, "ogg") == 0) {
        for (unsigned i = 0; i < d->format->nb_streams; ++i) {
            entry = nullptr;
            while ((entry = av_dict_get(d->format->streams[i]->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
                const QString key = QString::fromUtf8(entry->key);
                // Compares with everything gathered so far, container tags and earlier streams
                // included, so the first value of a key is kept and later ones are dropped
                // whatever their case.
                const bool known = std::any_of(tags.cbegin(), tags.cend(), [&](const auto& tag) {
                    return tag.first.compare(key, Qt::CaseInsensitive) == 0;
                });
                if (!known)
                    tags.append({key, QString::fromUtf8(entry->value)});
            }
        }
    }
    return tags;
}

std::optional<double> MediaFile::bitRate() const
{
    if (d->format->bit_rate <= 0)
        return std::nullopt;
    return double(d->format->bit_rate);
}

// Gives one entry per stream in file order, including those that are neither audio nor video, so
// an index here names the same stream as in `measuredBitRates`. Subtitles, data and cover art keep
// the defaults of `Track` apart from the bit rate.
QList<MediaFile::Track> MediaFile::tracks() const
{
    QList<Track> list;
    const bool quickTime = isQuickTimeFamily(d->format);
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        const AVStream* s = d->format->streams[i];
        const AVCodecParameters* par = s->codecpar;
        Track track;
        track.bitRate = statedBitRate(d->format, s);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            track.type = Track::Type::video;
            // QuickTime and MP4 store the sample description type itself
            // ("avc1" or "avc3", "hvc1" or "hev1"); elsewhere map the codec.
            if (quickTime && par->codec_tag != 0) {
                // The first character sits in the lowest byte, the reverse of `fourcc`, so the
                // bytes are swapped: 0x31637661 becomes 0x61766331, "avc1".
                const uint32_t t = par->codec_tag; // little-endian tag
                track.codec = ((t & 0xff) << 24) | (((t >> 8) & 0xff) << 16) | (((t >> 16) & 0xff) << 8) | (t >> 24);
            } else {
                track.codec = videoCode(par->codec_id);
            }
            // The size as stored: neither pixel aspect nor rotation is applied, so a portrait clip
            // may be listed as landscape while `frameAt` returns it upright.
            track.width = par->width;
            track.height = par->height;
            // The average rate is preferred and the demuxer's guess at the base rate stands in
            // when it is unknown. 30000/1001 gives about 29.97.
            AVRational rate = s->avg_frame_rate;
            if (rate.num <= 0 || rate.den <= 0)
                rate = s->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                track.frameRate = av_q2d(rate);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.type = Track::Type::audio;
            track.codec = audioCode(par->codec_id);
            // Codecs without a code in the table are reported by FFmpeg's short name instead.
            if (!track.codec) {
                if (const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id); desc && desc->name)
                    track.codecName = QString::fromLatin1(desc->name);
            }
            track.sampleRate = par->sample_rate > 0 ? double(par->sample_rate) : 0;
            track.channels = par->ch_layout.nb_channels;
        }
        list.append(track);
    }
    return list;
}

bool MediaFile::hasVideo() const
{
    return d->videoStream >= 0;
}

namespace {

// Converts a decoded frame to an upright image with square pixels that fits `maxSize`, never
// enlarging it. A `maxSize` with a side of 0 or less sets no limit.
std::optional<QImage> toImage(const AVFrame* frame, const AVStream* stream, QSize maxSize)
{
    if (frame->width <= 0 || frame->height <= 0)
        return std::nullopt;
    double displayWidth = frame->width;
    // The frame's own pixel aspect goes before the stream's; if neither is set, pixels count as
    // square.
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : stream->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0)
        displayWidth = frame->width * av_q2d(sar);
    const int rotation = uprightRotation(stream);
    const bool quarterTurn = rotation == 90 || rotation == 270;
    // The limit applies to the picture as shown, but scaling happens before rotation. A 720x576
    // frame with 16:15 pixels is 768 wide; turned by 90 degrees it is 576x768, so a limit of
    // 384x384 gives the scale 0.5. It is scaled to 384x288 and then turned into 288x384.
    const double uprightWidth = quarterTurn ? frame->height : displayWidth;
    const double uprightHeight = quarterTurn ? displayWidth : frame->height;
    double scale = 1.0;
    if (maxSize.width() > 0 && maxSize.height() > 0)
        scale = std::min({1.0, maxSize.width() / uprightWidth, maxSize.height() / uprightHeight});
    const int outWidth = std::max(1, int(std::lround(displayWidth * scale)));
    const int outHeight = std::max(1, int(std::lround(frame->height * scale)));

    // Converts the pixel format and scales in one pass. RGB32 means the same 32-bit host-order
    // layout in FFmpeg and in QImage, so the rows are written straight into the image.
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), outWidth, outHeight,
                                     AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
    if (!sws)
        return std::nullopt;
    QImage image(outWidth, outHeight, QImage::Format_RGB32);
    if (image.isNull()) {
        sws_freeContext(sws);
        return std::nullopt;
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    if (rows <= 0)
        return std::nullopt;
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

} // namespace

// Returns the frame shown at `seconds`, counted from the stream's start. With a positive
// `tolerance` the first frame no more than that much too early will do, which often saves decoding
// on from the key frame: for 10 s and 0.5, a key frame at 9.6 s is taken at once.
std::optional<QImage> MediaFile::frameAt(double seconds, QSize maxSize, double tolerance)
{
    if (!d->openDecoder())
        return std::nullopt;
    AVFormatContext* format = d->format;
    AVStream* stream = format->streams[d->videoStream];
    const double timeBase = av_q2d(stream->time_base);
    if (timeBase <= 0)
        return std::nullopt;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Stream timestamps need not begin at 0. With a time base of 1/90000 and a start of 9000,
    // second 2 is at 189000.
    const int64_t target = start + int64_t(std::llround(seconds / timeBase));
    // Seeking backward lands on a key frame at or before the target, from which the frames up to
    // it can be decoded.
    av_seek_frame(format, d->videoStream, target, AVSEEK_FLAG_BACKWARD);
    // Drops frames left from an earlier request and takes the decoder out of the drained state it
    // is in if that request ran to the end of the file.
    avcodec_flush_buffers(d->decoder);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* previous = av_frame_alloc();
    bool havePrevious = false;
    std::optional<QImage> result;
    bool done = false;
    bool draining = false;
    int decoded = 0;
    // Less than a frame at any common rate: "at" a time includes this slack.
    constexpr double slack = 1e-4;

    // Judges one decoded frame and returns true when the search is over. A frame that comes too
    // early is kept in `previous`, as it may turn out to be the one on screen.
    auto consider = [&](AVFrame* f) {
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        // A frame without any timestamp counts as being at the requested time and is therefore
        // accepted.
        const double at = pts == AV_NOPTS_VALUE ? seconds : double(pts - start) * timeBase;
        if (tolerance > 0) {
            if (at >= seconds - tolerance - slack) {
                result = toImage(f, stream, maxSize);
                return true;
            }
        } else {
            // The first frame past the time shows that the one before it was still on screen. At
            // 25 frames per second, a request for 1.01 s passes 1.00 and meets 1.04, so the frame
            // at 1.00 is returned. If the very first frame is already later, it is used itself.
            if (at > seconds + slack) {
                result = toImage(havePrevious ? previous : f, stream, maxSize);
                return true;
            }
            if (at >= seconds - slack) {
                result = toImage(f, stream, maxSize);
                return true;
            }
        }
        // The old reference must be released first, because `av_frame_move_ref` overwrites its
        // target without freeing it. The move leaves `f` empty and ready for the next frame.
        av_frame_unref(previous);
        av_frame_move_ref(previous, f);
        havePrevious = true;
        return ++decoded >= kMaxDecodedFrames;
    };

    while (!done && !d->source.stop.stop_requested()) {
        if (!draining) {
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                draining = true;
                // A null packet marks the end of the input, after which the decoder hands out the
                // frames it was holding back for reordering.
                avcodec_send_packet(d->decoder, nullptr);
            } else {
                const bool ours = packet->stream_index == d->videoStream;
                if (ours)
                    avcodec_send_packet(d->decoder, packet);
                av_packet_unref(packet);
                if (!ours)
                    continue;
            }
        }
        int received = 0;
        // One packet may yield no frame or several. All are fetched before the next packet is
        // sent, as a decoder with output pending may refuse new input.
        while (!done && (received = avcodec_receive_frame(d->decoder, frame)) == 0) {
            done = consider(frame);
            av_frame_unref(frame);
        }
        if (draining && !done && received != 0)
            break; // decoder drained: the video ended before the time
    }
    // Reached without a result when the video ended early, the frame limit was hit or a stop was
    // requested; the latest frame decoded before that stands in.
    if (!result && havePrevious)
        result = toImage(previous, stream, maxSize);
    av_frame_free(&previous);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return result;
}

// Measures each stream's rate in bits per second from packet sizes and timestamps, without
// decoding. Reading goes on from the demuxer's current position and moves it, so a call after
// `frameAt` or a second call covers a different stretch of the file.
QList<double> MediaFile::measuredBitRates(int64_t maxBytes)
{
    struct Tally {
        int64_t bytes = 0;
        double first = 0, last = 0; // seconds
        bool timed = false;
    };
    std::vector<Tally> tally(d->format->nb_streams);
    AVPacket* packet = av_packet_alloc();
    int64_t read = 0;
    // The limit is checked before each packet, so the total may exceed `maxBytes` by part of the
    // last one.
    while (packet && read < maxBytes && av_read_frame(d->format, packet) >= 0) {
        // Some formats reveal further streams while being read; packets of streams that came after
        // the tally was sized are skipped.
        if (packet->stream_index >= 0 && unsigned(packet->stream_index) < tally.size()) {
            const AVStream* s = d->format->streams[packet->stream_index];
            Tally& t = tally[size_t(packet->stream_index)];
            t.bytes += packet->size;
            read += packet->size;
            const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (stamp != AV_NOPTS_VALUE) {
                const double start = double(stamp) * av_q2d(s->time_base);
                const double end = double(stamp + std::max<int64_t>(packet->duration, 0)) * av_q2d(s->time_base);
                // Packets arrive in decoding order, where display times can jump back, so the span
                // is kept as a minimum and maximum, not as first and last seen.
                t.first = t.timed ? std::min(t.first, start) : start;
                t.last = t.timed ? std::max(t.last, end) : end;
                t.timed = true;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    QList<double> rates;
    for (const Tally& t : tally) {
        const double span = t.last - t.first;
        // 500000 bytes over 20 seconds give 200000 bits per second. A stream with no timestamps or
        // no time span gets 0, which keeps the list aligned with the streams and avoids a division
        // by zero.
        rates.append(t.timed && span > 0 ? double(t.bytes) * 8.0 / span : 0);
    }
    return rates;
}

} // namespace qm
