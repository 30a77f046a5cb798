#pragma once
// One smart folder: a named query of the query language. Its badge counts
// the matches first seen after lastViewedAt.
#include "RegistryRecord.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

struct RegistryTables;
class SavedSearch : public RegistryRecord {
    Q_OBJECT
public:
    static constexpr RecordType type = RecordType::savedSearch;

    // Created now and counted as viewed from that moment, so the first badge
    // counts only what arrives after saving.
    SavedSearch(const QString& name, const QString& query);
    RecordType recordType() const override { return type; }

    const QString& name() const { return name_; }
    const QString& query() const { return query_; }
    const QDateTime& createdAt() const { return createdAt_; }
    bool onlineOnly() const { return onlineOnly_; }
    const std::optional<QDateTime>& lastViewedAt() const { return lastViewedAt_; }

    void setName(const QString& v) { assign(name_, v); }
    void setQuery(const QString& v) { assign(query_, v); }
    void setOnlineOnly(bool v) { assign(onlineOnly_, v); }
    void setLastViewedAt(const std::optional<QDateTime>& v) { assign(lastViewedAt_, v); }

private:
    friend class RegistryStore;
    friend struct RegistryTables;
    explicit SavedSearch(const QUuid& id);

    QString name_;
    QString query_;
    QDateTime createdAt_;
    bool onlineOnly_ = false;
    std::optional<QDateTime> lastViewedAt_;
};

} // namespace qm
