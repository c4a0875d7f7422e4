/*
 * Checks how Markdown text is turned into fonts, colours and paragraph settings, without a window
 * or an editor. Most tests pass a short text and a configuration to style() and read the
 * attributes back by character position, so the positions in the expectations count markers and
 * newlines too. The calls to apply() go one step further and look at what reaches a QTextDocument:
 * layout formats, block formats and the undo history. The tests share no state; what they have in
 * common is a base configuration, which they copy and change for the case at hand.
 */
#include "design/markdown/MarkdownTextStyler.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

// The paragraph spacing (10) and heading spacing (20) differ, so an expected margin shows which of
// the two was used. Changing a number here means changing the literals in the tests, which are
// worked out from it: a first-level heading is expected at 14 + 11 = 25 points.
MarkdownTextEditorConfiguration stylerConfiguration() {
  MarkdownTextEditorConfiguration configuration;
  configuration.fontSize = 14;
  configuration.foregroundColor = QColor(200, 190, 180);
  configuration.lineSpacing = 4;
  configuration.paragraphSpacing = 10;
  configuration.headingParagraphSpacing = 20;
  return configuration;
}

// Reads the colour without checking it, so the position must lie in the styled text and its
// attributes must carry a colour.
double alphaAt(const MarkdownStyledText& styled, int position) { return styled.at(position).color->alphaF(); }

// An empty text must leave no trace: no styled characters, no undo step and a block format that
// still equals a default one.
TEST(MarkdownTextStylerTest, AnEmptyTextIsLeftAlone) {
  QTextDocument document;
  MarkdownTextStyler::apply(&document, QString(), stylerConfiguration());
  EXPECT_TRUE(MarkdownTextStyler::style(QString(), stylerConfiguration()).isEmpty());
  EXPECT_EQ(document.availableUndoSteps(), 0);
  EXPECT_EQ(document.begin().blockFormat(), QTextBlockFormat());
}

TEST(MarkdownTextStylerTest, HeadingMarkersAreDimmedOrCollapsed) {
  const QString text = QStringLiteral("# Title");
  for (const bool shown : {true, false}) {
    MarkdownTextEditorConfiguration configuration = stylerConfiguration();
    configuration.showsSyntaxMarkers = shown;
    const MarkdownStyledText styled = MarkdownTextStyler::style(text, configuration);
    const MarkdownAttributes& hash = styled.at(0);
    // In "# Title" the hash is at 0, the space at 1 and the T at 2.
    const MarkdownAttributes& title = styled.at(2);
    EXPECT_DOUBLE_EQ(title.font->pointSizeF(), 14 + 11) << shown;
    EXPECT_EQ(title.font->weight(), QFont::DemiBold) << shown;
    EXPECT_EQ(styled.at(1), hash) << "the space after the hash is part of the marker";
    if (shown) {
      EXPECT_DOUBLE_EQ(hash.font->pointSizeF(), 14 + 11);
      EXPECT_NEAR(alphaAt(styled, 0), 0.42, 0.005);
      // A dimmed marker has no kern set at all, while a collapsed one carries a negative kern;
      // that is why only the other branch dereferences it.
      EXPECT_FALSE(hash.kern);
    } else {
      EXPECT_DOUBLE_EQ(hash.font->pointSizeF(), 0.1);
      EXPECT_NEAR(alphaAt(styled, 0), 0.001, 0.002);
      EXPECT_LT(alphaAt(styled, 0), 0.01);
      EXPECT_DOUBLE_EQ(*hash.kern, -0.1);
    }
  }
}

// The step is added to the base size of 14, giving 25, 21, 18 and 14 points for levels one to
// four. The bold setting changes the weight of the first three levels but not their size.
TEST(MarkdownTextStylerTest, HeadingLevelsGrowAndWeighAsConfigured) {
  const struct {
    QString text;
    bool bold;
    double step;
    QFont::Weight weight;
  } cases[] = {
      {QStringLiteral("# T"), false, 11, QFont::DemiBold}, {QStringLiteral("## T"), false, 7, QFont::DemiBold},
      {QStringLiteral("### T"), false, 4, QFont::Medium},  {QStringLiteral("#### T"), false, 0, QFont::Normal},
      {QStringLiteral("# T"), true, 11, QFont::Bold},      {QStringLiteral("## T"), true, 7, QFont::Bold},
      {QStringLiteral("### T"), true, 4, QFont::Bold},
  };
  for (const auto& c : cases) {
    MarkdownTextEditorConfiguration configuration = stylerConfiguration();
    configuration.isBold = c.bold;
    const MarkdownStyledText styled = MarkdownTextStyler::style(c.text, configuration);
    // The last character is the T whatever the number of hashes, so the lookup never lands on a
    // marker: "### T" has five characters and is read at 4.
    const QFont font = *styled.at(static_cast<int>(c.text.size()) - 1).font;
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14 + c.step) << c.text.toStdString() << c.bold;
    EXPECT_EQ(font.weight(), c.weight) << c.text.toStdString() << c.bold;
  }
  const MarkdownStyledText heading = MarkdownTextStyler::style(QStringLiteral("# T"), stylerConfiguration());
  const MarkdownParagraphStyle paragraph = *heading.at(2).paragraph;
  // Of these three values only the space before comes out as the configured 20; a heading's line
  // spacing and space after differ from the configured 4 and 10.
  EXPECT_DOUBLE_EQ(paragraph.lineSpacing, 2);
  EXPECT_DOUBLE_EQ(paragraph.spacingBefore, 20);
  EXPECT_DOUBLE_EQ(paragraph.spacingAfter, 6);
}

TEST(MarkdownTextStylerTest, ItalicReachesBodyAndHeadingsButNotCollapsedMarkersRulesOrBlankLines) {
  MarkdownTextEditorConfiguration configuration = stylerConfiguration();
  configuration.isItalic = true;
  configuration.showsSyntaxMarkers = false;
  const QString text = QStringLiteral("# Head\nbody\n\n---");
  const MarkdownStyledText styled = MarkdownTextStyler::style(text, configuration);
  const struct {
    int position;
    bool italic;
    // The text splits into the heading at 0 to 5, the body at 7 to 10 and the rule from 13. A
    // blank line has no character but its own newline, here at 12, so that is where its look is
    // read.
    const char* what;
  } cases[] = {{0, false, "collapsed marker"},
               {2, true, "heading"},
               {7, true, "body"},
               {12, false, "blank line"},
               {13, false, "rule"}};
  for (const auto& c : cases) EXPECT_EQ(styled.at(c.position).font->italic(), c.italic) << c.what;
}

// Emphasis changes one trait and keeps the rest of the font it stands in: bold inside a
// second-level heading stays at 21 points, and italic inside a third-level one keeps its Medium
// weight.
TEST(MarkdownTextStylerTest, EmphasisAddsItsTraitToTheFontInPlace) {
  const struct {
    QString text;
    int position;
    double size;
    QFont::Weight weight;
    bool italic;
  } cases[] = {
      {QStringLiteral("a **x** b"), 4, 14, QFont::Bold, false},
      {QStringLiteral("a *x* b"), 3, 14, QFont::Normal, true},
      {QStringLiteral("## **x**"), 5, 14 + 7, QFont::Bold, false},
      {QStringLiteral("### *x*"), 5, 14 + 4, QFont::Medium, true},
  };
  for (const bool shown : {true, false}) {
    MarkdownTextEditorConfiguration configuration = stylerConfiguration();
    configuration.showsSyntaxMarkers = shown;
    const MarkdownAttributes marker = shown ? MarkdownTextStyler::shownMarkerAttributes(configuration)
                                            : MarkdownTextStyler::hiddenMarkerAttributes(configuration);
    for (const auto& c : cases) {
      const MarkdownStyledText styled = MarkdownTextStyler::style(c.text, configuration);
      const QFont font = *styled.at(c.position).font;
      EXPECT_DOUBLE_EQ(font.pointSizeF(), c.size) << c.text.toStdString();
      EXPECT_EQ(font.weight(), c.weight) << c.text.toStdString();
      EXPECT_EQ(font.italic(), c.italic) << c.text.toStdString();
      // Each position is that of the x, so its neighbours on both sides are asterisks, which must
      // take the marker colour of the current setting.
      EXPECT_EQ(*styled.at(c.position - 1).color, *marker.color) << c.text.toStdString();
      EXPECT_EQ(*styled.at(c.position + 1).color, *marker.color) << c.text.toStdString();
    }
  }
}

TEST(MarkdownTextStylerTest, BlankLinesShrinkToAThirdWithAOnePointFloor) {
  const struct {
    double fontSize;
    // The size is 0.32 of the font size but at least 1: 14 gives 4.48 and 10 gives 3.2, while 2
    // would give 0.64 and is raised to 1.
    double blankSize;
  } cases[] = {{14, 14 * 0.32}, {10, 3.2}, {2, 1}};
  for (const auto& c : cases) {
    MarkdownTextEditorConfiguration configuration = stylerConfiguration();
    configuration.fontSize = c.fontSize;
    const MarkdownStyledText styled = MarkdownTextStyler::style(QStringLiteral("a\n\nb"), configuration);
    EXPECT_NEAR(styled.at(2).font->pointSizeF(), c.blankSize, 1e-9) << c.fontSize;
    EXPECT_DOUBLE_EQ(styled.at(2).paragraph->spacingAfter, 0) << c.fontSize;
    EXPECT_DOUBLE_EQ(styled.at(2).paragraph->lineSpacing, 0) << c.fontSize;
  }
}

TEST(MarkdownTextStylerTest, ListBulletsStayDimWithWrappedLinesIndented) {
  for (const bool shown : {true, false}) {
    MarkdownTextEditorConfiguration configuration = stylerConfiguration();
    configuration.showsSyntaxMarkers = shown;
    const MarkdownStyledText styled = MarkdownTextStyler::style(QStringLiteral("- item"), configuration);
    EXPECT_NEAR(alphaAt(styled, 0), 0.42, 0.005) << shown;
    EXPECT_DOUBLE_EQ(styled.at(0).font->pointSizeF(), 14) << "a bullet is never collapsed";
    const MarkdownParagraphStyle paragraph = *styled.at(3).paragraph;
    EXPECT_DOUBLE_EQ(paragraph.spacingAfter, 4);
    // The indent scales with the font size, 14 * 1.1 = 15.4, and is read from a character of the
    // item's text rather than from the bullet.
    EXPECT_DOUBLE_EQ(paragraph.headIndent, 14 * 1.1);
    EXPECT_DOUBLE_EQ(paragraph.lineSpacing, 4);
  }
}

// The dashes directly follow a line of text, which standard Markdown reads as an underlined
// heading; here they must still be styled as a rule.
TEST(MarkdownTextStylerTest, ARuleStaysVisibleWhateverTheMarkers) {
  for (const bool shown : {true, false}) {
    MarkdownTextEditorConfiguration configuration = stylerConfiguration();
    configuration.showsSyntaxMarkers = shown;
    const MarkdownStyledText styled = MarkdownTextStyler::style(QStringLiteral("a\n---"), configuration);
    const MarkdownAttributes& rule = styled.at(3);
    EXPECT_DOUBLE_EQ(rule.font->pointSizeF(), 14 * 0.85) << shown;
    EXPECT_NEAR(rule.color->alphaF(), 0.28, 0.005) << shown;
    EXPECT_DOUBLE_EQ(*rule.kern, 6) << shown;
    EXPECT_EQ(rule.paragraph->alignment, Qt::AlignHCenter) << shown;
    EXPECT_DOUBLE_EQ(rule.paragraph->spacingBefore, 10) << shown;
    EXPECT_DOUBLE_EQ(rule.paragraph->spacingAfter, 10) << shown;
  }
}

TEST(MarkdownTextStylerTest, AMissingCustomFontFallsBackToTheSystemFont) {
  const QFont missing = MarkdownTextStyler::font(MarkdownTextFontFamily::custom(QStringLiteral("No Such Font 9000")),
                                                 15, QFont::DemiBold, false);
  const QFont system = MarkdownTextStyler::font(MarkdownTextFontFamily::system(), 15, QFont::DemiBold, false);
  // QFont::family() returns the name that was asked for even when no such font is installed, so
  // equal families show that the styler itself replaced the name. Weight and size must survive the
  // replacement.
  EXPECT_EQ(missing.family(), system.family());
  EXPECT_EQ(missing.weight(), QFont::DemiBold);
  EXPECT_DOUBLE_EQ(missing.pointSizeF(), 15);
}

TEST(MarkdownTextStylerTest, ApplyingShowsTheLookInTheLayoutAndParagraphs) {
  QTextDocument document;
  const QString text = QStringLiteral("# Title\n- item\n\nbody");
  document.setPlainText(text);
  MarkdownTextEditorConfiguration configuration = stylerConfiguration();
  MarkdownTextStyler::apply(&document, text, configuration);
  // setPlainText() clears the undo history, so a step counted here could only come from the
  // styling.
  EXPECT_EQ(document.availableUndoSteps(), 0);
  EXPECT_EQ(document.toPlainText(), text);

  const QTextBlock heading = document.begin();
  // The character looks are read from the block's layout, not from the document's character
  // formats. The marker comes first in the line, so the last range covers the title text.
  const QList<QTextLayout::FormatRange> formats = heading.layout()->formats();
  ASSERT_FALSE(formats.isEmpty());
  EXPECT_DOUBLE_EQ(formats.last().format.fontPointSize(), 14 + 11);
  EXPECT_DOUBLE_EQ(heading.blockFormat().topMargin(), 20);
  const QTextBlock item = heading.next();
  EXPECT_DOUBLE_EQ(item.blockFormat().leftMargin(), 14 * 1.1);
  // The negative text indent cancels the left margin for the first line: the bullet starts at 0
  // and wrapped lines start at 15.4.
  EXPECT_DOUBLE_EQ(item.blockFormat().textIndent(), -14 * 1.1);
  const QTextBlock blank = item.next();
  EXPECT_EQ(blank.blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);
  EXPECT_LT(blank.blockFormat().lineHeight(), 14);
  EXPECT_DOUBLE_EQ(blank.next().blockFormat().bottomMargin(), 10);
}

}  // namespace
}  // namespace vorn::VornFoundation
