#pragma once
// "Search inside files": whether scans read the text of documents, the size
// above which they do not, how much text is kept, which extensions are
// read, and whether photos are labelled by the on-device object detector.
// Edits the host's options and stores nothing itself.
//
// The extension editor is refilled from the options every time the section
// is shown, and every edit of its text replaces the list at once; a stored
// list that is not in its normalised form is therefore rewritten as soon as
// the section appears (a host that saves on change then stores it).
// Main thread only.
#include "ScanOptions.h"

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qm {

class ScanOptionsBinding;

class ContentIndexSection : public QGroupBox {
    Q_OBJECT
public:
    explicit ContentIndexSection(ScanOptionsBinding& options, QWidget* parent = nullptr);

    static constexpr int64_t sizeUnit = 1000000;
    static constexpr int minSizeSteps = 1;
    static constexpr int maxSizeSteps = 500;

    // The editor's text as a list: split at spaces, commas and line feeds
    // only, lower-cased, dots trimmed at both ends, empty pieces dropped,
    // order and duplicates kept.
    static QStringList readExtensions(const QString& text);
    // The whole megabytes shown for a stored size (the remainder dropped).
    static int64_t sizeSteps(int64_t bytes);
    static QString sizeLabel(int64_t bytes);
    // The picker's texts and values, in order.
    static QList<std::pair<QString, int64_t>> charChoices();

    QString extensionText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void step(int delta);
    void restoreDefaults();

    ScanOptionsBinding& options_;
    QCheckBox* index_ = nullptr;
    QWidget* indexRows_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QToolButton* sizeDown_ = nullptr;
    QToolButton* sizeUp_ = nullptr;
    QComboBox* chars_ = nullptr;
    QPlainTextEdit* extensions_ = nullptr;
    QCheckBox* classify_ = nullptr;
};

} // namespace qm
