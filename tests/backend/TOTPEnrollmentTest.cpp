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
      {"otpauth://totp/Vorn:ada%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Vorn", true,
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
  const struct {
    const char* secret;
    const char* formatted;
  } cases[] = {
      {"JBSWY3DPEHPK3PXP", "JBSW Y3DP EHPK 3PXP"},
      {"JBSW Y3DP\tEHPK\n3PXP", "JBSW Y3DP EHPK 3PXP"},
      {"JBSWY3DPEH", "JBSW Y3DP EH"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.secret);
    EXPECT_EQ((TOTPEnrollment{QString(), QString::fromUtf8(row.secret)}.formattedSecret()),
              QString::fromUtf8(row.formatted));
  }
}

TEST(TOTPEnrollment, QRCodeModulesScaleByAWholeNumber) {
  // 32 bytes at level M need a version 3 code: 29 modules and a quiet zone of 4 each side, 37 in all.
  const QString text = QStringLiteral("otpauth://totp/Vorn:ada?s=ABCDEF");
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
    EXPECT_DOUBLE_EQ(image->deviceIndependentSize().width(), row.side);
    // Quiet zone white, the finder pattern's corner dark.
    const int scale = row.pixels / 37;
    EXPECT_EQ(image->pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image->pixel(4 * scale, 4 * scale), qRgb(0, 0, 0));
  }
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(QString(), 148).has_value());
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(text, 0).has_value());
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(text, -5).has_value());
  EXPECT_FALSE(TOTPEnrollment::qrCodeImage(QString(8000, QLatin1Char('x')), 148).has_value());
}

TEST(MFADisableCredential, ParseTypedText) {
  using Auth = MFADisableCredential::AuthenticatorCode;
  using Recovery = MFADisableCredential::RecoveryCode;
  const struct {
    const char* typed;
    std::optional<MFADisableCredential> parsed;
  } cases[] = {
      {"  123456 \n", MFADisableCredential{Auth{"123456"}}},
      {"12345", MFADisableCredential{Recovery{"12345"}}},
      {"1234567", MFADisableCredential{Recovery{"1234567"}}},
      {"K7F2-9XQ4", MFADisableCredential{Recovery{"k7f2-9xq4"}}},
      {"12 456", MFADisableCredential{Recovery{"12 456"}}},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(MFADisableCredential::parse(QString::fromUtf8(row.typed)), row.parsed);
  }
}

}  // namespace
}  // namespace vorn
