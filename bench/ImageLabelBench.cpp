// Image labels per photo on one core, against the budget of 300 ms a photo.
#include "ObjectDetector.h"
#include "VisionLabeler.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {

void labelPhoto(benchmark::State& state, const QString& path)
{
    if (!qm::ObjectDetector::available()) {
        state.SkipWithError("label model missing: run ./dev setup");
        return;
    }
    qm::VisionLabeler::labels(path, 6, 0.3f); // warm: loads the model once
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(qm::VisionLabeler::labels(path, 6, 0.3f));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    const double ms = total / std::max(runs, 1);
    state.counters["ms_per_photo"] = ms;
    state.counters["ratio_to_300ms_budget"] = ms / 300.0;
}

const bool registered = [] {
    const QDir dir(QStringLiteral(QM_BENCH_PHOTOS));
    for (const QFileInfo& f : dir.entryInfoList({"*.jpg"}, QDir::Files, QDir::Name))
        benchmark::RegisterBenchmark(("ImageLabels/" + f.fileName()).toStdString().c_str(), labelPhoto,
                                     f.absoluteFilePath())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

} // namespace
