#pragma once
// The user's preferences: one INI file (~/.config/Quillmarsh/Quillmarsh.conf
// for the shared instance) read through QSettings, with the launch
// arguments laid over it for the run. An argument pair "-Key value" wins
// over whatever the file holds for Key, is never written back, and survives
// remove(), so a reset cannot undo what the command line asked for.
//
// Every getter answers "absent" when the key is missing or its value cannot
// be read as the asked type; callers then use their declared default (the
// overloads taking a fallback do exactly that). INI keeps no types, so a
// stored integer or Boolean comes back as text and is parsed here. Values
// that hold a record are stored as one JSON text under one key; their owners
// decode it with their own rules.
//
// Safe to use from any thread: scans, backups and views read it at once.
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace qm {

class Defaults {
public:
    // The process-wide store. Its launch arguments are those of the running
    // QCoreApplication (when one exists at first use).
    static Defaults& shared();

    // A store on the given INI file, with no launch arguments (tests).
    explicit Defaults(const QString& filePath);

    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    QString filePath() const;

    // Replaces the argument overlay with the "-Key value" pairs found in
    // `arguments` (the program name first, as QCoreApplication gives them).
    void setArguments(const QStringList& arguments);

    // The pairs as the overlay takes them: an argument of the form "-Key"
    // (one dash, then at least one character) followed by any argument.
    // Other arguments are skipped; a later pair for a key wins.
    static QHash<QString, QString> parseArguments(const QStringList& arguments);

    bool contains(const QString& key) const;
    // Every key the file holds (launch arguments not included).
    QStringList keys() const;

    std::optional<QVariant> value(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    // A stored Boolean, or one of the texts true/false, YES/NO, 1/0 (any
    // letter case); anything else is not a Boolean.
    std::optional<bool> boolean(const QString& key) const;
    // An integer value, or a text that is exactly a decimal integer.
    std::optional<int64_t> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    // The stored JSON text as UTF-8 bytes; absent when the key is missing.
    std::optional<QByteArray> jsonData(const QString& key) const;
    // The stored JSON parsed; absent when missing or not valid JSON.
    std::optional<QJsonDocument> json(const QString& key) const;

    QString string(const QString& key, const QString& fallback) const { return string(key).value_or(fallback); }
    bool boolean(const QString& key, bool fallback) const { return boolean(key).value_or(fallback); }
    int64_t integer(const QString& key, int64_t fallback) const { return integer(key).value_or(fallback); }
    double real(const QString& key, double fallback) const { return real(key).value_or(fallback); }

    void set(const QString& key, const QVariant& value);
    void setJsonData(const QString& key, const QByteArray& utf8Json);
    void setJson(const QString& key, const QJsonDocument& document);

    // Deletes the stored value so the declared default applies again.
    void remove(const QString& key);

    // Writes pending changes to the file now (QSettings also does it later).
    void sync();

private:
    std::optional<QVariant> lookup(const QString& key) const;

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;  // guarded by mutex_
    QHash<QString, QString> arguments_;    // guarded by mutex_
};

} // namespace qm
