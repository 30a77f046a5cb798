#pragma once
// The wanted list screen: the retrieval plan, one section per device with
// its entries, the retrieved entries, and the copy banner along the bottom.
// The rows are rebuilt from WantedListModel at each change (the list is
// short); the banner follows the model's copy job.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class AppState;
class WantedListModel;
class WantedEntry;

class WantedListView : public QWidget {
    Q_OBJECT
public:
    explicit WantedListView(AppState& app, QWidget* parent = nullptr);
    // For tests: a model the caller owns, with its own plan loader.
    WantedListView(AppState& app, WantedListModel* model, QWidget* parent = nullptr);

    WantedListModel& model() const { return *model_; }
    QWidget* banner() const { return banner_; }
    QWidget* content() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void refreshBanner();
    QWidget* planSection(QWidget* parent);
    QWidget* groupHeader(const QUuid& device, const QList<WantedEntry*>& entries, QWidget* parent);
    QWidget* entryRow(WantedEntry* entry, QWidget* parent);
    QWidget* retrievedSection(QWidget* parent);

    AppState& app_;
    WantedListModel* model_;
    bool shownOnce_ = false;
    bool rebuilding_ = false;
    QScrollArea* scroll_ = nullptr;
    QWidget* banner_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QPushButton* dismiss_ = nullptr;
};

} // namespace qm
