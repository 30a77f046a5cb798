#pragma once
// Qt and ICU both hold text as UTF-16, so text crosses between them as a
// plain copy of its code units, never through another encoding.
#include <QString>

#include <unicode/unistr.h>

namespace qm {

inline icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

inline QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

} // namespace qm
