#include "storage/TopLevelJsonMembers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct MemberEdit {
  const char* what;
  QByteArray text;
  // None: the text must be left to the decoder.
  std::optional<QByteArray> expected;
};

TEST(TopLevelJsonMembersTest, OneMemberIsReplacedOrAddedInNameOrderAndOtherLayoutsAreRefused) {
  const QByteArray value = "\"NEW\"";
  const std::vector<MemberEdit> cases{
      {"replaced in place", "{\n  \"a\": 1,\n  \"key\": \"OLD\",\n  \"z\": [\n    1\n  ]\n}\n",
       "{\n  \"a\": 1,\n  \"key\": \"NEW\",\n  \"z\": [\n    1\n  ]\n}\n"},
      {"a replaced value of another kind", "{\n  \"key\": {\n    \"x\": \"}\"\n  }\n}\n", "{\n  \"key\": \"NEW\"\n}\n"},
      {"added between its neighbours", "{\n  \"a\": 1,\n  \"z\": 2\n}\n", "{\n  \"a\": 1,\n  \"key\": \"NEW\",\n  \"z\": 2\n}\n"},
      {"added first", "{\n  \"z\": 2\n}\n", "{\n  \"key\": \"NEW\",\n  \"z\": 2\n}\n"},
      {"added last", "{\n  \"a\": 1\n}\n", "{\n  \"a\": 1,\n  \"key\": \"NEW\"\n}\n"},
      // The writer compares written names, quotes included: "key" sorts after "key!" and "key " but before "keya".
      {"after a longer name that sorts first", "{\n  \"key \": 1,\n  \"keya\": 2\n}\n",
       "{\n  \"key \": 1,\n  \"key\": \"NEW\",\n  \"keya\": 2\n}\n"},
      {"values holding quotes, braces and escapes are stepped over",
       "{\n  \"a\": \"say \\\"}\\\" and \\\\\",\n  \"b\": [\"]\", {\"c\": \"{\"}],\n  \"key\": 0\n}\n",
       "{\n  \"a\": \"say \\\"}\\\" and \\\\\",\n  \"b\": [\"]\", {\"c\": \"{\"}],\n  \"key\": \"NEW\"\n}\n"},
      {"a repeated member", "{\n  \"key\": 1,\n  \"key\": 2\n}\n", std::nullopt},
      {"a name written with escapes", "{\n  \"k\\u0065y\": 1\n}\n", std::nullopt},
      {"compact text", "{\"a\":1,\"key\":2}", std::nullopt},
      {"another indent", "{\n    \"a\": 1\n}\n", std::nullopt},
      {"members on one line", "{\n  \"a\": 1, \"z\": 2\n}\n", std::nullopt},
      {"text after the object", "{\n  \"a\": 1\n}\n{}", std::nullopt},
      {"no final line break", "{\n  \"a\": 1\n}", std::nullopt},
      {"an empty object", "{}\n", std::nullopt},
      {"an array", "[\n  1\n]\n", std::nullopt},
      {"an unclosed string", "{\n  \"a\": \"1\n}\n", std::nullopt},
      {"an unclosed value", "{\n  \"a\": [1, {\"b\": 2]\n}\n", std::nullopt},
      {"a missing colon", "{\n  \"a\" 1\n}\n", std::nullopt},
  };
  for (const MemberEdit& edit : cases) {
    SCOPED_TRACE(edit.what);
    const std::optional<QByteArray> changed = TopLevelJsonMembers::withMember(edit.text, "key", value);
    EXPECT_EQ(changed, edit.expected);
    // Whatever is written is JSON with the member's new value.
    if (changed) {
      EXPECT_EQ(QJsonDocument::fromJson(*changed).object().value(QStringLiteral("key")).toString(), "NEW");
    }
  }
}

TEST(TopLevelJsonMembersTest, TheLargestNumberOfAMemberIsFoundOnlyAtTheTopLevel) {
  struct Case {
    QByteArray text;
    std::optional<std::optional<double>> expected;
  };
  const std::vector<Case> cases{
      {"{\"v\": 4}", std::optional<double>(4)},
      {" { \"a\": {\"v\": 9}, \"b\": \"\\\"v\\\": 9\", \"v\": 4 } ", std::optional<double>(4)},
      {"{\"v\": 4, \"v\": 7.5, \"v\": -1}", std::optional<double>(7.5)},
      {"{\"v\": 1e3}", std::optional<double>(1000)},
      {"{\"a\": 1}", std::optional<double>()},
      {"{}", std::optional<double>()},
      // What follows the object is not looked at, as a decoder that stops at the object would not.
      {"{\"v\": 5} trailing", std::optional<double>(5)},
      {"{\"v\": \"4\"}", std::nullopt},
      {"{\"v\": 4x}", std::nullopt},
      {"{\"v\": -}", std::nullopt},
      {"{\"v\": 4", std::nullopt},
      {"[4]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.constData());
    EXPECT_EQ(TopLevelJsonMembers::largestNumber(c.text, "v"), c.expected);
  }
}

}  // namespace
}  // namespace vorn
