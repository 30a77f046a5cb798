#pragma once
// The window's inspector column: the "No Selection" state, or the inspector
// of the row AppState.inspectedItem names. A row with another id gets a new
// inspector with fresh state; a new value of the same row keeps the one
// there, with everything it loaded.
#include "ItemInspector.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace qm {

class AppState;
class EmptyStateView;
class InspectorSource;

class InspectorView : public QWidget {
    Q_OBJECT
public:
    InspectorView(AppState& state, QWidget* parent = nullptr);
    // A source other than the live catalog (tests).
    InspectorView(AppState& state, std::shared_ptr<InspectorSource> source, QWidget* parent = nullptr);
    ~InspectorView() override;

    // Where "Quick Look" sends the item's file (the window sends it to the
    // core's preview controller); unset, the button does nothing.
    void setQuickLook(ItemInspector::QuickLook quickLook);

    ItemInspector* inspector() const { return inspector_; }
    EmptyStateView* emptyState() const { return empty_; }

private:
    void follow();

    AppState& app_;
    std::shared_ptr<InspectorSource> source_;
    ItemInspector::QuickLook quickLook_;
    QVBoxLayout* layout_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QPointer<ItemInspector> inspector_;
};

} // namespace qm
