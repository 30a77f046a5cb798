#pragma once
// Decodes the first audio stream of a media file with FFmpeg and hands it on
// as 16 kHz mono signed 16-bit samples, the input the speech recogniser
// takes. The samples arrive in pieces, so a two-hour recording is never held
// in memory whole. A deadline bounds the whole decode, including a stalled
// read on a slow medium (FFmpeg's interrupt callback checks it).
#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <functional>

namespace qm::SpeechAudio {

constexpr int sampleRate = 16000;

enum class Outcome {
    decoded,   // every sample was delivered
    failed,    // not a media file, no audio stream, or undecodable
    timedOut,  // the deadline passed first
    stopped,   // the consumer asked to stop
};

// Calls `consume` with consecutive pieces of samples until the stream ends;
// `consume` returns false to stop early.
Outcome decode(const QString& path, const QDeadlineTimer& deadline,
               const std::function<bool(const int16_t* samples, int64_t count)>& consume);

} // namespace qm::SpeechAudio
