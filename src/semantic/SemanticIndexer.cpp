#include "SemanticIndexer.h"

#include "CatalogStore.h"
#include "Defaults.h"
#include "DiskSpace.h"
#include "SemanticCatalog.h"
#include "SemanticText.h"

#include <thread>
#include <unordered_set>

namespace qm {

int64_t SemanticIndexer::run(CatalogStore& store, const QString& device, const EmbeddingBackend& backend,
                             int64_t capBytes, bool passages, const std::function<bool()>& isCancelled,
                             const std::function<void(const Progress&)>& progress, const Defaults* defaults,
                             const std::function<void(const QString&)>& problem)
{
    const SemanticCatalog semantic(store);
    const QString model = backend.id();
    const int dim = backend.dimension();
    auto cancelled = [&] { return isCancelled && isCancelled(); };

    auto report = [&](const QString& text) {
        if (problem)
            problem(text);
    };
    // A damaged vector file cannot be read or appended to: left as it is,
    // every later run would embed the same items and store nothing. It is
    // thrown away once per run with the device's markers, and the device is
    // embedded anew from the catalog.
    bool rebuilt = false;
    auto rebuild = [&](const VectorStoreError& e) {
        if (rebuilt || e.kind() != VectorStoreError::Kind::corrupt)
            return false;
        rebuilt = true;
        try {
            semantic.discardVectorFile(device, model);
        } catch (const std::exception& failed) {
            report(QStringLiteral("the meaning index file is damaged (%1) and could not be removed: %2")
                       .arg(QString::fromLocal8Bit(e.what()), QString::fromLocal8Bit(failed.what())));
            return false;
        }
        report(QStringLiteral("the meaning index file was damaged (%1); it is made again")
                   .arg(QString::fromLocal8Bit(e.what())));
        return true;
    };

    // Asking for passages covers items embedded before without them.
    if (passages) {
        try {
            semantic.unmark(model, semantic.itemsWithoutPassages(device, model, dim));
        } catch (const VectorStoreError& e) {
            rebuild(e);
        } catch (...) {
        }
    }

    int64_t total = 0;
    try {
        const SemanticStats s = semantic.semanticStats(device, model).result();
        total = std::max<int64_t>(0, s.eligible - s.indexed);
    } catch (...) {
        total = 0;
    }
    const int64_t rowBytes = int64_t(dim) + 16;
    int64_t done = 0;
    // Every item of a page is marked or ends the run, so the next page
    // starts after the last one given. Items before it can be pending again
    // when their markers went meanwhile: once the pages run out, one more
    // pass starts from the first id, and the run ends when that finds none.
    int64_t lastID = 0;

    for (;;) {
        if (cancelled())
            break;
        if (DiskSpace::check(store.directory(), 0, defaults ? *defaults : Defaults::shared()))
            break;
        if (capBytes < store.vectorFiles().totalBytes() + kBatch * rowBytes)
            break;

        QList<SemanticCandidate> batch;
        try {
            batch = semantic.semanticPending(device, model, kBatch, passages, lastID);
        } catch (...) {
            break;
        }
        if (batch.isEmpty()) {
            if (lastID == 0)
                break;
            lastID = 0;
            continue;
        }
        lastID = batch.last().id;

        std::vector<int64_t> handled;
        std::vector<VectorStore::Entry> entries;
        for (const SemanticCandidate& c : batch) {
            if (cancelled())
                break;
            if (!SemanticText::isMeaningful(c.text)) {
                handled.push_back(c.id);
                continue;
            }
            const size_t firstEntry = entries.size();
            if (auto v = backend.embed(c.text))
                entries.push_back(VectorStore::Entry{c.id, -1, std::move(*v)});
            bool cutShort = false;
            for (const SemanticCandidate::Passage& p : c.passages) {
                if (cancelled()) {
                    cutShort = true;
                    break;
                }
                if (auto v = backend.embed(p.text))
                    entries.push_back(VectorStore::Entry{c.id, int32_t(p.offset), std::move(*v)});
            }
            if (cutShort) {
                // Neither marked nor stored: embedded whole next time.
                entries.resize(firstEntry);
                break;
            }
            handled.push_back(c.id);
        }

        bool stored = true;
        try {
            semantic.storeEmbeddings(device, model, dim, entries, handled);
        } catch (const VectorStoreError& e) {
            stored = false;
            if (rebuild(e)) {
                try {
                    semantic.storeEmbeddings(device, model, dim, entries, handled);
                    stored = true;
                    // Every item of the device is to be done again.
                    try {
                        const SemanticStats s = semantic.semanticStats(device, model).result();
                        total = done + std::max<int64_t>(0, s.eligible - s.indexed) + int64_t(handled.size());
                    } catch (...) {
                    }
                } catch (const std::exception& again) {
                    report(QString::fromLocal8Bit(again.what()));
                }
            } else {
                report(QString::fromLocal8Bit(e.what()));
            }
        } catch (const std::exception& e) {
            stored = false;
            report(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            stored = false;
        }
        // Only what reached the file and the markers was handled.
        if (stored)
            done += int64_t(handled.size());
        if (progress)
            progress(Progress{done, total});
        std::this_thread::yield();
        if (!stored || handled.size() < size_t(batch.size()))
            break;
    }
    return done;
}

} // namespace qm
