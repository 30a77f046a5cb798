#pragma once
// Fixtures for the volume code: a mount table from mountinfo text, device
// facts from property maps, and space readings by path.
#include "DeviceFacts.h"
#include "MountTable.h"
#include "ProbeEnvironment.h"
#include "VolumeProbe.h"

#include <QHash>
#include <QMap>

#include <memory>
#include <mutex>

namespace qm::test {

class FixedMountTable : public MountTable {
public:
    explicit FixedMountTable(const QByteArray& mountinfo = {}) { set(mountinfo); }
    void set(const QByteArray& mountinfo)
    {
        std::lock_guard guard(lock_);
        entries_ = parse(mountinfo);
    }
    QList<MountEntry> read() override
    {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    std::mutex lock_;
    QList<MountEntry> entries_;
};

class FakeDeviceFacts : public DeviceFacts {
public:
    QHash<QString, BlockFacts> byDevice;                // "8:17" -> facts
    QHash<QString, CdTableOfContents> tocs;             // device node -> table of contents
    QHash<QString, BlockFacts> byNode;                  // device node -> facts

    std::optional<BlockFacts> blockFacts(uint32_t major, uint32_t minor) override
    {
        const QString key = QStringLiteral("%1:%2").arg(major).arg(minor);
        if (!byDevice.contains(key))
            return std::nullopt;
        return byDevice.value(key);
    }
    std::optional<BlockFacts> blockFactsForNode(const QString& devNode) override
    {
        if (!byNode.contains(devNode))
            return std::nullopt;
        return byNode.value(devNode);
    }
    std::optional<CdTableOfContents> tableOfContents(const QString& devNode) override
    {
        if (!tocs.contains(devNode))
            return std::nullopt;
        return tocs.value(devNode);
    }
};

inline BlockFacts blockFacts(const QString& devNode, const QString& diskName,
                             const QMap<QString, QString>& properties,
                             const QMap<QString, QString>& attributes = {})
{
    BlockFacts f;
    f.devNode = devNode;
    f.diskName = diskName;
    f.properties = properties;
    f.diskAttributes = attributes;
    return f;
}

// An environment whose space readings come from a table (anything else reads
// as a missing path) and whose root listings are real unless overridden.
struct FixtureEnvironment {
    std::shared_ptr<FixedMountTable> table = std::make_shared<FixedMountTable>();
    std::shared_ptr<FakeDeviceFacts> facts = std::make_shared<FakeDeviceFacts>();
    QHash<QString, SpaceReading> space;
    QHash<QString, RootListing> listings;
    QStringList listed; // every path whose root was listed

    ProbeEnvironment env()
    {
        ProbeEnvironment e;
        e.mountTable = table;
        e.deviceFacts = facts;
        e.readSpace = [this](const QString& path) {
            if (space.contains(path))
                return space.value(path);
            SpaceReading missing;
            missing.error = ENOENT;
            return missing;
        };
        e.listRoot = [this](const QString& path) {
            listed.append(path);
            if (listings.contains(path))
                return listings.value(path);
            return VolumeProbe::listRoot(path);
        };
        return e;
    }
};

inline SpaceReading space(int64_t capacity, int64_t free = 0, bool readOnly = false)
{
    SpaceReading r;
    r.capacity = capacity;
    r.free = free;
    r.readOnly = readOnly;
    return r;
}

} // namespace qm::test
