#pragma once
// One results list bound to the search field of the application: every
// change of the text, filters, options, folder scope, catalog revision or
// online devices runs the search again (after the list's typing pause), and
// an empty text empties the list. It says when each run has its answer. The
// headless run logs these; a window's results pane does the same binding.
#include "ResultsModel.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace qm {

class AppState;

class SearchFieldResults : public QObject {
    Q_OBJECT
public:
    // `app` must outlive this object.
    explicit SearchFieldResults(AppState& app, QObject* parent = nullptr);

    ResultsModel& model() { return model_; }

signals:
    // A run for `text` has its first page (or failed, with total 0).
    void finished(const QString& text, int64_t total);

private:
    void rerun();
    void changed();

    AppState& app_;
    ResultsModel model_;
    QString runText_;
    uint64_t runGeneration_ = 0; // 0: nothing awaited
};

} // namespace qm
