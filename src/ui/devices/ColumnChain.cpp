/*
 * Turns the browsed folder and a run of selections into a list of columns, each filled by an
 * asynchronous listing. loadRoot and select start a listing at once and apply its answer later,
 * after checking that the chain still stands where it stood at the start. loadedKey_ filters out
 * change signals that leave the key as it was; rootGeneration_ orders competing root loads. Each
 * change of columns_ sits between two signals, and the tree model depends on that order.
 */
#include "ColumnChain.h"

#include "AppState.h"
#include "WhileAlive.h"

namespace qm {

namespace {

QList<CatalogRow> rowsOrEmpty(const QFuture<QList<CatalogRow>>& answer)
{
    try {
        // result() rethrows an exception stored in the future, so it has to be called inside the
        // try.
        return answer.result();
    } catch (...) {
        return {}; // a failed listing is an empty column
    }
}

} // namespace

ColumnChain::ColumnChain(AppState& app, const BrowserModel& model, QString deviceID, BrowseLister lister,
                         QObject* parent)
    : QObject(parent), app_(app), model_(model), deviceID_(std::move(deviceID)), lister_(std::move(lister))
{
    for (auto signal : {&BrowserModel::currentPathChanged, &BrowserModel::volumeIDChanged,
                        &BrowserModel::includeRemovedChanged})
        connect(&model_, signal, this, &ColumnChain::keyMayHaveChanged);
    connect(&app_, &AppState::catalogRevisionChanged, this, &ColumnChain::keyMayHaveChanged);
    // Set before the first load, so that a later signal with an unchanged key does not list the
    // folder again.
    loadedKey_ = loadKey();
    loadRoot();
}

QString ColumnChain::loadKey() const
{
    // Folder "Photos/2024" on volume V at revision 7 without removed items gives
    // "Photos/2024|V|7|false"; a missing volume leaves its piece empty.
    return model_.currentPath() + QLatin1Char('|') + model_.volumeID().value_or(QString()) + QLatin1Char('|') +
           QString::number(app_.catalogRevision()) + QLatin1Char('|') +
           (model_.includeRemoved() ? QStringLiteral("true") : QStringLiteral("false"));
}

void ColumnChain::keyMayHaveChanged()
{
    const QString key = loadKey();
    if (key == loadedKey_)
        return;
    loadedKey_ = key;
    loadRoot();
}

QFuture<QList<CatalogRow>> ColumnChain::list(const QString& folder, const QString& volume) const
{
    const BrowseLister lister = lister_ ? lister_ : catalogLister(app_);
    return lister(deviceID_, volume, folder, CatalogStore::BrowseSort::name, true, model_.includeRemoved());
}

void ColumnChain::loadRoot()
{
    if (!model_.volumeID())
        return;
    const uint64_t ticket = ++rootGeneration_;
    const QString key = loadKey();
    list(model_.currentPath(), *model_.volumeID())
        .then(appContext(), whileAlive(this, [this, ticket, key](QFuture<QList<CatalogRow>> answer) {
            // A listing started for a folder, volume, revision or switch that
            // is no longer current, or overtaken by a newer root load, is stale.
            if (ticket != rootGeneration_ || key != loadKey())
                return;
            emit aboutToReset();
            columns_ = { Column{ model_.currentPath(), rowsOrEmpty(answer), std::nullopt } };
            emit reset();
        }));
}

void ColumnChain::select(std::optional<int64_t> id, const QString& parent)
{
    qsizetype k = -1;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].parent == parent) {
            k = i;
            break;
        }
    }
    if (k < 0 || !id)
        return; // a cleared selection keeps the column's row and the columns after it
    const CatalogRow* row = nullptr;
    for (const CatalogRow& r : columns_[k].rows) {
        if (r.id == *id) {
            row = &r;
            break;
        }
    }
    if (!row)
        return;
    // A copy, because row points into columns_, which the resize below may detach or move, while
    // the picked values are used after it.
    const CatalogRow picked = *row;
    // With four columns and a click in column 1, columns 2 and 3 go. This comes before the new
    // selection is stored, as the tree model finds the parent of the leaving rows through the old
    // one.
    if (columns_.size() > k + 1) {
        emit aboutToTrim(int(k + 1));
        columns_.resize(k + 1);
        emit trimmed();
    }
    if (columns_[k].selected != id) {
        columns_[k].selected = id;
        emit selectionChanged(int(k));
    }
    app_.setInspectedItem(picked);
    if (!picked.isContainer() || !model_.volumeID())
        return;
    // If the same container is clicked twice before an answer comes, the first answer appends its
    // column and the size check drops the second.
    list(picked.path, *model_.volumeID())
        .then(appContext(), whileAlive(this, [this, k, id, path = picked.path](QFuture<QList<CatalogRow>> answer) {
            // Dropped once the chain has moved past the click.
            if (columns_.size() != k + 1 || columns_[k].selected != id)
                return;
            const Column column{path, rowsOrEmpty(answer), std::nullopt};
            emit aboutToAppend(column);
            columns_.append(column);
            emit appended();
        }));
}

} // namespace qm
