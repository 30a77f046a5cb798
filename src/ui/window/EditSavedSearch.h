#pragma once
// The smart-folder editor's sheet: the saved search with the given id,
// fetched from the registry each time the sheet is built, handed to the
// advanced search sheet for editing. When no saved search has that id the
// sheet says "Smart Folder not found" and offers "Close", which closes it
// like any other way out (clearing AppState.editingSavedSearchID).
#include <QUuid>

#include <functional>

class QDialog;
class QWidget;

namespace qm {

class AppState;
class SavedSearch;

namespace EditSavedSearch {

// Builds the advanced search sheet editing `saved` inside `dialog`.
using Editor = std::function<QWidget*(AppState& app, SavedSearch& saved, QDialog& dialog)>;
void registerEditor(Editor editor);

// Fills the dialog for the smart folder `id`; returns whether it was found.
bool build(AppState& app, const QUuid& id, QDialog& dialog);

} // namespace EditSavedSearch
} // namespace qm
