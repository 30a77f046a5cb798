#pragma once
// The columns of the column browser as data: the first lists the browser's
// current folder, each further one the container selected in the column to
// its left, one catalog listing per column, always folders first and then by
// name (the outline's sort does not apply here). It reads the browser model
// (volume, folder, removed-items switch) and never writes it.
//
// The first column is listed again whenever the load key changes: the
// folder, the volume, the catalog revision or the removed-items switch. A
// root listing is applied only while the key it was started for is still
// the current one and no later root listing started, so a slow listing of a
// folder, volume or switch the user has left is dropped instead of showing
// as the current folder. A container's listing is applied only while the
// chain still ends at the column it was clicked in with that row selected.
//
// Every change of the columns is announced before and after it happens, so
// the column view's tree model can tell its view exactly what moved.
//
// Main thread only; listings run on the catalog's browse queue.
#include "BrowserModel.h"
#include "CatalogRow.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace qm {

class AppState;

class ColumnChain : public QObject {
    Q_OBJECT
public:
    struct Column {
        QString parent;         // the listed container's path; "" for the volume root
        QList<CatalogRow> rows; // as listed, hidden rows included
        std::optional<int64_t> selected;
    };

    // Lists the first column now and whenever the load key changes; the
    // listings come from the catalog unless a lister is given (tests).
    ColumnChain(AppState& app, const BrowserModel& model, QString deviceID, BrowseLister lister = {},
                QObject* parent = nullptr);

    const QList<Column>& columns() const { return columns_; }
    // "currentPath|volumeID|catalogRevision|includeRemoved".
    QString loadKey() const;

    // Replaces the columns with a fresh listing of the current folder; does
    // nothing without a volume.
    void loadRoot();
    // The selection of the column listing `parent` changed to `id`.
    void select(std::optional<int64_t> id, const QString& parent);

signals:
    void aboutToReset();
    void reset();
    // Every column from `first` on is about to go, then went.
    void aboutToTrim(int first);
    void trimmed();
    // `column` is about to be appended, then was.
    void aboutToAppend(const qm::ColumnChain::Column& column);
    void appended();
    // A column's selected row changed (no column came or went with it).
    void selectionChanged(int column);

private:
    QFuture<QList<CatalogRow>> list(const QString& folder, const QString& volume) const;
    void keyMayHaveChanged();

    AppState& app_;
    const BrowserModel& model_;
    QString deviceID_;
    BrowseLister lister_;
    QList<Column> columns_;
    QString loadedKey_;        // the key the last root load was started for
    uint64_t rootGeneration_ = 0;
};

} // namespace qm
