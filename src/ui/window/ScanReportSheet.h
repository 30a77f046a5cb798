#pragma once
// The report of one ended scan: what it counted and changed, the Time
// Machine snapshots it catalogued, and the problems it met (kept texts, at
// most 500), in a list whose lines can be selected and copied with Ctrl+C.
// It only reads the scan record. "Done" is the default button.
#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;

namespace qm {

class ActiveScan;
class Desktop;
struct ScanSummary;

class ScanReportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560, sheetHeight = 400;

    ScanReportSheet(const ActiveScan& scan, Desktop& desktop, QWidget* parent = nullptr);

    // "12,345 files, 678 folders, 1.2 GB. New: 10, changed: 2, removed: 0."
    static QString summarySentence(const ScanSummary& summary);
    // Empty without snapshots.
    static QString snapshotLine(const ScanSummary& summary);

    QListWidget* problems() const { return problems_; }
    QPushButton* doneButton() const { return done_; }
    // The selected problem texts, one per line, in list order.
    QString selectedText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Desktop& desktop_;
    QListWidget* problems_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace qm
