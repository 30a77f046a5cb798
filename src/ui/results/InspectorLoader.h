#pragma once
// The state of the inspector for one item and the sequence that fills it:
// the detail (and with it the note), the row read again, the other copies,
// the visually similar images and the transcript moment of the search words.
// Each step starts when the previous one has answered; a step that fails
// leaves its own field empty and the next one still runs. Showing a row with
// another id resets every field and starts again, and answers that arrive
// for a row no longer shown are dropped (a generation number per id).
//
// It also makes the tag and note edits: the writes run off the main thread,
// `isWriting()` holds while one is under way so the controls can wait, and a
// failure reaches the user as an alert instead of passing for a success.
#include "AppStateTypes.h"
#include "CatalogRow.h"
#include "CatalogStore.h"
#include "TranscriptSegment.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

class InspectorSource;

struct InspectorState {
    std::optional<CatalogStore::ItemDetail> detail;
    QString newTag;
    QString note;
    bool noteDirty = false;
    std::optional<CatalogRow> fresh;
    QList<CatalogRow> copies;
    QList<CatalogRow> similarRows;
    std::optional<TranscriptSegment> matchedMoment;

    bool operator==(const InspectorState&) const = default;
};

class InspectorLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int similarDistance = 6;
    static constexpr int similarLimit = 12;

    // What the loader needs of the application: the search text when the
    // last step runs, where alerts go, and the reload of the tag list.
    struct Hooks {
        std::function<QString()> searchText;
        std::function<void(const AlertInfo&)> alert;
        std::function<QFuture<void>()> refreshTags;
    };

    InspectorLoader(InspectorSource& source, Hooks hooks, QObject* parent = nullptr);

    // A row with another id resets the state and loads it; the same id only
    // takes the new value and keeps what was loaded.
    void show(const CatalogRow& row);
    bool hasItem() const { return item_.has_value(); }
    const CatalogRow& item() const { return *item_; }
    // `fresh` once the row was read again, else the row shown.
    const CatalogRow& shownRow() const { return state_.fresh ? *state_.fresh : *item_; }
    const InspectorState& state() const { return state_; }
    bool isLoading() const { return loading_; }
    bool isWriting() const { return writing_; }

    void setNewTag(const QString& text);
    // Any change of the text marks the note unsaved.
    void setNote(const QString& text);
    bool canAddTag() const { return !trimmedTag(state_.newTag).isEmpty() && !writing_; }
    void addTag();
    void removeTag(const QString& tag);
    bool canSaveNote() const { return state_.noteDirty && !writing_; }
    void saveNote();

    // The words of a search text: split at every character that is neither
    // a letter nor a number, empty pieces dropped, nothing else changed.
    static QStringList searchWords(const QString& text);
    // Spaces and tabs off both ends; line breaks stay.
    static QString trimmedTag(const QString& text);

signals:
    void changed();
    // The loading sequence has run to its end.
    void loaded();
    // A write and the reload after it have ended.
    void writeFinished();

private:
    template <class T, class F>
    void after(QFuture<T> future, F step);
    void loadDetail();
    void loadFresh();
    void loadCopies();
    void loadSimilar();
    void loadMoment();
    void finishLoading();
    void afterTagWrite(QFuture<void> write, bool clearField);
    void reloadDetailThenTags();
    void endWrite();

    InspectorSource& source_;
    Hooks hooks_;
    std::optional<CatalogRow> item_;
    InspectorState state_;
    uint64_t generation_ = 0; // main thread only
    bool loading_ = false;
    bool writing_ = false;
};

} // namespace qm
