#pragma once
// The desktop of a run with a window: the system's services, with file
// choosers and questions asked in dialogs over the window in front.
#include "Desktop.h"

#include <memory>

class QFileDialog;
class QInputDialog;

namespace qm {

class WindowDesktop : public SystemDesktop {
public:
    WindowDesktop();
    std::optional<QStringList> choose(const FileChooser& chooser) override;
    std::optional<int> confirm(const Confirmation& question) override;
    std::optional<QString> askText(const TextQuestion& question) override;

    // The dialog a text is asked in, set up but not shown (tests read it).
    static std::unique_ptr<QInputDialog> dialogFor(const TextQuestion& question);

    // The dialog a chooser is asked in, set up but not shown (tests read it).
    static std::unique_ptr<QFileDialog> dialogFor(const FileChooser& chooser);
};

} // namespace qm
