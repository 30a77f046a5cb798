#pragma once
// A preview window that only records what it was asked.
#include "PreviewPresenter.h"

#include <QList>
#include <QStringList>

namespace qm::test {

class FakePreviewPresenter final : public PreviewPresenter {
public:
    void showFiles(const QStringList& paths) override
    {
        shown.append(paths);
        visible = true;
    }
    void closePreview() override
    {
        ++closed;
        visible = false;
    }
    bool isPreviewVisible() const override { return visible; }

    QList<QStringList> shown;
    int closed = 0;
    bool visible = false;
};

} // namespace qm::test
