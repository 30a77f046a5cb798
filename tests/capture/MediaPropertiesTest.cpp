// The "Video" and "Audio" groups, poster thumbnails and frame hashes, from
// clips the ffmpeg program makes at test time, and the time limit that ends
// a read which blocks.
#include "CaptureFixtures.h"
#include "MediaFile.h"
#include "MetadataExtractor.h"
#include "PerceptualHash.h"
#include "TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own directory and the
// clip names need to be unique only within a test.
class MediaPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the tests below can take the
        // program for granted.
        if (!test::ffmpegProgram())
            GTEST_SKIP() << "ffmpeg is not installed; install it (./dev setup) to test media reading";
    }

    // An H.264/AAC clip at 29.97 frames per second with stereo sound at 48 kHz.
    QString clip(const QString& name, double seconds, const QStringList& extra = {})
    {
        // The helper returns a value, and the fatal ASSERT macros work only in functions returning
        // void. A failed encode is therefore recorded with EXPECT and the path is returned all the
        // same, so a test goes on to fail at its own checks too.
        const QString path = dir.file(name);
        const QString length = QString::number(seconds);
        // ffmpeg applies options to the output named after them, so the extra ones must stand
        // before the path. Coming after the defaults, they can also override them.
        EXPECT_TRUE(test::runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=" + length,
                                                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length,
                                                "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-b:v", "400k",
                                                "-c:a", "aac", "-b:a", "128k", "-metadata", "title=Harbour walk",
                                                "-metadata", "artist=Sam Example"}
                                    + extra + QStringList{"-shortest", path}));
        return path;
    }

    // Video only, 20 frames per second, so its duration is exactly the length asked for.
    QString silentClip(const QString& name, double seconds)
    {
        // At 20 frames per second a frame lasts 0.05 s, so 0.5 s is exactly 10 frames and 2 s
        // exactly 40. There is no AAC track whose packet padding could lengthen the file.
        const QString path = dir.file(name);
        EXPECT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=20:duration=" + QString::number(seconds),
                                     "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
        return path;
    }

    test::TempDir dir;
};

TEST_F(MediaPropertiesTest, VideoGroupOfAnH264AacClip)
{
    const QString path = clip("walk.mp4", 3);
    ExtractionResult r;
    // The first flag chooses the "Video" group over "Audio", the second asks for a poster, and the
    // last one says whether the groups are kept in the result. Here the poster is not asked for,
    // which is why the thumbnail must stay empty below.
    MetadataExtractor::avInfo(path, true, false, r, true);
    const auto group = r.groups.value(QStringLiteral("Video"));
    EXPECT_EQ(group["Duration"], QStringLiteral("0:03"));
    EXPECT_EQ(group["Title"], QStringLiteral("Harbour walk"));
    EXPECT_EQ(group["Artist"], QStringLiteral("Sam Example"));
    EXPECT_EQ(group["Video Codec"], QStringLiteral("avc1"));
    EXPECT_EQ(group["Resolution"], QStringLiteral("320 x 240"));
    // 30000/1001 is 29.97003, shown with two decimals.
    EXPECT_EQ(group["Frame Rate"], QStringLiteral("29.97 fps"));
    EXPECT_EQ(group["Audio Codec"], QStringLiteral("aac"));
    EXPECT_EQ(group["Sample Rate"], QStringLiteral("48.0 kHz"));
    EXPECT_EQ(group["Channels"], QStringLiteral("2"));
    // The encoder only aims at its target rate, so the exact number is left open here and just the
    // unit is checked. EachStreamGetsItsOwnBitRate compares the numbers.
    EXPECT_TRUE(group["Video Bitrate"].endsWith(QLatin1String(" kbps")));
    EXPECT_TRUE(group["Bitrate"].endsWith(QLatin1String(" kbps")));
    // ffmpeg's muxer library signs the file with its name and version; only the name is the same
    // on every machine.
    EXPECT_TRUE(group["Software"].startsWith(QLatin1String("Lavf")));
    EXPECT_FALSE(r.thumbnail);
    EXPECT_FALSE(r.groups.contains(QStringLiteral("Audio")));
}

TEST_F(MediaPropertiesTest, AudioFileGetsTheAudioGroup)
{
    const QString path = dir.file("tone.m4a");
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "1",
                                 "-c:a", "aac", "-metadata", "album=Test Tones", path}));
    ExtractionResult r;
    // A poster is asked for here, so its absence below comes from the kind of file and not from
    // the flag.
    MetadataExtractor::avInfo(path, false, true, r, true);
    const auto group = r.groups.value(QStringLiteral("Audio"));
    EXPECT_EQ(group["Album"], QStringLiteral("Test Tones"));
    EXPECT_EQ(group["Sample Rate"], QStringLiteral("44.1 kHz"));
    EXPECT_EQ(group["Channels"], QStringLiteral("1"));
    EXPECT_FALSE(group.contains(QStringLiteral("Video Codec")));
    EXPECT_FALSE(r.thumbnail); // audio files get no poster
    EXPECT_TRUE(PerceptualHash::videoFrameHashes(path, 12).isEmpty());
}

// Kilobits per second of each stream as ffprobe counts its packets: the
// bytes of the stream's packets over the time they span.
QMap<int, double> probedStreamRates(const QString& path)
{
    // The map stays empty when ffprobe is missing or takes longer than a minute; the caller has to
    // check for that before comparing.
    QMap<int, double> rates;
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        return rates;
    QProcess p;
    p.start(ffprobe, {"-v", "error", "-show_entries", "packet=stream_index,size,pts_time,duration_time", "-of",
                      "csv=p=0", path});
    if (!p.waitForFinished(60000))
        return rates;
    QMap<int, double> bytes, first, last;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // ffprobe writes the fields in its own fixed order, not in the order they were asked for:
        // stream index, time, duration, size. That is why the size is read from the last place
        // although it was named second.
        const QStringList f = line.split(',');
        if (f.size() < 4)
            continue;
        const int stream = f[0].toInt();
        const double pts = f[1].toDouble(), duration = f[2].toDouble();
        bytes[stream] += f[3].toDouble();
        // Packets come in decoding order, which differs from display order when frames refer to
        // later ones, so the smallest start and the largest end are kept. The right side of an
        // assignment is evaluated first, so contains() runs before first[stream] inserts a 0;
        // otherwise a stream starting late would seem to start at 0.
        first[stream] = first.contains(stream) ? std::min(first[stream], pts) : pts;
        last[stream] = last.contains(stream) ? std::max(last[stream], pts + duration) : pts + duration;
    }
    // Bytes become kilobits per second: 150,000 bytes spanning 4 s give 150,000 * 8 / 4 / 1000 =
    // 300.
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it)
        rates[it.key()] = it.value() * 8.0 / (last[it.key()] - first[it.key()]) / 1000.0;
    return rates;
}

// Each stream's own rate: Matroska and WebM state none per stream, Ogg only
// the encoder's nominal one. Neither the whole file's rate nor a nominal one
// may stand for a stream.
TEST_F(MediaPropertiesTest, EachStreamGetsItsOwnBitRate)
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffprobe is missing; run ./dev setup";
    // The picture input comes before the sound input, which makes the picture stream 0 in the
    // files that have both.
    const QStringList picture{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4"};
    const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4"};
    struct Case {
        const char* name;
        QStringList args;
        const char* group;
        const char* videoLabel; // empty: no video stream
        const char* audioLabel;
    } cases[] = {
        {"clip.mkv", picture + sound + QStringList{"-c:v", "mpeg4", "-b:v", "300k", "-c:a", "libvorbis", "-shortest"},
         "Video", "Video Bitrate", "Bitrate"},
        {"clip.webm", picture + sound + QStringList{"-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus", "-b:a", "48k", "-shortest"},
         "Video", "Video Bitrate", "Bitrate"},
        {"song.ogg", sound + QStringList{"-c:a", "libvorbis", "-q:a", "3"}, "Audio", "", "Bitrate"},
        {"film.ogv", picture + sound + QStringList{"-c:v", "libtheora", "-q:v", "5", "-c:a", "libvorbis", "-shortest"},
         "Video", "Video Bitrate", "Bitrate"},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(c.name);
        // Builds of ffmpeg differ in their encoders. A format this one cannot write is noted and
        // passed over, so the test may pass having compared fewer than four files.
        if (!test::runFfmpeg(c.args + QStringList{path})) {
            std::cout << "[   NOTE   ] " << c.name << ": this ffmpeg cannot write it" << std::endl;
            continue;
        }
        const QMap<int, double> probed = probedStreamRates(path);
        ASSERT_FALSE(probed.isEmpty()) << c.name;
        ExtractionResult r;
        MetadataExtractor::avInfo(path, QLatin1String(c.group) == u"Video", false, r, true);
        const auto group = r.groups.value(QLatin1String(c.group));
        // Takes the number before the first space, so "300 kbps" gives 300. A missing label gives
        // 0, which fails the comparison for any real rate.
        const auto kbps = [&](const char* label) { return group.value(QLatin1String(label)).section(' ', 0, 0).toDouble(); };
        // Stream 0 is the picture where there is one, the sound otherwise.
        const int audioStream = *c.videoLabel ? 1 : 0;
        // The tolerance is 3 percent plus 1 kbps: a stream probed at 200 kbps may be shown as 193
        // to 207. The constant part leaves room for rounding at low rates.
        if (*c.videoLabel)
            EXPECT_NEAR(kbps(c.videoLabel), probed.value(0), probed.value(0) * 0.03 + 1) << c.name;
        EXPECT_NEAR(kbps(c.audioLabel), probed.value(audioStream), probed.value(audioStream) * 0.03 + 1)
            << c.name << ": " << group.value(QLatin1String(c.audioLabel)).toStdString();
    }
}

TEST_F(MediaPropertiesTest, PosterIsTheFrameAtOneSecondOrTheMiddle)
{
    // Red up to 0.58 s, green at 0.6 s, blue from 0.62 s (25 frames per second).
    const QString path = dir.file("colours.mp4");
    // The clip has 30 frames, 0.04 s apart. Its middle is 0.6 s, which is frame 15, the one green
    // frame: frame 14 at 0.56 s is red and frame 16 at 0.64 s is blue. A poster that is one frame
    // off, or taken at one second, therefore has the wrong colour.
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "nullsrc=size=320x240:rate=25:duration=1.2", "-vf",
                                 "format=rgb24,geq=r='if(lt(T\\,0.59)\\,255\\,0)':g='if(between(T\\,0.59\\,0.61)\\,255\\,0)':b='if(gt(T\\,0.61)\\,255\\,0)'",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12", path}));
    ExtractionResult r;
    MetadataExtractor::avInfo(path, true, true, r, false);
    EXPECT_TRUE(r.groups.isEmpty()); // read but not kept
    ASSERT_TRUE(r.thumbnail);
    const QImage poster = QImage::fromData(*r.thumbnail, "JPEG");
    EXPECT_EQ(poster.size(), QSize(160, 120));
    // Sampled at the centre with wide margins, because the 4:2:0 video and the JPEG both shift
    // colours a little.
    const QColor middle = poster.pixelColor(80, 60);
    EXPECT_GT(middle.green(), 180);
    EXPECT_LT(middle.red(), 80);
    EXPECT_LT(middle.blue(), 80);
}

TEST_F(MediaPropertiesTest, RotatedVideoKeepsItsStoredResolutionAndGetsAnUprightPoster)
{
    const QString path = silentClip("portrait.mp4", 2);
    ASSERT_TRUE(test::rotateMp4QuarterTurn(path));
    ExtractionResult r;
    MetadataExtractor::avInfo(path, true, true, r, true);
    // The rotation must not swap the reported sides, but it must turn the poster: 320 x 240 scales
    // to 160 x 120, which stands upright as 120 x 160.
    EXPECT_EQ(r.groups["Video"]["Resolution"], QStringLiteral("320 x 240"));
    ASSERT_TRUE(r.thumbnail);
    EXPECT_EQ(QImage::fromData(*r.thumbnail, "JPEG").size(), QSize(120, 160));
}

TEST_F(MediaPropertiesTest, FrameHashesOfAClip)
{
    const QString path = clip("frames.mp4", 4);
    const QList<uint64_t> hashes = PerceptualHash::videoFrameHashes(path, 12);
    EXPECT_GE(hashes.size(), 1);
    EXPECT_LE(hashes.size(), 12);
    // Neighbouring hashes must differ in at least 5 bits, so frames that look nearly the same do
    // not fill the list. Only neighbours are compared; a later scene may resemble an earlier one.
    for (qsizetype i = 1; i < hashes.size(); ++i)
        EXPECT_GE(PerceptualHash::hammingDistance(hashes[i - 1], hashes[i]), 5);

    // Ten frames in half a second are too short a clip to be hashed: the list is empty, not one
    // hash long.
    const QString shortClip = silentClip("short.mp4", 0.5);
    EXPECT_TRUE(PerceptualHash::videoFrameHashes(shortClip, 12).isEmpty());

    ScanOptions options;
    options.videoKeyframes = true;
    // A capture asked only for similar photos must give the same hashes as the direct call above
    // and report just that signal as captured. If the sampling or the limit of 12 changes on one
    // side, this comparison fails.
    const ExtractionResult captured = MetadataExtractor::extract(path, "mp4", ItemKind::video, QFileInfo(path).size(),
                                                                 options, false, false,
                                                                 CaptureSignal(CaptureSignal::similarPhotos));
    EXPECT_EQ(captured.derived.frameHashes, hashes);
    EXPECT_EQ(captured.captured.rawValue, CaptureSignal::similarPhotos);
}

TEST_F(MediaPropertiesTest, CaptureOfAVideoWithMetadataAndThumbnail)
{
    const QString path = clip("capture.mp4", 2);
    // Signals are bits, so two wanted results are joined with | and delivered by one capture.
    const ExtractionResult r = MetadataExtractor::extract(path, "mp4", ItemKind::video, QFileInfo(path).size(), ScanOptions{},
                                                          false, false,
                                                          CaptureSignal(CaptureSignal::metadata | CaptureSignal::thumbnail));
    EXPECT_EQ(r.groups["Video"]["Duration"], QStringLiteral("0:02"));
    EXPECT_TRUE(r.groups.contains(QStringLiteral("File")));
    EXPECT_TRUE(r.thumbnail);
}

// A read that never gets data (a pipe nobody writes to) ends at the limit
// and changes nothing.
TEST(MediaTimeLimit, BlockingReadEndsAtTheLimitAndWritesNothing)
{
    test::TempDir dir;
    const QString fifo = dir.file("stalled.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Holding the pipe open for writing makes reads wait instead of ending.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ExtractionResult r;
    // The result starts with an entry of its own, so the final comparison catches a read that
    // clears old values as well as one that adds new ones.
    r.groups["File"]["Links"] = QStringLiteral("1");
    const ExtractionResult before = r;
    QElapsedTimer timer;
    timer.start();
    MetadataExtractor::avInfo(fifo, true, true, r, true, 1.0);
    const qint64 elapsed = timer.elapsed();
    ::close(writer);
    // The lower bound proves that the read really waited instead of failing at once, with 100 ms
    // of slack for timers; the upper bound proves that the limit of one second ended it.
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 3000);
    EXPECT_EQ(r, before);
}

TEST(MediaTimeLimit, WithTimeout)
{
    QElapsedTimer timer;
    timer.start();
    // An operation that waits until it is told to stop.
    const auto late = MetadataExtractor::withTimeout<int>(0.2, [](std::stop_token stop) -> std::optional<int> {
        // The loop ends only on the stop request, so the test also shows that reaching the limit
        // sends one.
        while (!stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 7; // too late: dropped
    });
    EXPECT_FALSE(late);
    EXPECT_LT(timer.elapsed(), 2000);

    timer.restart();
    // An operation that finishes with nothing looks the same to the caller as one that ran out of
    // time; only the clock tells them apart here.
    const auto absent = MetadataExtractor::withTimeout<int>(30, [](std::stop_token) -> std::optional<int> { return std::nullopt; });
    EXPECT_FALSE(absent);
    EXPECT_LT(timer.elapsed(), 1000); // returned at once, not after the limit

    EXPECT_EQ(MetadataExtractor::withTimeout<int>(30, [](std::stop_token) -> std::optional<int> { return 42; }), 42);
    // An exception inside the operation must reach the caller as an empty result, not as a throw.
    EXPECT_FALSE(MetadataExtractor::withTimeout<int>(30, [](std::stop_token) -> std::optional<int> { throw std::runtime_error("x"); }));
}

TEST(MediaFileOpen, NotMedia)
{
    test::TempDir dir;
    QFile f(dir.file("text.mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain words");
    f.close();
    ExtractionResult r;
    MetadataExtractor::avInfo(f.fileName(), true, true, r, true);
    // Text under a media suffix leaves the result exactly as it was constructed, with no empty
    // "Video" group.
    EXPECT_EQ(r, ExtractionResult{});
    EXPECT_FALSE(MediaFile::open(dir.path()));
    EXPECT_FALSE(MediaFile::open(dir.file("missing.mp4")));
}

} // namespace
