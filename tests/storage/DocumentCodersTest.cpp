#include "storage/DocumentCoders.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Every "/" in a stored text is written escaped, wherever it stands in a string and however many there are;
// the text reads back as it was.
TEST(DocumentCoders, EscapesEverySlashAndReadsBack) {
  QString many;
  for (int i = 0; i < 9000; ++i) many += QStringLiteral("a/");
  const struct {
    QString text;
    QByteArray written;
  } cases[] = {
      {QStringLiteral("plain"), R"(["plain"])"},
      {QStringLiteral("/"), R"(["\/"])"},
      {QStringLiteral("//x//"), R"(["\/\/x\/\/"])"},
      {QStringLiteral("file:///media/one.mov"), R"(["file:\/\/\/media\/one.mov"])"},
      {many, "[\"" + QByteArray("a\\/").repeated(9000) + "\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    const QJsonValue document(QJsonArray{c.text});
    const QByteArray written = DocumentCoders::metadataEncoder(document);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(DocumentCoders::metadataDecoder(written), document);
    EXPECT_EQ(DocumentCoders::projectDecoder(DocumentCoders::projectEncoder(document)), document);
  }
}

}  // namespace
}  // namespace vorn
