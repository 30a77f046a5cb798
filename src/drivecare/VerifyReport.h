#pragma once
// The values of one integrity verification: the verdict on a file, the
// limits of a run, the catalog's and the disk's side of one file, one
// problem file, and the report with its one-line summary, which is what the
// catalog and the registry keep of a verification.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace qm {

// Declared in the order allCases gives; the raw values are the case names.
enum class VerifyOutcome { verified, bitRot, modified, missing, unreadable, noBaseline, skipped };

namespace VerifyOutcomes {
QList<VerifyOutcome> allCases();
QString toRaw(VerifyOutcome outcome);
// How a finding's kind reads to the user ("Possible bit rot", "Missing").
QString label(VerifyOutcome outcome);
// Exact, case-sensitive match of a raw value; anything else gives no value.
std::optional<VerifyOutcome> fromRaw(const QString& raw);
} // namespace VerifyOutcomes

// Every field is the caller's choice; none has a default that means anything.
struct VerifyOptions {
    int maxFiles = 0;       // 0 or less: no limit
    int64_t maxBytes = 0;   // 0 or less: no limit
    int64_t afterItemID = 0;
    int maxFindings = 0;    // 0 or less records none; counting goes on
    bool operator==(const VerifyOptions&) const = default;
};

// What the catalog stored for one file at its last scan.
struct VerifyBaseline {
    int64_t itemID = 0;
    QString path; // relative to the volume root, no leading "/"
    int64_t size = 0;
    std::optional<double> modified; // seconds since 1970
    std::optional<QString> hash;    // "p256:" or "sha256:" and the digest
    bool operator==(const VerifyBaseline&) const = default;
};

// What the disk shows of that file now.
struct VerifyObservation {
    bool exists = true;
    bool isRegularFile = true;
    bool readable = true;
    int64_t size = 0;
    std::optional<double> modified;
    std::optional<QString> hash; // present only when one was computed
    bool operator==(const VerifyObservation&) const = default;
};

struct VerifyFinding {
    int64_t itemID = 0;
    QString path;
    VerifyOutcome outcome = VerifyOutcome::missing; // bitRot, missing or unreadable
    std::optional<QString> expectedHash;
    std::optional<QString> actualHash;
    QStringList healthyCopyDevices; // bit rot only: devices holding the stored fingerprint elsewhere
    // Bit rot only: "(copy on 2 other device(s))" or "(no other copy)".
    std::optional<QString> copyNote() const;
    bool operator==(const VerifyFinding&) const = default;
};

struct VerifyReport {
    std::map<VerifyOutcome, int> counts; // an outcome that never occurred has no entry
    QList<VerifyFinding> findings;       // in examination order, at most maxFindings
    int64_t bytesRead = 0;               // bytes charged for fingerprints
    int filesChecked = 0;
    int64_t lastItemID = 0;              // afterItemID when nothing was examined
    bool incomplete = false;             // a limit (or a cancel) stopped the run early
    bool usedPartialHashes = false;

    int count(VerifyOutcome outcome) const;
    // "3 issue(s): 1 bit rot, 2 missing, 0 unreadable" when anything is
    // wrong, else "12 checked (11 verified)" with ", partial" for a run
    // that stopped early.
    QString summaryLine() const;

    bool operator==(const VerifyReport&) const = default;
};

} // namespace qm
