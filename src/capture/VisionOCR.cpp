#include "VisionOCR.h"

#include "TextUtil.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>

#include <memory>

namespace qm::VisionOCR {

namespace {

// One engine per recognition level and thread; `failed` remembers that the
// language data could not be loaded, so a broken install costs one attempt
// per thread rather than one per image.
struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool failed = false;

    ~Engine()
    {
        if (api)
            api->End();
    }
};

tesseract::TessBaseAPI* engine(bool accurate)
{
    thread_local Engine engines[2];
    Engine& e = engines[accurate ? 1 : 0];
    if (e.api || e.failed)
        return e.api.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Dictionaries are load-time settings; without them the LSTM decoder
    // takes its raw best guess, which is the fast level.
    std::vector<std::string> names {"debug_file"};
    std::vector<std::string> values {"/dev/null"};
    if (!accurate) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        e.failed = true;
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    e.api = std::move(api);
    return e.api.get();
}

// Tesseract reads 8-bit grey. Transparent pixels are laid on white first, so
// dark text on a transparent background stays readable.
QImage greyImage(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

std::optional<QList<Observation>> observations(const QImage& image, bool accurate)
{
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return std::nullopt;
    tesseract::TessBaseAPI* api = engine(accurate);
    if (!api)
        return std::nullopt;
    const QImage grey = greyImage(image);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(300);
    QList<Observation> lines;
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return std::nullopt;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it) {
        api->Clear();
        return std::nullopt;
    }
    do {
        const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!utf8)
            continue;
        QString line = QString::fromUtf8(utf8.get());
        while (line.endsWith(u'\n'))
            line.chop(1);
        lines.append({line, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    it.reset();
    api->Clear();
    return lines;
}

std::optional<QString> assemble(const QList<Observation>& observations, int maxChars)
{
    QStringList lines;
    qint64 total = 0;
    for (const Observation& o : observations) {
        if (!(o.confidence >= minConfidence))
            continue;
        lines.append(o.text);
        total += TextUtil::characterCount(o.text) + 1;
        if (total >= maxChars)
            break;
    }
    const QString joined = lines.join(u' ').trimmed();
    if (TextUtil::characterCount(joined) <= 2)
        return std::nullopt;
    return TextUtil::prefixCharacters(joined, maxChars);
}

std::optional<QString> text(const QImage& image, bool accurate, int maxChars)
{
    const auto lines = observations(image, accurate);
    if (!lines)
        return std::nullopt;
    return assemble(*lines, maxChars);
}

} // namespace qm::VisionOCR

namespace qm {

std::optional<QString> TesseractTextRecognizer::text(const QImage& image, bool accurate, int maxChars) const
{
    return VisionOCR::text(image, accurate, maxChars);
}

} // namespace qm
