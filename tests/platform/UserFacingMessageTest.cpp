#include "platform/UserFacingMessage.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(UserFacingMessageTest, OnlyPlainSentencesReachTheUser) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Export failed: disk full \n", "Export failed: disk full"},
      {"", "Export failed. Please try again."},
      {"   ", "Export failed. Please try again."},
      {"Error Domain=AVFoundationErrorDomain Code=-11800", "Export failed. Please try again."},
      {"bad; worse", "Export failed. Please try again."},
      {"asset 6F9619FF-8B86-D011-B42D-00C04FC964FF is missing", "Export failed. Please try again."},
      {"EXPORT_FAILED: writer", "Export failed. Please try again."},
      {"The file couldn't be opened because it isn't in the correct format.", "Export failed. Please try again."},
      {"std::bad_alloc", "Export failed. Please try again."},
      {"Refresh token expired", "Export failed. Please try again."},
      {"HEVC encoder is missing", "HEVC encoder is missing"},
  };
  for (const auto& [raw, shown] : cases) {
    EXPECT_EQ(sanitizedMessage(QString::fromUtf8(raw), ErrorMessageContext::export_), QString::fromUtf8(shown)) << raw;
  }
  EXPECT_EQ(sanitizedMessage(std::nullopt, ErrorMessageContext::library),
            QStringLiteral("Could not update the Library. Please try again."));
  EXPECT_EQ(fallbackMessage(ErrorMessageContext::projectLoad),
            QStringLiteral("Couldn't load this project. The project file may be damaged or unsupported."));
}

}  // namespace
}  // namespace vorn
