/*
 * Feeds FCPXML text and single attribute values to the parser and compares the resulting
 * documents, numbers and errors with fixed expectations. The parser takes a path, so document
 * tests go through parseFCPXMLText, which writes the text to a temporary file first, and read
 * clips back through fcpxmlClipAt. The attribute rules are tested directly on parseTime and
 * parseInteger, where unusable text gives nullopt and no exception. A file that cannot be read and
 * XML that breaks off are reported by throwing FCPXMLImportError, so those tests catch it and look
 * at its kind and texts.
 */
#include "projects/fcpxml/FCPXMLParser.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace vorn {
namespace {

// The return value is complete before `dir` is destroyed, so the directory object outlives the
// whole parse.
FCPXMLDocument parseFCPXMLText(const QByteArray& xml) {
  test::TempDir dir;
  return FCPXMLParser::parse(dir.write(QStringLiteral("in.fcpxml"), xml));
}

// Callers assert that there is a project and check the item count first, because an empty project
// must not be dereferenced. A gap at `index` makes std::get throw. The reference points into
// `document`, which has to outlive it.
const FCPXMLAssetClip& fcpxmlClipAt(const FCPXMLDocument& document, int index) {
  return std::get<FCPXMLAssetClip>(document.project->sequence.spineItems.at(index));
}

TEST(FCPXMLParserTimes, ConvertTimeValuesToSeconds) {
  // A nullopt `text` stands for an attribute that is absent, and a nullopt `seconds` for a value
  // the parser refuses.
  struct Case {
    std::optional<QString> text;
    std::optional<double> seconds;
  };
  // The trailing "s" is optional, so "10" and "10s" both give 10. A fraction is divided out:
  // 1001/30000 is about 0.03337 seconds, one frame at 29.97 frames per second. A zero denominator
  // is refused and does not become infinity, and blanks are refused, not trimmed.
  const Case cases[] = {
      {QStringLiteral("3600s"), 3600.0},
      {QStringLiteral("1001/30000s"), 1001.0 / 30000.0},
      {QStringLiteral("0s"), 0.0},
      {QStringLiteral("10s"), 10.0},
      {QStringLiteral("10"), 10.0},
      {QStringLiteral("-2s"), -2.0},
      {QStringLiteral("2.5e1s"), 25.0},
      {QStringLiteral("5/0s"), std::nullopt},
      {QStringLiteral("1/0s"), std::nullopt},
      {QStringLiteral("x/2s"), std::nullopt},
      {QStringLiteral("1/2/3s"), std::nullopt},
      {QStringLiteral("12 frames"), std::nullopt},
      {QStringLiteral(" 10s"), std::nullopt},
      {QStringLiteral("10 s"), std::nullopt},
      {QStringLiteral("s"), std::nullopt},
      {QStringLiteral(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
    const std::optional<double> seconds = FCPXMLParser::parseTime(c.text);
    // An ASSERT, because the comparison below dereferences `seconds` and must not be reached when
    // the parser returned nothing for a case that expects a number.
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (c.seconds) {
      EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
    }
  }
}

TEST(FCPXMLParserTimes, ReadNumbersWithAPointWhateverTheProcessLocale) {
  // A comma-decimal locale must not change how "1.5" reads.
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the text that `previous` points to, so the name is copied
  // before the locale is switched.
  const std::string saved = previous ? previous : "C";
  setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const std::optional<double> seconds = FCPXMLParser::parseTime(QStringLiteral("1.5s"));
  // The old locale comes back before the first assertion. ASSERT_TRUE leaves the test on failure,
  // and the comma locale would then stay set for the tests that follow in this process.
  setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(seconds.has_value());
  EXPECT_DOUBLE_EQ(*seconds, 1.5);
}

TEST(FCPXMLParserAttributes, IntegersAreWholeSignedDecimalsWithin64Bits) {
  struct Case {
    QString text;
    std::optional<qint64> value;
  };
  // One leading sign is allowed, but it needs digits after it. 9223372036854775807 is 2^63 - 1,
  // the largest qint64; one more gives nullopt and does not wrap round to a negative number.
  // "1920.0" is refused although its value is whole.
  const Case cases[] = {
      {QStringLiteral("1920"), 1920},
      {QStringLiteral("+1920"), 1920},
      {QStringLiteral("-4"), -4},
      {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
      {QStringLiteral("9223372036854775808"), std::nullopt},
      {QStringLiteral("1920.0"), std::nullopt},
      {QStringLiteral(" 1920"), std::nullopt},
      {QStringLiteral("1920px"), std::nullopt},
      {QStringLiteral("+"), std::nullopt},
      {QStringLiteral("+-1"), std::nullopt},
      {QStringLiteral(""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(FCPXMLParser::parseInteger(c.text), c.value);
  }
}

TEST(FCPXMLParserDocument, ReadsFormatsAssetsAndTheSpineOfTheFirstProject) {
  // The XML declaration has to be the very first thing in a document, so the raw string opens with
  // it and has no line break before it.
  const FCPXMLDocument document = parseFCPXMLText(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  <resources>
    <format id="r1" name="FFVideoFormat1080p2997" frameDuration="1001/30000s" width="+1920" height="1080.0"/>
    <format name="no id"/>
    <asset id="r2" name="Beach" src="file:///media/beach.mov" duration="10s" hasVideo="1" hasAudio="true"
           width="1920px" height="1080">
      <media-rep src="file:///elsewhere/ignored.mov"/>
    </asset>
    <asset id="r3" src="media/a.mov"/>
    <asset id="" name="no id"/>
  </resources>
  <library>
    <event>
      <project name="Trip">
        <sequence format="r1" duration="20s">
          <spine>
            <asset-clip ref="r2" name="Shot" offset="3600s" duration="5s" start="1s"/>
            <gap duration="2s"/>
            <asset-clip ref="r3"/>
            <asset-clip name="no ref"/>
            <Asset-Clip ref="r2"/>
            <Spine><asset-clip ref="r2" name="under Spine" offset="1s" duration="1s"/></Spine>
          </spine>
          <asset-clip ref="r2" name="outside the spine"/>
        </sequence>
      </project>
    </event>
  </library>
</fcpxml>
)");
  EXPECT_EQ(document.version, QStringLiteral("1.10"));
  // Formats are keyed by id, so the one without an id cannot be referred to and is left out.
  ASSERT_EQ(document.formats.size(), 1);
  const FCPXMLFormat& format = document.formats.value(QStringLiteral("r1"));
  EXPECT_EQ(format.name, QStringLiteral("FFVideoFormat1080p2997"));
  ASSERT_TRUE(format.frameDurationSeconds.has_value());
  EXPECT_DOUBLE_EQ(*format.frameDurationSeconds, 1001.0 / 30000.0);
  EXPECT_EQ(format.width, 1920);
  // "1080.0" is not an integer, so the height alone is lost; the width "+1920" and the rest of the
  // format are kept.
  EXPECT_EQ(format.height, std::nullopt);

  // Three assets are written but two are stored: an empty id counts the same as none.
  ASSERT_EQ(document.assets.size(), 2);
  const FCPXMLAsset& beach = document.assets.value(QStringLiteral("r2"));
  EXPECT_EQ(beach.name, QStringLiteral("Beach"));
  // The src of the asset itself counts; the one on the nested media-rep does not replace it.
  EXPECT_EQ(beach.src, QUrl(QStringLiteral("file:///media/beach.mov")));
  EXPECT_EQ(beach.durationSeconds, 10.0);
  EXPECT_TRUE(beach.hasVideo);
  EXPECT_FALSE(beach.hasAudio) << "only \"1\" counts as true";
  EXPECT_EQ(beach.width, std::nullopt);
  EXPECT_EQ(beach.height, 1080);
  const FCPXMLAsset& relative = document.assets.value(QStringLiteral("r3"));
  EXPECT_EQ(relative.src, QUrl(QStringLiteral("media/a.mov")));
  // An absent name stays nullopt and is not turned into an empty string.
  EXPECT_EQ(relative.name, std::nullopt);

  ASSERT_TRUE(document.project.has_value());
  EXPECT_EQ(document.project->name, QStringLiteral("Trip"));
  EXPECT_EQ(document.project->sequence.formatID, QStringLiteral("r1"));
  EXPECT_EQ(document.project->sequence.durationSeconds, 20.0);
  // The differently cased "Spine" and "Asset-Clip" are not ours; the clip inside "Spine" still lies in
  // the open spine.
  ASSERT_EQ(document.project->sequence.spineItems.size(), 4);
  // The four items are "Shot", the gap, the clip with nothing but a ref, and "under Spine". The
  // clip without a ref is skipped, and so is the one that follows the closing spine tag.
  const FCPXMLAssetClip& shot = fcpxmlClipAt(document, 0);
  EXPECT_EQ(shot.assetRefID, QStringLiteral("r2"));
  EXPECT_EQ(shot.name, QStringLiteral("Shot"));
  EXPECT_DOUBLE_EQ(shot.offsetSeconds, 3600);
  EXPECT_DOUBLE_EQ(shot.durationSeconds, 5);
  EXPECT_DOUBLE_EQ(shot.sourceStartSeconds, 1);
  ASSERT_TRUE(std::holds_alternative<FCPXMLGap>(document.project->sequence.spineItems.at(1)));
  EXPECT_DOUBLE_EQ(std::get<FCPXMLGap>(document.project->sequence.spineItems.at(1)).durationSeconds, 2);
  const FCPXMLAssetClip& bare = fcpxmlClipAt(document, 2);
  EXPECT_EQ(bare.name, std::nullopt);
  // Absent times on a clip read as 0, while an absent name on the same clip stays nullopt.
  EXPECT_EQ(bare.offsetSeconds, 0);
  EXPECT_EQ(bare.durationSeconds, 0);
  EXPECT_EQ(bare.sourceStartSeconds, 0);
  EXPECT_EQ(fcpxmlClipAt(document, 3).name, QStringLiteral("under Spine"));
}

// The list is flat: the nested clip follows its parent as an ordinary item. The inner closing tag
// already ends the collecting, so the clip after it is not recorded although the outer spine is
// still open.
TEST(FCPXMLParserDocument, ANestedSpineEndsTheCollectionOfItsParentSpine) {
  const FCPXMLDocument document = parseFCPXMLText(R"(<fcpxml><project name="P"><sequence><spine>
    <asset-clip ref="a" name="first"><spine><asset-clip ref="a" name="nested"/></spine></asset-clip>
    <asset-clip ref="a" name="after the nested spine"/>
  </spine></sequence></project></fcpxml>)");
  ASSERT_TRUE(document.project.has_value());
  ASSERT_EQ(document.project->sequence.spineItems.size(), 2);
  EXPECT_EQ(fcpxmlClipAt(document, 0).name, QStringLiteral("first"));
  EXPECT_EQ(fcpxmlClipAt(document, 1).name, QStringLiteral("nested"));
}

TEST(FCPXMLParserDocument, KeepsTheFirstProjectAndNamesAnUnnamedOne) {
  // A nullopt `projectName` means that no project is expected at all; `items` is then not looked
  // at.
  struct Case {
    const char* name;
    QByteArray xml;
    std::optional<QString> projectName;
    int items;
  };
  const Case cases[] = {
      {"two projects", R"(<fcpxml><project name="One"><sequence><spine><asset-clip ref="a"/></spine></sequence>
        </project><project name="Two"><sequence><spine><asset-clip ref="a"/><asset-clip ref="b"/></spine></sequence>
        </project></fcpxml>)",
       QStringLiteral("One"), 1},
      {"no name", R"(<fcpxml><project><sequence/></project></fcpxml>)", QStringLiteral("FCPXML Project"), 0},
      {"empty name", R"(<fcpxml><project name=""/></fcpxml>)", QString(), 0},
      {"no project", R"(<fcpxml><resources><sequence><spine><asset-clip ref="a"/></spine></sequence></resources>
        </fcpxml>)",
       std::nullopt, 0},
      {"prefixed names are other elements", R"(<fc:fcpxml xmlns:fc="urn:x"><fc:project name="P"/></fc:fcpxml>)",
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FCPXMLDocument document = parseFCPXMLText(c.xml);
    ASSERT_EQ(document.project.has_value(), c.projectName.has_value());
    // The cases without a project end here, since the lines below dereference it.
    if (!c.projectName) continue;
    EXPECT_EQ(document.project->name, *c.projectName);
    EXPECT_EQ(document.project->sequence.spineItems.size(), c.items);
  }
}

TEST(FCPXMLParserErrors, ReportUnreadableFilesAndMalformedXMLWithTheirTexts) {
  test::TempDir dir;
  const QString missing = dir.path(QStringLiteral("missing.fcpxml"));
  try {
    FCPXMLParser::parse(missing);
    // FAIL reports and returns, and throws nothing, so the handler below runs just for errors that
    // come out of the parser.
    FAIL() << "a missing file parsed";
  } catch (const FCPXMLImportError& error) {
    EXPECT_EQ(error.kind(), FCPXMLImportError::Kind::unreadable);
    EXPECT_EQ(error.description(), QStringLiteral("Could not read FCPXML at ") + missing + QStringLiteral("."));
  }
  // The text stops inside an opening tag. The file itself can be read, which separates
  // malformedXML from the unreadable kind above.
  const QString truncated = dir.write(QStringLiteral("cut.fcpxml"), "<fcpxml><project name=\"P\"><seq");
  try {
    FCPXMLParser::parse(truncated);
    FAIL() << "truncated XML parsed";
  } catch (const FCPXMLImportError& error) {
    EXPECT_EQ(error.kind(), FCPXMLImportError::Kind::malformedXML);
    // Just the prefix is compared; the remaining wording is checked through `detail` for not being
    // empty.
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("FCPXML parse error: ")));
    EXPECT_FALSE(error.detail().isEmpty());
  }
}

TEST(FCPXMLParserErrors, DescribeTheImportFailures) {
  EXPECT_EQ(FCPXMLImportError::missingProject().description(), QStringLiteral("FCPXML did not contain a <project>."));
  EXPECT_EQ(FCPXMLImportError::destinationUnavailable().description(),
            QStringLiteral("Could not create the destination project bundle."));
  // what() carries the same text as description(), as a C string.
  EXPECT_STREQ(FCPXMLImportError::missingProject().what(), "FCPXML did not contain a <project>.");
}

}  // namespace
}  // namespace vorn
