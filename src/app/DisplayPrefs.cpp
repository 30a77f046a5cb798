/*
 * Reads the display settings from the defaults store into fields at construction and answers the
 * views from those fields. Setters go through store() and write(), which update the field, write
 * the key, raise the revision and then emit changed if the value differs; the hidden columns,
 * being JSON, take the same steps in their own setter. Enum settings are stored as words, with one
 * table per enum serving both reading and writing. The column layout is a separate record, and
 * loadColumns and columnsChanged keep its visibility in step with the hidden column set.
 */
#include "DisplayPrefs.h"

#include "ByteCountFormat.h"
#include "Defaults.h"
#include "IcuString.h"
#include "RawValueTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

// One row of an enum's table: the case and the word stored for it. The words are the saved format,
// so a changed word makes settings saved under the old one fall back to their default.
template <class E>
struct Raw {
    E value;
    const char* raw;
};

// The allCases lists are built from these tables, so a new case needs a row here, at its declared
// place. Without a row, rawOf would give an empty string for it.
const Raw<DefaultViewMode> kViewModes[] = {{DefaultViewMode::list, "list"},
                                           {DefaultViewMode::columns, "columns"},
                                           {DefaultViewMode::icons, "icons"},
                                           {DefaultViewMode::gallery, "gallery"}};
const Raw<IconSize> kIconSizes[] = {{IconSize::small, "small"}, {IconSize::medium, "medium"}, {IconSize::large, "large"}};
const Raw<DateStyle> kDateStyles[] = {{DateStyle::relative, "relative"}, {DateStyle::absolute, "absolute"}};
const Raw<GroupBy> kGroupBys[] = {{GroupBy::none, "none"},
                                  {GroupBy::device, "device"},
                                  {GroupBy::kind, "kind"},
                                  {GroupBy::folder, "folder"},
                                  {GroupBy::date, "date"}};
const Raw<DefaultSort> kSorts[] = {{DefaultSort::relevance, "relevance"},
                                   {DefaultSort::name, "name"},
                                   {DefaultSort::kind, "kind"},
                                   {DefaultSort::size, "size"},
                                   {DefaultSort::modified, "modified"}};
const Raw<RowDensity> kDensities[] = {
    {RowDensity::compact, "compact"}, {RowDensity::regular, "regular"}, {RowDensity::comfortable, "comfortable"}};

template <class E, std::size_t N>
QString rawOf(const Raw<E> (&rows)[N], E value)
{
    for (const auto& r : rows)
        if (r.value == value)
            return QLatin1String(r.raw);
    return {};
}

// The fallback covers both an absent key and a stored word that matches no row, so a damaged
// setting never stops the others from being read.
template <class E, std::size_t N>
E enumOf(const Raw<E> (&rows)[N], const Defaults& d, const char* key, E fallback)
{
    const std::optional<QString> text = d.string(QString::fromLatin1(key));
    if (!text)
        return fallback;
    return RawValueTable::fromRaw(rows, &Raw<E>::value, &Raw<E>::raw, *text).value_or(fallback);
}

QSet<QString> defaultHiddenColumns()
{
    return {QStringLiteral("path")};
}

// An absent key, a document that is no array or a single entry that is no string gives the default
// set as a whole, never a partial one. An empty array is valid and means that no column is hidden.
QSet<QString> readHiddenColumns(const Defaults& d)
{
    const std::optional<QJsonDocument> doc = d.json(QString::fromLatin1(DisplayPrefs::hiddenColumnsKey));
    if (!doc || !doc->isArray())
        return defaultHiddenColumns();
    QSet<QString> out;
    for (const QJsonValue& v : doc->array()) {
        if (!v.isString())
            return defaultHiddenColumns();
        out.insert(v.toString());
    }
    return out;
}

// A QSet has no fixed iteration order, so without sorting the same set could be written as
// different text from one time to the next.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// One ICU formatter per skeleton, for the default locale at first use.
QString icuFormat(const QDateTime& date, const char* skeleton)
{
    // ICU calls do nothing once the status holds a failure, so the check after the formatter is
    // built also covers getBestPattern. The check before it is still needed, because the generator
    // is dereferenced there.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    // A skeleton names only the wanted fields; the generator puts them in the locale's order with
    // its punctuation. In "jmm", "j" stands for the hour in the locale's preferred 12 or 24 hour
    // cycle.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, as toMSecsSinceEpoch does. Only the instant is
    // passed on, so the text is in ICU's default time zone, not in one carried by the QDateTime.
    format.format(UDate(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

} // namespace

QString toRaw(DefaultViewMode v) { return rawOf(kViewModes, v); }
QString toRaw(IconSize v) { return rawOf(kIconSizes, v); }
QString toRaw(DateStyle v) { return rawOf(kDateStyles, v); }
QString toRaw(GroupBy v) { return rawOf(kGroupBys, v); }
QString toRaw(DefaultSort v) { return rawOf(kSorts, v); }
QString toRaw(RowDensity v) { return rawOf(kDensities, v); }

template <>
QList<DefaultViewMode> allCases() { return RawValueTable::allCases(kViewModes, &Raw<DefaultViewMode>::value); }
template <>
QList<IconSize> allCases() { return RawValueTable::allCases(kIconSizes, &Raw<IconSize>::value); }
template <>
QList<DateStyle> allCases() { return RawValueTable::allCases(kDateStyles, &Raw<DateStyle>::value); }
template <>
QList<GroupBy> allCases() { return RawValueTable::allCases(kGroupBys, &Raw<GroupBy>::value); }
template <>
QList<DefaultSort> allCases() { return RawValueTable::allCases(kSorts, &Raw<DefaultSort>::value); }
template <>
QList<RowDensity> allCases() { return RawValueTable::allCases(kDensities, &Raw<RowDensity>::value); }

// The return after the switch is reached only by a value that is none of the cases, and gives the
// medium size. The switch has no default label, so compilers can warn when a new case is not
// handled.
int listIcon(IconSize size)
{
    switch (size) {
    case IconSize::small: return 16;
    case IconSize::medium: return 20;
    case IconSize::large: return 28;
    }
    return 20;
}

int gridCell(IconSize size)
{
    switch (size) {
    case IconSize::small: return 100;
    case IconSize::medium: return 140;
    case IconSize::large: return 190;
    }
    return 140;
}

int padding(RowDensity density)
{
    switch (density) {
    case RowDensity::compact: return 0;
    case RowDensity::regular: return 3;
    case RowDensity::comfortable: return 7;
    }
    return 3;
}

// ---- the column layout record ----

bool ColumnLayout::isHidden(const QString& id) const
{
    // The first column with the id decides, and an id the layout does not name counts as visible.
    for (const Column& c : columns)
        if (c.id == id)
            return c.hidden;
    return false;
}

// An id the layout lacks is appended at the end without a width, so calls for missing columns fix
// their order by the order of the calls. loadColumns relies on this.
void ColumnLayout::setHidden(const QString& id, bool hidden)
{
    for (Column& c : columns)
        if (c.id == id) {
            c.hidden = hidden;
            return;
        }
    columns.append({id, std::nullopt, hidden});
}

QByteArray ColumnLayout::toJson() const
{
    QJsonArray list;
    for (const Column& c : columns) {
        QJsonObject o{{QStringLiteral("id"), c.id}, {QStringLiteral("hidden"), c.hidden}};
        // An absent width means the column has its default one, so it is left out rather than
        // written as a zero that fromJson would read back as a real width.
        if (c.width)
            o.insert(QStringLiteral("width"), *c.width);
        list.append(o);
    }
    QJsonObject record{{QStringLiteral("columns"), list}};
    if (userWidths)
        record.insert(QStringLiteral("userWidths"), true);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Strict about structure, lenient about details: a missing columns array or one entry without a
// string id rejects the whole record, while a missing or mistyped hidden flag reads as false and a
// width that is no number is left unset.
std::optional<ColumnLayout> ColumnLayout::fromJson(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue columns = doc.object().value(QStringLiteral("columns"));
    if (!columns.isArray())
        return std::nullopt;
    ColumnLayout layout;
    layout.userWidths = doc.object().value(QStringLiteral("userWidths")).toBool(false);
    for (const QJsonValue& v : columns.toArray()) {
        const QJsonObject o = v.toObject();
        if (!v.isObject() || !o.value(QStringLiteral("id")).isString())
            return std::nullopt;
        Column c;
        c.id = o.value(QStringLiteral("id")).toString();
        c.hidden = o.value(QStringLiteral("hidden")).toBool(false);
        if (o.value(QStringLiteral("width")).isDouble())
            c.width = o.value(QStringLiteral("width")).toInt();
        layout.columns.append(c);
    }
    return layout;
}

// ---- the settings ----

const QList<DisplayPrefs::TableColumn>& DisplayPrefs::tableColumnIDs()
{
    // The ids are what the hidden column set and the stored layout hold, so renaming one detaches
    // it from saved data. The order matters too, since loadColumns appends missing columns in it.
    static const QList<TableColumn> columns = {
        {QStringLiteral("name"), QStringLiteral("Name")},
        {QStringLiteral("kind"), QStringLiteral("Kind")},
        {QStringLiteral("size"), QStringLiteral("Size")},
        {QStringLiteral("modified"), QStringLiteral("Date Modified")},
        {QStringLiteral("device"), QStringLiteral("Device")},
        {QStringLiteral("path"), QStringLiteral("Path")},
        {QStringLiteral("availability"), QStringLiteral("Availability")},
    };
    return columns;
}

// Fields are assigned directly rather than through the setters, so loading writes no key, leaves
// the revision at 0 and emits nothing. The views' own mode keys, which setViewMode overwrites,
// also keep what they hold.
DisplayPrefs::DisplayPrefs(Defaults& d, QObject* parent) : QObject(parent), defaults_(d)
{
    const auto flag = [&d](const char* key, bool fallback) { return d.boolean(QString::fromLatin1(key), fallback); };
    viewMode_ = enumOf(kViewModes, d, "display.viewMode", DefaultViewMode::list);
    iconSize_ = enumOf(kIconSizes, d, "display.iconSize", IconSize::medium);
    // Only the exact word chooses relative dates.
    dateStyle_ = d.string(QStringLiteral("display.dateStyle")) == QStringLiteral("relative") ? DateStyle::relative
                                                                                          : DateStyle::absolute;
    binaryUnits_ = flag(binaryUnitsKey, false);
    showHidden_ = flag("display.showHidden", false);
    fullPathInName_ = flag("display.fullPathInName", false);
    groupBy_ = enumOf(kGroupBys, d, "display.groupBy", GroupBy::none);
    defaultSort_ = enumOf(kSorts, d, "display.defaultSort", DefaultSort::relevance);
    sortAscending_ = flag("display.sortAscending", true);
    density_ = enumOf(kDensities, d, "display.density", RowDensity::regular);
    showThumbnails_ = flag("display.showThumbnails", true);
    showExtensions_ = flag("display.showExtensions", true);
    showPathBar_ = flag("display.showPathBar", true);
    inspectorVisibleByDefault_ = flag(inspectorDefaultKey, true);
    hiddenColumns_ = readHiddenColumns(d);
    // Needed here because the direct assignment above bypasses setBinaryUnits, and byteCount
    // depends on this shared switch.
    ByteCountFormat::setUseBinary(binaryUnits_);
}

// The revision is raised before the signal, so a slot that reads it already sees the new number.
void DisplayPrefs::write(const char* key, const QVariant& value)
{
    defaults_.set(QString::fromLatin1(key), value);
    ++revision_;
    emit revisionChanged();
}

template <class T>
void DisplayPrefs::store(T& field, const T& value, const char* key)
{
    // Compared before the assignment, since afterwards the two would always be equal. The field is
    // set before write() emits, so slots of either signal read the new value.
    const bool differs = !(field == value);
    field = value;
    // Enums are written as their table word, which enumOf reads back at the next start; booleans
    // go in as they are.
    if constexpr (std::is_enum_v<T>)
        write(key, toRaw(value));
    else
        write(key, value);
    if (differs)
        emit changed();
}

void DisplayPrefs::setViewMode(DefaultViewMode v)
{
    store(viewMode_, v, "display.viewMode");
    applyDefaultViewMode();
}
void DisplayPrefs::setIconSize(IconSize v) { store(iconSize_, v, "display.iconSize"); }
void DisplayPrefs::setDateStyle(DateStyle v) { store(dateStyle_, v, "display.dateStyle"); }
void DisplayPrefs::setBinaryUnits(bool v)
{
    store(binaryUnits_, v, binaryUnitsKey);
    ByteCountFormat::setUseBinary(v);
}
void DisplayPrefs::setShowHidden(bool v) { store(showHidden_, v, "display.showHidden"); }
void DisplayPrefs::setFullPathInName(bool v) { store(fullPathInName_, v, "display.fullPathInName"); }
void DisplayPrefs::setGroupBy(GroupBy v) { store(groupBy_, v, "display.groupBy"); }
void DisplayPrefs::setDefaultSort(DefaultSort v) { store(defaultSort_, v, "display.defaultSort"); }
void DisplayPrefs::setSortAscending(bool v) { store(sortAscending_, v, "display.sortAscending"); }
void DisplayPrefs::setDensity(RowDensity v) { store(density_, v, "display.density"); }
void DisplayPrefs::setShowThumbnails(bool v) { store(showThumbnails_, v, "display.showThumbnails"); }
void DisplayPrefs::setShowExtensions(bool v) { store(showExtensions_, v, "display.showExtensions"); }
void DisplayPrefs::setShowPathBar(bool v) { store(showPathBar_, v, "display.showPathBar"); }
void DisplayPrefs::setInspectorVisibleByDefault(bool v) { store(inspectorVisibleByDefault_, v, inspectorDefaultKey); }

// Does by hand what store() and write() do for the other settings, because the set is saved as a
// JSON array and not as a plain value.
void DisplayPrefs::setHiddenColumns(const QSet<QString>& v)
{
    const bool differs = hiddenColumns_ != v;
    hiddenColumns_ = v;
    defaults_.setJson(QString::fromLatin1(hiddenColumnsKey), QJsonDocument(QJsonArray::fromStringList(sorted(v))));
    ++revision_;
    emit revisionChanged();
    if (differs)
        emit changed();
}

// Turns the one default mode into the two keys of the results and browser views. A mode that only
// one of them has leaves the other at its base: columns gives "table" and "columns", icons gives
// "grid" and "outline", gallery gives "gallery" and "outline".
void DisplayPrefs::applyDefaultViewMode()
{
    QString results = QStringLiteral("table");
    QString browser = QStringLiteral("outline");
    switch (viewMode_) {
    case DefaultViewMode::list: break;
    case DefaultViewMode::columns: browser = QStringLiteral("columns"); break;
    case DefaultViewMode::icons: results = QStringLiteral("grid"); break;
    case DefaultViewMode::gallery: results = QStringLiteral("gallery"); break;
    }
    defaults_.set(QStringLiteral("resultsViewMode"), results);
    defaults_.set(QStringLiteral("browserMode"), browser);
}

// The full path wins over hiding extensions, and folders keep their whole name. Only the last
// extension goes: "archive.tar.gz" with ext "gz" has 14 characters, and 14 - 2 - 1 = 11 leaves
// "archive.tar".
QString DisplayPrefs::name(const CatalogRow& row) const
{
    if (fullPathInName_)
        return row.path;
    if (!showExtensions_ && !row.isDir && !row.ext.isEmpty()
        && row.name.endsWith(QLatin1Char('.') + row.ext))
        return row.name.left(row.name.size() - row.ext.size() - 1);
    return row.name;
}

QString DisplayPrefs::relativeText(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now); // positive: in the past
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    // Must run from largest to smallest, because the loop stops at the first unit that fits at
    // least once. Months count as 30 days and years as 365, so 45 days back gives "1 month ago"
    // and 364 days gives "12 months ago".
    static const Unit units[] = {
        {365 * 86400, "year", "years"}, {30 * 86400, "month", "months"}, {7 * 86400, "week", "weeks"},
        {86400, "day", "days"},         {3600, "hour", "hours"},         {60, "minute", "minutes"},
        {1, "second", "seconds"},
    };
    for (const Unit& u : units) {
        const qint64 count = magnitude / u.seconds;
        if (count < 1)
            continue;
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? u.one : u.many));
        // A count of at least 1 means the difference is not zero, so its sign alone tells past
        // from future. Equal times fit no unit and reach "now" below.
        return seconds > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

QString DisplayPrefs::absoluteText(const QDateTime& date)
{
    return icuFormat(date, "yMMMdjmm");
}

QString DisplayPrefs::absoluteDateText(const QDateTime& date)
{
    return icuFormat(date, "yMMMd");
}

QString DisplayPrefs::date(const std::optional<QDateTime>& date, const QDateTime& now) const
{
    if (!date)
        return QStringLiteral("-");
    return dateStyle_ == DateStyle::relative ? relativeText(*date, now) : absoluteText(*date);
}

QList<CatalogRow> DisplayPrefs::visible(const QList<CatalogRow>& rows) const
{
    if (showHidden_)
        return rows;
    QList<CatalogRow> out;
    for (const CatalogRow& r : rows) {
        // Each piece of the path is tested, not just the last, so "docs/.git/config" is hidden
        // along with the ".git" folder that holds it.
        const QStringList pieces = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (std::none_of(pieces.cbegin(), pieces.cend(), [](const QString& p) { return p.startsWith(u'.'); }))
            out.append(r);
    }
    return out;
}

// Rows with equal titles belong together, so the date grouping is by month and year: the skeleton
// "yMMMM" has no day. Missing values get a readable title, while an empty result means no
// grouping.
QString DisplayPrefs::groupTitle(const CatalogRow& row, const QString& deviceLabel) const
{
    switch (groupBy_) {
    case GroupBy::none: return {};
    case GroupBy::device: return deviceLabel.isEmpty() ? QStringLiteral("Unknown device") : deviceLabel;
    case GroupBy::kind: return row.kindName();
    case GroupBy::folder: return row.parent.isEmpty() ? QStringLiteral("(top level)") : row.parent;
    case GroupBy::date: return row.modified ? icuFormat(*row.modified, "yMMMM") : QStringLiteral("No date");
    }
    return {};
}

// Relevance gives no comparator whatever the sort direction, so sortAscending has no effect on it.
QList<DisplayPrefs::RowOrder> DisplayPrefs::sortOrder() const
{
    RowOrder forward;
    switch (defaultSort_) {
    case DefaultSort::relevance: return {};
    case DefaultSort::name: forward = [](const CatalogRow& a, const CatalogRow& b) { return a.name < b.name; }; break;
    case DefaultSort::kind:
        forward = [](const CatalogRow& a, const CatalogRow& b) { return a.kindName() < b.kindName(); };
        break;
    case DefaultSort::size: forward = [](const CatalogRow& a, const CatalogRow& b) { return a.size < b.size; }; break;
    case DefaultSort::modified:
        forward = [](const CatalogRow& a, const CatalogRow& b) { return a.modifiedDate() < b.modifiedDate(); };
        break;
    }
    if (sortAscending_)
        return {forward};
    // Descending swaps the arguments instead of negating the result. A negated "less than" would
    // be true both ways for equal rows, which breaks the strict ordering that sort algorithms
    // require. The comparator is captured by copy, as the local one ends with this call.
    return {[forward](const CatalogRow& a, const CatalogRow& b) { return forward(b, a); }};
}

// Works on a copy of the set and hands it to setHiddenColumns, so the write and both signals
// happen there. The stored layout record is not touched; loadColumns applies the visibility over
// it.
void DisplayPrefs::setColumn(const QString& id, bool visible)
{
    if (id == QLatin1String("name"))
        return;
    QSet<QString> next = hiddenColumns_;
    if (visible)
        next.remove(id);
    else
        next.insert(id);
    setHiddenColumns(next);
}

ColumnLayout DisplayPrefs::loadColumns(const QSet<QString>& hidden, const std::optional<ColumnLayout>& keepOrderFrom) const
{
    ColumnLayout layout;
    if (keepOrderFrom) {
        layout = *keepOrderFrom;
    } else if (const auto data = defaults_.jsonData(QString::fromLatin1(columnCustomizationKey))) {
        // An unreadable record counts as an empty layout. The loop below then adds the columns
        // other than "name" in table order, without widths.
        layout = ColumnLayout::fromJson(*data).value_or(ColumnLayout{});
    }
    for (const TableColumn& c : tableColumnIDs())
        if (c.id != QLatin1String("name"))
            layout.setHidden(c.id, hidden.contains(c.id));
    // Whatever the record says, the name column shows.
    for (ColumnLayout::Column& c : layout.columns)
        if (c.id == QLatin1String("name"))
            c.hidden = false;
    return layout;
}

// The layout is stored before the hidden set, so slots that run on the signals and call
// loadColumns find the new order and widths. A change of order or width alone leaves the hidden
// set equal, and then neither signal is emitted.
void DisplayPrefs::columnsChanged(const ColumnLayout& layout)
{
    defaults_.setJsonData(QString::fromLatin1(columnCustomizationKey), layout.toJson());
    QSet<QString> hidden;
    for (const TableColumn& c : tableColumnIDs())
        if (c.id != QLatin1String("name") && layout.isHidden(c.id))
            hidden.insert(c.id);
    if (hidden != hiddenColumns_)
        setHiddenColumns(hidden);
}

// Removing by prefix also drops the column layout record, which no setter below writes back, so
// the table returns to its default order and widths. The setters then store the defaults and bring
// the fields, the byte count switch and the two view mode keys in line; removing keys alone would
// leave the old values in memory.
void DisplayPrefs::reset()
{
    for (const QString& key : defaults_.keys())
        if (key.startsWith(QLatin1String(prefix)))
            defaults_.remove(key);
    setViewMode(DefaultViewMode::list);
    setIconSize(IconSize::medium);
    setDateStyle(DateStyle::absolute);
    setBinaryUnits(false);
    setShowHidden(false);
    setFullPathInName(false);
    setGroupBy(GroupBy::none);
    setDefaultSort(DefaultSort::relevance);
    setSortAscending(true);
    setDensity(RowDensity::regular);
    setShowThumbnails(true);
    setShowExtensions(true);
    setShowPathBar(true);
    setInspectorVisibleByDefault(true);
    setHiddenColumns(defaultHiddenColumns());
}

// Does not look at binaryUnits_ itself: the constructor and setBinaryUnits pass the setting on to
// the shared switch of ByteCountFormat.
QString DisplayPrefs::byteCount(int64_t bytes) const
{
    return ByteCountFormat::format(bytes);
}

} // namespace qm
