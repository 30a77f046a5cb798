#pragma once
// The sheet in which the user picks the devices to export and the format,
// chooses the file and starts the catalog export. Every device is checked
// each time it opens. The export runs on a worker with plain copies of the
// chosen devices; its progress and outcome come back to the GUI thread, and
// they are handled even when the sheet was closed meanwhile: the written
// file is still revealed, a failure still raises the window's alert.
#include "ExportFormat.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qm {

class AppState;

namespace ExportSheetTexts {
// "Photos (1,234 items)", the count grouped for the locale.
QString rowLabel(const QString& label, int64_t itemCount);
// "Exported 10,000 items..."
QString progressText(int64_t count);
// "Quillmarsh Export.csv" or "Quillmarsh Export.json".
QString suggestedName(ExportFormat format);
// The save chooser's one filter: "CSV (*.csv)" or "JSON (*.json)".
QString nameFilter(ExportFormat format);
// The symbol of a stored kind text; that of `other` for an unknown one.
QString rowSymbol(const QString& kindRaw);
} // namespace ExportSheetTexts

class ExportSheet : public QWidget {
    Q_OBJECT
public:
    // The device's id of a row, and its symbol name.
    static constexpr int deviceIDRole = Qt::UserRole + 1;
    static constexpr int symbolRole = Qt::UserRole + 2;

    // Fills the dialog: Return exports, Escape closes.
    ExportSheet(AppState& app, QDialog& dialog);

    const QSet<QUuid>& selected() const { return selected_; }
    ExportFormat format() const { return format_; }
    bool working() const { return working_; }
    int64_t count() const { return count_; }

    void selectAll();
    void selectNone();
    void setFormat(ExportFormat format);
    // Asks for the file, then starts the export; nothing when cancelled.
    void startExport();

signals:
    void countChanged(qint64 count);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend struct ExportSheetRun;
    void rebuildRows();
    void refreshState();
    void setWorking(bool working);
    void setCount(int64_t count);
    void retint();

    AppState& app_;
    QDialog& dialog_;
    QSet<QUuid> selected_;
    ExportFormat format_ = ExportFormat::csv;
    bool working_ = false;
    int64_t count_ = 0;
    QLabel* callout_ = nullptr;
    QListWidget* list_ = nullptr;
    QAbstractButton* csv_ = nullptr;
    QAbstractButton* json_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* export_ = nullptr;
    bool rebuilding_ = false;
};

} // namespace qm
