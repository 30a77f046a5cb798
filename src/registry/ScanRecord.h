#pragma once
// One scan run of a device: made "running" when the run starts, completed
// once from the run's summary when it ends.
#include "RegistryRecord.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

struct RegistryTables;
class Device;
struct ScanSummary;

class ScanRecord : public RegistryRecord {
    Q_OBJECT
public:
    static constexpr RecordType type = RecordType::scanRecord;
    // The state of a run that has not ended; the other states are the raw
    // values of ScanStatus.
    static constexpr const char* running = "running";

    ScanRecord(int64_t scanNo, const QString& rootPath);
    ~ScanRecord() override;
    RecordType recordType() const override { return type; }

    int64_t scanNo() const { return scanNo_; }
    const QDateTime& startedAt() const { return startedAt_; }
    const std::optional<QDateTime>& endedAt() const { return endedAt_; }
    const QString& rootPath() const { return rootPath_; }
    int64_t filesFound() const { return filesFound_; }
    int64_t dirsFound() const { return dirsFound_; }
    int64_t bytes() const { return bytes_; }
    int64_t newCount() const { return newCount_; }
    int64_t changedCount() const { return changedCount_; }
    int64_t removedCount() const { return removedCount_; }
    int64_t errorCount() const { return errorCount_; }
    const QString& statusRaw() const { return statusRaw_; }
    const QString& report() const { return report_; }
    const QString& optionsSummary() const { return optionsSummary_; }
    Device* device() const { return device_; }

    void setScanNo(int64_t v) { assign(scanNo_, v); }
    void setStartedAt(const QDateTime& v) { assign(startedAt_, v); }
    void setEndedAt(const std::optional<QDateTime>& v) { assign(endedAt_, v); }
    void setRootPath(const QString& v) { assign(rootPath_, v); }
    void setFilesFound(int64_t v) { assign(filesFound_, v); }
    void setDirsFound(int64_t v) { assign(dirsFound_, v); }
    void setBytes(int64_t v) { assign(bytes_, v); }
    void setNewCount(int64_t v) { assign(newCount_, v); }
    void setChangedCount(int64_t v) { assign(changedCount_, v); }
    void setRemovedCount(int64_t v) { assign(removedCount_, v); }
    void setErrorCount(int64_t v) { assign(errorCount_, v); }
    void setStatusRaw(const QString& v) { assign(statusRaw_, v); }
    void setReport(const QString& v) { assign(report_, v); }
    void setOptionsSummary(const QString& v) { assign(optionsSummary_, v); }
    // The one way to link a scan: it then shows in the device's scans.
    void setDevice(Device* device);

    // Seconds from the start to the end, or to now while there is no end.
    // Not clamped: a clock set back gives a negative length.
    double duration() const;

    // The end of the run: ended now, the counts, the status and the kept
    // problem texts of the summary. The caller updates the device and saves.
    void recordEnd(const ScanSummary& summary);

private:
    friend class RegistryStore;
    friend struct RegistryTables;
    friend class Device;
    explicit ScanRecord(const QUuid& id);

    int64_t scanNo_ = 0;
    QDateTime startedAt_;
    std::optional<QDateTime> endedAt_;
    QString rootPath_;
    int64_t filesFound_ = 0;
    int64_t dirsFound_ = 0;
    int64_t bytes_ = 0;
    int64_t newCount_ = 0;
    int64_t changedCount_ = 0;
    int64_t removedCount_ = 0;
    int64_t errorCount_ = 0;
    QString statusRaw_;
    QString report_;
    QString optionsSummary_;
    Device* device_ = nullptr;
};

} // namespace qm
