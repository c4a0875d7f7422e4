/*
 * Checks legal documents from raw JSON to the versions a user accepts. A response is decoded from
 * a bare array, documents are looked up in it by kind, and acceptedLegal() draws the terms and
 * privacy versions from that lookup's data. Decoding and completeness are separate steps: a list
 * without terms decodes, and fails only when the accepted versions are asked for.
 */
#include "RecordTestSupport.h"
#include "backend/VornError.h"
#include "backend/records/LegalRecords.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::decodingFailurePath;

TEST(LegalDocumentDTO, TitlesByKind) {
  // The last three rows have no fixed title and are formed from the kind itself, word by word:
  // "aCCEPTABLE use" becomes "Acceptable Use".
  const struct {
    const char* kind;
    const char* title;
  } cases[] = {{"terms", "Terms of Service"},      {"privacy", "Privacy Policy"},
               {"subprocessors", "Subprocessors"}, {"Terms", "Terms"},
               {"cookie notice", "Cookie Notice"}, {"aCCEPTABLE use", "Acceptable Use"}};
  for (const auto& c : cases) {
    EXPECT_EQ((LegalDocumentDTO{QString::fromUtf8(c.kind), "1", "", ""}.title()), QString::fromUtf8(c.title)) << c.kind;
  }
}

TEST(LegalDocumentDTO, SubtitleAddsTheEffectiveDateOnlyWhenKnown) {
  EXPECT_EQ((LegalDocumentDTO{"terms", "2.1", std::nullopt, ""}.subtitle()), QStringLiteral("Version 2.1"));
  // A date that is present but empty reads like a missing one, so no separator is left hanging.
  EXPECT_EQ((LegalDocumentDTO{"terms", "2.1", "", ""}.subtitle()), QStringLiteral("Version 2.1"));
  EXPECT_EQ((LegalDocumentDTO{"terms", "2.1", "March 3, 2026", ""}.subtitle()),
            QString::fromUtf8("Version 2.1 \u00B7 Effective March 3, 2026"));
}

TEST(LegalDocumentsResponse, DecodesFromABareArrayInOrder) {
  // The list repeats "terms" and adds "Terms" to test the lookup, and gives the date as empty,
  // absent and null to test the optional member.
  const LegalDocumentsResponse legal = decodeBackendJson<LegalDocumentsResponse>(
      R"([{"kind":"terms","version":"1","effectiveDate":"","url":"/legal/terms"},)"
      R"({"kind":"Terms","version":"9","url":"/legal/Terms"},)"
      R"({"kind":"privacy","version":"2","effectiveDate":null,"url":"/legal/privacy","extra":true},)"
      R"({"kind":"terms","version":"3","url":"/legal/terms-3"}])");
  ASSERT_EQ(legal.documents.size(), 4);
  // An empty date stays an empty string after decoding, while null becomes no value.
  EXPECT_EQ(legal.documents.at(0).effectiveDate, QString());
  EXPECT_EQ(legal.documents.at(2).effectiveDate, std::nullopt);
  EXPECT_EQ(legal.documents.at(0).subtitle(), QStringLiteral("Version 1"));
  EXPECT_EQ(legal.document(u"terms")->version, QStringLiteral("1")) << "the first of two";
  EXPECT_EQ(legal.document(u"Terms")->version, QStringLiteral("9")) << "kinds compare exactly";
  EXPECT_EQ(legal.document(u"Terms")->title(), QStringLiteral("Terms"));
  EXPECT_EQ(legal.document(u"cookies"), std::nullopt);
  // Takes version 1 from the first "terms", not 9 from "Terms" or 3 from the later entry.
  EXPECT_EQ(legal.acceptedLegal(), (AcceptedLegalDTO{"1", "2"}));
}

TEST(LegalDocumentsResponse, AnythingButAnArrayOfDocumentsFails) {
  // An empty path means the top-level value is not an array. Otherwise the path starts with the
  // document's zero-based index, so a second document without a version gives [1].version.
  const struct {
    const char* json;
    const char* failurePath;
  } cases[] = {
      {R"({"documents":[]})", ""},
      {R"("terms")", ""},
      {R"([{"kind":"terms","version":"1","url":"/t"},{"kind":"privacy","url":"/p"}])", "[1].version"},
      {R"([{"kind":"terms","version":1,"url":"/t"}])", "[0].version"},
      {R"([{"kind":"terms","version":"1","effectiveDate":5,"url":"/t"}])", "[0].effectiveDate"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodingFailurePath<LegalDocumentsResponse>(c.json), QString::fromUtf8(c.failurePath)) << c.json;
}

TEST(LegalDocumentsResponse, AcceptedVersionsNeedTermsAndPrivacy) {
  const LegalDocumentDTO terms{"terms", "1", std::nullopt, "/t"};
  const LegalDocumentDTO privacy{"privacy", "2", std::nullopt, "/p"};
  // The last list has two documents and still fails, because "Terms" is not the kind "terms".
  const QList<LegalDocumentDTO> incomplete[] = {{}, {terms}, {privacy}, {privacy, {"Terms", "1", std::nullopt, "/t"}}};
  for (const QList<LegalDocumentDTO>& documents : incomplete) {
    try {
      (void)LegalDocumentsResponse{documents}.acceptedLegal();
      ADD_FAILURE() << documents.size() << " documents";
    } catch (const VornError& error) {
      EXPECT_EQ(error.kind(), VornError::Kind::configuration);
      EXPECT_EQ(error.text(), QStringLiteral("Legal documents response missing terms/privacy versions"));
    }
  }
  // An empty array is a valid response to decode.
  EXPECT_TRUE(decodeBackendJson<LegalDocumentsResponse>("[]").documents.isEmpty());
}

}  // namespace
}  // namespace vorn
