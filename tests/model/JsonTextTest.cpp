#include "model/JsonCoding.h"
#include "model/JsonText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vorn {
namespace {

std::string numberText(double value) {
  std::string out;
  appendJsonNumber(out, value);
  return out;
}

double readBack(const std::string& text) {
  const QJsonValue value = parseJsonText(QByteArray::fromStdString("[" + text + "]")).toArray().at(0);
  EXPECT_TRUE(value.isDouble()) << text;
  return value.toDouble();
}

// Numbers keep the spelling the files have always had (whole numbers as integers, others in their shortest exact
// form, in exponent form only where that is shorter) and read back as the very same double.
TEST(JsonTextTest, NumbersAreSpelledAsBeforeAndReadBackExactly) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-42, "-42"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.3333333333333333"},
      {29.97, "29.97"},
      {1001.0 / 30, "33.36666666666667"},
      {0.001, "0.001"},
      {0.0001, "1e-04"},
      {0.00012, "0.00012"},
      {1.5e-7, "1.5e-07"},
      {1234567.125, "1234567.125"},
      {48328036310191.21, "48328036310191.21"},
      {9007199254740993.0, "9007199254740992"},
      {123456789012345678.0, "123456789012345680"},
      {9.5e18, "9.5e+18"},
      {-5088143117563430912.0, "-5088143117563430912"},
      {3.2569379839610365e21, "3256937983961036500000"},
      {1e22, "1e+22"},
      {1.5e21, "1.5e+21"},
      {1e100, "1e+100"},
      {-1.5e-100, "-1.5e-100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = numberText(c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(readBack(text), c.value);
  }
  // Nothing writes a number that has no JSON form (the record writers refuse it first); this writer gives null.
  for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(numberText(value), "null");
  }
}

// Across the whole range of doubles, the spelling is Qt's shortest form (which wrote every file so far) for fractions
// and the integer for whole numbers, and reads back exactly.
TEST(JsonTextTest, NumbersOfEveryMagnitudeMatchTheShortestFormAndReadBack) {
  std::mt19937_64 random(178);
  std::uniform_real_distribution<double> seconds(-1e5, 1e5);
  int checked = 0;
  const auto check = [&](double value) {
    if (!std::isfinite(value)) return;
    const std::string text = numberText(value);
    const bool whole = value == std::trunc(value) && std::abs(value) < 9223372036854775808.0;
    const std::string expected = whole ? std::to_string(static_cast<qint64>(value))
                                       : QByteArray::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
    ASSERT_EQ(text, expected) << "for " << QByteArray::number(value, 'g', 17).constData();
    ++checked;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    check(value);
    const double time = seconds(random);
    check(time);
    check(std::round(time * 1000) / 1000);
    check(time * 1e-9);
    check(time * 1e14);
  }
  for (int exponent = -320; exponent <= 308; exponent += 7) {
    for (const double mantissa : {1.0, 1.5, 9.99, 1.0 / 7}) check(mantissa * std::pow(10.0, exponent));
  }
  EXPECT_GT(checked, 90000);
  // And they read back exactly, written as a document is.
  QJsonArray array;
  for (int i = 0; i < 2000; ++i) array.append(seconds(random) * std::pow(10.0, i % 40 - 20));
  const QJsonArray read = parseJsonText(jsonText(array, false)).toArray();
  ASSERT_EQ(read.size(), array.size());
  for (qsizetype i = 0; i < array.size(); ++i) EXPECT_EQ(read.at(i).toDouble(), array.at(i).toDouble()) << i;
}

// Strings keep their escapes: quotes, backslashes, control characters, the slash when the style escapes it,
// characters beyond ASCII as UTF-8 and a lone surrogate as an escape; each reads back as written.
TEST(JsonTextTest, StringsAreEscapedAndReadBackExactly) {
  const struct {
    QString text;
    bool escapesSlashes;
    const char* written;
  } cases[] = {
      {QStringLiteral("plain"), false, R"("plain")"},
      {QString(), false, R"("")"},
      {QStringLiteral("say \"hi\" \\ back"), false, R"("say \"hi\" \\ back")"},
      {QStringLiteral("a/b"), false, R"("a/b")"},
      {QStringLiteral("a/b"), true, R"("a\/b")"},
      {QStringLiteral("line\nfeed\ttab\rreturn\bback\fform"), false, R"("line\nfeed\ttab\rreturn\bback\fform")"},
      {QString(QChar(0x01)) + QChar(0x1f), false, R"("\u0001\u001f")"},
      {QStringLiteral("caf\u00E9 \u4E2D"), false, "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
      {QString::fromUtf8("\xF0\x9F\x8E\xAC clip"), false, "\"\xF0\x9F\x8E\xAC clip\""},
      {QString(QChar(0xD800)) + QStringLiteral("x"), false, R"("\ud800x")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::string out;
    appendJsonString(out, c.text, c.escapesSlashes);
    EXPECT_EQ(out, c.written);
    const QJsonValue read = parseJsonText(QByteArray::fromStdString("[" + out + "]")).toArray().at(0);
    EXPECT_EQ(read.toString(), c.text);
  }
}

}  // namespace
}  // namespace vorn
