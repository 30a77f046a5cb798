#pragma once
// What every registry record shares: a fresh random UUID that never changes,
// the store it was inserted into, and its place in the store's working set.
//
// Records are reference objects living on the main thread. The store hands
// out one object per stored record (an identity map), so two records are
// equal exactly when they are the same object; `id` is how lists and the
// catalog name them. Writing a field that changes its value marks the record
// for the next save and emits changed(); callers save right after their
// change (RegistryStore::save).
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qm {

class RegistryStore;

enum class RecordType { device, volumeRecord, scanRecord, wantedEntry, savedSearch, connectionWatch };

class RegistryRecord : public QObject {
    Q_OBJECT
public:
    ~RegistryRecord() override;

    QUuid id() const { return id_; }
    // Upper-case hexadecimal, 36 characters with hyphens: how the catalog,
    // scan jobs and stored bookmarks name the record.
    QString idText() const;

    virtual RecordType recordType() const = 0;

    // The store holding the record; null before insertion and after its
    // deletion was saved.
    RegistryStore* store() const { return store_; }
    bool isInserted() const { return store_ != nullptr && state_ != State::deleted; }
    bool isDeleted() const { return state_ == State::deleted; }
    // Changed since the last successful save (inserted, edited or deleted).
    bool hasChanges() const { return state_ == State::inserted || state_ == State::dirty || state_ == State::deleted; }

    // The text form of any UUID, as idText() gives it.
    static QString uuidText(const QUuid& id);
    // A UUID read from its standard 36-character text form, digits of either
    // case; nothing for anything else.
    static std::optional<QUuid> parseUuid(const QString& text);

    // The current time in UTC, to the millisecond the store keeps.
    static QDateTime now();

signals:
    void changed();

protected:
    explicit RegistryRecord(const QUuid& id);

    // Stores a new field value; an equal value changes nothing.
    template <class T, class U>
    void assign(T& field, U&& value)
    {
        if (field == value)
            return;
        field = std::forward<U>(value);
        touch();
    }
    void touch();

private:
    friend class RegistryStore;
    enum class State { detached, inserted, clean, dirty, deleted };

    QUuid id_;
    RegistryStore* store_ = nullptr;
    State state_ = State::detached;
};

} // namespace qm
