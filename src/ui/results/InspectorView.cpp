/*
 * Keeps at most one live ItemInspector in step with the item AppState has chosen. The constructor
 * calls follow once for an item that is already chosen, and inspectedItemChanged calls it for
 * later ones. The source and the Quick Look handler are held here because inspectors come and go,
 * and each new one is handed both.
 */
#include "InspectorView.h"

#include "AppState.h"
#include "EmptyStateView.h"
#include "InspectorLoader.h"
#include "InspectorSource.h"

#include <QVBoxLayout>

namespace qm {

InspectorView::InspectorView(AppState& state, QWidget* parent)
    : InspectorView(state, std::make_shared<CatalogInspectorSource>(state.store()), parent)
{
}

InspectorView::InspectorView(AppState& state, std::shared_ptr<InspectorSource> source, QWidget* parent)
    : QWidget(parent), app_(state), source_(std::move(source))
{
    setObjectName(QStringLiteral("InspectorView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    empty_ = new EmptyStateView(QStringLiteral("info.circle"), QStringLiteral("No Selection"),
                                QStringLiteral("Select an item to see its details, metadata and where it is stored."),
                                this);
    empty_->setObjectName(QStringLiteral("noSelection"));
    layout_->addWidget(empty_);
    connect(&app_, &AppState::inspectedItemChanged, this, &InspectorView::follow);
    follow();
}

InspectorView::~InspectorView() = default;

void InspectorView::setQuickLook(ItemInspector::QuickLook quickLook)
{
    quickLook_ = std::move(quickLook);
    if (inspector_)
        inspector_->setQuickLook(quickLook_);
}

void InspectorView::follow()
{
    const std::optional<CatalogRow>& row = app_.inspectedItem();
    if (row && inspector_ && inspector_->loader().item().id == row->id) {
        inspector_->loader().show(*row);
        return;
    }
    if (inspector_) {
        // Later, not now: the click that chose another item may come from
        // inside this inspector.
        layout_->removeWidget(inspector_);
        inspector_->hide();
        inspector_->deleteLater();
        // Cleared by hand: the QPointer becomes null by itself only once the deferred deletion has
        // run, and until then follow could reuse the dying inspector for a row with the same id.
        inspector_ = nullptr;
    }
    empty_->setVisible(!row);
    if (!row)
        return;
    inspector_ = new ItemInspector(app_, source_, *row, this);
    inspector_->setQuickLook(quickLook_);
    layout_->addWidget(inspector_);
}

} // namespace qm
