/*
 * Pins down how visible text becomes an identifier: accessibilitySlug reduces text to lower-case
 * words joined by hyphens, and accessibilityIdentifier puts a prefix before that slug unless the
 * caller supplies an identifier.
 */
#include "design/foundation/AccessibilitySlug.h"

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

// Runs of other characters collapse to one hyphen and those at the ends vanish: in "  Save &
// Close!" the space, ampersand and space between the words become a single hyphen, giving
// "save-close". Text with no letter or digit falls back to "control", so a prefix is not left
// dangling.
TEST(AccessibilitySlug, TurnsTextIntoLowerCaseHyphenatedWords) {
  const struct {
    QString text;
    QString slug;
  } cases[] = {
      {QStringLiteral("Export Video"), QStringLiteral("export-video")},
      {QStringLiteral("  Save & Close!"), QStringLiteral("save-close")},
      {QStringLiteral("Sign in with Apple"), QStringLiteral("sign-in-with-apple")},
      {QStringLiteral("3D LUT"), QStringLiteral("3d-lut")},
      {QStringLiteral("A_B"), QStringLiteral("a-b")},
      {QStringLiteral("Hue (°)"), QStringLiteral("hue")},
      {QStringLiteral("Über 2x"), QStringLiteral("über-2x")},
      {QString(), QStringLiteral("control")},
      {QStringLiteral("---"), QStringLiteral("control")},
      {QStringLiteral("🎬 ✨"), QStringLiteral("control")},
      // A combining mark stays with its letter: "e" followed by a combining acute.
      {QStringLiteral("Cafe\u0301 Noir"), QStringLiteral("cafe\u0301-noir")},
      // Digits of any script stay.
      {QStringLiteral("Take \u0663"), QStringLiteral("take-\u0663")},
      {QStringLiteral("ΣΑΣ"), QStringLiteral("σασ")},
      {QStringLiteral("--Trim--me--"), QStringLiteral("trim-me")},
      {QStringLiteral("tab\tand\nnewline"), QStringLiteral("tab-and-newline")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accessibilitySlug(c.text), c.slug) << c.text.toStdString();
  }
}

TEST(AccessibilitySlug, CallerIdentifierWinsEvenWhenEmpty) {
  const QString prefix = QStringLiteral("vorn-foundation-action-");
  EXPECT_EQ(accessibilityIdentifier(std::nullopt, prefix, QStringLiteral("Export Video")),
            QStringLiteral("vorn-foundation-action-export-video"));
  EXPECT_EQ(accessibilityIdentifier(std::nullopt, prefix, QString()), QStringLiteral("vorn-foundation-action-control"));
  EXPECT_EQ(accessibilityIdentifier(QStringLiteral("editor.dialog.credits.close"), prefix, QStringLiteral("Close")),
            QStringLiteral("editor.dialog.credits.close"));
  // An empty QString still counts as given, unlike std::nullopt, so it comes back as it is, with
  // no prefix and no fallback word.
  EXPECT_EQ(accessibilityIdentifier(QString(), prefix, QStringLiteral("Close")), QString());
}

}  // namespace
}  // namespace vorn::VornFoundation
