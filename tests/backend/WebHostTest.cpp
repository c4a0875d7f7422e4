/*
 * Checks that an override of the web host is trimmed and used when it is an http or https address
 * with a host, and that other text gives the built-in address.
 */
#include "backend/WebHost.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(WebHost, AnOverrideCountsOnlyWhenItIsAWebAddress) {
  const QUrl fallback(QString::fromLatin1(kDefaultWebHostBaseURL));
  const struct {
    const char* given;
    QUrl expected;
  } cases[] = {
      {"", fallback},
      {"https://staging.example.com/", QUrl(QStringLiteral("https://staging.example.com/"))},
      {"  http://127.0.0.1:8080/  ", QUrl(QStringLiteral("http://127.0.0.1:8080/"))},
      {"file:///etc/", fallback},
      {"/var/www", fallback},
      {"https://", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(webHostBaseURL(QString::fromUtf8(c.given)), c.expected) << c.given;
  // Guards the built-in address itself, which the rows above merely compare with.
  EXPECT_EQ(fallback.scheme(), QStringLiteral("https"));
}

}  // namespace
}  // namespace vorn
