#pragma once
// A catalog for the inspector's loader: every read answers what the test
// put in, or fails when the test names it in `failing`, and every call is
// recorded in order so a test can see which reads were made.
#include "InspectorSource.h"

#include <QSet>
#include <QTimer>

#include <memory>
#include <QStringList>
#include <QFuture>
#include <QPromise>

#include <stdexcept>

namespace qm::test {

class FakeInspectorSource final : public InspectorSource {
public:
    // Answers come in a later turn of the event loop, as the catalog's
    // queues answer from their own threads: never while the caller still
    // runs, so a test can move on before an answer arrives.
    template <class T, class F>
    static QFuture<T> later(F fill)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        QTimer::singleShot(0, [promise, fill = std::move(fill)]() mutable {
            fill(*promise);
            promise->finish();
        });
        return future;
    }
    template <class T>
    QFuture<T> answer(const QString& call, T value)
    {
        calls << call;
        const bool fail = failing.contains(call);
        return later<T>([fail, call, value = std::move(value)](QPromise<T>& promise) mutable {
            if (fail)
                promise.setException(std::make_exception_ptr(std::runtime_error((call + " failed").toStdString())));
            else
                promise.addResult(std::move(value));
        });
    }
    QFuture<void> write(const QString& call)
    {
        calls << call;
        const bool fail = failing.contains(call);
        return later<void>([fail](QPromise<void>& promise) {
            if (fail)
                promise.setException(std::make_exception_ptr(std::runtime_error("disk I/O error")));
        });
    }

    QFuture<CatalogStore::ItemDetail> detail(int64_t) override { return answer(QStringLiteral("detail"), detailValue); }
    QFuture<std::optional<CatalogRow>> item(int64_t) override { return answer(QStringLiteral("item"), freshValue); }
    QFuture<QList<CatalogRow>> items(const QList<int64_t>& ids) override
    {
        askedIDs = ids;
        return answer(QStringLiteral("items"), itemsValue);
    }
    QFuture<QList<CatalogRow>> copiesOfItem(int64_t) override { return answer(QStringLiteral("copies"), copiesValue); }
    QFuture<QList<SimilarImage>> similarImages(int64_t, int maxDistance, int limit) override
    {
        similarArgs = {maxDistance, limit};
        return answer(QStringLiteral("similar"), similarValue);
    }
    QFuture<std::optional<TranscriptSegment>> transcriptMoment(int64_t, const QStringList& words) override
    {
        askedWords = words;
        return answer(QStringLiteral("moment"), momentValue);
    }
    QFuture<void> addTag(int64_t, const QString& tag) override
    {
        tagsWritten << tag;
        return write(QStringLiteral("addTag"));
    }
    QFuture<void> removeTag(int64_t, const QString& tag) override
    {
        tagsWritten << tag;
        return write(QStringLiteral("removeTag"));
    }
    QFuture<void> setNote(int64_t, const QString& note) override
    {
        notesWritten << note;
        return write(QStringLiteral("setNote"));
    }

    CatalogStore::ItemDetail detailValue;
    std::optional<CatalogRow> freshValue;
    QList<CatalogRow> itemsValue, copiesValue;
    QList<SimilarImage> similarValue;
    std::optional<TranscriptSegment> momentValue;
    QSet<QString> failing;

    QStringList calls;
    QList<int64_t> askedIDs;
    QStringList askedWords, tagsWritten, notesWritten;
    std::pair<int, int> similarArgs{0, 0};
};

inline CatalogRow row(int64_t id, const QString& name = QStringLiteral("a.jpg"))
{
    CatalogRow r;
    r.id = id;
    r.name = name;
    r.path = QStringLiteral("Photos/") + name;
    r.deviceID = QStringLiteral("not-a-uuid");
    return r;
}

} // namespace qm::test
