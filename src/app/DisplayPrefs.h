#pragma once
// The user's display settings: how results are presented by default, how
// names, dates and byte counts are written, which items and table columns
// are hidden. One instance, made with AppState on its defaults store. Each
// setting is read from its "display." key once, when the instance is made,
// and written back at every assignment (whether or not the value changed),
// so nothing needs an explicit save. Every write raises `revision`, which
// views that depend on several settings watch; views of one setting watch
// `changed`, raised only when a value really changed.
//
// Beside the settings live the small rules that turn a catalogue row into
// what the views show: the display name, the date text, the hidden-item
// filter, group titles, the default sort and the results-table columns.
//
// Main thread only. The byte-count switch (ByteCountFormat::useBinary) is
// kept equal to `binaryUnits` from construction on.
#include "CatalogRow.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm {

class Defaults;

enum class DefaultViewMode { list, columns, icons, gallery };
enum class IconSize { small, medium, large };
enum class DateStyle { relative, absolute };
enum class GroupBy { none, device, kind, folder, date };
enum class DefaultSort { relevance, name, kind, size, modified };
enum class RowDensity { compact, regular, comfortable };

// Raw values (the case names) and every case in declared order.
QString toRaw(DefaultViewMode v);
QString toRaw(IconSize v);
QString toRaw(DateStyle v);
QString toRaw(GroupBy v);
QString toRaw(DefaultSort v);
QString toRaw(RowDensity v);
template <class E>
QList<E> allCases();

// Side of a list icon and of a grid cell, in pixels.
int listIcon(IconSize size);
int gridCell(IconSize size);
// Extra vertical space of a list row, in pixels.
int padding(RowDensity density);

// Our own record of the results table's column layout: the order of the
// columns, their widths and which are hidden, by column id. Stored as JSON
// under "display.columnCustomization":
//   {"columns": [{"id": "kind", "width": 120, "hidden": false}, ...],
//    "userWidths": true}
// Columns the record does not name follow in table order, at their default
// width, visible. With "userWidths" the record holds only the widths the
// user gave columns; a record without it (as written before) holds the width
// every column had, whoever gave it.
struct ColumnLayout {
    struct Column {
        QString id;
        std::optional<int> width;
        bool hidden = false;
        bool operator==(const Column&) const = default;
    };
    QList<Column> columns;
    bool userWidths = false;

    bool isHidden(const QString& id) const;
    void setHidden(const QString& id, bool hidden);
    QByteArray toJson() const;
    // Nothing when the data is no such record.
    static std::optional<ColumnLayout> fromJson(const QByteArray& data);
    bool operator==(const ColumnLayout&) const = default;
};

class DisplayPrefs : public QObject {
    Q_OBJECT
public:
    static constexpr const char* prefix = "display.";
    static constexpr const char* inspectorDefaultKey = "display.inspectorDefault";
    static constexpr const char* binaryUnitsKey = "display.binaryUnits";
    static constexpr const char* hiddenColumnsKey = "display.hiddenColumns";
    static constexpr const char* columnCustomizationKey = "display.columnCustomization";

    struct TableColumn {
        QString id;
        QString title;
    };
    // The results table's columns, in table order; "name" can never be hidden.
    static const QList<TableColumn>& tableColumnIDs();

    // A comparator of the default sort: true when a comes before b.
    using RowOrder = std::function<bool(const CatalogRow& a, const CatalogRow& b)>;

    // Reads every setting; writes nothing.
    explicit DisplayPrefs(Defaults& defaults, QObject* parent = nullptr);

    Defaults& defaults() const { return defaults_; }
    int64_t revision() const { return revision_; }

    DefaultViewMode viewMode() const { return viewMode_; }
    IconSize iconSize() const { return iconSize_; }
    DateStyle dateStyle() const { return dateStyle_; }
    bool binaryUnits() const { return binaryUnits_; }
    bool showHidden() const { return showHidden_; }
    bool fullPathInName() const { return fullPathInName_; }
    GroupBy groupBy() const { return groupBy_; }
    DefaultSort defaultSort() const { return defaultSort_; }
    bool sortAscending() const { return sortAscending_; }
    RowDensity density() const { return density_; }
    bool showThumbnails() const { return showThumbnails_; }
    bool showExtensions() const { return showExtensions_; }
    bool showPathBar() const { return showPathBar_; }
    bool inspectorVisibleByDefault() const { return inspectorVisibleByDefault_; }
    const QSet<QString>& hiddenColumns() const { return hiddenColumns_; }

    // Also writes "resultsViewMode" and "browserMode".
    void setViewMode(DefaultViewMode v);
    void setIconSize(IconSize v);
    void setDateStyle(DateStyle v);
    // Also sets ByteCountFormat::useBinary.
    void setBinaryUnits(bool v);
    void setShowHidden(bool v);
    void setFullPathInName(bool v);
    void setGroupBy(GroupBy v);
    void setDefaultSort(DefaultSort v);
    void setSortAscending(bool v);
    void setDensity(RowDensity v);
    void setShowThumbnails(bool v);
    void setShowExtensions(bool v);
    void setShowPathBar(bool v);
    void setInspectorVisibleByDefault(bool v);
    // Written as a sorted list.
    void setHiddenColumns(const QSet<QString>& v);

    // The name shown for the row.
    QString name(const CatalogRow& row) const;
    // "-" for no date; else relative to `now` or the locale's abbreviated
    // date with its short time.
    QString date(const std::optional<QDateTime>& date, const QDateTime& now = QDateTime::currentDateTime()) const;
    // "3 days ago", "in 2 hours", "now": the largest whole unit.
    static QString relativeText(const QDateTime& date, const QDateTime& now);
    // "Mar 1, 2024, 12:00 PM" in en_US: skeletons yMMMd and jmm.
    static QString absoluteText(const QDateTime& date);
    // The same date without its time: "Mar 1, 2024" (skeleton yMMMd).
    static QString absoluteDateText(const QDateTime& date);
    // The rows without hidden items (a piece of the path begins with ".").
    QList<CatalogRow> visible(const QList<CatalogRow>& rows) const;
    QString groupTitle(const CatalogRow& row, const QString& deviceLabel) const;
    // Empty for relevance (the search's own order); else one comparator.
    QList<RowOrder> sortOrder() const;
    // Shows or hides a column; "name" is never hidden (the call does nothing).
    void setColumn(const QString& id, bool visible);

    // The layout to give the table: order and widths from `keepOrderFrom`,
    // else from the stored record, else the default; visibility from `hidden`.
    ColumnLayout loadColumns(const QSet<QString>& hidden, const std::optional<ColumnLayout>& keepOrderFrom = {}) const;
    // The table's layout changed: stored, and hiddenColumns follows it.
    void columnsChanged(const ColumnLayout& layout);

    // Every "display." key removed, then every default assigned again.
    void reset();

    // Decimal or binary units, as binaryUnits says.
    QString byteCount(int64_t bytes) const;

signals:
    // After every write of a setting.
    void revisionChanged();
    // A setting took a new value.
    void changed();

private:
    template <class T>
    void store(T& field, const T& value, const char* key);
    void write(const char* key, const QVariant& value);
    void applyDefaultViewMode();

    Defaults& defaults_;
    int64_t revision_ = 0;
    DefaultViewMode viewMode_ = DefaultViewMode::list;
    IconSize iconSize_ = IconSize::medium;
    DateStyle dateStyle_ = DateStyle::absolute;
    bool binaryUnits_ = false;
    bool showHidden_ = false;
    bool fullPathInName_ = false;
    GroupBy groupBy_ = GroupBy::none;
    DefaultSort defaultSort_ = DefaultSort::relevance;
    bool sortAscending_ = true;
    RowDensity density_ = RowDensity::regular;
    bool showThumbnails_ = true;
    bool showExtensions_ = true;
    bool showPathBar_ = true;
    bool inspectorVisibleByDefault_ = true;
    QSet<QString> hiddenColumns_{QStringLiteral("path")};
};

} // namespace qm
