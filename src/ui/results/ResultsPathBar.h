#pragma once
// The strip under the results that says where the first selected item
// lives: its device's symbol and label, the folders of its path and the
// device's storage place. It only displays; navigation is the context
// menu's. Redrawn when the row handed to it or the device briefs change.
#include "CatalogRow.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace qm {

class AppState;

class ResultsPathBar : public QWidget {
    Q_OBJECT
public:
    explicit ResultsPathBar(AppState& app, QWidget* parent = nullptr);
    void setRow(const std::optional<CatalogRow>& row);
    // The texts shown, in order (symbols left out), for tests.
    QStringList texts() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    AppState& app_;
    std::optional<CatalogRow> row_;
    QHBoxLayout* crumbs_;
};

} // namespace qm
