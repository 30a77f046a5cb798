#include "SearchFieldResults.h"

#include "AppState.h"

namespace qm {

SearchFieldResults::SearchFieldResults(AppState& app, QObject* parent) : QObject(parent), app_(app)
{
    for (auto signal : {&AppState::searchTextChanged, &AppState::filtersChanged, &AppState::searchOptionsChanged,
                        &AppState::searchFolderScopeChanged, &AppState::catalogRevisionChanged,
                        &AppState::onlineDeviceIDsChanged})
        connect(&app_, signal, this, &SearchFieldResults::rerun);
    connect(&model_, &ResultsModel::changed, this, &SearchFieldResults::changed);
}

void SearchFieldResults::rerun()
{
    if (app_.searchText().trimmed().isEmpty()) {
        runGeneration_ = 0;
        model_.clear();
        return;
    }
    runText_ = app_.searchText();
    model_.run(app_, runText_, app_.filters(), ResultsScope::search);
    runGeneration_ = model_.generation();
}

void SearchFieldResults::changed()
{
    // The model drops answers of runs that a newer one replaced, so the
    // awaited generation only ends with its own answer.
    if (runGeneration_ == 0 || model_.isLoading() || model_.generation() != runGeneration_)
        return;
    runGeneration_ = 0;
    emit finished(runText_, model_.total());
}

} // namespace qm
