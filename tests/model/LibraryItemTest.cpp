/*
 * Checks how a library entry is read from JSON text, written back and turned into a canvas card.
 * item() builds the smallest entry the tests use, and provenance() builds one more member that
 * item() splices in before the closing brace. Input that must be refused is expected to end in a
 * JsonDecodingError rather than in a default. The tests share nothing but the two constant ids, so
 * their order doesn't matter.
 */
#include "model/LibraryItem.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QString kId = QStringLiteral("11B00000-0000-4000-8000-000000000001");
const QString kOther = QStringLiteral("11B00000-0000-4000-8000-000000000002");

// extra lands right after the name, so it has to bring its own leading comma, as in `, "origin":
// null`.
QByteArray item(const QString& extra = {}) {
  return QStringLiteral(R"({"id": "%1", "kind": "text", "name": "Intro"%2})").arg(kId, extra).toUtf8();
}

// Starts with a comma to fit item(). An empty name keeps all eight members; otherwise the named
// one is left out.
QString provenance(const QString& without) {
  QStringList members = {QStringLiteral(R"("sourceProjectID": "%1")").arg(kOther),
                         QStringLiteral(R"("sourceCardID": "%1")").arg(kOther),
                         R"("generationKind": "image")",
                         R"("prompt": "p")",
                         R"("model": "m")",
                         R"("skillConfig": {"steps": {"int": {"_0": 30}}})",
                         R"("attachedTextContents": [])",
                         R"("referenceImageAssetIDs": [])"};
  // The name is matched with both of its quotes, so only a whole name counts: "source" would drop
  // nothing.
  members.erase(
      std::remove_if(members.begin(), members.end(),
                     [&](const QString& m) { return !without.isEmpty() && m.startsWith('"' + without + '"'); }),
      members.end());
  return QStringLiteral(R"(, "generationProvenance": {%1})").arg(members.join(", "));
}

TEST(LibraryItemTest, MinimalEntryTakesItsDefaults) {
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const LibraryItem entry = decodeJsonText<LibraryItem>(item());
  // Without an addedAt the entry takes the time of decoding. The slack accepts a default up to 1
  // ms below the time taken beforehand.
  EXPECT_GE(entry.addedAt, before.addMSecs(-1));
  EXPECT_EQ(entry.origin, LibraryItem::Origin::userImport);
  EXPECT_FALSE(entry.url || entry.textBody || entry.generationProvenance || entry.category);

  const QJsonObject written = encodeJson(entry).toObject();
  // QJsonObject returns its keys sorted, hence the alphabetical list. Unset optionals must leave
  // no key behind, while the two defaults are written out.
  EXPECT_EQ(written.keys(), (QStringList{"addedAt", "id", "kind", "name", "origin"}));
  EXPECT_EQ(written["origin"].toString(), "userImport");

  LibraryItem later = entry;
  later.addedAt = entry.addedAt.addSecs(1);
  EXPECT_NE(later, entry);

  // An explicit null counts as a missing origin, but an unknown spelling is an error, even if only
  // its case differs.
  EXPECT_EQ(decodeJsonText<LibraryItem>(item(R"(, "origin": null)")).origin, LibraryItem::Origin::userImport);
  EXPECT_THROW(decodeJsonText<LibraryItem>(item(R"(, "origin": "UserImport")")), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<LibraryItem>(item(R"(, "addedAt": "yesterday")")), JsonDecodingError);
  // Takes out item()'s own kind, so that "gif" is the only one in the object.
  EXPECT_THROW(decodeJsonText<LibraryItem>(item(R"(, "kind": "gif")").replace(R"("kind": "text", )", "")),
               JsonDecodingError);
}

TEST(LibraryItemTest, GenerationProvenanceIsReadWholeOrNotAtAll) {
  const LibraryItem generated =
      decodeJsonText<LibraryItem>(item(R"(, "addedAt": "2025-01-02T03:04:05Z")" + provenance({})));
  ASSERT_TRUE(generated.generationProvenance);
  EXPECT_FALSE(generated.generationProvenance->systemPrompt);
  EXPECT_EQ(generated.generationProvenance->skillConfig.value("steps"), GenerationPropertyValue::integer(30));
  const LibraryItem reread = decodeJson<LibraryItem>(encodeJson(generated));
  EXPECT_EQ(reread, generated);
  EXPECT_EQ(qHash(reread), qHash(generated));

  // One absent member must fail the whole entry, not just leave it without provenance.
  for (const char* missing :
       {"skillConfig", "attachedTextContents", "referenceImageAssetIDs", "sourceCardID", "model"}) {
    SCOPED_TRACE(missing);
    EXPECT_THROW(decodeJsonText<LibraryItem>(item(provenance(missing))), JsonDecodingError);
  }
}

TEST(LibraryItemTest, PreviewCardStandsForTheEntry) {
  LibraryItem entry = decodeJsonText<LibraryItem>(item(R"(, "textBody": "Hello there")"));
  const CanvasCard first = entry.makePreviewCard();
  const CanvasCard second = entry.makePreviewCard();
  EXPECT_EQ(first.id, entry.id);
  EXPECT_EQ(second.id, entry.id);
  // Each call gives the card a new asset id, while the card id stays that of the entry.
  EXPECT_NE(first.assetID, second.assetID);
  EXPECT_EQ(first.kind, CardKind::text);
  EXPECT_EQ(first.metadata.scriptText, "Hello there");
  EXPECT_EQ(first.worldPosition, (WorldPoint{0, 0}));
  EXPECT_EQ(first.worldSize, (WorldSize{240, 160}));
  EXPECT_FALSE(first.metadata.resolution);

  entry.kind = LibraryItem::Kind::video;
  entry.width = 1920;
  entry.height = 1080;
  EXPECT_EQ(entry.makePreviewCard().metadata.resolution, QString::fromUtf8("1920 \u00d7 1080"));
  EXPECT_EQ(entry.makePreviewCard().kind, CardKind::video);
  // A zero width counts as unknown, just like the missing height below; the width is restored
  // first so that each is tested alone.
  entry.width = 0;
  EXPECT_FALSE(entry.makePreviewCard().metadata.resolution);
  entry.width = 1920;
  entry.height.reset();
  EXPECT_FALSE(entry.makePreviewCard().metadata.resolution);
}

}  // namespace
}  // namespace vorn
