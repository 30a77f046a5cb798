/*
 * Runs the settings window, with one tab per entry of tabs() and each pane built only when its tab
 * is first selected. Panes come from factories registered by tag in one shared table, and a
 * placeholder stands in where none delivers. The selected tab lives in AppState: showSelected()
 * carries it to the tab widget and tabChosen() carries the user's choice back, with following_
 * keeping the first from triggering a write by the second. Tab widget, tabs() and panes_ share the
 * same index.
 */
#include "SettingsView.h"

#include "AppState.h"
#include "EmptyStateView.h"
#include "ScreenFit.h"
#include "SymbolIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

namespace {

QHash<QString, SettingsView::PaneFactory>& factories()
{
    // Shared by every window and constructed on first use, so panes can be registered before any
    // window exists.
    static QHash<QString, SettingsView::PaneFactory> table;
    return table;
}

// Nine labelled tabs with icons fit the window's width only with less
// room around each label than the style gives by default.
class CompactTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // An upper limit, not a fixed size: a style's 24 becomes 14, while 10 stays 10.
        if (metric == PM_TabBarTabHSpace)
            return std::min(QProxyStyle::pixelMetric(metric, option, widget), 14);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

const QList<SettingsView::Tab>& SettingsView::tabs()
{
    static const QList<Tab> list{
        {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape")},
        {QStringLiteral("scanning"), QStringLiteral("Scanning"), QStringLiteral("clock.arrow.2.circlepath")},
        {QStringLiteral("devices"), QStringLiteral("Devices"), QStringLiteral("externaldrive")},
        {QStringLiteral("display"), QStringLiteral("Display"), QStringLiteral("rectangle.grid.2x2")},
        {QStringLiteral("metadata"), QStringLiteral("Metadata"), QStringLiteral("photo.on.rectangle")},
        {QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"), QStringLiteral("bell")},
        {QStringLiteral("backup"), QStringLiteral("Backup"), QStringLiteral("externaldrive.badge.timemachine")},
        {QStringLiteral("advanced"), QStringLiteral("Advanced"), QStringLiteral("wrench.and.screwdriver")},
    };
    return list;
}

int SettingsView::tabIndex(const QString& tag)
{
    const QList<Tab>& all = tabs();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].tag == tag)
            return i;
    return -1;
}

void SettingsView::registerPane(const QString& tag, PaneFactory factory)
{
    // An empty factory removes the tag's entry. Panes already built are not touched by either
    // branch.
    if (factory)
        factories().insert(tag, std::move(factory));
    else
        factories().remove(tag);
}

bool SettingsView::hasPane(const QString& tag)
{
    return factories().contains(tag);
}

void SettingsView::unregisterAllPanes()
{
    factories().clear();
}

SettingsView::SettingsView(AppState& app, QWidget* parent)
    : QDialog(parent, Qt::Window), app_(app), tabs_(new QTabWidget(this))
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(false);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(tabs_);
    tabs_->setDocumentMode(true);
    // Built from the style's name, so the proxy creates a base style of its own. Given the
    // application's style object, it would take ownership of it.
    auto* tabStyle = new CompactTabStyle(QApplication::style()->name());
    // QWidget::setStyle() does not take ownership, so the tab bar is made the parent that deletes
    // the style.
    tabStyle->setParent(tabs_->tabBar());
    tabs_->tabBar()->setStyle(tabStyle);
    tabs_->setUsesScrollButtons(true);
    tabs_->setIconSize(QSize(16, 16));
    for (const Tab& tab : tabs()) {
        auto* page = new QWidget;
        page->setObjectName(tab.tag);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // On a screen lower than the pane, the pane scrolls as a whole.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(tab.tag + QStringLiteral("Scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        tabs_->addTab(scroll, SymbolIcons::icon(tab.symbol), tab.label);
        // One empty slot per tab, in tab order, because build() and pane() index this list by tab
        // number.
        panes_.append(nullptr);
    }

    setMinimumSize(ScreenFit::within(this, minimumContentSize));
    resize(ScreenFit::within(this, idealContentSize));

    showSelected();
    // Connected only after the loop: adding the first tab makes it current and emits
    // currentChanged before panes_ has an entry for it.
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::tabChosen);
    connect(&app_, &AppState::selectedSettingsTabChanged, this, &SettingsView::showSelected);
}

QString SettingsView::currentTag() const
{
    const int index = tabs_->currentIndex();
    return index >= 0 ? tabs()[index].tag : QString();
}

QWidget* SettingsView::pane(const QString& tag) const
{
    // Null for an unknown tag and also for a tab whose pane has not been built yet.
    const int index = tabIndex(tag);
    return index >= 0 ? panes_[index] : nullptr;
}

void SettingsView::showSelected()
{
    const int wanted = tabIndex(app_.selectedSettingsTab());
    // An unknown tag shows the first tab, and AppState keeps the tag it had.
    const int index = wanted >= 0 ? wanted : 0;
    // setCurrentIndex() calls tabChosen() before it returns. The flag stops that call from writing
    // to AppState, which would replace an unknown tag with the first tab's.
    following_ = true;
    tabs_->setCurrentIndex(index);
    following_ = false;
    // Needed because no signal comes when the index is already current, as when the window opens
    // on the first tab. If tabChosen() has just built the pane, this does nothing.
    build(index);
}

void SettingsView::tabChosen(int index)
{
    if (index < 0)
        return;
    build(index);
    if (!following_)
        app_.setSelectedSettingsTab(tabs()[index].tag);
}

void SettingsView::build(int index)
{
    // Each pane is built at most once and kept, so later visits find it as it was left.
    if (index < 0 || panes_[index])
        return;
    const Tab& tab = tabs()[index];
    QWidget* pane = nullptr;
    const auto found = factories().constFind(tab.tag);
    if (found != factories().constEnd() && *found)
        pane = (*found)(app_);
    // Reached without a factory and also when the factory returns null, so the slot is filled
    // either way.
    if (!pane)
        pane = new EmptyStateView(tab.symbol, tab.label, QStringLiteral("This pane is not part of this build yet."));
    panes_[index] = pane;
    // Follows the nesting set up in the constructor, tab to scroll area to page. Adding the pane
    // to the page's layout also makes the page its parent and owner.
    static_cast<QScrollArea*>(tabs_->widget(index))->widget()->layout()->addWidget(pane);
}

} // namespace qm
