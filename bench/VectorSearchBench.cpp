// Vector search benchmark: one vector file per dimension (100 and 768) of
// clustered synthetic unit vectors written through VectorStore::append, then
// the first search of a fresh store (mapping and indexing), warm exact and
// warm prefilter searches for k = 400 and 800, and a search right after an
// append of 200 rows, each the median of 20 queries. In the same run a plain
// loop of float dot products over the same vectors held as one float array,
// with a partial sort for the top k, is timed on the same queries; each of
// ours is printed as a ratio to it, with the prefilter's recall of the exact
// top k, the file size and the index memory.
//
// Usage: qm_vector_bench [rows, default 1000000]
#include "BenchTiming.h"

#include "VectorStore.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>

using namespace qm;
using namespace qm::bench;

namespace {

constexpr int kQueries = 20;
constexpr int kClusters = 2000;
constexpr int kBatch = 10000;

double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

void normalise(float* v, int dim)
{
    float s = 0;
    for (int i = 0; i < dim; ++i)
        s += v[i] * v[i];
    const float inv = 1.0f / std::sqrt(s);
    for (int i = 0; i < dim; ++i)
        v[i] *= inv;
}

// Vectors around random cluster centres, as texts of a few topics are.
class Clusters {
public:
    Clusters(int dim, uint32_t seed) : dim_(dim), rng_(seed), centres_(size_t(kClusters) * size_t(dim))
    {
        for (float& x : centres_)
            x = normal_(rng_);
        for (int c = 0; c < kClusters; ++c)
            normalise(centres_.data() + size_t(c) * size_t(dim), dim);
    }
    void next(float* out)
    {
        const float* c = centres_.data() + size_t(pick_(rng_) % kClusters) * size_t(dim_);
        const float spread = 0.9f / std::sqrt(float(dim_));
        for (int i = 0; i < dim_; ++i)
            out[i] = c[i] + spread * normal_(rng_);
        normalise(out, dim_);
    }

private:
    int dim_;
    std::mt19937 rng_;
    std::normal_distribution<float> normal_;
    std::uniform_int_distribution<uint32_t> pick_;
    std::vector<float> centres_;
};

// The plain loop: every dot product in floats, then the top k.
std::vector<int64_t> plainTopK(const std::vector<float>& all, int dim, const std::vector<float>& query, int k)
{
    const size_t n = all.size() / size_t(dim);
    std::vector<float> scores(n);
    for (size_t r = 0; r < n; ++r) {
        const float* v = all.data() + r * size_t(dim);
        float dot = 0;
        for (int i = 0; i < dim; ++i)
            dot += v[i] * query[size_t(i)];
        scores[r] = dot;
    }
    std::vector<int64_t> idx(n);
    std::iota(idx.begin(), idx.end(), int64_t(0));
    const size_t top = std::min(n, size_t(k));
    std::partial_sort(idx.begin(), idx.begin() + ptrdiff_t(top), idx.end(),
                      [&](int64_t a, int64_t b) { return scores[size_t(a)] > scores[size_t(b)]; });
    idx.resize(top);
    return idx;
}

double recall(const std::vector<VectorStore::Hit>& got, const std::vector<VectorStore::Hit>& exact)
{
    std::set<int64_t> want;
    for (const auto& h : exact)
        want.insert(h.itemID);
    int found = 0;
    for (const auto& h : got)
        found += int(want.count(h.itemID));
    return want.empty() ? 1.0 : double(found) / double(want.size());
}

void run(int dim, int64_t rows, const QString& folder)
{
    const QString path = folder + QStringLiteral("/bench-%1.vec").arg(dim);
    Clusters clusters(dim, 1234u + uint32_t(dim));
    std::vector<float> all(size_t(rows) * size_t(dim));
    {
        VectorStore writer(path, QStringLiteral("bench.model"), dim);
        const auto t0 = Clock::now();
        std::vector<VectorStore::Entry> batch;
        for (int64_t r = 0; r < rows; ++r) {
            float* v = all.data() + size_t(r) * size_t(dim);
            clusters.next(v);
            batch.push_back({r + 1, -1, std::vector<float>(v, v + dim)});
            if (int64_t(batch.size()) == kBatch || r + 1 == rows) {
                writer.append(batch);
                batch.clear();
            }
        }
        std::printf("dim %d, %lld rows: written in %.1f s\n", dim, static_cast<long long>(rows), msSince(t0) / 1000);
    }
    std::vector<std::vector<float>> queries(kQueries, std::vector<float>(size_t(dim)));
    for (auto& q : queries)
        clusters.next(q.data());

    VectorStore store(path, QStringLiteral("bench.model"), dim);
    auto t0 = Clock::now();
    store.search(queries[0], 400);
    const double first = msSince(t0);
    const int64_t fileBytes = int64_t(VectorStore::kHeaderSize) + store.rowCount() * store.rowSize();
    const size_t indexBytes = store.indexBytes();

    struct Line {
        std::string name;
        double ms;
        int k;
        double recall = -1;
    };
    std::vector<Line> lines;
    std::vector<double> plainMs[2];
    for (int ki = 0; ki < 2; ++ki) {
        const int k = ki == 0 ? 400 : 800;
        std::vector<double> exactMs, filterMs;
        double recallSum = 0;
        for (const auto& q : queries) {
            t0 = Clock::now();
            const auto exact = store.search(q, k, std::nullopt, true);
            exactMs.push_back(msSince(t0));
            t0 = Clock::now();
            const auto filtered = store.search(q, k);
            filterMs.push_back(msSince(t0));
            recallSum += recall(filtered, exact);
            t0 = Clock::now();
            const auto plain = plainTopK(all, dim, q, k);
            plainMs[ki].push_back(msSince(t0));
            if (plain.empty())
                std::abort();
        }
        lines.push_back({"warm exact", median(exactMs), k});
        lines.push_back({"warm prefilter", median(filterMs), k, recallSum / kQueries});
    }
    std::vector<double> appendMs;
    std::vector<float> v(static_cast<size_t>(dim));
    for (int i = 0; i < kQueries; ++i) {
        std::vector<VectorStore::Entry> batch;
        for (int j = 0; j < 200; ++j) {
            clusters.next(v.data());
            batch.push_back({rows + 1 + i * 200 + j, -1, v});
        }
        store.append(batch);
        t0 = Clock::now();
        store.search(queries[size_t(i)], 400);
        appendMs.push_back(msSince(t0));
    }
    lines.insert(lines.begin(), {"first search (map + index)", first, 400});
    lines.push_back({"after appending 200 rows", median(appendMs), 400});

    const double plain[2] = {median(plainMs[0]), median(plainMs[1])};
    std::printf("  file %.1f MB, index %.1f MB (%.1f bytes a row)\n", double(fileBytes) / 1e6,
                double(indexBytes) / 1e6, double(indexBytes) / double(rows));
    std::printf("  %-28s %5s %10s %9s %8s\n", "search", "k", "median ms", "x plain", "recall");
    for (const Line& l : lines) {
        const double base = plain[l.k == 400 ? 0 : 1];
        std::printf("  %-28s %5d %10.2f %9.3f", l.name.c_str(), l.k, l.ms, l.ms / base);
        if (l.recall >= 0)
            std::printf(" %8.4f", l.recall);
        std::printf("\n");
    }
    for (int ki = 0; ki < 2; ++ki)
        std::printf("  %-28s %5d %10.2f %9.3f\n", "plain float loop", ki == 0 ? 400 : 800, plain[ki], 1.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t rows = argc > 1 ? std::max<int64_t>(1, std::atoll(argv[1])) : 1'000'000;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    for (const int dim : {100, 768})
        run(dim, rows, dir.path());
    return 0;
}
