// The reversible text form of native file names.
#include "FileNames.h"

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
    };
    for (const QByteArray& bytes : cases) {
        const QString text = FileNames::fromNative(bytes);
        EXPECT_EQ(FileNames::toNative(text), bytes) << bytes.toHex().toStdString();
        // Valid Unicode: survives a UTF-8 round trip through the catalog.
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text) << bytes.toHex().toStdString();
    }
}

TEST(FileNames, validNamesStayAsTheyAre)
{
    EXPECT_EQ(FileNames::fromNative(QByteArray("caf\xc3\xa9.jpg")), QString::fromUtf8("caf\xc3\xa9.jpg"));
    EXPECT_FALSE(FileNames::hasEscapes(FileNames::fromNative(QByteArray("caf\xc3\xa9"))));
    EXPECT_TRUE(FileNames::hasEscapes(FileNames::fromNative(QByteArray("caf\xe9"))));
    // Two different byte names never share a text.
    EXPECT_NE(FileNames::fromNative(QByteArray("\xe9")), FileNames::fromNative(QByteArray("\xc3\xa9")));
    EXPECT_NE(FileNames::fromNative(QByteArray("\xe9")), FileNames::fromNative(QByteArray("\xf4\x8f\xbf\xa9")));
}

} // namespace
} // namespace qm
