#pragma once
// Fixed rules that rewrite a plain-English request ("photos from last week
// over 2 gb not on any backup") into query text, with short labels that say
// what was understood. Text that already looks like query syntax is left
// alone, and so is text in which no rule found anything beyond plain words:
// the caller then searches for the text as typed. Pure functions; the
// patterns are compiled once and shared read-only.
#include "CalendarSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// What the rules know of one catalogued device.
struct NLDeviceHint {
    // The device identifier as canonical UUID text.
    QString id;
    QString label;
    QString location;
    QStringList tags;
    bool operator==(const NLDeviceHint&) const = default;
};

struct NLInterpretation {
    QString query;
    // Exclusions, kind, size, date, availability, single copy, device, then
    // the words or the meaning request.
    QStringList reading;
    // Set on every interpretation returned: some rule beyond plain words
    // contributed.
    bool ruleApplied = false;
    bool operator==(const NLInterpretation&) const = default;
};

namespace NaturalLanguageQuery {

// Whether the text reads as plain English rather than query syntax.
bool shouldInterpret(const QString& text);

// The rewrite of the text, or nothing when it is not rewritten. `now` is
// seconds since 1970; "this year" is read in `calendar`.
std::optional<NLInterpretation> interpret(const QString& text, const QList<NLDeviceHint>& devices, double now,
                                          const CalendarSettings& calendar);

} // namespace NaturalLanguageQuery

} // namespace qm
