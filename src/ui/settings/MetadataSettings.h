#pragma once
// The Metadata tab: the global capture defaults (the profile, every capture
// switch and the content index, on the pane's own copy of the stored
// defaults), thumbnail generation and display, and the size of the
// thumbnail cache with a way to empty it.
//
// The pane owns the 17 capture fields of the stored defaults and writes only
// those: each change reads the stored set afresh, copies them in and saves,
// so the traversal fields another pane stores are never overwritten from
// here. Showing the pane saves nothing by itself. The cache is measured on
// a worker each time the pane is shown; a measurement overtaken by a newer
// one or by a clear is dropped.
// Main thread only.
#include "ScanOptions.h"

#include <QScrollArea>

#include <cstdint>

class QCheckBox;
class QLabel;
class QMessageBox;

namespace qm {

class AppState;
class ScanOptionsBinding;

class MetadataSettings : public QScrollArea {
    Q_OBJECT
public:
    explicit MetadataSettings(AppState& app, QWidget* parent = nullptr);

    // The stored set with the capture fields taken from `captured`; its six
    // traversal fields stay as they were.
    static ScanOptions mergeCaptureFields(ScanOptions stored, const ScanOptions& captured);

    const ScanOptions& options() const;
    ScanOptionsBinding& binding() const { return *options_; }
    int64_t thumbBytes() const { return thumbBytes_; }
    QString thumbBytesText() const;
    // The confirmation while it shows, else null.
    QMessageBox* confirmation() const { return confirm_; }

    void confirmClearThumbnails();
    // The clear itself: the folder emptied, the catalog revision raised, the
    // device cache and meaning indexing refreshed, the size shown as 0.
    void clearThumbnails();

signals:
    // A measurement of the cache landed in thumbBytes.
    void measured();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void save();
    void measure();
    void refresh();

    AppState& app_;
    ScanOptionsBinding* options_ = nullptr;
    int64_t thumbBytes_ = 0;
    uint64_t measurement_ = 0; // the newest measurement or clear
    QCheckBox* generate_ = nullptr;
    QCheckBox* show_ = nullptr;
    QLabel* cache_ = nullptr;
    QMessageBox* confirm_ = nullptr;
};

} // namespace qm
