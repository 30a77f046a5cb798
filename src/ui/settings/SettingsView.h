#pragma once
// The settings window: a top-level, non-modal dialog holding every pane of
// preferences in one tab widget, in a fixed order. The selected tab is
// AppState's selectedSettingsTab, both ways: choosing a tab assigns it (and
// the core keeps it under "lastSettingsTab"), and a new value from
// elsewhere (the command palette, "Settings > Devices" links) selects its
// tab. A value that names no tab shows General and is left as it is.
//
// The panes come from factories registered per tag (see ScreenRegistry.cpp),
// so the window does not link the libraries they live in; a tab without one
// shows a placeholder. A pane is made the first time its tab is shown and
// kept while the window lives: panes that load figures do so only when
// they are looked at.
//
// The window starts at 920 by 780 and cannot be made smaller than 880 by
// 720; Qt keeps the minimum itself, so no later adjustment is needed.
//
// Main thread only.
#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class QTabWidget;

namespace qm {

class AppState;

class SettingsView : public QDialog {
    Q_OBJECT
public:
    struct Tab {
        QString tag;
        QString label;
        QString symbol;
    };
    // The nine tabs in the order of the tab bar.
    static const QList<Tab>& tabs();
    // The tab's position, or -1 for a tag that names no tab.
    static int tabIndex(const QString& tag);

    static constexpr QSize minimumContentSize{880, 720};
    static constexpr QSize idealContentSize{920, 780};

    using PaneFactory = std::function<QWidget*(AppState& app)>;
    // Registers the pane of a tab; an empty factory removes it again.
    // Windows made afterwards use it.
    static void registerPane(const QString& tag, PaneFactory factory);
    static bool hasPane(const QString& tag);
    static void unregisterAllPanes();

    explicit SettingsView(AppState& app, QWidget* parent = nullptr);

    QTabWidget* tabWidget() const { return tabs_; }
    // The tag of the tab shown.
    QString currentTag() const;
    // The tab's pane (or placeholder) once its tab was shown; null before.
    QWidget* pane(const QString& tag) const;

private:
    void showSelected();
    void tabChosen(int index);
    void build(int index);

    AppState& app_;
    QTabWidget* tabs_;
    QVector<QWidget*> panes_;
    bool following_ = false; // while the tab follows AppState, nothing is written back
};

} // namespace qm
