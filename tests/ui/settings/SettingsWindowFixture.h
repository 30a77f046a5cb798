#pragma once
// The settings window and its panes over an application core on a catalog
// folder of the test's own (time, desktop and drives faked, as in the
// core's suites), with the window's own registrations in place.
#include "AppCoreFixture.h"

#include "ScreenRegistry.h"
#include "SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace qm::test {

class SettingsWindowFixture : public AppCoreFixture {
protected:
    SettingsWindowFixture() { registerScreens(); }
    ~SettingsWindowFixture() override
    {
        view.reset();
        QApplication::processEvents();
        // What a case registered goes with it; the window's own screens stay.
        resetScreens();
    }

    FakeDesktop& fakeDesktop() { return static_cast<FakeDesktop&>(*desktop); }

    SettingsView& window()
    {
        if (!view) {
            view = std::make_unique<SettingsView>(app());
            view->show();
            QApplication::processEvents();
        }
        return *view;
    }

    // The first child of the type whose text is `text`.
    template <class W>
    static W* byText(QWidget* root, const QString& text)
    {
        for (W* w : root->findChildren<W*>())
            if (w->text() == text)
                return w;
        return nullptr;
    }
    static QComboBox* comboTitled(QWidget* root, const QString& title)
    {
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->text() == title)
                if (auto* combo = qobject_cast<QComboBox*>(l->buddy()))
                    return combo;
        return nullptr;
    }
    // Whether some label of the pane shows the text and is not hidden.
    static bool showsText(QWidget* root, const QString& text)
    {
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->text() == text && !l->isHidden())
                return true;
        return false;
    }

    std::unique_ptr<SettingsView> view;
};

} // namespace qm::test
