#include "ObjectDetector.h"

#include "GraphModel.h"
#include "KernelCrew.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <mutex>

namespace qm::ObjectDetector {

namespace {

std::shared_ptr<const GraphModel> model()
{
    static std::once_flag once;
    static std::shared_ptr<const GraphModel> loaded;
    std::call_once(once, [] {
        const QString path = modelDirectory() + QStringLiteral("/centernet.json");
        if (!QFileInfo::exists(path))
            return;
        try {
            loaded = GraphModel::load(path);
        } catch (const GraphModelError& e) {
            qWarning("Image labels are unavailable: %s", e.what());
        }
    });
    return loaded;
}

} // namespace

const std::vector<QString>& classNames()
{
    static const std::vector<QString> names = {
        "person", "bicycle", "car", "motorcycle", "airplane", "bus", "train", "truck", "boat", "traffic light",
        "fire hydrant", "stop sign", "parking meter", "bench", "bird", "cat", "dog", "horse", "sheep", "cow",
        "elephant", "bear", "zebra", "giraffe", "backpack", "umbrella", "handbag", "tie", "suitcase", "frisbee",
        "skis", "snowboard", "sports ball", "kite", "baseball bat", "baseball glove", "skateboard", "surfboard",
        "tennis racket", "bottle", "wine glass", "cup", "fork", "knife", "spoon", "bowl", "banana", "apple",
        "sandwich", "orange", "broccoli", "carrot", "hot dog", "pizza", "donut", "cake", "chair", "couch",
        "potted plant", "bed", "dining table", "toilet", "tv", "laptop", "mouse", "remote", "keyboard",
        "cell phone", "microwave", "oven", "toaster", "sink", "refrigerator", "book", "clock", "vase", "scissors",
        "teddy bear", "hair drier", "toothbrush"};
    return names;
}

QString modelDirectory()
{
    const QByteArray env = qgetenv("QUILLMARSH_MODEL_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmarsh/models");
        if (QFileInfo::exists(beside + QStringLiteral("/centernet.json")))
            return QDir::cleanPath(beside);
    }
#ifdef QM_MODEL_DIR
    return QStringLiteral(QM_MODEL_DIR);
#else
    return QString();
#endif
}

bool available()
{
    return model() != nullptr;
}

std::vector<std::pair<QString, float>> classify(const QImage& image)
{
    const auto net = model();
    if (!net || image.isNull())
        return {};
    const std::vector<int> shape = net->inputShape();
    if (shape.size() != 4 || shape[3] != 3)
        return {};
    const int h = shape[1], w = shape[2];
    // The run's input and activations are made only once it has its turn.
    const nn::KernelCrew::Turn turn(nn::KernelCrew::shared());
    // The detector was trained on pictures kept in their proportions and
    // padded with black to its square input, at their own scale: stretching
    // a photo to the square turns a cat into a dog, and enlarging a small
    // picture makes objects of its texture. So the picture keeps its aspect,
    // is only ever made smaller, and sits in the top-left corner.
    QImage fitted = image.convertToFormat(QImage::Format_RGB888);
    if (fitted.width() > w || fitted.height() > h)
        fitted = fitted.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage rgb(w, h, QImage::Format_RGB888);
    rgb.fill(Qt::black);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, fitted);
    }
    Tensor input;
    input.shape = shape;
    input.data.resize(input.count());
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgb.constScanLine(y);
        float* out = input.data.data() + size_t(y) * w * 3;
        for (int x = 0; x < w * 3; ++x)
            out[x] = float(line[x]);
    }
    Tensor heat;
    try {
        // A run holds about 30 MB of activations, which it maps on its own
        // and unmaps at its end; the captures waiting for a turn share its
        // layers' work.
        heat = net->run(input, "tower_0/keypoints");
    } catch (const GraphModelError& e) {
        qWarning("Image labelling failed: %s", e.what());
        return {};
    }
    const auto& names = classNames();
    if (heat.shape.size() != 4 || size_t(heat.shape[3]) != names.size())
        return {};
    const int classes = heat.shape[3];
    std::vector<float> best(classes, 0.0f);
    const size_t positions = size_t(heat.shape[1]) * heat.shape[2];
    for (size_t p = 0; p < positions; ++p) {
        const float* s = heat.data.data() + p * classes;
        for (int c = 0; c < classes; ++c)
            best[c] = std::max(best[c], s[c]);
    }
    std::vector<std::pair<QString, float>> out;
    out.reserve(classes);
    for (int c = 0; c < classes; ++c)
        out.emplace_back(names[c], best[c]);
    return out;
}

} // namespace qm::ObjectDetector
