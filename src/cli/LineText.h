#pragma once
// Text for tab-separated output lines. One record is one line, so a tab,
// newline, backslash or other control character in a value is written as
// "\t", "\n", "\\" or "\xHH", and the bytes of a file name that were not
// valid UTF-8 (kept in the catalog as escape characters) are written as
// "\xHH" of the original bytes: every line can be split on tabs and every
// value pasted back or decoded to the exact name.
#include <QString>

namespace qm::cli {

QString lineField(const QString& text);

} // namespace qm::cli
