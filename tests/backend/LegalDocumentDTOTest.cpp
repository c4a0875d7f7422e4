/*
 * Checks the title and subtitle a legal document shows, built from its kind, version and effective
 * date.
 */
#include "backend/LegalDocumentDTO.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(LegalDocumentDTO, TitlesByKind) {
  // Fixed titles belong to the exact lower-case kinds, so "Terms" misses "Terms of Service". Other
  // kinds get each word capitalised and the rest lowered.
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
  // An empty date counts as unknown.
  EXPECT_EQ((LegalDocumentDTO{"terms", "2.1", "", ""}.subtitle()), QStringLiteral("Version 2.1"));
  EXPECT_EQ((LegalDocumentDTO{"terms", "2.1", "March 3, 2026", ""}.subtitle()),
            QString::fromUtf8("Version 2.1 · Effective March 3, 2026"));
}

}  // namespace
}  // namespace vorn
