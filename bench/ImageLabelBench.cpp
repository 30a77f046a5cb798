// Image labels per photo on one core, against the budget of 300 ms a photo.
#include "ObjectDetector.h"
#include "VisionLabeler.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Times VisionLabeler::labels on the photos in QM_BENCH_PHOTOS, photo by photo on one thread and
// over the whole set with six threads. The registering lambda at the end finds the photos at run
// time, so both kinds are registered there during static initialization. Both functions skip when
// the model is absent and make one untimed call before their loops.
void labelPhoto(benchmark::State& state, const QString& path)
{
    if (!qm::ObjectDetector::available()) {
        state.SkipWithError("label model missing: run ./dev setup");
        return;
    }
    qm::VisionLabeler::labels(path, 6, 0.3f); // warm: loads the model once
    // Summed by hand because the counters below need the mean in milliseconds: five runs totalling
    // 1200 ms give 240 ms a photo and a ratio of 0.8.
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

// Every sample photo labelled by six threads at once, as a scan's captures
// do: the wall time of the whole set.
void labelSideBySide(benchmark::State& state)
{
    if (!qm::ObjectDetector::available()) {
        state.SkipWithError("label model missing: run ./dev setup");
        return;
    }
    QStringList photos;
    for (const QFileInfo& f : QDir(QStringLiteral(QM_BENCH_PHOTOS)).entryInfoList({"*.jpg", "*.png"}, QDir::Files))
        photos << f.absoluteFilePath();
    qm::VisionLabeler::labels(photos.first(), 6, 0.3f);
    for (auto _ : state) {
        std::atomic<int> next {0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                // The shared counter hands each index to one thread, so a slow photo holds up only
                // the thread that took it.
                for (int i = next++; i < photos.size(); i = next++)
                    benchmark::DoNotOptimize(qm::VisionLabeler::labels(photos[i], 6, 0.3f));
            });
        for (auto& t : threads)
            t.join();
    }
    state.counters["photos"] = double(photos.size());
}

const bool registered = [] {
    // Real time is needed because the calling thread mostly waits in join, and its own CPU time
    // would hide the work.
    benchmark::RegisterBenchmark("ImageLabels/SixThreads", labelSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    const QDir dir(QStringLiteral(QM_BENCH_PHOTOS));
    for (const QFileInfo& f : dir.entryInfoList({"*.jpg"}, QDir::Files, QDir::Name))
        benchmark::RegisterBenchmark(("ImageLabels/" + f.fileName()).toStdString().c_str(), labelPhoto,
                                     f.absoluteFilePath())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

} // namespace
