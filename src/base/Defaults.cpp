/*
 * Answers preference lookups from two layers under one mutex: the launch arguments first, then the
 * INI file behind QSettings. Each typed getter starts from lookup(), which takes the lock, copies
 * the value out and lets go before any conversion. The mutex is not recursive, so a method holding
 * it must not call lookup(), set() or another locking method. The setters, remove() and keys()
 * touch only the file layer, so a key given on the command line still answers with its argument
 * after a set().
 */
#include "Defaults.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace qm {

namespace {

// Integer types only. Double is left out so that integer() refuses a stored 2.5 rather than
// rounding it; string() and real() test for it themselves.
bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QString defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillmarsh/Quillmarsh.conf");
}

} // namespace

Defaults& Defaults::shared()
{
    // Built once, even when several threads arrive together, and never deleted, so it stays usable
    // while static objects are destroyed. The arguments are read in this first call only: a
    // QCoreApplication created later adds none by itself.
    static Defaults* instance = [] {
        auto* d = new Defaults(defaultFilePath());
        if (QCoreApplication::instance())
            d->setArguments(QCoreApplication::arguments());
        return d;
    }();
    return *instance;
}

Defaults::Defaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

QString Defaults::filePath() const
{
    std::lock_guard lock(mutex_);
    return settings_->fileName();
}

QHash<QString, QString> Defaults::parseArguments(const QStringList& arguments)
{
    QHash<QString, QString> pairs;
    // Starts past the program name and stops one short of the end, since a key needs a value after
    // it. The value may itself begin with a dash: in "app -a -b c", a gets "-b" and "c" is
    // skipped.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Passes over this one argument only, so in "app --verbose -Key 5" the next turn still
        // finds Key.
        if (a.size() < 2 || a[0] != u'-' || a[1] == u'-')
            continue;
        pairs.insert(a.mid(1), arguments[i + 1]);
        ++i;
    }
    return pairs;
}

void Defaults::setArguments(const QStringList& arguments)
{
    // Parsed before the lock is taken, so readers wait only for the swap.
    auto pairs = parseArguments(arguments);
    std::lock_guard lock(mutex_);
    arguments_ = std::move(pairs);
}

std::optional<QVariant> Defaults::lookup(const QString& key) const
{
    std::lock_guard lock(mutex_);
    auto it = arguments_.constFind(key);
    // Overlay values are always texts: "-Key 5" reaches integer() as "5" and is parsed there like
    // a text from the file.
    if (it != arguments_.constEnd())
        return QVariant(*it);
    QVariant v = settings_->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

bool Defaults::contains(const QString& key) const
{
    return lookup(key).has_value();
}

QStringList Defaults::keys() const
{
    std::lock_guard lock(mutex_);
    return settings_->allKeys();
}

std::optional<QVariant> Defaults::value(const QString& key) const
{
    return lookup(key);
}

std::optional<QString> Defaults::string(const QString& key) const
{
    auto v = lookup(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QString)
        return v->toString();
    if (v->typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v->toByteArray());
    if (isNumberType(*v) || v->typeId() == QMetaType::Double || v->typeId() == QMetaType::Bool)
        return v->toString();
    // A list has no single text, so it reads as absent.
    return std::nullopt;
}

std::optional<bool> Defaults::boolean(const QString& key) const
{
    auto v = lookup(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    if (v->typeId() == QMetaType::QString) {
        // Lowered first, so "YES" matches; "on" or "2" matches nothing and reads as absent, not as
        // false.
        const QString s = v->toString().toLower();
        if (s == u"true" || s == u"yes" || s == u"1")
            return true;
        if (s == u"false" || s == u"no" || s == u"0")
            return false;
    }
    return std::nullopt;
}

std::optional<int64_t> Defaults::integer(const QString& key) const
{
    auto v = lookup(key);
    if (!v)
        return std::nullopt;
    if (isNumberType(*v))
        return v->toLongLong();
    if (v->typeId() == QMetaType::QString) {
        bool ok = false;
        // ok is false for "12 px", "2.5", an empty text or a number past 64 bits, so these read as
        // absent instead of 0.
        const qlonglong n = v->toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<double> Defaults::real(const QString& key) const
{
    auto v = lookup(key);
    if (!v)
        return std::nullopt;
    if (isNumberType(*v) || v->typeId() == QMetaType::Double)
        return v->toDouble();
    if (v->typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v->toString().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    auto v = lookup(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QStringList)
        return v->toStringList();
    // INI gives a one-element list back as a plain text.
    if (v->typeId() == QMetaType::QString)
        return QStringList{v->toString()};
    // One element that is not a text makes the whole list absent; a shortened list is never
    // returned.
    if (v->typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& e : v->toList()) {
            if (e.typeId() != QMetaType::QString)
                return std::nullopt;
            out << e.toString();
        }
        return out;
    }
    return std::nullopt;
}

std::optional<QByteArray> Defaults::jsonData(const QString& key) const
{
    auto v = lookup(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QByteArray)
        return v->toByteArray();
    if (v->typeId() == QMetaType::QString)
        return v->toString().toUtf8();
    return std::nullopt;
}

std::optional<QJsonDocument> Defaults::json(const QString& key) const
{
    auto data = jsonData(key);
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

void Defaults::set(const QString& key, const QVariant& value)
{
    std::lock_guard lock(mutex_);
    settings_->setValue(key, value);
}

// Stored as text, which jsonData() turns back into UTF-8 bytes.
void Defaults::setJsonData(const QString& key, const QByteArray& utf8Json)
{
    set(key, QString::fromUtf8(utf8Json));
}

void Defaults::setJson(const QString& key, const QJsonDocument& document)
{
    setJsonData(key, document.toJson(QJsonDocument::Compact));
}

void Defaults::remove(const QString& key)
{
    std::lock_guard lock(mutex_);
    // QSettings also removes the keys grouped below this one: removing "View" drops "View/Size"
    // too, and an empty key clears the whole file.
    settings_->remove(key);
}

void Defaults::sync()
{
    std::lock_guard lock(mutex_);
    settings_->sync();
}

} // namespace qm
