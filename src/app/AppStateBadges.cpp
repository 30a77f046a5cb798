// Smart-folder badges: how many matches of each viewed saved search were
// first catalogued after the user last left it.
#include "AppState.h"

#include "CatalogSearch.h"
#include "NaturalLanguageQuery.h"
#include "RegistryStore.h"
#include "SavedSearch.h"
#include "WhileAlive.h"

#include <QPromise>

#include <memory>

namespace qm {

QFuture<int64_t> AppState::countMatches(const SearchRequest& request)
{
    return search_->countMatchesAsync(request);
}

QFuture<void> AppState::refreshSmartFolderBadges()
{
    struct Viewed {
        QUuid id;
        QString query;
        bool onlineOnly = false;
        double lastViewedAt = 0;
    };
    struct Pass {
        uint64_t number = 0;
        QList<Viewed> searches;
        qsizetype next = 0;
        QMap<QUuid, qint64> badges;
        QPromise<void> promise;
    };
    auto pass = std::make_shared<Pass>();
    pass->number = ++badgePass_;
    pass->promise.start();
    QFuture<void> done = pass->promise.future();
    try {
        for (const SavedSearch* s : container_->fetch<SavedSearch>())
            if (s->lastViewedAt())
                pass->searches.append({s->id(), s->query(), s->onlineOnly(),
                                       double(s->lastViewedAt()->toMSecsSinceEpoch()) / 1000.0});
    } catch (const std::exception&) {
        // Counted as no saved searches.
    }

    // One count after another, each chained to the last on the main thread.
    // A pass that a newer one overtook stops and assigns nothing, so an
    // older pass ending late can never put back counts from before a change.
    auto next = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> step = next;
    *next = [this, pass, step] {
        if (pass->number != badgePass_) {
            pass->promise.finish();
            return;
        }
        if (pass->next >= pass->searches.size()) {
            setSmartFolderBadges(pass->badges);
            pass->promise.finish();
            return;
        }
        const Viewed& viewed = pass->searches[pass->next];
        // The saved query's reading is not published: the search field
        // keeps the reading of the user's own search.
        const QString trimmed = viewed.query.trimmed();
        const std::optional<NLInterpretation> reading =
            trimmed.isEmpty() ? std::nullopt : readSearchText(trimmed);
        SearchRequest request;
        request.text = reading ? reading->query : trimmed;
        request.options = searchOptions_;
        if (viewed.onlineOnly)
            request.filters.availability = Availability::onlineOnly;
        request.sort = ResultSort::relevance;
        request.ascending = true;
        request.context = searchContext();
        request.extraWhere = QStringLiteral("i.first_seen > ?");
        request.extraParams = {SQLValue(viewed.lastViewedAt)};
        request.calendar = calendar();
        request.now = now();
        const QUuid id = viewed.id;
        const auto keep = step.lock();
        countMatches(request)
            .then(appContext(),
                whileAlive(this,
                    [pass, id, keep](int64_t count) {
                        if (count >= 1)
                            pass->badges.insert(id, count);
                        ++pass->next;
                        (*keep)();
                    }))
            .onFailed(appContext(), whileAlive(this, [pass, keep] {
                ++pass->next;
                (*keep)();
            }));
    };
    (*next)();
    return done;
}

void AppState::markSmartFolderViewed(const QUuid& savedSearchID)
{
    SavedSearch* saved = nullptr;
    try {
        saved = container_->find<SavedSearch>(savedSearchID);
    } catch (const std::exception&) {
        return;
    }
    if (!saved)
        return;
    saved->setLastViewedAt(scheduler_->now());
    container_->save();
    mutateSmartFolderBadges([&](QMap<QUuid, qint64>& badges) { badges.remove(savedSearchID); });
}

} // namespace qm
