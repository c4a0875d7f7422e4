/*
 * Checks how a chosen frame rate is judged against the source clip and the timeline, first on the
 * summary card alone and then in the full editor. The timeline rate reaches the editor through the
 * window's environment, while source and target come from the parameter bag. Tiles, fix chips and
 * the reset button end in edits of the same "fps" value, whose stored events are compared exactly.
 * The last test renders tiles and chips from several clip editors to compare their pressed and
 * resting opacity.
 */
#include "VisualEditorTestSupport.h"

#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/clip/FPSChangeModifierView.h"
#include "inspector/modifiers/clip/FPSConformSummary.h"
#include "inspector/modifiers/clip/HandheldModifierView.h"
#include "inspector/modifiers/clip/LUTModifierView.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::num;
using RateEditor = testing::ShownEditor<FPSChangeModifierView>;

// The rate is set on the window and the view picks it up from there, with no call on the view
// itself. An empty optional stands for no known timeline.
void setTimelineRate(RateEditor& editor, std::optional<double> rate) {
  VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::projectFrameRate, rate);
}

// Keeps the card's own chip order, so the comparison also fixes the order in which fixes are
// offered.
QList<qint64> chipRates(const FPSConformSummary& card) {
  QList<qint64> rates;
  for (const FPSFixChip* chip : card.chips()) rates << chip->fps();
  return rates;
}

TEST(FPSConformSummaryTest, VerdictRatioAndFixChipsFollowTheTimeline) {
  // An empty timeline means there is nothing to judge against; the verdict flag tells that apart
  // from an uneven cadence, since both leave the clean flag false.
  struct Case {
    double source, target;
    std::optional<double> timeline;
    const char* sourceText;
    bool verdict;
    bool clean;
    const char* headline;
    const char* explanation;
    const char* ratio;
    QList<qint64> chips;
  };
  // Offered rates are whole multiples or divisors of the timeline and do not exceed the source.
  // For a 60 source on 24 that gives 48, 24 and 12; for a 24 source on 30 it gives 15, 10 and 6,
  // as 30 itself would exceed the source. A 23.976 target counts as matching 24 and is shown
  // rounded. A timeline of 0.4 rounds to 0, so there is a verdict but neither a ratio nor chips.
  const Case cases[] = {
      {60, 30, std::nullopt, "60", false, false, "", "", "", {}},
      {60,
       24,
       24,
       "60",
       true,
       true,
       "Sits cleanly on the 24 fps timeline",
       "Matches the timeline exactly — no judder.",
       "24 ÷ 24 = 1×",
       {}},
      {60,
       30,
       24,
       "60",
       true,
       false,
       "Uneven cadence vs the 24 fps timeline",
       "24 doesn't divide evenly into 30 — expect judder.",
       "30 ÷ 24 = 1.25×",
       {48, 24, 12}},
      {24,
       24,
       30,
       "24",
       true,
       false,
       "Uneven cadence vs the 30 fps timeline",
       "24 doesn't divide evenly into 30 — expect judder.",
       "30 ÷ 24 = 1.25×",
       {15, 10, 6}},
      {23.976,
       23.976,
       24,
       "23.98",
       true,
       true,
       "Sits cleanly on the 24 fps timeline",
       "Matches the timeline exactly — no judder.",
       "24 ÷ 24 = 1×",
       {}},
      {60,
       30,
       0.4,
       "60",
       true,
       false,
       "Uneven cadence vs the 0 fps timeline",
       "0 doesn't divide evenly into 30 — expect judder.",
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The trace prints -1 where the case has no timeline.
    SCOPED_TRACE(c.timeline.value_or(-1));
    QList<double> picks;
    // The callback refers to the local list, so the list is declared before the card and outlives
    // it.
    FPSConformSummary card([&picks](double rate) { picks << rate; });
    card.setRates(c.source, c.target, c.timeline);
    EXPECT_EQ(card.sourceText(), QString::fromLatin1(c.sourceText));
    EXPECT_EQ(card.hasVerdict(), c.verdict);
    EXPECT_EQ(card.isClean(), c.clean);
    // Headline, explanation and ratio go through UTF-8 because they can hold a dash, a division
    // sign or a multiplication sign.
    EXPECT_EQ(card.headline(), QString::fromUtf8(c.headline));
    EXPECT_EQ(card.explanation(), QString::fromUtf8(c.explanation));
    EXPECT_EQ(card.ratioText(), QString::fromUtf8(c.ratio));
    EXPECT_EQ(chipRates(card), c.chips);
  }
}

TEST(FPSConformSummaryTest, AFixChipCallsBackWithItsRate) {
  QList<double> picks;
  FPSConformSummary card([&picks](double rate) { picks << rate; });
  card.setRates(60, 30, 24);
  // On a 24 timeline a target of 30 is uneven, so chips appear; 48 is twice the timeline and still
  // below the 60 source. The card is then sized and shown so that the chip has a real rectangle to
  // click.
  card.resize(320, 200);
  card.show();
  auto* chip = card.findChild<FPSFixChip*>(QStringLiteral("fps-change-fix-48"));
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  EXPECT_EQ(picks, QList<double>{48});
}

TEST(FPSChangeEditorTest, DefaultsOnA24TimelineMarkTheTilesThatConform) {
  // The default bag has a source of 60 and a target of 30. On a 24 timeline the 24 tile fits once
  // and the 12 tile fits twice, whereas 60, 30, 25 and 15 give ratios that are not whole.
  RateEditor editor(QStringLiteral("video.fps"), FPSChangeModifier::shared().defaultParameters());
  setTimelineRate(editor, 24);
  struct TileCase {
    const char* identifier;
    double fps;
    bool selected;
    bool conforms;
  };
  // Entries are matched to tiles by index, so their order here must follow the order in the view.
  const TileCase tiles[] = {
      {"fps-change-preset-source", 60, false, false},   {"fps-change-preset-standard", 30, true, false},
      {"fps-change-preset-cinematic", 24, false, true}, {"fps-change-preset-pal", 25, false, false},
      {"fps-change-preset-choppy", 15, false, false},   {"fps-change-preset-stop-motion", 12, false, true}};
  // Stops the test on a size mismatch, because the loop below runs over the view's tiles and would
  // read past this array.
  ASSERT_EQ(editor.view->tiles().size(), std::size(tiles));
  for (qsizetype i = 0; i < editor.view->tiles().size(); ++i) {
    const FPSPresetTile* tile = editor.view->tiles()[i];
    SCOPED_TRACE(tiles[i].identifier);
    EXPECT_EQ(tile->objectName(), QString::fromLatin1(tiles[i].identifier));
    EXPECT_EQ(tile->fps(), tiles[i].fps);
    EXPECT_EQ(tile->isSelected(), tiles[i].selected);
    // The optional keeps "does not conform" apart from "no timeline to compare with", which is
    // checked further down.
    EXPECT_EQ(tile->conforms(), std::optional<bool>(tiles[i].conforms));
    EXPECT_EQ(tile->accessibilityValue(),
              tiles[i].conforms ? QString() : QStringLiteral("Will judder on this timeline"));
  }
  EXPECT_EQ(editor.view->tiles()[2]->toolTip(), QStringLiteral("Cinematic — conforms cleanly"));
  EXPECT_TRUE(editor.view->isLegendShown());
  EXPECT_TRUE(editor.view->resetButton()->isEnabled());

  // Without a timeline the tiles withdraw their judgement altogether: the legend goes, tooltips
  // fall back to the plain tile text, and the judder warning disappears instead of staying on from
  // the earlier rate.
  setTimelineRate(editor, std::nullopt);
  EXPECT_FALSE(editor.view->isLegendShown());
  for (const FPSPresetTile* tile : editor.view->tiles()) {
    EXPECT_EQ(tile->conforms(), std::nullopt);
    EXPECT_EQ(tile->toolTip(), tile->text());
    EXPECT_EQ(tile->accessibilityValue(), QString());
  }
}

TEST(FPSChangeEditorTest, APickIsOneBracketedEditAndPicksWithinAHundredthAreSilent) {
  RateEditor editor(QStringLiteral("video.fps"), FPSChangeModifier::shared().defaultParameters());
  // Thirty is already the target, so this click changes nothing. The direct call with 30.005
  // differs by 0.005, less than a hundredth, and must be just as silent.
  editor.click(QStringLiteral("fps-change-preset-standard"));
  editor.view->selectFrameRate(30.005);
  EXPECT_TRUE(editor.stored.events.isEmpty());

  editor.click(QStringLiteral("fps-change-preset-cinematic"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "ended"}));
  EXPECT_EQ(editor.bag().value(QStringLiteral("fps")), num(24));
  EXPECT_TRUE(editor.view->tiles()[2]->isSelected());

  // A fix chip goes through the same pick.
  setTimelineRate(editor, 25);
  // Cleared so that the next comparison holds the chip's events alone. The target is now 24, which
  // does not fit a timeline of 25, so the card offers 25 as a fix.
  editor.stored.events.clear();
  editor.click(QStringLiteral("fps-change-fix-25"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "ended"}));
  EXPECT_EQ(editor.bag().value(QStringLiteral("fps")), num(25));
}

TEST(FPSChangeEditorTest, ResetAndTheCustomSliderFollowTheSourceRate) {
  struct Case {
    double source, target;
    bool resetEnabled;
    double upper, fallback;
  };
  // Reset is enabled when target and source differ. The slider ends at the source rate but not
  // below 1, and its default is 30 held inside that range: 24 for a source of 24, 30 for 60, and 1
  // for 0.5.
  const Case cases[] = {{24, 24, false, 24, 24}, {60, 30, true, 60, 30}, {0.5, 0.5, false, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RateEditor editor(QStringLiteral("video.fps"), bagOf({{"originalFps", num(c.source)}, {"fps", num(c.target)}}));
    EXPECT_EQ(editor.view->resetButton()->isEnabled(), c.resetEnabled);
    const auto& options = editor.view->customSlider()->options();
    EXPECT_EQ(options.lower, 1);
    EXPECT_EQ(options.upper, c.upper);
    EXPECT_EQ(options.defaultValue, c.fallback);
  }

  RateEditor editor(QStringLiteral("video.fps"), FPSChangeModifier::shared().defaultParameters());
  // Setting the binding directly stands for a value change without a drag around it, so a bare
  // write is recorded. The fraction is dropped before storing: 17.4 becomes 17.
  editor.view->customSlider()->options().value.set(17.4);
  EXPECT_EQ(editor.bag().value(QStringLiteral("fps")), num(17));
  EXPECT_EQ(editor.view->customSlider()->valueText(), QStringLiteral("17 fps"));
  EXPECT_EQ(editor.stored.events, QStringList{"write"});

  // Reset goes to the source rate of 60, not to the default target of 30, which is also why the
  // button turns itself off.
  editor.click(QStringLiteral("fps-change-reset"));
  EXPECT_EQ(editor.bag().value(QStringLiteral("fps")), num(60));
  EXPECT_FALSE(editor.view->resetButton()->isEnabled());
}

TEST(FPSChangeEditorTest, AFractionalSourceReadsTwoDecimalsOnItsTile) {
  RateEditor editor(QStringLiteral("video.fps"), bagOf({{"originalFps", num(23.976)}, {"fps", num(23.976)}}));
  // Falls back to null when there are no tiles, so the assertion below reports it instead of the
  // test crashing.
  const FPSPresetTile* source = editor.view->tiles().value(0);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->objectName(), QStringLiteral("fps-change-preset-source"));
  EXPECT_EQ(source->accessibleName(), QStringLiteral("Source, 23.98 fps"));
  EXPECT_EQ(editor.view->summary()->sourceText(), QStringLiteral("23.98"));
}

// Returns the highest alpha among the painted pixels, from 0 for nothing drawn to 255 for opaque.
// Rendering without the window background flag keeps the transparent fill visible to the
// measurement; a filled background would hide any fade.
int clipStrongestAlpha(QWidget* widget) {
  QImage picture(widget->size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  widget->render(&picture, {}, {}, QWidget::DrawChildren);
  int strongest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) strongest = std::max(strongest, qAlpha(picture.pixel(x, y)));
  return strongest;
}

TEST(ClipEditorTilesTest, PressedTilesAndChipsDrawAtThreeQuartersOpacity) {
  FPSFixChip chip(48);
  FPSPresetTile rate({24, QStringLiteral("Cinematic")});
  HandheldPresetTile motion(HandheldModifier::Preset::natural);
  LUTLookTile look(QStringLiteral("Warm Shift"));
  for (ClipEditorTile* tile : {static_cast<ClipEditorTile*>(&rate), static_cast<ClipEditorTile*>(&motion),
                               static_cast<ClipEditorTile*>(&look)}) {
    // Tiles are measured in their selected state, and need an explicit width because no layout
    // sizes them here.
    tile->setSelected(true);
    tile->resize(96, tile->height());
  }
  chip.resize(chip.sizeHint());
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(&chip), static_cast<QAbstractButton*>(&rate),
                                  static_cast<QAbstractButton*>(&motion), static_cast<QAbstractButton*>(&look)}) {
    SCOPED_TRACE(button->metaObject()->className());
    const int resting = clipStrongestAlpha(button);
    // Sets the pressed look directly, with no mouse event and no click, so nothing but the drawing
    // changes between the two renderings.
    button->setDown(true);
    const int pressed = clipStrongestAlpha(button);
    // Guards the ratio below: a widget that paints little or nothing would make it meaningless or
    // divide by zero. From a resting alpha of 255, a pressed alpha of about 194 gives 0.76.
    ASSERT_GT(resting, 200);
    EXPECT_NEAR(double(pressed) / resting, 0.76, 0.015);
  }
}

}  // namespace
}  // namespace vorn::inspector
