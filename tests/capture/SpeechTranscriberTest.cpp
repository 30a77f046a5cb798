#include "CaptureFixtures.h"
#include "SpeechTranscriber.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qm;
using Word = SpeechTranscriber::Word;

namespace {

const QString testData = QStringLiteral("/usr/share/pocketsphinx/test/data");

// Debian's pocketsphinx-testdata keeps "go forward ten meters" as bare
// 16 kHz samples; a WAV header makes it an ordinary audio file.
std::optional<QString> goForwardWav(const qm::test::TempDir& dir)
{
    QFile raw(testData + QStringLiteral("/goforward.raw"));
    if (!raw.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pcm = raw.readAll();
    // Both helpers copy a number's bytes as they lie in memory, which on a little-endian machine
    // is the order WAV fields use.
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The header takes 44 bytes. The RIFF size leaves out its own first 8, hence 36 plus the
    // samples. The format fields say PCM, one channel, 16000 samples a second, 32000 bytes a
    // second (16000 × 2), 2 bytes per frame and 16 bits per sample.
    QByteArray wav = "RIFF" + u32(uint32_t(36 + pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(16000)
        + u32(32000) + u16(2) + u16(16) + "data" + u32(uint32_t(pcm.size())) + pcm;
    const QString path = dir.file(QStringLiteral("goforward.wav"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size())
        return std::nullopt;
    // Leaving the function destroys the QFile, which flushes and closes it, so the caller finds a
    // complete file.
    return path;
}

// Segments may touch but not overlap, with 1e-9 allowed for rounding. As previousEnd begins at 0,
// the first segment can't start before the recording does.
void expectInTimeOrder(const QList<TranscriptSegment>& segments)
{
    double previousEnd = 0;
    for (const TranscriptSegment& s : segments) {
        EXPECT_GE(s.start, previousEnd - 1e-9) << s.text.toStdString();
        EXPECT_GT(s.end, s.start) << s.text.toStdString();
        EXPECT_FALSE(s.text.isEmpty());
        previousEnd = s.end;
    }
}

} // namespace

TEST(SpeechTranscriber, GroupsTwelveWordsPerSegment)
{
    QList<Word> words;
    // Word i starts at 1 + i and lasts 0.5. A segment runs from its first word's start to its last
    // word's end: words 0 to 11 give 1.0 to 12.0 + 0.5 = 12.5, words 12 to 23 give 13.0 to 24.5,
    // and w24 is left over as a segment of its own.
    for (int i = 0; i < 25; ++i)
        words.append({QStringLiteral("w%1").arg(i), 1.0 + i, 0.5});
    const auto segments = SpeechTranscriber::group(words, 12);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0], (TranscriptSegment {1.0, 12.5, "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11"}));
    EXPECT_EQ(segments[1].start, 13.0);
    EXPECT_EQ(segments[1].end, 24.5);
    EXPECT_EQ(segments[2], (TranscriptSegment {25.0, 25.5, "w24"}));
    EXPECT_TRUE(SpeechTranscriber::group({}, 12).isEmpty());
}

TEST(SpeechTranscriber, OutcomesOfARecognition)
{
    int calls = 0;
    // Builds a recogniser that returns a fixed answer. The answer is captured by value because the
    // inner lambda outlives this call's parameter, while calls is shared by all the fakes to show
    // whether a recognition took place.
    auto fake = [&](std::optional<QList<Word>> answer) {
        return [&calls, answer](const QString&, const QDeadlineTimer& deadline) {
            ++calls;
            // In milliseconds: the recogniser must be handed a deadline that still has more than
            // 590 seconds to run.
            EXPECT_GT(deadline.remainingTime(), 590'000);
            return answer;
        };
    };
    const QList<Word> two = {{"hello", 0.5, 0.4}, {"there", 1.0, 0.3}};

    EXPECT_EQ(SpeechTranscriber::transcribe("a.wav", std::nullopt, fake(two)),
              (QList<TranscriptSegment> {{0.5, 1.3, "hello there"}}));
    // Exactly 7200 seconds is still within the limit, so the recogniser is called a second time;
    // the half second more used below keeps the count at 2.
    EXPECT_EQ(SpeechTranscriber::transcribe("a.wav", 7200.0, fake(two))->size(), 1);
    EXPECT_EQ(calls, 2);
    // Longer than two hours: transcribed without segments, never recognised.
    EXPECT_EQ(SpeechTranscriber::transcribe("a.wav", 7200.5, fake(two)), QList<TranscriptSegment> {});
    EXPECT_EQ(calls, 2);
    // No words is an empty transcript; a failure is no transcript.
    EXPECT_EQ(SpeechTranscriber::transcribe("a.wav", 3.0, fake(QList<Word> {})), QList<TranscriptSegment> {});
    // Callers can tell the two apart: an empty list means the audio was handled and held no words,
    // nullopt that there is no result.
    EXPECT_EQ(SpeechTranscriber::transcribe("a.wav", 3.0, fake(std::nullopt)), std::nullopt);
}

TEST(SpeechTranscriber, TranscriptionsRunOneAfterAnother)
{
    std::atomic<int> running {0};
    std::atomic<int> most {0};
    auto slow = [&](const QString&, const QDeadlineTimer&) -> std::optional<QList<Word>> {
        const int now = ++running;
        int seen = most.load();
        // Raises most to now unless another thread has already stored something higher. A failed
        // exchange reloads seen, so the condition is judged again on the current value.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Holding the recogniser open for 150 ms gives the other threads time to enter; without
        // it, overlapping runs could slip past each other and most would stay 1 by luck.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --running;
        return QList<Word> {{"done", 0, 1}};
    };
    std::vector<std::thread> threads;
    std::atomic<int> answered {0};
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            if (SpeechTranscriber::transcribe("a.wav", std::nullopt, slow))
                ++answered;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(most, 1);
}

TEST(SpeechTranscriber, OnlyEnglishIsAvailable)
{
    EXPECT_FALSE(SpeechTranscriber::isAvailable(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_FALSE(SpeechTranscriber::isAvailable(QLocale(QLocale::French)));
    bool granted = false;
    SpeechTranscriber::requestAuthorization([&](bool ok) { granted = ok; });
    // Read straight after the request, so the callback has to run before requestAuthorization
    // returns.
    EXPECT_TRUE(granted);
    if (!QFile::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    EXPECT_TRUE(SpeechTranscriber::isAvailable(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    // The C locale counts as English, which lets the recording tests below use it as their check
    // for an installed model.
    EXPECT_TRUE(SpeechTranscriber::isAvailable(QLocale::c()));
}

TEST(SpeechTranscriber, RecognisesTheTestRecordings)
{
    qm::test::TempDir dir;
    const auto goForward = goForwardWav(dir);
    const QString librivox = testData + QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
    if (!goForward || !QFile::exists(librivox) || !SpeechTranscriber::isAvailable(QLocale::c()))
        GTEST_SKIP() << "pocketsphinx-testdata or pocketsphinx-en-us is not installed";

    const auto command = SpeechTranscriber::transcribe(*goForward, 3.0);
    ASSERT_TRUE(command);
    // Four words fit into one segment of at most twelve.
    ASSERT_EQ(command->size(), 1);
    EXPECT_EQ(command->first().text, QStringLiteral("go forward ten meters"));
    EXPECT_GT(command->first().start, 0.1);
    EXPECT_LT(command->first().end, 3.0);
    expectInTimeOrder(*command);

    // A real reading: more than twelve words, so several segments in order.
    const auto reading = SpeechTranscriber::transcribe(librivox, std::nullopt);
    ASSERT_TRUE(reading);
    ASSERT_GE(reading->size(), 2);
    expectInTimeOrder(*reading);
    EXPECT_LT(reading->last().end, 7.2);

    // A deadline that has passed gives no transcript.
    EXPECT_EQ(SpeechTranscriber::recognizeWithPocketSphinx(*goForward, QDeadlineTimer(0)), std::nullopt);

    // Not audio at all: not transcribed.
    QFile junk(dir.file(QStringLiteral("junk.mp3")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'j'));
    // Closing writes out the buffered bytes, so the transcriber meets 5000 bytes of junk and not
    // an empty file.
    junk.close();
    EXPECT_EQ(SpeechTranscriber::transcribe(junk.fileName(), std::nullopt), std::nullopt);
    EXPECT_EQ(SpeechTranscriber::transcribe(dir.file(QStringLiteral("missing.wav")), std::nullopt), std::nullopt);
}

TEST(SpeechTranscriber, LongStereoRecordingIsCutIntoUtterancesWithExactTimes)
{
    qm::test::TempDir dir;
    const QString librivox = testData + QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
    if (!QFile::exists(librivox) || !SpeechTranscriber::isAvailable(QLocale::c()) || !qm::test::ffmpegProgram())
        GTEST_SKIP() << "pocketsphinx-testdata, pocketsphinx-en-us or ffmpeg is missing";
    // Four readings in a row (28 s), as 44.1 kHz stereo FLAC: decoding,
    // resampling and the cuts between utterances all take part.
    const QString longer = dir.file(QStringLiteral("four.flac"));
    ASSERT_TRUE(qm::test::runFfmpeg({"-i", librivox, "-i", librivox, "-i", librivox, "-i", librivox, "-filter_complex",
                                     "concat=n=4:v=0:a=1", "-ar", "44100", "-ac", "2", longer}));
    const auto once = SpeechTranscriber::transcribe(librivox, std::nullopt);
    const auto four = SpeechTranscriber::transcribe(longer, std::nullopt);
    ASSERT_TRUE(once);
    ASSERT_TRUE(four);
    expectInTimeOrder(*four);
    // The lower bound shows that speech from the last of the four copies was reached and that its
    // times count from the start of the whole file, not from the utterance.
    EXPECT_GT(four->last().end, 21.0);
    EXPECT_LT(four->last().end, 28.5);
    // Splitting at single spaces counts words because group joins them with one space each.
    auto wordCount = [](const QList<TranscriptSegment>& segments) {
        qsizetype n = 0;
        for (const TranscriptSegment& s : segments)
            n += s.text.split(u' ').size();
        return n;
    };
    const qsizetype words = wordCount(*once);
    // The cuts and the resampling may change what is recognised, so between three and five times
    // the single reading's words is accepted instead of exactly four.
    EXPECT_GE(wordCount(*four), 3 * words);
    EXPECT_LE(wordCount(*four), 5 * words);
}
