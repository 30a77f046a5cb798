#pragma once
// The main window over an application core on a catalog folder of the
// test's own (time, desktop and drives faked, as in the core's suites).
#include "AppCoreFixture.h"

#include "ContentRouter.h"
#include "RootView.h"
#include "ScreenRegistry.h"
#include "SheetPresenter.h"

#include <QApplication>
#include <QTest>

namespace qm::test {

class WindowFixture : public AppCoreFixture {
protected:
    // The window's own screens first, so what a case registers replaces them.
    WindowFixture() { registerScreens(); }

    RootView& window()
    {
        if (!root) {
            root = std::make_unique<RootView>(app());
            root->show();
            QApplication::processEvents();
        }
        return *root;
    }
    void TearDown() override
    {
        root.reset();
        QApplication::processEvents();
        // What a case registered goes with it; the window's own screens stay.
        resetScreens();
    }

    std::unique_ptr<RootView> root;
};

} // namespace qm::test
