#pragma once
// The main window: the source list, the content column and the inspector in
// one splitter; the toolbar with the Add menu, scan, advanced-search and
// inspector buttons and the search field with its suggestions; the drop
// target and the drive-connected banner over the content; the command
// palette's overlay; the sheets, the alert and the settings window through
// the presenter. It keeps almost no state: what shows follows AppState.
//
// After the window first appears, any change of the search text to a
// non-empty one selects the all-items results (clearing the field leaves
// the selection where it is); Return records the text as a recent search.
// Dropped file URLs reach AppState.handleDrop one at a time, in order.
// "Quick Look" shows in the window's own preview window; without a window
// (headless) the preview controller shows nothing. The window's title names
// what the content shows ("All Items", the tag, the smart folder, the
// device), then the application.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QCompleter;
class QSplitter;
class QToolButton;

namespace qm {

class AppState;
class BannerView;
class ContentColumn;
struct ContentRoute;
class ContentRouter;
class PreviewWindow;
class SheetPresenter;
class SuggestionModel;
class SuggestionPopupGuard;

class RootView : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int sidebarMin = 210, sidebarIdeal = 250, sidebarMax = 340;
    static constexpr int inspectorMin = 280, inspectorIdeal = 330, inspectorMax = 480;
    // The content column's own minimum: what its screens would ask for
    // (a filter bar, a wide header) never takes width from the side columns.
    static constexpr int contentMin = 420;

    // Builds the source list and the inspector column; the screens register
    // them (ScreenRegistry.cpp) or a placeholder shows.
    using ColumnFactory = std::function<QWidget*(AppState& app)>;
    static void registerSourceList(ColumnFactory factory);
    static void registerInspector(ColumnFactory factory);
    // Builds the command palette; `close` hides it again.
    using PaletteFactory = std::function<QWidget*(AppState& app, std::function<void()> close)>;
    static void registerCommandPalette(PaletteFactory factory);

    explicit RootView(AppState& app, QWidget* parent = nullptr);
    ~RootView() override;

    AppState& app() const { return app_; }
    QLineEdit* searchField() const { return search_; }
    QCompleter* completer() const { return completer_; }
    SuggestionModel* suggestions() const { return suggestions_; }
    ContentRouter* router() const { return router_; }
    ContentColumn* contentColumn() const { return content_; }
    BannerView* banner() const;
    SheetPresenter* presenter() const { return presenter_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* inspectorColumn() const { return inspector_; }
    QToolButton* addButton() const { return addButton_; }
    QWidget* paletteOverlay() const { return paletteOverlay_; }
    // The core's preview controller shows its files here while the window lives.
    PreviewWindow* previewWindow() const { return preview_; }

    // The name of what a route shows: its title, or the device's label.
    static QString contentTitle(AppState& app, const ContentRoute& route);

    // Where dropped paths go (AppState.handleDrop unless replaced).
    void setDropHandler(std::function<void(const QStringList&)> handler);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    void followSearchText();
    void refreshSuggestions();
    void followInspector();
    void followPalette();
    void followTitle();

    AppState& app_;
    bool appeared_ = false;
    QLineEdit* search_ = nullptr;
    SuggestionPopupGuard* popupGuard_ = nullptr;
    QObject* keys_ = nullptr; // the search field's keys to the results
    bool reselect_ = false;   // the search was presented again while the field had the focus
    QCompleter* completer_ = nullptr;
    SuggestionModel* suggestions_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QAction* inspectorAction_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* sourceList_ = nullptr;
    ContentColumn* content_ = nullptr;
    ContentRouter* router_ = nullptr;
    QWidget* inspector_ = nullptr;
    SheetPresenter* presenter_ = nullptr;
    QPointer<QWidget> paletteOverlay_;
    PreviewWindow* preview_ = nullptr;
};

} // namespace qm
