#include "VisionOCR.h"

#include "TextUtil.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace qm::VisionOCR {

namespace {

// Engines are lent to one recognition at a time, at most two per level at
// once: each holds its language model and, while it reads, buffers the size
// of its page, so one per capture thread would multiply both. An idle
// engine is kept for the next image. `failed` remembers that the language
// data could not be loaded, so a broken install costs one attempt rather
// than one per image.
constexpr int kEnginesPerLevel = 2;

struct EnginePool {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle;
    int lent = 0;
    bool failed = false;
};

EnginePool& pool(bool accurate)
{
    // Never destroyed: engines may still be out on other threads at exit.
    static EnginePool* const pools = new EnginePool[2];
    return pools[accurate ? 1 : 0];
}

std::unique_ptr<tesseract::TessBaseAPI> makeEngine(bool accurate)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Dictionaries are load-time settings; without them the LSTM decoder
    // takes its raw best guess, which is the fast level.
    std::vector<std::string> names {"debug_file"};
    std::vector<std::string> values {"/dev/null"};
    if (!accurate) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

// One engine borrowed from its level's pool, given back when the lease ends.
class Lease {
public:
    explicit Lease(bool accurate) : pool_(pool(accurate))
    {
        std::unique_lock lock(pool_.mutex);
        pool_.returned.wait(lock, [&] { return pool_.failed || pool_.lent < kEnginesPerLevel; });
        if (pool_.failed)
            return;
        ++pool_.lent;
        counted_ = true;
        if (!pool_.idle.empty()) {
            api_ = std::move(pool_.idle.back());
            pool_.idle.pop_back();
            return;
        }
        lock.unlock();
        api_ = makeEngine(accurate);
        if (!api_) {
            lock.lock();
            pool_.failed = true;
        }
    }
    ~Lease()
    {
        if (!counted_)
            return;
        std::lock_guard lock(pool_.mutex);
        if (api_)
            pool_.idle.push_back(std::move(api_));
        --pool_.lent;
        pool_.returned.notify_all();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    tesseract::TessBaseAPI* api() const { return api_.get(); }

private:
    EnginePool& pool_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool counted_ = false;
};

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
    const QImage grey = greyImage(image);
    const Lease lease(accurate);
    tesseract::TessBaseAPI* api = lease.api();
    if (!api)
        return std::nullopt;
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
