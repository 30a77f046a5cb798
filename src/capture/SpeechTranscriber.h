#pragma once
// Timed transcripts of the speech in audio and video files, recognised on
// this computer with PocketSphinx's US English model; no audio leaves the
// machine. Recognised words are grouped into segments of twelve.
//
// Only one transcription runs at a time in the whole process (a gate with
// one permit, waited for without a limit); once it holds the gate a
// recognition has 600 seconds. Recordings over two hours count as
// transcribed without segments and are never decoded.
//
// There is no permission prompt on Linux: the user allows transcripts by
// switching them on, and capture only asks when they are on. Only English is
// available; any other language of the user's locale reports unavailable.
//
// Audio is decoded and resampled to 16 kHz mono by FFmpeg, then fed to the
// recogniser in utterances of at most 20 seconds, cut at the quietest moment
// near the end, so memory stays bounded and word times stay exact.
#include "CaptureReaders.h"
#include "TranscriptSegment.h"

#include <QDeadlineTimer>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class SpeechTranscriber {
public:
    // One recognised word with its start and duration in seconds.
    struct Word {
        QString text;
        double start = 0;
        double duration = 0;
        bool operator==(const Word&) const = default;
    };

    // Words of a whole file, or nothing when recognition failed or the
    // deadline passed.
    using Recognizer = std::function<std::optional<QList<Word>>(const QString& path, const QDeadlineTimer& deadline)>;

    static constexpr double maxDurationSeconds = 7200;
    static constexpr int recognitionTimeoutSeconds = 600;
    static constexpr int wordsPerSegment = 12;

    // The segments of a file; nothing when it was not transcribed.
    static std::optional<QList<TranscriptSegment>> transcribe(const QString& path,
                                                              std::optional<double> durationHint);
    // The same with another recogniser (tests); availability is not checked.
    static std::optional<QList<TranscriptSegment>> transcribe(const QString& path,
                                                              std::optional<double> durationHint,
                                                              const Recognizer& recognize);

    static QList<TranscriptSegment> group(const QList<Word>& words, int wordsPerSegment);

    // Whether recognition can run for a locale: an English locale (the C
    // locale's messages are English too) and the installed model.
    static bool isAvailable(const QLocale& locale = QLocale::system());
    // The English model's acoustic model folder, language model and dictionary.
    static QString acousticModel();
    static QString languageModel();
    static QString dictionary();

    // The answer is always yes: switching transcripts on is the permission.
    // The completion runs on the calling thread.
    static void requestAuthorization(const std::function<void(bool)>& completion);

    // PocketSphinx over FFmpeg-decoded audio.
    static std::optional<QList<Word>> recognizeWithPocketSphinx(const QString& path, const QDeadlineTimer& deadline);
};

// The transcriber file capture calls.
class PocketSphinxTranscriber final : public Transcriber {
public:
    std::optional<QList<TranscriptSegment>> transcribe(const QString& path,
                                                       std::optional<double> durationHint) const override;
};

} // namespace qm
