#pragma once
// The strip at the foot of the source list with one row per scan in the
// list (queued, running, paused, ended), their controls, and "Clear
// Finished" while some scan has ended. It takes no space while the list is
// empty. Rows are made again when scans come and go, and each follows its
// own scan's changes; pause, resume and cancel go to the scan coordinator.
// A row's issues link opens that scan's report, window-modal.
#include "ActiveScan.h"
#include "ScanReportSheet.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace qm {

class ActiveScan;
class AppState;
class ScanFeed;
class ScanReportSheet;

class ScanRow : public QWidget {
    Q_OBJECT
public:
    ScanRow(AppState& app, ActiveScan& scan, QWidget* parent = nullptr);
    ActiveScan* scan() const { return scan_; }
    // Draws the row again from its scan at the core's current time.
    void refresh();

    QAbstractButton* issuesLink() const { return issues_; }
    QString title() const;
    QToolButton* controlButton(int index) const;

signals:
    void showReport(qm::ActiveScan* scan);

protected:
    void changeEvent(QEvent* event) override;

private:
    AppState& app_;
    QPointer<ActiveScan> scan_;
    QLabel* title_ = nullptr;
    QLabel* queued_ = nullptr;
    QList<QToolButton*> buttons_;
    QProgressBar* bar_ = nullptr;
    QLabel* phase_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* rate_ = nullptr;
    QWidget* path_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* finishedLine_ = nullptr;
    QLabel* finishedIcon_ = nullptr;
    QLabel* finishedText_ = nullptr;
    QLabel* files_ = nullptr;
    QAbstractButton* issues_ = nullptr;
};

class ScanStatusPanel : public QWidget {
    Q_OBJECT
public:
    ScanStatusPanel(AppState& app, ScanFeed& feed, QWidget* parent = nullptr);

    QList<ScanRow*> rows() const { return rows_; }
    QAbstractButton* clearButton() const { return clear_; }
    // The report sheet open now, if any.
    ScanReportSheet* report() const { return report_; }

    void openReport(ActiveScan* scan);

private:
    void rebuild();
    void followEnded();

    AppState& app_;
    ScanFeed& feed_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<ScanRow*> rows_;
    QAbstractButton* clear_ = nullptr;
    QPointer<ScanReportSheet> report_;
};

} // namespace qm
