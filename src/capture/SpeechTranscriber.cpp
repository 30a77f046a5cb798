/*
 * Turns the speech in a media file into timed text segments. `transcribe` rejects overlong files,
 * takes the gate, starts the deadline and hands both path and deadline to a recogniser, whose
 * words `group` then packs together. The PocketSphinx recogniser collects decoded samples in a
 * buffer, cuts an utterance off whenever that fills, and adds the samples already consumed to
 * every word time. Locks are taken in one order, the gate before `decoderLock`. An empty optional
 * means no transcript was made, while an empty list is a finished result without words.
 */
#include "SpeechTranscriber.h"

#include "SpeechAudio.h"

#include <pocketsphinx.h>

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <vector>

namespace qm {

namespace {

// Admits one transcription at a time in the whole process.
std::mutex& gate()
{
    static std::mutex m;
    return m;
}

// The configuration leaves PocketSphinx's frame rate at its default of 100, and word times are
// computed from it: frame 250 lies 2.5 s into its utterance.
constexpr int framesPerSecond = 100;
constexpr int64_t maxUtteranceSamples = int64_t(SpeechAudio::sampleRate) * 20;
constexpr int64_t minUtteranceSamples = int64_t(SpeechAudio::sampleRate) * 10;
constexpr int64_t quietWindowSamples = SpeechAudio::sampleRate / 10;

// The loaded model is large and slow to load, so it is kept for the process
// once a transcription needed it. Guarded by decoderLock, which the gate
// already serialises; the lock only keeps direct callers honest.
std::mutex decoderLock;
ps_decoder_t* cachedDecoder = nullptr; // guarded by decoderLock
bool decoderFailed = false;            // guarded by decoderLock

ps_decoder_t* decoderLocked()
{
    // A failed load is remembered too: the pointer is still null then, so later calls return null
    // at once instead of loading again.
    if (cachedDecoder || decoderFailed)
        return cachedDecoder;
    const QByteArray hmm = QFile::encodeName(SpeechTranscriber::acousticModel());
    const QByteArray lm = QFile::encodeName(SpeechTranscriber::languageModel());
    const QByteArray dict = QFile::encodeName(SpeechTranscriber::dictionary());
    // Silence stays in the feature stream: utterances are cut by us, and
    // dropping frames would shift every later word's time.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                   "-dict", dict.constData(), "-logfn", "/dev/null", "-remove_silence", "no",
                                   "-samprate", "16000", nullptr);
    if (!config) {
        decoderFailed = true;
        return nullptr;
    }
    cachedDecoder = ps_init(config);
    // Drops only this function's reference; the decoder retains its own.
    cmd_ln_free_r(config);
    if (!cachedDecoder)
        decoderFailed = true;
    return cachedDecoder;
}

// Strips PocketSphinx's alternate-pronunciation mark: "read(2)" is "read".
QString plainWord(const char* word)
{
    QString w = QString::fromUtf8(word);
    const qsizetype paren = w.indexOf(u'(');
    if (paren > 0 && w.endsWith(u')'))
        w.truncate(paren);
    return w;
}

bool isFiller(const char* word)
{
    // "<s>", "</s>", "<sil>", "[NOISE]", "++UH++" and "(NULL)" mark silence
    // and noise, not speech.
    return !word || !*word || word[0] == '<' || word[0] == '[' || word[0] == '+' || word[0] == '(';
}

// Appends to `words` only after the whole utterance was processed, so a failure leaves the list as
// it was.
bool recognizeUtterance(ps_decoder_t* ps, const int16_t* samples, int64_t count, int64_t offsetSamples,
                        QList<SpeechTranscriber::Word>& words)
{
    if (ps_start_utt(ps) < 0)
        return false;
    if (ps_process_raw(ps, samples, size_t(count), FALSE, TRUE) < 0) {
        // The decoder outlives this call, and an utterance left open would make the next
        // `ps_start_utt` fail.
        ps_end_utt(ps);
        return false;
    }
    if (ps_end_utt(ps) < 0)
        return false;
    const double offset = double(offsetSamples) / SpeechAudio::sampleRate;
    // Runs until the iterator is null, which is also when PocketSphinx frees it; leaving the loop
    // early would need `ps_seg_free`.
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (isFiller(word))
            continue;
        int startFrame = 0, endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        // The end frame is inclusive, hence the + 1. Frames 120 to 149 of an utterance starting at
        // 15 s give a start of 16.2 s and a duration of 0.3 s.
        words.append({plainWord(word), offset + double(startFrame) / framesPerSecond,
                      double(endFrame - startFrame + 1) / framesPerSecond});
    }
    return true;
}

// Where to end an utterance in a full buffer: the middle of the quietest
// tenth of a second in its second half, so words are rarely cut.
int64_t cutPoint(const std::vector<int16_t>& buffer)
{
    // Stands when the buffer is too short for even one window: the whole buffer is then the
    // utterance.
    int64_t best = int64_t(buffer.size());
    double bestEnergy = -1;
    // Windows overlap by half. At 16 kHz a buffer of 320000 samples is searched from sample 160000
    // in steps of 800, so the cut falls between 160800 and 319200.
    for (int64_t start = minUtteranceSamples; start + quietWindowSamples <= int64_t(buffer.size());
         start += quietWindowSamples / 2) {
        double energy = 0;
        for (int64_t i = start; i < start + quietWindowSamples; ++i)
            energy += double(buffer[size_t(i)]) * buffer[size_t(i)];
        // The strict comparison keeps the earliest of equally quiet windows.
        if (bestEnergy < 0 || energy < bestEnergy) {
            bestEnergy = energy;
            best = start + quietWindowSamples / 2;
        }
    }
    return best;
}

} // namespace

QList<TranscriptSegment> SpeechTranscriber::group(const QList<Word>& words, int perSegment)
{
    QList<TranscriptSegment> segments;
    QStringList texts;
    double start = 0;
    double end = 0;
    for (const Word& w : words) {
        if (texts.isEmpty())
            start = w.start;
        texts.append(w.text);
        end = w.start + w.duration;
        // With 12 per segment, 30 words give segments of 12, 12 and 6, the last one added after
        // the loop. A `perSegment` below 1 never matches, which puts all words in one segment.
        if (texts.size() == perSegment) {
            segments.append({start, end, texts.join(u' ')});
            texts.clear();
        }
    }
    if (!texts.isEmpty())
        segments.append({start, end, texts.join(u' ')});
    return segments;
}

void SpeechTranscriber::requestAuthorization(const std::function<void(bool)>& completion)
{
    if (completion)
        completion(true);
}

std::optional<QList<SpeechTranscriber::Word>> SpeechTranscriber::recognizeWithPocketSphinx(
    const QString& path, const QDeadlineTimer& deadline)
{
    // Held until return, since every utterance of the file goes through the one shared decoder.
    std::lock_guard lock(decoderLock);
    ps_decoder_t* ps = decoderLocked();
    if (!ps)
        return std::nullopt;

    QList<Word> words;
    std::vector<int16_t> buffer;
    buffer.reserve(size_t(maxUtteranceSamples) + SpeechAudio::sampleRate);
    int64_t offset = 0;
    bool ok = true;
    const auto outcome = SpeechAudio::decode(path, deadline, [&](const int16_t* samples, int64_t count) {
        buffer.insert(buffer.end(), samples, samples + count);
        // A loop, because one large chunk can fill the buffer more than once.
        while (int64_t(buffer.size()) >= maxUtteranceSamples) {
            if (deadline.hasExpired())
                return false;
            const int64_t cut = cutPoint(buffer);
            if (!recognizeUtterance(ps, buffer.data(), cut, offset, words)) {
                ok = false;
                return false;
            }
            // The erase and the offset must move together: `offset` is the file position of the
            // buffer's first sample, and later word times depend on it.
            buffer.erase(buffer.begin(), buffer.begin() + cut);
            offset += cut;
        }
        return true;
    });
    if (outcome != SpeechAudio::Outcome::decoded || !ok || deadline.hasExpired())
        return std::nullopt;
    if (!buffer.empty() && !recognizeUtterance(ps, buffer.data(), int64_t(buffer.size()), offset, words))
        return std::nullopt;
    // The last utterance may have run past the deadline, as nothing interrupts it midway.
    if (deadline.hasExpired())
        return std::nullopt;
    return words;
}

std::optional<QList<TranscriptSegment>> SpeechTranscriber::transcribe(const QString& path,
                                                                      std::optional<double> durationHint,
                                                                      const Recognizer& recognize)
{
    if (durationHint && *durationHint > maxDurationSeconds)
        return QList<TranscriptSegment> {};
    // Taken before the deadline is made, so time spent queuing does not use up the recognition's
    // seconds.
    std::lock_guard permit(gate());
    const QDeadlineTimer deadline {std::chrono::seconds(recognitionTimeoutSeconds)};
    const auto words = recognize(path, deadline);
    if (!words || deadline.hasExpired())
        return std::nullopt;
    return group(*words, wordsPerSegment);
}

std::optional<QList<TranscriptSegment>> SpeechTranscriber::transcribe(const QString& path,
                                                                      std::optional<double> durationHint)
{
    if (!isAvailable())
        return std::nullopt;
    return transcribe(path, durationHint, recognizeWithPocketSphinx);
}

std::optional<QList<TranscriptSegment>> PocketSphinxTranscriber::transcribe(const QString& path,
                                                                            std::optional<double> durationHint) const
{
    return SpeechTranscriber::transcribe(path, durationHint);
}

} // namespace qm
