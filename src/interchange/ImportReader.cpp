/*
 * Reads a JSON export as a stream of parser events, in two passes over the same file. readDevices
 * collects the devices, checks the item values and counts the items; readItems then takes that
 * list as its plan and hands each item of the wanted devices to the caller. Both run a Handler,
 * whose stack of frames says what the current value belongs to. parse() drives it and turns read,
 * syntax and format failures into ImportError. The first pass matters because a bad element can
 * stand at the end of a list, after a single pass would have handed items over.
 */
#include "ImportReader.h"

#include "AttributeGroups.h"
#include "CatalogDates.h"
#include "DeviceKind.h"
#include "ImportError.h"
#include "JSONCoding.h"

#include <QFile>
#include <QFileInfo>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr double firstYear1 = -62135596800.0;  // 0001-01-01T00:00:00Z
constexpr double afterYear9999 = 253402300800.0; // 10000-01-01T00:00:00Z

// What an open object or array stands for. skip covers whatever the import does not know, and
// everything nested inside a skipped value is skipped too.
enum class Frame { root, devices, device, strings, volumes, volume, items, item, attributes, group, skip };

// Where a list of strings goes once its array has ended well.
enum class ListTarget { none, deviceKeys, deviceTags, volumeKeys };

// One open object or array. Only objects use key, and only lists have their ok read when they
// close.
struct Level {
    Frame frame;
    std::string key; // the member being read, in an object
    bool ok = true;  // an array whose every element had the accepted type
};

// kind tells which of the three fields holds the value. unsignedInteger is used only above 2^63 -
// 1, so any integer that fits int64_t sits in i.
struct Number {
    enum class Kind { integer, unsignedInteger, real } kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;

    QString text() const
    {
        switch (kind) {
        case Kind::integer: return QString::number(i);
        case Kind::unsignedInteger: return QString::number(u);
        case Kind::real: break;
        }
        return QString::number(d, 'g', 17);
    }
};

// A raw NUL would cut the text short where the exception's what() is read as a C string, so it is
// shown as \0.
QString quoted(const QString& s)
{
    QString shown = s;
    shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Why a path may not enter the catalog, or nothing when it may.
std::optional<QString> unsafePath(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return QStringLiteral("the path %1 holds a NUL character").arg(quoted(path));
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("the path %1 is absolute").arg(quoted(path));
    // split keeps empty parts, so "a//b" and "a/" are both refused. An empty path would be too,
    // which is why itemValue never passes one in.
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty())
            return QStringLiteral("the path %1 has an empty component").arg(quoted(path));
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("the path %1 has a \"%2\" component").arg(quoted(path), part);
    }
    return std::nullopt;
}

bool isComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// Receives the parser's events in file order. Returning false stops the parser, which open() does
// when nesting is too deep; refusals and cancelling leave by exception. devices.back() is the
// device being read, and an instance serves one parse, since its state is not reset.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    // The first pass gets null for wanted, deliver and plan; open() and finishItem() touch them
    // only when firstPass is false. stop is kept by reference and must outlive the handler.
    Handler(bool firstPass, const std::function<bool(int)>* wanted,
            const std::function<void(int, const ImportedItem&)>* deliver, const QList<ImportedDevice>* plan,
            const std::function<bool()>& stop)
        : firstPass_(firstPass), wanted_(wanted), deliver_(deliver), plan_(plan), stop_(stop)
    {
    }

    QList<ImportedDevice> devices;
    bool formatOK = false;
    bool devicesOK = false;
    bool tooDeep = false;

    // ---- values ----
    bool Null() { return scalar(nullptr, nullptr, nullptr); }
    bool Bool(bool b) { return scalar(&b, nullptr, nullptr); }
    bool Int(int v) { return number({Number::Kind::integer, v, 0, 0}); }
    bool Uint(unsigned v) { return number({Number::Kind::integer, int64_t(v), 0, 0}); }
    bool Int64(int64_t v) { return number({Number::Kind::integer, v, 0, 0}); }
    bool Uint64(uint64_t v)
    {
        // The parser reports large positive numbers here even when they fit int64_t:
        // 9223372036854775807 becomes an integer, 9223372036854775808 stays unsigned.
        if (v <= uint64_t(INT64_MAX))
            return number({Number::Kind::integer, int64_t(v), 0, 0});
        return number({Number::Kind::unsignedInteger, 0, v, 0});
    }
    bool Double(double v) { return number({Number::Kind::real, 0, 0, v}); }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        // The length is passed on so that a NUL inside the text survives and reaches the checks on
        // paths and names.
        const QString text = QString::fromUtf8(s, qsizetype(n));
        return scalar(nullptr, nullptr, &text);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        stack_.back().key.assign(s, n);
        return true;
    }

    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    const std::string& key() const { return stack_.back().key; }
    // With nothing open, as for a file that is just 42, the value is ignored and the missing
    // format rejects the file later.
    Frame top() const { return stack_.empty() ? Frame::skip : stack_.back().frame; }
    int deviceIndex() const { return int(devices.size()) - 1; }
    ImportedDevice& device() { return devices.back(); }

    [[noreturn]] void refuse(const QString& reason) const
    {
        // open() appends a device before reading it, so the size is its number counted from 1. The
        // place reads like: device 2 ("Backup"), item 17. A label that stands later in the file
        // than the refused value is not named.
        QString where = QStringLiteral("device %1").arg(devices.size());
        if (labelSeen_)
            where += QStringLiteral(" (%1)").arg(quoted(devices.back().label));
        if (inItem_)
            where += QStringLiteral(", item %1").arg(itemNumber_);
        throw ImportError(ImportError::Kind::refused,
                          QStringLiteral("This file cannot be imported: %1: %2.").arg(where, reason));
    }

    // A device's items come as a list; anything else would import the
    // device empty, as if it held nothing.
    [[noreturn]] void refuseItemsNotAList() const { refuse(QStringLiteral("its \"items\" are not a list")); }

    // A count: a whole number from 0 to 2^63 - 1; anything else refuses the file.
    int64_t count(const Number& n, const char* what) const
    {
        const QString name = QLatin1String(what);
        switch (n.kind) {
        case Number::Kind::integer:
            if (n.i < 0)
                refuse(QStringLiteral("the %1 %2 is negative").arg(name, n.text()));
            return n.i;
        case Number::Kind::unsignedInteger:
            refuse(QStringLiteral("the %1 %2 is above 9223372036854775807").arg(name, n.text()));
        case Number::Kind::real: break;
        }
        // A real is accepted when it is whole: 5.0 and 1e3 count as 5 and 1000. The sign is tested
        // first, so -0.5 is reported as negative.
        if (n.d < 0)
            refuse(QStringLiteral("the %1 %2 is negative").arg(name, n.text()));
        if (std::trunc(n.d) != n.d)
            refuse(QStringLiteral("the %1 %2 is fractional").arg(name, n.text()));
        // 2^63 - 1 has no exact double, so the limit is 2^63 itself, excluded. Without this test
        // the cast below would be undefined for larger values.
        if (n.d >= 9223372036854775808.0)
            refuse(QStringLiteral("the %1 %2 is above 9223372036854775807").arg(name, n.text()));
        return int64_t(n.d);
    }

    // Takes whole or fractional seconds since 1970, negative ones included: 1714555800 is
    // 2024-05-01T09:30:00Z. The range is tested before the conversion.
    QDateTime date(const Number& n, const char* what) const
    {
        const double s = n.kind == Number::Kind::integer           ? double(n.i)
                         : n.kind == Number::Kind::unsignedInteger ? double(n.u)
                                                                   : n.d;
        if (!std::isfinite(s) || s < firstYear1 || s >= afterYear9999)
            refuse(QStringLiteral("the %1 date %2 is outside the years 1 to 9999").arg(QLatin1String(what), n.text()));
        return CatalogDates::fromSeconds(s);
    }

    // Takes numbers for the members that expect one; other names in these three frames are
    // ignored. In all other frames a number is passed to scalar() as a value of no accepted type.
    bool number(const Number& n)
    {
        const std::string& k = stack_.empty() ? empty_ : key();
        switch (top()) {
        case Frame::device:
            if (k == "items")
                refuseItemsNotAList();
            if (k == "capacity")
                device().capacity = count(n, "capacity");
            else if (k == "used_space")
                device().usedSpace = count(n, "used_space");
            break;
        case Frame::volume:
            if (k == "capacity")
                device().volumes.back().capacity = count(n, "volume capacity");
            else if (k == "free")
                device().volumes.back().free = count(n, "volume free");
            break;
        case Frame::item:
            if (k == "size")
                item_.size = count(n, "size");
            else if (k == "snap_count")
                item_.snapCount = count(n, "snap_count");
            else if (k == "created")
                item_.created = date(n, "created");
            else if (k == "modified")
                item_.modified = date(n, "modified");
            else if (k == "snap_first")
                item_.snapFirst = date(n, "snap_first");
            else if (k == "snap_last")
                item_.snapLast = date(n, "snap_last");
            break;
        default:
            return scalar(nullptr, nullptr, nullptr);
        }
        return true;
    }

    // A value that is not a number (or a number where none is accepted).
    bool scalar(const bool* b, const void*, const QString* s)
    {
        // Neither b nor s set means null or a number, which nothing here accepts. In a list that
        // spoils the list; in a device, volume or item the member keeps the value it had.
        switch (top()) {
        case Frame::root:
            if (key() == "format")
                formatOK = s && *s == QLatin1String("quillmarsh-export");
            else if (key() == "devices")
                devicesOK = false;
            break;
        case Frame::devices:
            devicesOK = false;
            break;
        case Frame::device:
            if (key() == "items")
                refuseItemsNotAList();
            if (s)
                deviceString(*s);
            break;
        case Frame::strings:
            if (s)
                list_.append(*s);
            else
                stack_.back().ok = false;
            break;
        case Frame::volumes:
        case Frame::items:
            stack_.back().ok = false;
            break;
        case Frame::volume:
            if (s)
                volumeString(*s);
            break;
        case Frame::item:
            itemValue(b, s);
            break;
        case Frame::attributes:
            // One member that is not a group drops all the attributes, but the item itself is
            // kept.
            groupsOK_ = false;
            break;
        case Frame::group:
            if (s)
                groups_[groupName_][QString::fromStdString(key())] = *s;
            else
                groupsOK_ = false;
            break;
        case Frame::skip:
            break;
        }
        return true;
    }

    void deviceString(const QString& s)
    {
        const std::string& k = key();
        ImportedDevice& d = device();
        if (k == "label") {
            d.label = s;
            labelSeen_ = true;
        } else if (k == "kind") {
            // An unknown kind is stored as "other" instead of refusing the file.
            d.kind = DeviceKinds::fromRaw(s) ? s : QStringLiteral("other");
        } else if (k == "vendor") {
            d.vendor = s;
        } else if (k == "model") {
            d.model = s;
        } else if (k == "serial") {
            d.serial = s;
        } else if (k == "filesystem") {
            d.filesystem = s;
        } else if (k == "notes") {
            d.notes = s;
        } else if (k == "location") {
            d.location = s;
        } else if (k == "server_share") {
            d.serverShare = s;
        } else if (k == "disc_id") {
            d.discID = s;
        } else if (k == "case_number") {
            d.caseNumber = s;
        }
    }

    void volumeString(const QString& s)
    {
        const std::string& k = key();
        ImportedVolume& v = device().volumes.back();
        if (k == "id")
            v.fileID = s;
        else if (k == "name")
            v.name = s;
        else if (k == "volume_uuid")
            v.volumeUUID = s;
        else if (k == "fs_type")
            v.fsType = s;
    }

    void itemValue(const bool* b, const QString* s)
    {
        const std::string& k = key();
        if (b) {
            if (k == "is_dir")
                item_.isDir = *b;
            else if (k == "in_archive")
                item_.inArchive = *b;
            else if (k == "deleted")
                item_.deleted = *b;
            return;
        }
        if (!s)
            return;
        if (k == "path") {
            // An empty path is no reason to refuse: it counts as none, and finishItem passes over
            // the item.
            if (!s->isEmpty())
                if (const auto why = unsafePath(*s))
                    refuse(*why);
            item_.path = *s;
            hasPath_ = !s->isEmpty();
        } else if (k == "name") {
            // An empty name is refused here; one that is absent or not a text is later taken from
            // the path.
            if (!isComponent(*s))
                refuse(QStringLiteral("the name %1 is not a single file name").arg(quoted(*s)));
            item_.name = *s;
            hasName_ = true;
        } else if (k == "volume_id") {
            item_.volumeID = *s;
        } else if (k == "ext") {
            item_.ext = *s;
        } else if (k == "kind") {
            item_.kind = ItemKinds::fromRaw(*s).value_or(ItemKind::other);
        } else if (k == "uti") {
            item_.uti = *s;
        } else if (k == "hash") {
            item_.hash = *s;
        }
    }

    // Finds the frame for the value that starts here from its parent's frame and key, then pushes
    // it. What matches nothing stays skip, so unknown members are read past.
    bool open(bool object)
    {
        // Every object and list of the file opens here: asking every few
        // hundred of them keeps a stop prompt at no measurable cost.
        if (stop_ && ++opened_ % 256 == 0 && stop_())
            throw ImportError::cancelled();
        // Tested before the push, so at most maxDepth levels are open. The flag lets parse() tell
        // this stop from a syntax error, as both end as a failed parse.
        if (int(stack_.size()) >= ImportReader::maxDepth) {
            tooDeep = true;
            return false;
        }
        Frame next = Frame::skip;
        const Frame at = top();
        const std::string k = stack_.empty() ? std::string() : key();
        if (stack_.empty() && !seenRoot_) {
            seenRoot_ = true;
            next = object ? Frame::root : Frame::skip;
        } else {
            switch (at) {
            case Frame::root:
                if (k == "devices") {
                    // An array starts out good; any element that is not an object turns it false
                    // again.
                    devicesOK = !object;
                    next = object ? Frame::skip : Frame::devices;
                }
                break;
            case Frame::devices:
                if (object) {
                    devices.append(ImportedDevice());
                    // finishItem looks the device up in the plan by index, so a device beyond the
                    // plan's end must stop the import here.
                    if (!firstPass_ && devices.size() > plan_->size())
                        throw ImportError(ImportError::Kind::refused,
                                          QStringLiteral("The file changed while it was being imported."));
                    labelSeen_ = false;
                    next = Frame::device;
                } else {
                    devicesOK = false;
                }
                break;
            case Frame::device:
                if (!object && (k == "identity_keys" || k == "tags")) {
                    // One buffer serves every text list, since such lists cannot nest; close()
                    // assigns it to the target if all its elements were texts.
                    list_.clear();
                    listTarget_ = k == "tags" ? ListTarget::deviceTags : ListTarget::deviceKeys;
                    next = Frame::strings;
                } else if (!object && k == "volumes") {
                    device().volumes.clear();
                    next = Frame::volumes;
                } else if (object && k == "items") {
                    refuseItemsNotAList();
                } else if (!object && k == "items") {
                    // Counts the "items" lists of this device. With two of them the plan holds the
                    // count reached at the second, so readItems delivers only the items of the
                    // last list, the same ones that items counts.
                    ++device().itemsArray;
                    device().itemsUsable = true;
                    device().items = 0;
                    itemNumber_ = 0;
                    next = Frame::items;
                }
                break;
            case Frame::volumes:
                if (object) {
                    device().volumes.append(ImportedVolume());
                    next = Frame::volume;
                } else {
                    stack_.back().ok = false;
                }
                break;
            case Frame::volume:
                if (!object && k == "identity_keys") {
                    list_.clear();
                    listTarget_ = ListTarget::volumeKeys;
                    next = Frame::strings;
                }
                break;
            case Frame::items:
                if (object) {
                    item_ = ImportedItem();
                    hasPath_ = hasName_ = false;
                    groups_.clear();
                    groupsOK_ = true;
                    inItem_ = true;
                    // Items without a path count too, so the number in a message is the position
                    // in the file's list.
                    ++itemNumber_;
                    next = Frame::item;
                } else {
                    stack_.back().ok = false;
                }
                break;
            case Frame::item:
                if (object && k == "attributes") {
                    groups_.clear();
                    groupsOK_ = true;
                    next = Frame::attributes;
                }
                break;
            case Frame::attributes:
                if (object) {
                    groupName_ = QString::fromStdString(k);
                    groups_[groupName_]; // an empty group is still a group
                    next = Frame::group;
                } else {
                    groupsOK_ = false;
                }
                break;
            case Frame::strings:
                stack_.back().ok = false;
                break;
            case Frame::group:
                groupsOK_ = false;
                break;
            case Frame::skip:
                break;
            }
        }
        stack_.push_back(Level{next, {}, true});
        return true;
    }

    bool close()
    {
        // Copied, because pop_back() destroys the level while its frame and ok are still needed.
        const Level done = stack_.back();
        stack_.pop_back();
        switch (done.frame) {
        case Frame::strings:
            // With a bad element the target keeps what it had: ["a", 5] does not become ["a"].
            if (done.ok) {
                if (listTarget_ == ListTarget::deviceKeys)
                    device().identityKeys = list_;
                else if (listTarget_ == ListTarget::deviceTags)
                    device().tags = list_;
                else if (listTarget_ == ListTarget::volumeKeys)
                    device().volumes.back().identityKeys = list_;
            }
            break;
        case Frame::volumes:
            if (!done.ok)
                device().volumes.clear();
            break;
        case Frame::items:
            // In a list of one good item followed by 5, the fault shows only after the item. The
            // first pass records it here, and the second then delivers nothing from that list.
            device().itemsUsable = done.ok;
            if (!done.ok)
                device().items = 0;
            break;
        case Frame::item:
            inItem_ = false;
            finishItem();
            break;
        default:
            break;
        }
        return true;
    }

    // Ends an item: the first pass only counts it, the second fills in what is derived and
    // delivers it. Items without a path are neither counted nor delivered, so both passes agree.
    void finishItem()
    {
        if (!hasPath_)
            return; // the format always skipped items without a path
        const int d = deviceIndex();
        if (firstPass_) {
            ++device().items;
            return;
        }
        const ImportedDevice& planned = (*plan_)[d];
        // Passes over unwanted devices, unusable lists and lists that a later one replaces. wanted
        // is asked again for every item with a path.
        if (!(*wanted_)(d) || !planned.itemsUsable || device().itemsArray != planned.itemsArray)
            return;
        if (!hasName_) {
            // The path "docs/a.txt" gives "a.txt". Without a slash lastIndexOf returns -1, and
            // mid(0) takes the whole path. unsafePath has already ruled out an empty last part.
            const qsizetype slash = item_.path.lastIndexOf(QLatin1Char('/'));
            item_.name = item_.path.mid(slash + 1);
        }
        // The stored text, the search text and the numeric values come from the same groups and
        // are set together or not at all.
        if (groupsOK_ && !groups_.isEmpty()) {
            item_.attrsJSON = AttributeGroupsJSON::encode(groups_);
            item_.metaText = JSONCoding::searchText(groups_);
            item_.numeric = NumericMetadata::derive(groups_);
        }
        (*deliver_)(d, item_);
    }

private:
    bool firstPass_;
    const std::function<bool(int)>* wanted_;
    const std::function<void(int, const ImportedItem&)>* deliver_;
    const QList<ImportedDevice>* plan_;
    const std::function<bool()>& stop_;
    uint64_t opened_ = 0;
    std::vector<Level> stack_;
    const std::string empty_;
    bool seenRoot_ = false;
    bool labelSeen_ = false;
    bool inItem_ = false;
    int64_t itemNumber_ = 0;
    ImportedItem item_;
    bool hasPath_ = false;
    bool hasName_ = false;
    QStringList list_;
    ListTarget listTarget_ = ListTarget::none;
    AttributeGroups groups_;
    QString groupName_;
    bool groupsOK_ = true;
};

void parse(const QString& path, Handler& handler)
{
    // A folder opens as a file would and then fails every read.
    if (QFileInfo(path).isDir())
        throw ImportError(ImportError::Kind::unreadable,
                          QStringLiteral("\"%1\" is a folder, not a Quillmarsh JSON export file.").arg(path));
    const QByteArray native = QFile::encodeName(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(native.constData(), "rbe"), &std::fclose);
    if (!file)
        throw ImportError(ImportError::Kind::unreadable,
                          QStringLiteral("Could not read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // The stream reads the file through this buffer, 64 KB at a time, so the buffer must outlive
    // the stream.
    std::vector<char> buffer(1 << 16);
    rapidjson::FileReadStream stream(file.get(), buffer.data(), buffer.size());
    rapidjson::Reader reader;
    // Iterative parsing keeps nesting off the call stack, encoding validation makes malformed
    // UTF-8 a parse error, and full precision gives the nearest double for each number.
    const rapidjson::ParseResult ok =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                     rapidjson::kParseFullPrecisionFlag>(stream, handler);
    // The stream treats a failed read as the end of the file, which would look like broken JSON,
    // so this test comes first.
    if (std::ferror(file.get()))
        throw ImportError(ImportError::Kind::unreadable,
                          QStringLiteral("Could not read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(EIO))));
    if (handler.tooDeep)
        throw ImportError(ImportError::Kind::refused,
                          QStringLiteral("This file cannot be imported: it is nested more than %1 levels deep.")
                              .arg(ImportReader::maxDepth));
    if (!ok)
        throw ImportError(ImportError::Kind::unreadable,
                          QStringLiteral("\"%1\" is not valid JSON: %2 (at byte %3).")
                              .arg(path, QString::fromUtf8(rapidjson::GetParseError_En(ok.Code())))
                              .arg(ok.Offset()));
    // Judged only now, since "format" may stand after "devices".
    if (!handler.formatOK || !handler.devicesOK)
        throw ImportError::invalidFormat();
}

} // namespace

namespace ImportReader {

// Runs the checks on item values too, so a file that must be refused fails here, before readItems
// has delivered anything.
QList<ImportedDevice> readDevices(const QString& path, const std::function<bool()>& stop)
{
    Handler h(true, nullptr, nullptr, nullptr, stop);
    parse(path, h);
    return h.devices;
}

void readItems(const QString& path, const QList<ImportedDevice>& devices, const std::function<bool(int device)>& wanted,
               const std::function<void(int device, const ImportedItem& item)>& item, const std::function<bool()>& stop)
{
    // devices must be the list readDevices gave for the same file, as items are matched to it by
    // position. The devices this pass collects itself are discarded.
    Handler h(false, &wanted, &item, &devices, stop);
    parse(path, h);
}

} // namespace ImportReader

} // namespace qm
