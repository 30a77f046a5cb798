/*
 * Carries audio from the file through demuxer, decoder and resampler to the consumer within one
 * call. The main loop reads packets and sends those of the chosen stream to the decoder; drain
 * collects the finished frames, and deliver resamples each one and passes it on. At the end the
 * decoder is emptied before the resampler, because its last frames still have to pass through it.
 * The deadline is checked between packets and, through the callback, inside FFmpeg's blocking
 * reads.
 */
#include "SpeechAudio.h"

#include "FileNames.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

namespace qm::SpeechAudio {

namespace {

// FFmpeg's free functions take the address of a pointer and null it, so each closer passes the
// address of its own copy.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A nonzero result makes FFmpeg abort the operation in progress. That looks like any other error
// to the caller, so decode asks the deadline again to tell timedOut from failed.
int interruptWhenDue(void* opaque)
{
    return static_cast<const QDeadlineTimer*>(opaque)->hasExpired() ? 1 : 0;
}

} // namespace

Outcome decode(const QString& path, const QDeadlineTimer& deadline,
               const std::function<bool(const int16_t*, int64_t)>& consume)
{
    // Readers never log; FFmpeg would otherwise report every damaged frame.
    av_log_set_level(AV_LOG_QUIET);

    // Allocated by hand so that the callback is in place before opening, which can itself block.
    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return Outcome::failed;
    rawFormat->interrupt_callback.callback = interruptWhenDue;
    rawFormat->interrupt_callback.opaque = const_cast<QDeadlineTimer*>(&deadline);
    const QByteArray native = FileNames::toNative(path);
    if (avformat_open_input(&rawFormat, native.constData(), nullptr, nullptr) < 0)
        return deadline.hasExpired() ? Outcome::timedOut : Outcome::failed; // rawFormat is freed on failure
    // Ownership starts only here: a failed open has already freed the context, and an earlier
    // owner would free it twice.
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return deadline.hasExpired() ? Outcome::timedOut : Outcome::failed;

    const AVCodec* codec = nullptr;
    // FFmpeg picks the stream it ranks best and finds its decoder in the same step.
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return Outcome::failed;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder
        || avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return Outcome::failed;
    if (decoder->sample_rate <= 0 || decoder->ch_layout.nb_channels <= 0)
        return Outcome::failed;

    // Some streams give only a channel count. The default layout for that count, stereo for two,
    // tells the resampler how to mix down to mono.
    AVChannelLayout inLayout {};
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &decoder->ch_layout) < 0)
        return Outcome::failed;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawSwr = nullptr;
    const int swrRc = swr_alloc_set_opts2(&rawSwr, &mono, AV_SAMPLE_FMT_S16, sampleRate, &inLayout,
                                          decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    // The resampler has its own copy of the layout, so this one is released whether or not the
    // setup worked.
    av_channel_layout_uninit(&inLayout);
    std::unique_ptr<SwrContext, SwrCloser> swr(rawSwr);
    if (swrRc < 0 || !swr || swr_init(swr.get()) < 0)
        return Outcome::failed;

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame)
        return Outcome::failed;
    std::vector<int16_t> out;

    // Resamples one decoded frame (or, with no frame, what the resampler
    // still holds) and passes it on.
    auto deliver = [&](const AVFrame* f) -> bool {
        const int inSamples = f ? f->nb_samples : 0;
        // An upper bound that includes samples still buffered: 1024 samples at 48000 Hz yield
        // about 341 at 16000 Hz, plus what was held back. Only n samples are passed on.
        const int capacity = swr_get_out_samples(swr.get(), inSamples);
        if (capacity <= 0)
            return true;
        out.resize(size_t(capacity));
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int n = swr_convert(swr.get(), dst, capacity, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                  inSamples);
        if (n < 0)
            return true; // a frame the resampler refuses is skipped
        return n == 0 || consume(out.data(), n);
    };
    // Drains every frame the decoder has ready.
    auto drain = [&]() -> int {
        // Gives 0 when the decoder needs more input or has ended, 1 when the consumer stopped, and
        // a negative code on a decoding error. Callers act only on 1, so an error does not end the
        // whole decode.
        while (true) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            const bool go = deliver(frame.get());
            av_frame_unref(frame.get());
            if (!go)
                return 1;
        }
    };

    bool gotAudio = false;
    while (true) {
        if (deadline.hasExpired())
            return Outcome::timedOut;
        const int rc = av_read_frame(format.get(), packet.get());
        // An interrupted read also ends up here, so the deadline is asked before this counts as
        // the end of the file.
        if (rc < 0) {
            if (deadline.hasExpired())
                return Outcome::timedOut;
            break; // end of file, or a damaged tail: keep what was decoded
        }
        if (packet->stream_index == streamIndex) {
            // A damaged packet is skipped; the decoder resynchronises.
            if (avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                gotAudio = true;
            const int drained = drain();
            if (drained == 1) {
                av_packet_unref(packet.get());
                return Outcome::stopped;
            }
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that no more input follows, so it releases the frames it was
    // holding back.
    avcodec_send_packet(decoder.get(), nullptr);
    if (drain() == 1)
        return Outcome::stopped;
    if (!deliver(nullptr))
        return Outcome::stopped;
    // gotAudio means that the decoder accepted at least one packet, not that samples reached the
    // consumer.
    return gotAudio ? Outcome::decoded : Outcome::failed;
}

} // namespace qm::SpeechAudio
