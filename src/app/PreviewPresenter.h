#pragma once
// What the preview controller asks of the window that shows the files. The
// core links no widgets: the shell's preview window implements this and
// whoever makes that window installs it on the controller.
#include <QStringList>

namespace qm {

class PreviewPresenter {
public:
    virtual ~PreviewPresenter() = default;
    // Shows the list from its first file and brings the window forward when
    // it was hidden; a visible window just shows the new list.
    virtual void showFiles(const QStringList& paths) = 0;
    // Hides the window and lets go of every file it has open.
    virtual void closePreview() = 0;
    virtual bool isPreviewVisible() const = 0;
};

} // namespace qm
