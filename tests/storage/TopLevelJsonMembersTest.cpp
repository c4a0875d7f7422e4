/*
 * Checks reading and editing the outermost members of a JSON object directly in its bytes. Two
 * tests run tables of handwritten texts, one for replacing or adding a member and one for finding
 * the largest number under a name. In both tables an empty expected result means that the text is
 * refused. The third builds random documents with Qt, writes them indented and compact, and
 * compares the spans found in the bytes with the values Qt holds.
 */
#include "storage/TopLevelJsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

struct MemberEdit {
  const char* what;
  QByteArray text;
  // None: the text must be left to the decoder.
  std::optional<QByteArray> expected;
};

// The expected texts are compared byte for byte, so they also pin the layout: two-space indent,
// one member to a line, commas moved as needed and a final line break.
TEST(TopLevelJsonMembersTest, OneMemberIsReplacedOrAddedInNameOrderAndOtherLayoutsAreRefused) {
  // Already encoded JSON, quotes included, because it appears in the expected texts exactly as
  // given here.
  const QByteArray value = "\"NEW\"";
  const std::vector<MemberEdit> cases{
      {"replaced in place", "{\n  \"a\": 1,\n  \"key\": \"OLD\",\n  \"z\": [\n    1\n  ]\n}\n",
       "{\n  \"a\": 1,\n  \"key\": \"NEW\",\n  \"z\": [\n    1\n  ]\n}\n"},
      {"a replaced value of another kind", "{\n  \"key\": {\n    \"x\": \"}\"\n  }\n}\n", "{\n  \"key\": \"NEW\"\n}\n"},
      {"added between its neighbours", "{\n  \"a\": 1,\n  \"z\": 2\n}\n",
       "{\n  \"a\": 1,\n  \"key\": \"NEW\",\n  \"z\": 2\n}\n"},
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
    // An empty optional equals only another empty one, so a refused row fails if any text comes
    // back.
    EXPECT_EQ(changed, edit.expected);
    // Whatever is written is JSON with the member's new value.
    if (changed) {
      // Text that does not parse gives an empty document, and a value that is no string reads as
      // an empty string, so either one fails against "NEW".
      EXPECT_EQ(QJsonDocument::fromJson(*changed).object().value(QStringLiteral("key")).toString(), "NEW");
    }
  }
}

TEST(TopLevelJsonMembersTest, TheLargestNumberOfAMemberIsFoundOnlyAtTheTopLevel) {
  struct Case {
    QByteArray text;
    // The outer optional is empty when the text is refused, the inner one when the object was read
    // but has no such member. Hence "{}" expects a filled outer holding an empty inner, while
    // "[4]" expects nullopt.
    std::optional<std::optional<double>> expected;
  };
  // With "v" given as 4, 7.5 and -1 the answer is 7.5, neither the first nor the last. A "v" of 9
  // inside a nested object or inside a string does not count, which leaves 4.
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

// Values are stepped over many bytes at a time: escapes, quotes and brackets inside strings must be seen wherever
// they fall, so documents of random strings, numbers and nesting are skimmed and checked against Qt's own parser.
TEST(TopLevelJsonMembersTest, RandomDocumentsSkimToTheMembersAParserFinds) {
  // The fixed seed lets the same build repeat a failing round.
  QRandomGenerator random(20261218);
  // Mostly characters with a meaning in JSON, plus two letters that take several bytes in UTF-8,
  // so byte offsets and character counts differ.
  const QString alphabet = QStringLiteral("ab\"\\{}[]:, \n\t/\u00E9\u4E2D");
  const auto text = [&] {
    QString made;
    const int length = int(random.bounded(40));
    for (int i = 0; i < length; ++i) made += alphabet.at(int(random.bounded(alphabet.size())));
    return made;
  };
  // A std::function, since the lambda has to call itself by name.
  std::function<QJsonValue(int)> value = [&](int depth) -> QJsonValue {
    // Past depth 3 only the first three cases can be drawn, all without children, which ends the
    // recursion: value(0) nests at most four containers.
    switch (depth > 3 ? int(random.bounded(3)) : int(random.bounded(5))) {
      case 0:
        return text();
      case 1:
        // Ranges from -500.25 to 498.75. Quarters are exact in binary, so writing and reading back
        // cannot round them.
        return double(random.bounded(1000)) - 500.25;
      case 2:
        return random.bounded(2) == 0 ? QJsonValue(true) : QJsonValue(QJsonValue::Null);
      case 3: {
        QJsonArray array;
        for (int i = int(random.bounded(6)); i > 0; --i) array.append(value(depth + 1));
        return array;
      }
      default: {
        QJsonObject object;
        // Names may be empty or repeat. A repeated one replaces the earlier value, so the object
        // can end up with fewer members than were drawn.
        for (int i = int(random.bounded(6)); i > 0; --i) object.insert(text(), value(depth + 1));
        return object;
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    QJsonObject document;
    for (int i = int(random.bounded(8)); i > 0; --i) document.insert(QStringLiteral("m%1").arg(i), value(0));
    const double version = double(random.bounded(100));
    // Added in every round, so no document is empty. It sorts after the "m" names and is therefore
    // written last, behind all the random values.
    document.insert(QStringLiteral("v"), version);
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Indented, QJsonDocument::Compact}) {
      const QByteArray json = QJsonDocument(document).toJson(format);
      SCOPED_TRACE(json.constData());
      const std::optional<QList<TopLevelJsonMembers::Member>> members = TopLevelJsonMembers::skim(json);
      // Stops the test here, since the loop below dereferences the result.
      ASSERT_TRUE(members.has_value());
      QStringList names;
      for (const TopLevelJsonMembers::Member& member : *members) {
        names.append(QString::fromUtf8(member.name));
        // valueEnd lies one past the value's last byte. The brackets added below let a bare number
        // or string parse as a document, and a comma caught in the span would make that parse
        // fail.
        const QByteArray valueText = json.mid(member.valueStart, member.valueEnd - member.valueStart);
        // Each span holds exactly its member's value.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + valueText + "]");
        ASSERT_TRUE(wrapped.isArray()) << valueText.constData();
        EXPECT_EQ(wrapped.array().at(0), document.value(names.last()));
      }
      // QJsonObject keeps its keys sorted and writes them in that order, so a member missed,
      // invented or out of place shows up here.
      EXPECT_EQ(names, document.keys());
      EXPECT_EQ(TopLevelJsonMembers::largestNumber(json, "v"), std::optional<double>(version));
    }
  }
}

}  // namespace
}  // namespace vorn
