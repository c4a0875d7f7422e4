/*
 * Runs tables of inputs through the helpers behind two-factor sign-in: reading an otpauth address
 * and its label, spacing out a secret, drawing a QR code, and sorting typed text into an
 * authenticator code or a recovery code. The tests share no state, so they can run in any order.
 * Inside each loop SCOPED_TRACE attaches the row's input to a failure, which is how a failing row
 * is found.
 */
#include "backend/auth/TOTPEnrollment.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(TOTPEnrollment, ProvisioningURLAndAccountLabel) {
  const struct {
    const char* uri;
    bool accepted;
    std::optional<QString> label;
  } cases[] = {
      {"otpauth://totp/Vorn:ada%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Vorn", true,
       QStringLiteral("Vorn:ada@example.com")},
      {"OTPAUTH://totp/Issuer:name?secret=X", true, QStringLiteral("Issuer:name")},
      {"otpauth://totp/?secret=X", true, std::nullopt},
      {"otpauth://totp//Vorn%20Studio:ada//", true, QStringLiteral("Vorn Studio:ada")},
      {"https://totp/Issuer:name", false, std::nullopt},
      {"not a url at all", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.uri);
    const TOTPEnrollment enrollment{QString::fromUtf8(row.uri), QStringLiteral("JBSW")};
    EXPECT_EQ(enrollment.provisioningURL().has_value(), row.accepted);
    EXPECT_EQ(enrollment.accountLabel(), row.label);
  }
}

TEST(TOTPEnrollment, FormattedSecret) {
  // White space is dropped before grouping, so spaces, tabs and line breaks in the input leave no
  // trace. Ten characters become groups of 4, 4 and 2, with no space after the last.
  const struct {
    const char* secret;
    const char* formatted;
  } cases[] = {
      {"JBFHX9CSUMMI2IFV", "JBSW Y3DP EHPK 3PXP"},
      {"JBSW Y3DP\tEHPK\n3PXP", "JBSW Y3DP EHPK 3PXP"},
      {"JBSWY3DPEH", "JBSW Y3DP EH"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.secret);
    // The outer parentheses are needed because the preprocessor would take the comma inside the
    // braces as the end of the macro's first argument.
    EXPECT_EQ((TOTPEnrollment{QString(), QString::fromUtf8(row.secret)}.formattedSecret()),
              QString::fromUtf8(row.formatted));
  }
}

TEST(TOTPEnrollment, QRCodeModulesScaleByAWholeNumber) {
  // 32 bytes at level M need a version 3 code: 29 modules and a quiet zone of 4 each side, 37 in all.
  const QString text = QStringLiteral("otpauth://totp/Vorn:ada?s=ABCDEF");
  // A side of 160 gives 160 / 37 = 4.3, rounded down to 4 pixels a module, so 4 * 37 = 148. A side
  // of 20 would round down to 0, and one pixel a module is the least, hence 37.
  const struct {
    double side;
    int pixels;
  } cases[] = {{148, 148}, {160, 148}, {20, 37}, {74, 74}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.side);
    const std::optional<QImage> image = TOTPEnrollment::qrCodeImage(text, row.side);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), row.pixels);
    EXPECT_EQ(image->height(), row.pixels);
    // The logical size is the requested side even when the pixel count differs: 148 pixels for a
    // side of 160 mean a device pixel ratio of 0.925.
    EXPECT_DOUBLE_EQ(image->deviceIndependentSize().width(), row.side);
    // Quiet zone white, the finder pattern's corner dark.
    const int scale = row.pixels / 37;
    EXPECT_EQ(image->pixel(0, 0), qRgb(255, 255, 255));
    // The symbol starts after four quiet modules, so at 74 pixels, with scale 2, its first dark
    // pixel is (8, 8).
    EXPECT_EQ(image->pixel(4 * scale, 4 * scale), qRgb(0, 0, 0));
  }
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(QString(), 148).has_value());
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(text, 0).has_value());
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(text, -5).has_value());
  // 8000 bytes are more than the largest QR code holds, so the result is nullopt rather than an
  // image.
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(QString(8000, QLatin1Char('x')), 148).has_value());
}

// Six numeric characters of any script are an authenticator code, kept as typed; anything else is a recovery code.
TEST(SecondFactorEntry, ParseTypedText) {
  using Kind = SecondFactorEntry::Kind;
  const struct {
    const char* typed;
    // White space goes from both ends but stays inside, so "12 456" is a recovery code with its
    // space. Recovery codes are lowercased.
    std::optional<SecondFactorEntry> parsed;
  } cases[] = {
      {"  123456 \n", SecondFactorEntry{Kind::code, "123456"}},
      {"\u0661\u0662\u0663\u0664\u0665\u0666", SecondFactorEntry{Kind::code, "\u0661\u0662\u0663\u0664\u0665\u0666"}},
      {"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", SecondFactorEntry{Kind::code, "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16"}},
      // Outside the basic plane each digit is two UTF-16 units but one character.
      {"\U0001D7CF\U0001D7D0\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4",
       SecondFactorEntry{Kind::code, "\U0001D7CF\U0001D7D0\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4"}},
      {"12345", SecondFactorEntry{Kind::recoveryCode, "12345"}},
      {"1234567", SecondFactorEntry{Kind::recoveryCode, "1234567"}},
      {"12345a", SecondFactorEntry{Kind::recoveryCode, "12345a"}},
      {"K7F2-9XQ4", SecondFactorEntry{Kind::recoveryCode, "k7f2-9xq4"}},
      {" K7F2-9XQ4\t", SecondFactorEntry{Kind::recoveryCode, "k7f2-9xq4"}},
      {"12 456", SecondFactorEntry{Kind::recoveryCode, "12 456"}},
      {"   ", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(parseSecondFactor(QString::fromUtf8(row.typed)), row.parsed);
  }
}

TEST(SecondFactorEntry, SixDigitCodeCountsCharactersNotUnits) {
  // Three digits from outside the basic plane take six UTF-16 units, so a test of QString::size()
  // alone would accept them.
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {
      {"123456", true},
      {" 123456\n", true},
      {"\u0660\u0661\u0662\u0663\u0664\u0665", true},
      {"\U0001D7CF\U0001D7D0\U0001D7D1", false},
      {"12345", false},
      {"1234567", false},
      {"12a456", false},
      {"123 456", false},
      {"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(isSixDigitCode(QString::fromUtf8(row.typed)), row.accepted);
  }
}

}  // namespace
}  // namespace vorn
