#pragma once
// The preview of catalogued files on mounted volumes. The results, the
// inspector and the device browser hand it paths; it keeps those that still
// exist and has the preview window show them, and before a volume is ejected
// it lets go of the volume's files by closing the window. It opens no file
// itself. Headless there is no window: the list is kept and nothing shown.
//
// Main thread only.
#include <QString>
#include <QStringList>

namespace qm {

class PreviewPresenter;

class QuickLookController {
public:
    static QuickLookController& shared();

    // Not owned; null to show nothing.
    void setPresenter(PreviewPresenter* presenter) { presenter_ = presenter; }

    // The existing paths in the given order; when none exists, nothing changes.
    void preview(const QStringList& paths);
    const QStringList& urls() const { return urls_; }
    int numberOfPreviewItems() const { return int(urls_.size()); }
    // Empty outside the list.
    QString previewItemAt(int index) const;
    // Closes the preview when it holds a file on the volume mounted at
    // `mountPath` (whole path components: "/media/u/Photo" does not hold
    // "/media/u/Photo 2/a.jpg").
    void releaseFiles(const QString& mountPath);

private:
    PreviewPresenter* presenter_ = nullptr;
    QStringList urls_;
};

// Whether `path` is `folder` or lies inside it, by whole components.
bool pathIsWithin(const QString& path, const QString& folder);

} // namespace qm
