/*
 * Tests image labelling on three levels: the selection rules on hand-made pairs, the graph
 * interpreter on a tiny model written to disk, and the whole path from a photo to labels and
 * captured metadata. The graph tests share a fixture that must write its model before loading it.
 * Tests that need the real label model or the sample photos skip themselves when these are
 * missing, while the rules, the arithmetic and the failure cases run without them.
 */
#include "CaptureReaders.h"
#include "ExtractionResult.h"
#include "GraphModel.h"
#include "MetadataExtractor.h"
#include "ObjectDetector.h"
#include "TempDir.h"
#include "ScanOptions.h"
#include "VisionLabeler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <iostream>

using namespace qm;

namespace {

using Pairs = std::vector<std::pair<QString, float>>;

} // namespace

TEST(VisionLabeler, SelectionRules)
{
    struct Case {
        const char* what;
        Pairs pairs;
        int max;
        QStringList expected;
    };
    // Two rows worth tracing: "sports ball" at 0.4 and "sports_ball" at 0.9 become the same text,
    // and the 0.9 puts it ahead of "cat" at 0.5. In the row of eight, "h" at 0.35 and "a" at 0.31
    // pass the floor but fall to the maximum of 6.
    const Case cases[] = {
        {"empty input", {}, 6, {}},
        {"confidence floor is inclusive", {{"cat", 0.3f}, {"dog", 0.29f}}, 6, {"cat"}},
        {"generic labels and their case variants are dropped",
         {{"Outdoor", 0.9f}, {"people", 0.8f}, {"TEXT", 0.7f}}, 6, {}},
        {"underscores become spaces, lower case", {{"Teddy_Bear", 0.5f}}, 6, {"teddy bear"}},
        {"a label reached twice counts once at its best place",
         {{"sports ball", 0.4f}, {"sports_ball", 0.9f}, {"cat", 0.5f}}, 6, {"sports ball", "cat"}},
        {"at most maxLabels, best first",
         {{"a", 0.31f}, {"b", 0.9f}, {"c", 0.8f}, {"d", 0.7f}, {"e", 0.6f}, {"f", 0.5f}, {"g", 0.4f}, {"h", 0.35f}},
         6, {"b", "c", "d", "e", "f", "g"}},
        {"fewer acceptable labels than the maximum", {{"a", 0.9f}, {"b", 0.8f}, {"c", 0.1f}}, 6, {"a", "b"}},
        {"equal confidence keeps the classifier's order", {{"zebra", 0.5f}, {"apple", 0.5f}}, 6, {"zebra", "apple"}},
    };
    // The floor is the same float literal as in the first "cat" row, so that comparison is one of
    // exactly equal values.
    for (const auto& c : cases)
        EXPECT_EQ(VisionLabeler::select(c.pairs, c.max, 0.3f), c.expected) << c.what;
}

// A hand-made two-layer graph whose output can be worked out on paper:
// a 1x1 convolution with bias and ReLU, a 3x3 depthwise convolution with
// SAME padding, a per-channel multiply after global averaging, a channel
// concatenation and a bilinear upscale.
class TinyGraph : public ::testing::Test {
protected:
    test::TempDir dir;
    QString jsonPath;
    // The constants back to back, four bytes each. The manifest holds no offsets, so values must
    // be appended here in the same order as their manifest entries.
    std::vector<float> weights;
    QJsonArray manifest;
    // The graph's nodes; each refers to its inputs by name.
    QJsonArray nodes;

    // Keeps three lists in step: the manifest entry, the values and a Const node that other nodes
    // can name. The product of the shape must equal the number of values, or the constants after
    // it are read from the wrong place.
    void addFloat(const QString& name, std::vector<int> shape, std::vector<float> values)
    {
        QJsonArray s;
        for (int d : shape)
            s.append(d);
        manifest.append(QJsonObject{{"name", name}, {"shape", s}, {"dtype", "float32"}});
        weights.insert(weights.end(), values.begin(), values.end());
        nodes.append(QJsonObject{{"name", name}, {"op", "Const"}});
    }
    void addInt(const QString& name, std::vector<int> shape, std::vector<int32_t> values)
    {
        QJsonArray s;
        for (int d : shape)
            s.append(d);
        manifest.append(QJsonObject{{"name", name}, {"shape", s}, {"dtype", "int32"}});
        for (int32_t v : values) {
            // Copies the bits instead of converting. A cast would store 1 as 1.0f, whose bits read
            // back as the integer 1065353216.
            float f;
            std::memcpy(&f, &v, 4);
            weights.push_back(f);
        }
        // The node does not tell the type; the manifest's dtype says how to read the four bytes.
        nodes.append(QJsonObject{{"name", name}, {"op", "Const"}});
    }
    // The nested form in which a graph's JSON holds a list of integers. The values are strings
    // because protobuf's JSON form writes 64-bit integers that way.
    static QJsonObject listAttr(const char* key, QJsonArray values)
    {
        return QJsonObject{{key, QJsonObject{{"list", QJsonObject{{"i", values}}}}}};
    }
    // The order of inputs matters: data first, then the weights, axes or sizes the operation
    // takes.
    void addNode(const QString& name, const QString& op, QStringList inputs, QJsonObject attr = {})
    {
        nodes.append(QJsonObject{{"name", name}, {"op", op}, {"input", QJsonArray::fromStringList(inputs)},
                                 {"attr", attr}});
    }
    // Builds the graph and writes tiny.bin and tiny.json. It appends to the fixture's lists, so it
    // is meant to run once in a test; a second call would add each node and constant again.
    void write()
    {
        QJsonObject conv = listAttr("strides", {"1", "1", "1", "1"});
        // Byte strings are base64 in this format: "SAME" is stored as "U0FNRQ==".
        conv["padding"] = QJsonObject{{"s", QString::fromLatin1(QByteArray("SAME").toBase64())}};
        // A copy that keeps strides and padding. The fused operations are added to it alone,
        // because `conv` is used again for the depthwise node, which has neither bias nor ReLU.
        QJsonObject fused = conv;
        fused["fused_ops"] = QJsonObject{{"list", QJsonObject{{"s", QJsonArray{QString::fromLatin1(QByteArray("BiasAdd").toBase64()),
                                                                               QString::fromLatin1(QByteArray("Relu").toBase64())}}}}};
        // Fixes the input at 1 x 2 x 2 x 1: batch, height, width, channels. The test of a wrong
        // shape relies on these numbers.
        nodes.prepend(QJsonObject{{"name", "in"}, {"op", "Placeholder"},
                                  {"attr", QJsonObject{{"shape", QJsonObject{{"shape", QJsonObject{{"dim", QJsonArray{
                                      QJsonObject{{"size", "1"}}, QJsonObject{{"size", "2"}}, QJsonObject{{"size", "2"}},
                                      QJsonObject{{"size", "1"}}}}}}}}}}});
        // Filter height, width, input channels, output channels: one channel in, two out,
        // multiplied by 1 and -1.
        addFloat("w1", {1, 1, 1, 2}, {1.0f, -1.0f});
        addFloat("b1", {2}, {0.5f, 0.0f});
        addNode("conv", "_FusedConv2D", {"in", "w1", "b1"}, fused);
        // 3 x 3 over 2 channels with one output each makes 3 * 3 * 2 * 1 = 18 ones, so each output
        // is the plain sum of the inputs under the window.
        addFloat("dw", {3, 3, 2, 1}, std::vector<float>(18, 1.0f));
        addNode("depth", "DepthwiseConv2dNative", {"conv", "dw"}, conv);
        // Axes 1 and 2 are height and width, so the mean is taken per channel.
        addInt("axes", {2}, {1, 2});
        // Keeps the averaged axes at length 1. The mean then has shape 1 x 1 x 1 x 2 and can be
        // multiplied with the 1 x 2 x 2 x 2 output of "depth".
        QJsonObject keep{{"keep_dims", QJsonObject{{"b", true}}}};
        addNode("mean", "Mean", {"depth", "axes"}, keep);
        addNode("scaled", "Mul", {"depth", "mean"});
        // An empty shape is a scalar and still takes one value. Axis 3 is the channel axis, so
        // joining two channels with two gives four.
        addInt("axis", {}, {3});
        addNode("joined", "ConcatV2", {"scaled", "conv", "axis"});
        addInt("size", {2}, {4, 4});
        addNode("up", "ResizeBilinear", {"joined", "size"});
        addNode("out", "Identity", {"up"});

        // The manifest names this file without a directory, so it goes next to the JSON.
        QFile bin(dir.file("tiny.bin"));
        ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
        bin.write(reinterpret_cast<const char*>(weights.data()), qint64(weights.size() * 4));
        // Closing flushes the buffer. The file then holds 27 values, 2 + 2 + 18 + 2 + 1 + 2, or
        // 108 bytes.
        bin.close();
        QJsonObject root{{"format", "graph-model"},
                         {"modelTopology", QJsonObject{{"node", nodes}}},
                         {"weightsManifest", QJsonArray{QJsonObject{{"paths", QJsonArray{"tiny.bin"}},
                                                                   {"weights", manifest}}}}};
        jsonPath = dir.file("tiny.json");
        QFile json(jsonPath);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(root).toJson());
    }
};

TEST_F(TinyGraph, ComputesTheExpectedValues)
{
    write();
    auto model = GraphModel::load(jsonPath);
    Tensor input;
    input.shape = {1, 2, 2, 1};
    // Row by row: 1 and 2 on top, 3 and 4 below.
    input.data = {1, 2, 3, 4};
    // conv: channel 0 = x + 0.5, channel 1 = relu(-x) = 0.
    // depth (3x3 of ones, SAME on 2x2): every output sums all four inputs:
    //   channel 0 = 1.5+2.5+3.5+4.5 = 12, channel 1 = 0.
    // mean = (12, 0); scaled = depth * mean = (144, 0) everywhere.
    const Tensor joined = model->run(input, "joined");
    ASSERT_EQ(joined.shape, (std::vector<int>{1, 2, 2, 4}));
    // Four numbers a pixel: the two channels of "scaled", then the two of "conv". The first pixel
    // is 144, 0, 1.5, 0.
    const std::vector<float> expectJoined = {144, 0, 1.5f, 0, 144, 0, 2.5f, 0, 144, 0, 3.5f, 0, 144, 0, 4.5f, 0};
    EXPECT_EQ(std::vector<float>(joined.data.begin(), joined.data.end()), expectJoined);

    // The upscale without corner alignment samples at x/2: output column 1 lies
    // halfway between input columns 0 and 1; the last column repeats the edge.
    const Tensor up = model->run(input, "out");
    ASSERT_EQ(up.shape, (std::vector<int>{1, 4, 4, 4}));
    // Row, column and channel to a flat index for a picture 4 wide with 4 channels: at(3, 3, 2) is
    // (3 * 4 + 3) * 4 + 2 = 62.
    auto at = [&](int y, int x, int c) { return up.data[(size_t(y) * 4 + x) * 4 + c]; };
    // Channel 2 is the convolution's first output, 1.5 and 2.5 over 3.5 and 4.5, and so shows the
    // interpolation; channel 0 is 144 throughout and must stay so.
    EXPECT_FLOAT_EQ(at(0, 0, 2), 1.5f);
    EXPECT_FLOAT_EQ(at(0, 1, 2), 2.0f);
    EXPECT_FLOAT_EQ(at(0, 3, 2), 2.5f);
    // Row 1 samples halfway between the rows: (1.5 + 3.5) / 2 = 2.5.
    EXPECT_FLOAT_EQ(at(1, 0, 2), 2.5f);
    EXPECT_FLOAT_EQ(at(3, 3, 2), 4.5f);
    EXPECT_FLOAT_EQ(at(2, 2, 0), 144.0f);
}

TEST_F(TinyGraph, BrokenModelsAreReportedNotCrashed)
{
    write();
    // Truncated weights.
    QFile::resize(dir.file("tiny.bin"), 8);
    // Eight bytes hold the two values of "w1" and nothing of the constants after it.
    EXPECT_THROW(GraphModel::load(jsonPath), GraphModelError);
    // Not JSON.
    QFile junk(dir.file("junk.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{not json");
    junk.close();
    EXPECT_THROW(GraphModel::load(dir.file("junk.json")), GraphModelError);
    // A file that does not exist must give the same error type as one that cannot be parsed.
    EXPECT_THROW(GraphModel::load(dir.file("missing.json")), GraphModelError);
}

TEST_F(TinyGraph, InputOfTheWrongShapeIsRefused)
{
    write();
    auto model = GraphModel::load(jsonPath);
    Tensor input;
    // Nine values fit 3 x 3, so the input agrees with itself and differs from the declared 2 x 2
    // alone.
    input.shape = {1, 3, 3, 1};
    input.data.assign(9, 1.0f);
    EXPECT_THROW(model->run(input, "out"), GraphModelError);
}

namespace {

QString photo(const char* name)
{
    // QM_TEST_PHOTOS must be a string literal defined by the build, since it is joined to "/" at
    // compile time.
    return QStringLiteral(QM_TEST_PHOTOS "/") + QLatin1String(name);
}

} // namespace

TEST(VisionLabeler, SamplePhotosGetSensibleLabels)
{
    if (!ObjectDetector::available() || !QFileInfo::exists(photo("dog.jpg")))
        GTEST_SKIP() << "the label model or the sample photos are missing; run ./dev setup";
    struct Case {
        const char* file;
        const char* label;
    };
    for (const Case& c : {Case{"dog.jpg", "dog"}, Case{"eagle.jpg", "bird"}, Case{"horses.jpg", "horse"}}) {
        // No result becomes an empty list, so a photo that could not be labelled fails the check
        // below with its name in the message.
        const QStringList labels = VisionLabeler::labels(photo(c.file), 6, 0.3f).value_or(QStringList());
        EXPECT_TRUE(labels.contains(c.label)) << c.file << ": " << labels.join(", ").toStdString();
        EXPECT_LE(labels.size(), 6);
    }
}

TEST(VisionLabeler, UnreadableInputGivesNoLabels)
{
    // Needs no label model, because each check expects that nothing comes back.
    test::TempDir dir;
    QFile bad(dir.file("broken.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Starts with the markers of a real JPEG, so it has the right signature and fails only at
    // decoding.
    bad.write("\xFF\xD8\xFF\xE0 this is not really a JPEG");
    bad.close();
    // Unreadable is no value at all, which differs from an empty list: an image that was read but
    // shows nothing known.
    EXPECT_FALSE(VisionLabeler::labels(dir.file("broken.jpg"), 6, 0.3f).has_value());
    EXPECT_FALSE(VisionLabeler::labels(dir.file("absent.png"), 6, 0.3f).has_value());
    EXPECT_TRUE(ObjectDetector::classify(QImage()).empty());
}

TEST(VisionLabeler, FileCaptureFillsTheVisionGroupAndTheLabelSignal)
{
    if (!ObjectDetector::available() || !QFileInfo::exists(photo("dog.jpg")))
        GTEST_SKIP() << "the label model or the sample photos are missing; run ./dev setup";
    MetadataExtractor::initialize();
    CaptureReaders::install(CaptureReaders::standard());
    ScanOptions options;
    options.classifyImages = true;
    options.extractMetadata = true;
    // Asks for two signals at once; the combined flags are put back into a CaptureSignal for the
    // call.
    const ExtractionResult r =
        MetadataExtractor::extract(photo("dog.jpg"), "jpg", ItemKind::image, QFileInfo(photo("dog.jpg")).size(),
                                   options, false, false,
                                   CaptureSignal(CaptureSignal::imageLabels | CaptureSignal::metadata));
    EXPECT_TRUE(r.captured.contains(CaptureSignal(CaptureSignal::imageLabels)));
    // The lines below dereference the labels, so the test ends here without them.
    ASSERT_TRUE(r.derived.labels.has_value());
    EXPECT_TRUE(r.derived.labels->split(", ").contains("dog")) << r.derived.labels->toStdString();
    // The group and the derived field must hold the same joined text.
    EXPECT_EQ(r.groups.value("Vision").value("Labels"), *r.derived.labels);
}

// An image the labeler cannot decode is not counted as labelled, so the next
// scan tries again; one it decodes is, with or without labels.
TEST(VisionLabeler, UndecodableImageLeavesTheLabelSignalMissing)
{
    if (!ObjectDetector::available())
        GTEST_SKIP() << "the label model is missing; run ./dev setup";
    MetadataExtractor::initialize();
    CaptureReaders::install(CaptureReaders::standard());
    test::TempDir dir;
    // The explicit length of 24 is needed because the content starts with zero bytes, which would
    // end a plain C string at once. It equals the box length 0x18 in those bytes. The literal is
    // split after \x18 because the "f" that follows would be read as another hex digit.
    QFile cut(dir.file("cut.heic"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The start of an HEIF file: a file-type box and nothing after it.
    cut.write(QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    cut.close();
    // One flat colour: it decodes, and must count as labelled even if no label is found.
    QImage plain(200, 150, QImage::Format_RGB32);
    plain.fill(Qt::darkCyan);
    ASSERT_TRUE(plain.save(dir.file("plain.png")));
    ScanOptions options;
    options.classifyImages = true;
    const CaptureSignal only(CaptureSignal::imageLabels);
    // Asks for the label signal alone and reports whether the extraction marks it as captured.
    const auto captured = [&](const char* name, const char* ext) {
        return MetadataExtractor::extract(dir.file(name), ext, ItemKind::image, QFileInfo(dir.file(name)).size(),
                                          options, false, false, only)
            .captured.contains(only);
    };
    EXPECT_FALSE(captured("cut.heic", "heic"));
    EXPECT_TRUE(captured("plain.png", "png"));
}

// A small labelled set of real photos from Debian packages: each photo with
// the classes it shows, and the classes that may be named without being
// wrong (a saucer's spoon). Precision and recall over the whole set are
// printed, and the gross mistakes are held one by one.
TEST(VisionLabeler, LabelledPhotoSet)
{
    if (!ObjectDetector::available() || !QFileInfo::exists(photo("chelsea.png")))
        GTEST_SKIP() << "the label model or the sample photos are missing; run ./dev setup";
    // `shows` lists what must be found; `mayShow` lists labels that count neither as right nor as
    // wrong. Photos with both lists empty can add wrong labels and nothing else, so they test
    // precision.
    struct Case {
        const char* file;
        QStringList shows;
        QStringList mayShow;
    } cases[] = {
        {"chelsea.png", {"cat"}, {}},
        {"coffee.png", {"cup"}, {"spoon", "bowl", "dining table"}},
        {"astronaut.png", {"person"}, {}},
        {"camera.png", {"person"}, {}},
        {"motorcycle_left.png", {"motorcycle"}, {}},
        {"motorcycle_right.png", {"motorcycle"}, {}},
        {"dog.jpg", {"dog", "bicycle", "truck"}, {"car"}},
        {"eagle.jpg", {"bird"}, {}},
        {"giraffe.jpg", {"giraffe", "zebra"}, {}},
        {"horses.jpg", {"horse"}, {}},
        {"person.jpg", {"person", "horse", "dog"}, {}},
        {"moon.png", {}, {}},
        {"rocket.jpg", {}, {}},
        {"grass.png", {}, {}},
        {"brick.png", {}, {}},
    };
    // Suppose dog.jpg gave dog, bicycle and car: two right, none wrong because the car is allowed,
    // and two found of three shown. For that photo precision would be 1 and recall 0.67.
    int named = 0, right = 0, wrong = 0, shown = 0, found = 0;
    for (const Case& c : cases) {
        const QStringList labels = VisionLabeler::labels(photo(c.file), 6, 0.3f).value_or(QStringList());
        std::cout << "[ LABELS   ] " << c.file << ": " << labels.join(", ").toStdString() << std::endl;
        for (const QString& label : labels) {
            ++named;
            if (c.shows.contains(label))
                ++right;
            else if (!c.mayShow.contains(label))
                ++wrong;
        }
        shown += int(c.shows.size());
        for (const QString& label : c.shows)
            found += labels.contains(label) ? 1 : 0;
    }
    // Without a single judged label the precision counts as 1, which avoids dividing by zero. The
    // test still fails then, because recall is 0.
    const double precision = right + wrong > 0 ? double(right) / double(right + wrong) : 1.0;
    const double recall = shown > 0 ? double(found) / double(shown) : 1.0;
    std::cout << "[ LABELS   ] precision " << precision << " (" << right << " of " << right + wrong
              << "), recall " << recall << " (" << found << " of " << shown << ")" << std::endl;
    // The table shows 16 classes in all, so recall needs 14 of them: 14 / 16 is 0.875, while 13 /
    // 16 is 0.81. With 16 right, four wrong labels would still pass the precision limit.
    EXPECT_GE(precision, 0.8);
    EXPECT_GE(recall, 0.85);

    // The gross mistake: a cat called a dog, also in a close crop.
    const QStringList cat = VisionLabeler::labels(photo("chelsea.png"), 6, 0.3f).value_or(QStringList());
    EXPECT_TRUE(cat.contains("cat")) << cat.join(", ").toStdString();
    EXPECT_FALSE(cat.contains("dog")) << cat.join(", ").toStdString();
    test::TempDir dir;
    const QImage whole(photo("chelsea.png"));
    ASSERT_FALSE(whole.isNull());
    // A 300 x 300 square from the top edge, centred across the width.
    ASSERT_TRUE(whole.copy((whole.width() - 300) / 2, 0, 300, 300).save(dir.file("crop.png")));
    const QStringList crop = VisionLabeler::labels(dir.file("crop.png"), 6, 0.3f).value_or(QStringList());
    EXPECT_TRUE(crop.contains("cat")) << crop.join(", ").toStdString();
    EXPECT_FALSE(crop.contains("dog")) << crop.join(", ").toStdString();
}
