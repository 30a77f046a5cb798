/*
 * Fills a dialog for one smart folder in one of three forms: a not-found text with a Close button,
 * the widget of the registered editor, or a placeholder when no editor is registered. The editor
 * is a single process-wide slot, read each time build() runs.
 */
#include "EditSavedSearch.h"

#include "AppState.h"
#include "EmptyStateView.h"
#include "RegistryStore.h"
#include "SavedSearch.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::EditSavedSearch {

namespace {

Editor& editor()
{
    static Editor e;
    return e;
}

} // namespace

void registerEditor(Editor e)
{
    // A later registration replaces the earlier one, and an empty function brings the placeholder
    // back.
    editor() = std::move(e);
}

bool build(AppState& app, const QUuid& id, QDialog& dialog)
{
    auto* layout = new QVBoxLayout(&dialog);
    const QList<SavedSearch*> found = app.container().fetch<SavedSearch>([&id](const SavedSearch& s) { return s.id() == id; });
    if (found.isEmpty()) {
        auto* text = new QLabel(QStringLiteral("Smart Folder not found"));
        text->setObjectName(QStringLiteral("smartFolderMissing"));
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox;
        // The reject role makes a click emit the box's rejected signal, which the next line ties
        // to the dialog.
        buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        return false;
    }
    if (editor()) {
        // A null widget adds nothing to the layout, yet the result is still true: it tells only
        // whether the folder exists.
        if (QWidget* w = editor()(app, *found.front(), dialog))
            layout->addWidget(w);
        return true;
    }
    layout->addWidget(new EmptyStateView(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Advanced Search"),
                                         QStringLiteral("This view is not part of this build yet.")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return true;
}

} // namespace qm::EditSavedSearch
