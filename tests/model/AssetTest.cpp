/*
 * Checks how assets and generation requests pass through the JSON coder: what a minimal object
 * reads as, which input throws JsonDecodingError, and whether a written value reads back equal.
 * The asset cases start from one small JSON object, into which a test splices members or whose
 * text it replaces before decoding. The location test also goes through the project document
 * encoder and decoder, because URL text is where a round trip can easily lose information. The
 * tests share no state and can run in any order.
 */
#include "model/Asset.h"
#include "model/GenerationRequest.h"
#include "model/ProjectDocumentCoder.h"

#include <QJsonDocument>

#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The extra text goes in just before the closing brace, so it must be empty or begin with a comma.
// A single arg call does not rescan what it inserted, so a %20 inside extra survives; a second
// chained call would take it for a place marker.
QByteArray asset(const QString& extra = {}) {
  return QStringLiteral(R"({"id": "A5000000-0000-4000-8000-000000000001", "type": "image", "name": "a.png",
                            "createdAt": "2025-03-01T09:30:00Z"%1})")
      .arg(extra)
      .toUtf8();
}

TEST(AssetTest, MinimalAssetReadsAndWritesItsDefaultCollections) {
  // Null reads like a missing member here, and the unknown member gif is ignored.
  const Asset read = decodeJsonText<Asset>(asset(R"(, "metadata": null, "tagIDs": null, "url": null, "gif": 1)"));
  EXPECT_FALSE(read.url || read.thumbnailURL || read.duration || read.width || read.dateModified || read.fileSize);
  EXPECT_TRUE(read.metadata.isEmpty());
  EXPECT_TRUE(read.fileURLs().isEmpty());
  const QJsonObject written = encodeJson(read).toObject();
  // QJsonObject returns its keys sorted, hence the alphabetical list. Unset optionals such as url
  // are left out, while the empty metadata and tagIDs are still written.
  EXPECT_EQ(written.keys(), (QStringList{"createdAt", "id", "metadata", "name", "tagIDs", "type"}));
  EXPECT_EQ(written["metadata"].toObject(), QJsonObject());
  EXPECT_EQ(decodeJson<Asset>(written), read);

  // The type text must match exactly, case included. A width must be a whole number, and a
  // metadata value must be a string.
  EXPECT_THROW(decodeJsonText<Asset>(asset().replace("\"image\"", "\"Image\"")), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<Asset>(asset().replace("\"image\"", "\"gif\"")), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<Asset>(asset(R"(, "width": 10.5)")), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<Asset>(asset(R"(, "metadata": {"a": 1})")), JsonDecodingError);
}

// A negative width, height or file size measures nothing: it reads as not measured, so the card layout, the
// inspector and the export sizes fall back as for an asset not yet probed instead of working from it.
TEST(AssetTest, NegativeSizesReadAsNotMeasured) {
  const Asset read = decodeJsonText<Asset>(asset(R"(, "width": -1920, "height": -1, "fileSize": -4096)"));
  EXPECT_EQ(read.width, std::nullopt);
  EXPECT_EQ(read.height, std::nullopt);
  EXPECT_EQ(read.fileSize, std::nullopt);
  // Zero is kept as a real measurement; the cut lies between -1 and 0.
  const Asset measured = decodeJsonText<Asset>(asset(R"(, "width": 0, "height": 1080, "fileSize": 0)"));
  EXPECT_EQ(measured.width, std::optional<qint64>(0));
  EXPECT_EQ(measured.height, std::optional<qint64>(1080));
  EXPECT_EQ(measured.fileSize, std::optional<qint64>(0));
}

TEST(AssetTest, EqualityAndLocations) {
  Asset a = decodeJsonText<Asset>(asset(R"(, "metadata": {"x": "1", "y": "2"}, "duration": 0,
                                            "thumbnailURL": "assets/thumb%20one.jpg")"));
  // The metadata order and the sign of zero differ from the first asset, yet both must compare
  // equal. Since -0.0 == 0.0 while their bits differ, a hash taken over the raw bits would break
  // the rule that equal values hash equally.
  const Asset b = decodeJsonText<Asset>(asset(R"(, "metadata": {"y": "2", "x": "1"}, "duration": -0.0,
                                                  "thumbnailURL": "assets/thumb%20one.jpg")"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // Only the thumbnail is set, so the list has one entry. The assertion stops the test before
  // front() would be called on an empty list.
  ASSERT_EQ(a.fileURLs().size(), 1);
  EXPECT_EQ(a.fileURLs().front(), *a.thumbnailURL);
  EXPECT_EQ(encodeJson(a).toObject()["thumbnailURL"].toString(), "assets/thumb%20one.jpg");

  a.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};
  Asset swapped = a;
  std::swap(swapped.tagIDs[0], swapped.tagIDs[1]);
  EXPECT_NE(a, swapped);
}

TEST(AssetTest, StoredLocationsReadBackEqual) {
  // Half of a surrogate pair on its own has no valid UTF-8 form, so it cannot simply be
  // percent-encoded like other text.
  const QString lone = QString(QChar(0xDFFF));
  const QStringList texts = {
      "a##b",
      "a?b#c#d",
      "a" + lone + "b",
      "assets/x" + QString(QChar(0xD800)) + ".mov",
      "a#%23b",
      "a%ED%BF%BFb",
      "assets/clip #1.mov",
      "a%b",
      "a%25b",
      "%ZZ",
      "a b",
      "a%20b",
      QString::fromUtf8("assets/\u00e9t\u00e9 \U0001F600.mov"),
      "assets/%C3%A9.mov",
      "../media/a.mov",
      "file:///tmp/a%20b#c",
      "file:///tmp/a b/c#d#e",
      "file:///x/%E2%82%AC?q=%26#f",
      "http://host/p?q=a#f",
      "a#",
      "#",
  };
  QList<QUrl> urls;
  // Tolerant mode corrects slips such as the percent sign in a%b, which strict mode would refuse.
  for (const QString& text : texts) urls.append(QUrl(text, QUrl::TolerantMode));
  // A local path is taken literally: # and ? belong to the file name, and %23 is three characters,
  // not an escaped #.
  for (const QString& path : QStringList{"/tmp/a#b.mov", "/tmp/a%23b c?.mov", "/tmp/a" + lone + ".mov"}) {
    urls.append(QUrl::fromLocalFile(path));
  }
  QUrl relative;
  relative.setPath(QStringLiteral("assets/a#b c%d.mov"));
  urls.append(relative);

  for (const QUrl& url : urls) {
    SCOPED_TRACE(url.toString().toStdString());
    Asset value = decodeJsonText<Asset>(asset());
    value.url = url;
    value.thumbnailURL = url;
    // Written as a project is written, and read back.
    const Asset read = projectDocumentDecoder().decode<Asset>(projectDocumentEncoder().encode(value));
    EXPECT_EQ(read, value);
    // A second pass shows that the value read from disk form is itself stable.
    EXPECT_EQ(projectDocumentDecoder().decode<Asset>(projectDocumentEncoder().encode(read)), read);
  }
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    QJsonObject stored = QJsonDocument::fromJson(asset()).object();
    // Here the raw text goes into the stored object, so the decoder's own parsing of it is
    // exercised instead of the QUrl constructor above.
    stored.insert("url", text);
    const Asset read = decodeJson<Asset>(stored);
    EXPECT_EQ(projectDocumentDecoder().decode<Asset>(projectDocumentEncoder().encode(read)), read);
  }
  // Plain locations keep their usual encoded text.
  Asset plain = decodeJsonText<Asset>(asset());
  plain.url = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.mov"));
  EXPECT_EQ(encodeJson(plain).toObject()["url"].toString(), "file:///tmp/a%20b.mov");
}

TEST(GenerationRequestTest, DefaultsOptionalsAndPropertyValues) {
  const auto request = decodeJsonText<GenerationRequest>(R"({"kind": "audio", "model": "m", "prompt": "p"})");
  EXPECT_EQ(request.kind, GenerationRequest::Kind::audio);
  EXPECT_TRUE(request.attachedTextContents.isEmpty() && request.skillConfig.isEmpty());
  EXPECT_FALSE(request.systemPrompt || request.videoStartFrameAssetID);
  const QJsonObject written = encodeJson(request).toObject();
  // The collections are written even when empty; the unset optionals are not.
  EXPECT_EQ(written.keys(),
            (QStringList{"attachedTextContents", "kind", "model", "prompt", "referenceImageAssetIDs", "skillConfig"}));
  EXPECT_THROW(decodeJsonText<GenerationRequest>(R"({"kind": "audio", "model": "m"})"), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<GenerationRequest>(R"({"kind": "Audio", "model": "m", "prompt": "p"})"),
               JsonDecodingError);

  using V = GenerationPropertyValue;
  // A property value is an object whose member name picks the case and whose _0 holds the payload.
  // The same 3 under int and under double gives unequal values.
  EXPECT_EQ(decodeJsonText<V>(R"({"int": {"_0": 3}})"), V::integer(3));
  EXPECT_NE(decodeJsonText<V>(R"({"double": {"_0": 3}})"), V::integer(3));
  // An unknown sibling is ignored, but two known cases at once are ambiguous and throw, as does a
  // case without its _0.
  EXPECT_EQ(decodeJsonText<V>(R"({"bool": {"_0": true}, "note": 1})"), V::boolean(true));
  EXPECT_THROW(decodeJsonText<V>(R"({"int": {"_0": 1}, "bool": {"_0": true}})"), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<V>(R"({"string": {}})"), JsonDecodingError);
  EXPECT_EQ(encodeJson(V::string("x")).toObject(), (QJsonObject{{"string", QJsonObject{{"_0", "x"}}}}));
}

}  // namespace
}  // namespace vorn
