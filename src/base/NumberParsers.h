#pragma once
// The three value readers that the query language shares with content
// capture: a number with a unit, a duration and a bit rate. Capture reads
// the numeric item columns with them and searches read typed filter values
// with them, so stored durations are seconds and bit rates kilobits per
// second on both sides. The query library adds its other readers to the
// same namespace.
#include <QString>

#include <optional>
#include <utility>

namespace qm::QueryValues {

// Trims spaces and tabs, lower-cases, then splits "1080p" into 1080 and "p":
// number characters and "." form the number until the first other
// character; from there on everything but spaces is the unit.
std::optional<std::pair<double, QString>> splitNumber(const QString& text);

// Seconds from "3:07", "1:02:03", "90", "90m", "1h30m" or "1.5h".
std::optional<double> parseDuration(const QString& text);

// Kilobits per second from "256 kbps", "1.5 Mbps" or "500 bps".
std::optional<double> parseBitrate(const QString& text);

// Leading and trailing tabs and Unicode space separators removed; line
// breaks stay.
QString trimSpacesAndTabs(const QString& text);

// The whole text as a 64-bit float (ASCII digits, optional sign, point and
// exponent); nothing for anything else, infinities and NaN included.
std::optional<double> parseDouble(const QString& text);

} // namespace qm::QueryValues
