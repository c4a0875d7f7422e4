/*
 * Feeds LUT text to the parser, from strings and from files, and checks the error it reports, the
 * table it builds or the colours that table produces. Small helpers cover the two outcomes of a
 * parse, and graded takes a text all the way through parsing, makeFilter and a rendered pixel. The
 * tests rely on one table layout throughout: four floats per entry, with red changing fastest,
 * then green, then blue.
 */
#include "ImageTestSupport.h"
#include "render/color/CubeLUTParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>

namespace vorn {
namespace {

using Kind = CubeLUTParser::ParseError::Kind;

// Fills only kind, size and text. The entry counts of a dataCountMismatch keep their defaults,
// which is why that error is checked field by field instead of through this helper.
CubeLUTParser::ParseError err(Kind kind, std::int64_t size = 0, QString text = {}) {
  CubeLUTParser::ParseError e;
  e.kind = kind;
  e.size = size;
  e.text = std::move(text);
  return e;
}

// If the parse reports no error, the failed expectation is recorded and a default ParseError comes
// back, so the caller's loop carries on with its other cases.
CubeLUTParser::ParseError errorOf(const char* text) {
  const CubeLUTParser::ParseResult result = CubeLUTParser::parse(QString::fromUtf8(text));
  EXPECT_FALSE(result.lut.has_value()) << text;
  return result.error.value_or(CubeLUTParser::ParseError{});
}

LUT3D lutOf(const char* text) {
  const CubeLUTParser::ParseResult result = CubeLUTParser::parse(QString::fromUtf8(text));
  EXPECT_TRUE(result.lut.has_value()) << text << " " << (result.error ? qPrintable(result.error->description()) : "");
  return *result.lut;
}

// Each row equals its own lattice point, with red fastest: row r + 2g + 4b holds r g b, so row 3
// is 1 1 0 and row 4 is 0 0 1.
constexpr const char* kIdentity2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

TEST(CubeLUTParserTest, Failures) {
  struct Case {
    const char* text;
    CubeLUTParser::ParseError expected;
  };
  // For a keyword line the error quotes everything after the keyword, so a trailing comment counts
  // as part of the number; for a data line it quotes just the number that failed, such as 0,5. A
  // size that reads as an integer but is refused is reported in size, with text left empty.
  const Case cases[] = {
      {"LUT_3D_SIZE 33 # note\n", err(Kind::invalidNumber, 0, QStringLiteral("33 # note"))},
      {"LUT_3D_SIZE\n", err(Kind::invalidNumber, 0, QString())},
      {"LUT_3D_SIZE 99999999999999999999\n", err(Kind::invalidNumber, 0, QStringLiteral("99999999999999999999"))},
      {"LUT_3D_SIZE 1\n0 0 0\n", err(Kind::invalidSize, 1)},
      {"LUT_3D_SIZE -4\n", err(Kind::invalidSize, -4)},
      // Far beyond what could be allocated: refused before n³ is formed.
      {"LUT_3D_SIZE 3000000\n", err(Kind::invalidSize, 3000000)},
      {"LUT_1D_SIZE 1024\n", err(Kind::invalidSize, 1024)},
      {"LUT_3D_SIZE 2\n0,5 0 0\n", err(Kind::invalidNumber, 0, QStringLiteral("0,5"))},
      {"LUT_3D_SIZE 2\nnan 0 0\n", err(Kind::invalidNumber, 0, QStringLiteral("nan"))},
      {"LUT_3D_SIZE 2\n0 inf 0\n", err(Kind::invalidNumber, 0, QStringLiteral("inf"))},
      {"DOMAIN_MIN 0 0\n", err(Kind::invalidNumber, 0, QStringLiteral("0 0"))},
      {"", err(Kind::missingSize)},
      {"# only a comment\n\n   \n", err(Kind::missingSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorOf(c.text), c.expected);
  }
  // Seven rows are given where size 2 needs 2 * 2 * 2 = 8.
  const CubeLUTParser::ParseError mismatch =
      errorOf("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n");
  EXPECT_EQ(mismatch.kind, Kind::dataCountMismatch);
  EXPECT_EQ(mismatch.expected, 8);
  EXPECT_EQ(mismatch.actual, 7);
  EXPECT_EQ(mismatch.description(), QStringLiteral("LUT data count mismatch \u2014 expected 8 entries, got 7"));
}

TEST(CubeLUTParserTest, KeywordsLinesAndTitles) {
  // Lower-case keywords, LF, CR and CR LF line ends, both sizes (3D wins), a four-number data line
  // and keyword lines after the data.
  const LUT3D lut = lutOf(
      "title \"a \"quoted\" name\"\r\nlut_3d_size 2\r0 0 0\r\n1 0 0\n0 1 0\r1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
      "1 1 1 0.5\nLUT_3D_INPUT_RANGE 0 2\nLUT_1D_SIZE 5\n");
  EXPECT_EQ(lut.size(), 2);
  // Only the outer pair of quotes is stripped; the inner pair belongs to the title.
  EXPECT_EQ(lut.title(), QStringLiteral("a \"quoted\" name"));
  EXPECT_EQ(lut.domainMin(), (LUT3D::Vector3{0, 0, 0}));
  // The one input range applies to all three channels, even though it follows the data.
  EXPECT_EQ(lut.domainMax(), (LUT3D::Vector3{2, 2, 2}));
  // Index 28 is the red of the eighth entry (7 * 4) and 31 its fourth float, which is 1 although
  // the row's fourth number was 0.5.
  EXPECT_EQ(lut.data()[28], 1.0f);
  EXPECT_EQ(lut.data()[31], 1.0f);
}

TEST(CubeLUTParserTest, ThreeDAndOneDTables) {
  // Three oddities that must not fail the parse: a title without quotes gives no title, the data
  // may come before its size, and a row of two numbers is not counted as an entry.
  const QByteArray text = QByteArray("TITLE no quotes\n") + kIdentity2 + "LUT_3D_SIZE 2\n1 2\n";
  const LUT3D lut = lutOf(text.constData());
  EXPECT_FALSE(lut.title().has_value());
  ASSERT_EQ(lut.data().size(), 32u);
  for (std::size_t i = 3; i < 32; i += 4) EXPECT_EQ(lut.data()[i], 1.0f);
  // 32 floats of 4 bytes each.
  EXPECT_EQ(lut.cubeData().size(), 128);

  // A 1D table is spread into a cube of the same size, each channel following its own axis. With i
  // = 1, j = 0, k = 1 the entry is number 5, at float 20, and holds 1 0 1.
  const LUT3D expanded = lutOf("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        const float* p = &expanded.data()[std::size_t(4 * (i * 4 + j * 2 + k))];
        EXPECT_EQ(p[0], float(k));
        EXPECT_EQ(p[1], float(j));
        EXPECT_EQ(p[2], float(i));
      }
  // Hexadecimal floats are accepted: 0x1.8 is 1.5, times 2 to the power 1 makes 3. The whole text
  // has to be the number, so a leading space or a trailing letter yields nothing.
  EXPECT_EQ(CubeLUTParser::readFloat("-0x1.8p1"), -3.0f);
  EXPECT_EQ(CubeLUTParser::readFloat("+2.5e-1"), 0.25f);
  EXPECT_FALSE(CubeLUTParser::readFloat(" 1").has_value());
  EXPECT_FALSE(CubeLUTParser::readFloat("1x").has_value());
}

TEST(CubeLUTParserTest, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string saved = previous ? previous : "C";
  // Where a comma locale is installed it must change nothing; where none is, the test still runs.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // A reader that obeyed a comma locale would stop at the point and give 0 here.
  const LUT3D lut = lutOf("LUT_1D_SIZE 2\n0.25 0 0\n0.75 1 1\n");
  EXPECT_EQ(lut.data()[0], 0.25f);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CubeLUTParserTest, SwapCubeFromAFileSwapsRedAndBlue) {
  QByteArray text = "TITLE \"swap\"\nLUT_3D_SIZE 2\n";
  // Red runs fastest as the format requires, but each row is written blue first: the entry for
  // pure red reads 0 0 1.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        text += QByteArray::number(b) + ' ' + QByteArray::number(g) + ' ' + QByteArray::number(r) + '\n';
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("swap.cube"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  const CubeLUTParser::LoadResult loaded = CubeLUTParser::load(path);
  ASSERT_TRUE(loaded.lut.has_value());
  const std::optional<LUT3D::Filter> filter = loaded.lut->makeFilter();
  ASSERT_TRUE(filter.has_value());
  const Image image = test::flatImage(2, 2, {0.9f, 0.5f, 0.1f, 1});
  const test::Rgba p = test::pixel(test::renderPixels(filter->apply(image)), 0, 0);
  EXPECT_NEAR(p[0], 0.1f, 1e-6);
  EXPECT_NEAR(p[1], 0.5f, 1e-6);
  EXPECT_NEAR(p[2], 0.9f, 1e-6);

  EXPECT_FALSE(CubeLUTParser::load(dir.filePath(QStringLiteral("missing.cube"))).fileError.isEmpty());
  QFile bad(dir.filePath(QStringLiteral("bad.cube")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // These bytes are not valid UTF-8, so the failure is reported as a file error, like that of the
  // missing file above.
  bad.write("LUT_1D_SIZE 2\n\xff\xfe\n");
  bad.close();
  EXPECT_FALSE(CubeLUTParser::load(bad.fileName()).fileError.isEmpty());
}

TEST(LUT3DTest, ConstructionChecksItsRequirements) {
  // Four floats are the right count for a single point, so it is the size of 1 that is refused.
  // Size 2 needs 8 * 4 = 32 floats, which makes 31 one short.
  EXPECT_FALSE(LUT3D::make(1, {0, 0, 0}, {1, 1, 1}, std::vector<float>(4)).has_value());
  EXPECT_FALSE(LUT3D::make(2, {0, 0, 0}, {1, 1, 1}, std::vector<float>(31)).has_value());
  EXPECT_TRUE(LUT3D::make(2, {0, 0, 0}, {1, 1, 1}, std::vector<float>(32)).has_value());
  EXPECT_FALSE(LUT3D::make(2, {0, 1, 0}, {1, 1, 1}, std::vector<float>(32)).has_value());
  EXPECT_TRUE(LUT3D::make(2, {-1, 0, 0.5f}, {0, 1, 2}, std::vector<float>(32)).has_value());
}

// The straight colour a table read from `text` gives for one straight input colour.
test::Rgba graded(const QByteArray& text, test::Rgba straight) {
  const CubeLUTParser::ParseResult parsed = CubeLUTParser::parse(QString::fromUtf8(text));
  EXPECT_TRUE(parsed.lut.has_value()) << (parsed.error ? qPrintable(parsed.error->description()) : "");
  if (!parsed.lut) return {};
  const std::optional<LUT3D::Filter> filter = parsed.lut->makeFilter();
  EXPECT_TRUE(filter.has_value());
  if (!filter) return {};
  const Image image = test::flatImage(1, 1, straight);
  return test::straightPixel(test::renderPixels(filter->apply(image)), 0, 0);
}

TEST(LUT3DTest, LookupsMapEachChannelThroughTheDomain) {
  // 17 points over 0...2 whose entries are half their lattice point: every colour in the domain
  // comes out halved, and colours outside clamp to its ends.
  QByteArray halving = "LUT_3D_SIZE 17\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n";
  // The entries are sixteenths with at most four decimals, so the six significant digits that
  // QByteArray::number writes keep them exact.
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r)
        halving += QByteArray::number(r / 16.0) + ' ' + QByteArray::number(g / 16.0) + ' ' +
                   QByteArray::number(b / 16.0) + '\n';
  // A 1D curve through 0, 0.25 and 1 over a different domain per channel: red over 0...1, green
  // over -1...1, blue over 0.5...1.5.
  const QByteArray curve = "LUT_1D_SIZE 3\nDOMAIN_MIN 0 -1 0.5\nDOMAIN_MAX 1 1 1.5\n0 0 0\n0.25 0.25 0.25\n1 1 1\n";
  // Over -1...1 the identity table returns (x + 1) / 2, so -0.5 becomes 0.25. The translucent case
  // shows that straight colour is looked up: 0.5 gives 0.75 and alpha stays 0.5.
  const QByteArray identityOverMinusOneToOne = QByteArray("LUT_3D_INPUT_RANGE -1 1\nLUT_3D_SIZE 2\n") + kIdentity2;

  struct Case {
    const char* name;
    // A reference, so the texts must outlive the cases built from them.
    const QByteArray& text;
    test::Rgba in, expected;
  };
  const Case cases[] = {
      {"halving inside the domain", halving, {0.5f, 1.0f, 1.9f, 1}, {0.25f, 0.5f, 0.95f, 1}},
      {"halving clamps outside the domain", halving, {2.5f, -0.25f, 0.125f, 1}, {1, 0, 0.0625f, 1}},
      // red 0.25 of the way: half way to 0.25; green (0.5 + 1) / 2 = 0.75: half way from 0.25 to 1;
      // blue 0.75 - 0.5 = 0.25 of the way, like red.
      {"curve per channel", curve, {0.25f, 0.5f, 0.75f, 1}, {0.125f, 0.625f, 0.125f, 1}},
      {"curve clamps per channel", curve, {1.5f, -3, 0.4f, 1}, {1, 0, 0, 1}},
      {"domain from -1, opaque", identityOverMinusOneToOne, {0, -0.5f, 1, 1}, {0.5f, 0.25f, 1, 1}},
      {"domain from -1, translucent", identityOverMinusOneToOne, {0.5f, 0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.75f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Rgba out = graded(c.text, c.in);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[std::size_t(i)], c.expected[std::size_t(i)], 1e-6) << "channel " << i;
  }
}

TEST(LUT3DTest, ADomainWhoseMinimumIsNotBelowItsMaximumIsRefused) {
  struct Case {
    const char* text;
    QString bounds;
  };
  // A bound that is not given keeps its default of 0 or 1, as in the blue case. When one range
  // spoils all three channels, red is the one named. In the last case both ends fit a float, but
  // their distance of 6e38 does not.
  const Case cases[] = {
      {"DOMAIN_MIN 1 0 0\nDOMAIN_MAX 1 1 1\n", QStringLiteral("red from 1 to 1")},
      {"DOMAIN_MIN 0 0.75 0\nDOMAIN_MAX 1 0.5 1\n", QStringLiteral("green from 0.75 to 0.5")},
      {"DOMAIN_MAX 1 1 -0.1\n", QStringLiteral("blue from 0 to -0.1")},
      {"LUT_1D_INPUT_RANGE 2 0\n", QStringLiteral("red from 2 to 0")},
      // A span too wide for a float to hold.
      {"DOMAIN_MIN -3e38 0 0\nDOMAIN_MAX 3e38 1 1\n", QStringLiteral("red from -3e+38 to 3e+38")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The size and rows appended here are valid, which leaves the domain as the only reason to
    // refuse the text.
    const QByteArray text = QByteArray(c.text) + "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
    EXPECT_EQ(errorOf(text.constData()), err(Kind::invalidDomain, 0, c.bounds));
  }
  EXPECT_EQ(err(Kind::invalidDomain, 0, QStringLiteral("red from 2 to 0")).description(),
            QStringLiteral("Invalid LUT domain: the minimum must be below the maximum (red from 2 to 0)"));
}

}  // namespace
}  // namespace vorn
