#include "ScreenshotDetector.h"

#include "FileNames.h"
#include "IcuString.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <sys/xattr.h>

namespace qm::ScreenshotDetector {
namespace {

// Names and prefixes are compared decomposed, so a name typed with a
// combining umlaut matches the precomposed prefix and vice versa.
icu::UnicodeString decomposed(const icu::UnicodeString& s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return s;
    icu::UnicodeString out = nfd->normalize(s, status);
    return U_FAILURE(status) ? s : out;
}

const QList<icu::UnicodeString>& decomposedPrefixes()
{
    static const QList<icu::UnicodeString> list = [] {
        QList<icu::UnicodeString> out;
        for (const QString& p : prefixes())
            out << decomposed(toIcu(p));
        return out;
    }();
    return list;
}

// macOS names the attribute without a namespace; Linux file systems only
// carry it under one: "user." where it was copied by tools that keep
// attributes, "osx." where the HFS+/APFS drivers expose the native ones.
bool hasMarkerAttribute(const QString& path)
{
    const QByteArray file = FileNames::toNative(path);
    static const char* const names[] = {
        "user.com.apple.metadata:kMDItemIsScreenCapture",
        "osx.com.apple.metadata:kMDItemIsScreenCapture",
        "com.apple.metadata:kMDItemIsScreenCapture",
    };
    for (const char* attr : names) {
        ssize_t size = ::lgetxattr(file.constData(), attr, nullptr, 0);
        if (size > 0)
            return true;
    }
    return false;
}

} // namespace

const QStringList& prefixes()
{
    static const QStringList list = {
        QStringLiteral("screenshot"),
        QStringLiteral("screen shot"),
        QStringLiteral("simulator screenshot"),
        QStringLiteral("cleanshot"),
        QStringLiteral("bildschirmfoto"),
        QStringLiteral("capture d"),
        QStringLiteral("captura de pantalla"),
        QStringLiteral("schermafbeelding"),
        QStringLiteral("schermata"),
        QStringLiteral("sk\u00E4rmavbild"),
        QStringLiteral("skjermbilde"),
        QStringLiteral("\u30B9\u30AF\u30EA\u30FC\u30F3\u30B7\u30E7\u30C3\u30C8"),
        QStringLiteral("\u622A\u5C4F"),
        QStringLiteral("\u5C4F\u5E55\u622A\u56FE"),
    };
    return list;
}

bool isScreenshot(const QString& name, const std::optional<QString>& path)
{
    icu::UnicodeString lowered = toIcu(name);
    lowered.toLower(icu::Locale::getRoot());
    const icu::UnicodeString key = decomposed(lowered);
    for (const icu::UnicodeString& prefix : decomposedPrefixes()) {
        if (key.startsWith(prefix))
            return true;
    }
    if (!path || path->isEmpty())
        return false;
    return hasMarkerAttribute(*path);
}

} // namespace qm::ScreenshotDetector
