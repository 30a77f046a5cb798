/*
 * Runs the inspector's reads as a chain of futures in which each step stores its answer, emits
 * changed() and starts the next one. All continuations go through after(), which drops an answer
 * if show() has moved to another id since the request. Tag and note edits share the writing_ flag:
 * it is set before the write starts and cleared in endWrite(), or by show() for a new id. A tag
 * edit also reloads the detail and the tag list before the flag falls.
 */
#include "InspectorLoader.h"

#include "InspectorSource.h"
#include "WhileAlive.h"

#include <exception>
#include <stdexcept>

namespace qm {

namespace {

QString errorText(std::exception_ptr error)
{
    // Rethrowing is the way to get at the type and text behind an exception_ptr; the catch-all
    // covers thrown values that are not std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

InspectorLoader::InspectorLoader(InspectorSource& source, Hooks hooks, QObject* parent)
    : QObject(parent), source_(source), hooks_(std::move(hooks))
{
}

// The step receives the finished future, not its value, so it also runs after a failure and meets
// the exception inside its own try block.
template <class T, class F>
void InspectorLoader::after(QFuture<T> future, F step)
{
    // The number is taken when the request starts and compared when the answer arrives. If A is
    // shown as 1 and B as 2, A's answer still carries 1 and is dropped; since the next step is
    // started from inside the step, A's whole chain ends there.
    const uint64_t generation = generation_;
    future.then(appContext(), whileAlive(this, [this, generation, step = std::move(step)](QFuture<T> answered) mutable {
        if (generation_ != generation)
            return;
        step(answered);
    }));
}

void InspectorLoader::show(const CatalogRow& row)
{
    // The same id keeps the generation, so a chain or write already under way goes on and its
    // answers still count.
    if (item_ && item_->id == row.id) {
        if (*item_ != row) {
            item_ = row;
            emit changed();
        }
        return;
    }
    // Raising the number first cuts off all pending answers of the old row. That includes a
    // running write, whose endWrite() will now not come, so writing_ has to be cleared here or the
    // new row's controls would stay locked. The write itself is not cancelled.
    ++generation_;
    item_ = row;
    state_ = InspectorState();
    writing_ = false;
    loading_ = true;
    emit changed();
    loadDetail();
}

void InspectorLoader::loadDetail()
{
    after(source_.detail(item_->id), [this](QFuture<CatalogStore::ItemDetail> f) {
        try {
            // result() rethrows the read's error. With no detail the note passed on below is
            // empty, and if the field is empty too, setNote() returns early and the note is not
            // marked unsaved.
            state_.detail = f.result();
        } catch (...) {
            state_.detail.reset();
        }
        // Filling in the stored note counts as a change of the editor, so a
        // stored note can be saved again at once.
        setNote(state_.detail ? state_.detail->note : QString());
        emit changed();
        loadFresh();
    });
}

void InspectorLoader::loadFresh()
{
    after(source_.item(item_->id), [this](QFuture<std::optional<CatalogRow>> f) {
        try {
            state_.fresh = f.result();
        } catch (...) {
            state_.fresh.reset();
        }
        emit changed();
        loadCopies();
    });
}

void InspectorLoader::loadCopies()
{
    after(source_.copiesOfItem(item_->id), [this](QFuture<QList<CatalogRow>> f) {
        QList<CatalogRow> copies;
        try {
            // The shown item is skipped should the answer include it, so the list holds the other
            // copies only.
            for (const CatalogRow& r : f.result())
                if (r.id != item_->id)
                    copies << r;
        } catch (...) {
            copies.clear();
        }
        state_.copies = copies;
        emit changed();
        loadSimilar();
    });
}

void InspectorLoader::loadSimilar()
{
    // This step needs two reads: the search gives ids in ranked order, then the rows for those ids
    // are fetched.
    after(source_.similarImages(item_->id, similarDistance, similarLimit), [this](QFuture<QList<SimilarImage>> f) {
        QList<int64_t> ids;
        try {
            for (const SimilarImage& s : f.result())
                ids << s.id;
        } catch (...) {
            ids.clear();
        }
        // With nothing similar, or after a failed search, the row lookup is skipped and
        // similarRows stays empty from the reset in show().
        if (ids.isEmpty()) {
            loadMoment();
            return;
        }
        after(source_.items(ids), [this, ids](QFuture<QList<CatalogRow>> rows) {
            QList<CatalogRow> ordered;
            try {
                // The catalog answers in no order of its own; keep the
                // nearest first, as the similarity search ranked them.
                const QList<CatalogRow> found = rows.result();
                // Walking the ids on the outside sets the order. For ids 7, 3, 9 and found rows 3,
                // 7 the result is 7, 3; an id without a row is left out.
                for (int64_t id : ids)
                    for (const CatalogRow& r : found)
                        if (r.id == id) {
                            ordered << r;
                            break;
                        }
            } catch (...) {
                ordered.clear();
            }
            state_.similarRows = ordered;
            emit changed();
            loadMoment();
        });
    });
}

void InspectorLoader::loadMoment()
{
    // The hook may be unset, which counts as an empty search. Without words there is no moment to
    // look for, and loading ends here.
    const QStringList words = searchWords(hooks_.searchText ? hooks_.searchText() : QString());
    if (words.isEmpty()) {
        finishLoading();
        return;
    }
    after(source_.transcriptMoment(item_->id, words), [this](QFuture<std::optional<TranscriptSegment>> f) {
        try {
            state_.matchedMoment = f.result();
        } catch (...) {
            state_.matchedMoment.reset();
        }
        finishLoading();
    });
}

void InspectorLoader::finishLoading()
{
    // The flag falls before the signals, so a listener that asks isLoading() already gets false.
    loading_ = false;
    emit changed();
    emit loaded();
}

QStringList InspectorLoader::searchWords(const QString& text)
{
    QStringList words;
    QString current;
    // Going through UCS-4 keeps a character outside the basic plane whole, where QChar units would
    // split it into two surrogates. "IMG_2041 beach" gives "IMG", "2041" and "beach".
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            words << current;
            current.clear();
        }
    }
    // The last word has no separator after it, so it is added here.
    if (!current.isEmpty())
        words << current;
    return words;
}

QString InspectorLoader::trimmedTag(const QString& text)
{
    // end is one past the last kept character. A text of blanks alone ends with begin equal to end
    // and gives an empty string; blanks between words stay.
    qsizetype begin = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

void InspectorLoader::setNewTag(const QString& text)
{
    // Equal text sends no signal, so a view that writes its field back on changed() does not loop.
    if (state_.newTag == text)
        return;
    state_.newTag = text;
    emit changed();
}

void InspectorLoader::setNote(const QString& text)
{
    if (state_.note == text)
        return;
    state_.note = text;
    state_.noteDirty = true;
    emit changed();
}

void InspectorLoader::addTag()
{
    const QString tag = trimmedTag(state_.newTag);
    // The checks are repeated here, so a call that did not ask canAddTag() first still cannot
    // start a second write or add an empty tag.
    if (tag.isEmpty() || writing_ || !item_)
        return;
    writing_ = true;
    emit changed();
    afterTagWrite(source_.addTag(shownRow().id, tag), true);
}

void InspectorLoader::removeTag(const QString& tag)
{
    if (writing_ || !item_)
        return;
    // The tag is passed on as given, without trimming, so it matches the stored spelling; the text
    // typed for a new tag is left alone.
    writing_ = true;
    emit changed();
    afterTagWrite(source_.removeTag(shownRow().id, tag), false);
}

void InspectorLoader::afterTagWrite(QFuture<void> write, bool clearField)
{
    after(write, [this, clearField](QFuture<void> f) {
        try {
            // The future has already finished, so this does not block; it is there to rethrow the
            // write's error, as a void future has no result to ask for.
            f.waitForFinished();
            if (clearField)
                state_.newTag.clear();
        } catch (...) {
            // The field keeps its text so the user can try again.
            if (hooks_.alert)
                hooks_.alert(AlertInfo(QStringLiteral("Could not change the tags"), errorText(std::current_exception())));
        }
        // Either way the catalog's real tags are shown afterwards.
        reloadDetailThenTags();
    });
}

void InspectorLoader::reloadDetailThenTags()
{
    // Only the detail is replaced; the note field is not filled again, so unsaved note text
    // survives a tag edit. writing_ stays set until the tag list is reloaded too.
    after(source_.detail(shownRow().id), [this](QFuture<CatalogStore::ItemDetail> f) {
        try {
            state_.detail = f.result();
        } catch (...) {
            state_.detail.reset();
        }
        emit changed();
        if (!hooks_.refreshTags) {
            endWrite();
            return;
        }
        // The outcome of the refresh is not looked at: a failed one must also end the write, or
        // the controls would stay locked.
        after(hooks_.refreshTags(), [this](QFuture<void>) { endWrite(); });
    });
}

void InspectorLoader::endWrite()
{
    writing_ = false;
    emit changed();
    emit writeFinished();
}

void InspectorLoader::saveNote()
{
    if (!canSaveNote() || !item_)
        return;
    writing_ = true;
    // The copy is what gets written and compared later. If the user types on from "abc" to "abcd"
    // during the write, the texts differ and the note stays marked unsaved.
    const QString saved = state_.note;
    emit changed();
    after(source_.setNote(shownRow().id, saved), [this, saved](QFuture<void> f) {
        try {
            f.waitForFinished();
            if (state_.note == saved)
                state_.noteDirty = false;
        } catch (...) {
            // Kept unsaved, so the text is not lost silently when the user
            // moves on, and the button stays to try again.
            if (hooks_.alert)
                hooks_.alert(AlertInfo(QStringLiteral("Could not save the note"), errorText(std::current_exception())));
        }
        endWrite();
    });
}

} // namespace qm
