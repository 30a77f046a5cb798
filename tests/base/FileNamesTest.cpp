// The reversible text form of native file names.
#include "FileNames.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

namespace qm {
namespace {

TEST(FileNames, everyByteStringRoundTrips)
{
    const QList<QByteArray> cases = {
        "plain.txt", "caf\xc3\xa9", "caf\xe9", "\xff\xfe", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
        "cut\xe2\x82", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbe\x80 escape-range", "emoji \xf0\x9f\x98\x80",
        // Valid up to a point, then not: what was read before stays as read.
        "caf\xc3\xa9\xff\xc3\xa9", "\xef\xbb\xbf leading mark", "tab\tdel\x7f\x01", "",
    };
    for (const QByteArray& bytes : cases) {
        const QString text = FileNames::fromNative(bytes);
        EXPECT_EQ(FileNames::toNative(text), bytes) << bytes.toHex().toStdString();
        // Valid Unicode: survives a UTF-8 round trip through the catalog.
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(TextUtil::fromStoredUtf8(utf8.constData(), utf8.size()), text) << bytes.toHex().toStdString();
    }
}

TEST(FileNames, validNamesStayAsTheyAre)
{
    EXPECT_EQ(FileNames::fromNative(QByteArray("caf\xc3\xa9.jpg")), QString::fromUtf8("caf\xc3\xa9.jpg"));
    EXPECT_FALSE(FileNames::hasEscapes(FileNames::fromNative(QByteArray("caf\xc3\xa9"))));
    EXPECT_TRUE(FileNames::hasEscapes(FileNames::fromNative(QByteArray("caf\xe9"))));
    EXPECT_EQ(FileNames::fromNative(QByteArray("caf\xc3\xa9\xff\xc3\xa9")),
              QString::fromUtf8("caf\xc3\xa9") + QString::fromUcs4(U"\U0010FFFF") + QString::fromUtf8("\xc3\xa9"));
    EXPECT_EQ(FileNames::fromNative(QByteArray("\xef\xbb\xbfmark")), QStringLiteral("\uFEFFmark"));
    // Two different byte names never share a text.
    EXPECT_NE(FileNames::fromNative(QByteArray("\xe9")), FileNames::fromNative(QByteArray("\xc3\xa9")));
    EXPECT_NE(FileNames::fromNative(QByteArray("\xe9")), FileNames::fromNative(QByteArray("\xf4\x8f\xbf\xa9")));
}

// Texts that no name decodes to (lone surrogates) still give valid UTF-8.
TEST(FileNames, loneSurrogatesBecomeTheReplacementCharacter)
{
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(QChar(0xD800)) + "x", "\xef\xbf\xbdx"},
        {"end" + QString(QChar(0xDBFF)), "end\xef\xbf\xbd"},
        {QString(QChar(0xDC00)) + QString(QChar(0xD800)), "\xef\xbf\xbd\xef\xbf\xbd"},
        {QString(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNames::toNative(c.text), c.bytes) << c.bytes.toHex().toStdString();
}

} // namespace
} // namespace qm
