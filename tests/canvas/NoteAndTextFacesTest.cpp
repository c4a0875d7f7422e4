/*
 * Checks what sticky notes and text cards show: the fitted size of a note's text, typing in a
 * note, a text card's title, footnote and version label, and the frame of its studio button. The
 * fitting tests call free functions with a memo they own, and overwrite the stored size with a
 * marker value to tell a reused fit from a new one. The editing tests share a fixture that shows a
 * real view and records each text it sends out; that record is compared after key presses and
 * after leaving the editor.
 */
#include "canvas/cards/StickyNoteCardView.h"
#include "canvas/cards/StickyNoteLayout.h"
#include "canvas/cards/TextCardView.h"
#include "canvas/text/TextCardSnapshotCache.h"
#include "design/foundation/ControlConventions.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasState.h"
#include "editor/TextStudioButtonGeometry.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/text/TextStyleModifier.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// A missing text and an empty one are different inputs: without a text the label may be shown in
// its place, while an empty text stays empty whatever the label is. The default label counts as
// the kind's own and is not shown.
CanvasCard stickyNote(double width, double height, std::optional<QString> text,
                      QString label = QStringLiteral("Note")) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::stickyNote;
  card.label = std::move(label);
  card.worldSize = {width, height};
  card.metadata.scriptText = std::move(text);
  return card;
}

const QString kLongNoteText = QStringLiteral(
    "A long paragraph of notes that cannot possibly fit into a tiny sticky note, however small the handwriting "
    "gets, because it goes on and on about the shots we still need for the second scene of the film.");

TEST(StickyNoteFitTest, AnEmptyNoteIsFittedAgainstItsPlaceholder) {
  const double placeholder = fitStickyNoteFontSize(QStringLiteral("Double-click to edit..."), std::nullopt,
                                                   StickyNoteFontStyle::handwritten, 240, 200);
  // The placeholder's size is worked out first by passing its words as ordinary text; an empty
  // note must come to exactly the same number.
  EXPECT_EQ(fitStickyNoteFontSize(QString(), std::nullopt, StickyNoteFontStyle::handwritten, 240, 200), placeholder);
  StickyNoteLayoutCache memo;
  // No script text and the kind's own label: the note shows, and is fitted to, the placeholder.
  EXPECT_EQ(stickyNoteFittedFontSize(stickyNote(240, 200, std::nullopt), {}, memo), placeholder);
  EXPECT_EQ(stickyNoteDisplayText(stickyNote(240, 200, std::nullopt)), QString());
  EXPECT_EQ(stickyNoteDisplayText(stickyNote(240, 200, QString(), QStringLiteral("Ideas"))), QString());
  EXPECT_EQ(stickyNoteDisplayText(stickyNote(240, 200, std::nullopt, QStringLiteral("Ideas"))),
            QStringLiteral("Ideas"));
}

TEST(StickyNoteFitTest, SizesAreTenthsBetweenFourAndTheLargestThatFits) {
  // The first three rows pin the ends of the range: text that cannot fit stops at 4.0 and is not
  // made smaller, and one letter in a huge box stops at 35.9.
  const struct {
    QString text;
    double width;
    double height;
    double expected;  // 0: anything in range
  } cases[] = {
      {kLongNoteText, 60, 60, 4.0},
      {kLongNoteText, 20, 20, 4.0},  // smaller than the padding: a one-point box
      {QStringLiteral("a"), 2000, 2000, 35.9},
      {QStringLiteral("Shot list"), 240, 200, 0},
      {kLongNoteText, 240, 200, 0},
      {QStringLiteral("one\ntwo\nthree\nfour"), 180, 300, 0},
  };
  for (const auto& c : cases) {
    const double size =
        fitStickyNoteFontSize(c.text, std::nullopt, StickyNoteFontStyle::handwritten, c.width, c.height);
    EXPECT_GE(size, 4.0) << c.text.toStdString();
    EXPECT_LE(size, 35.9) << c.text.toStdString();
    // Tenths such as 35.9 have no exact binary form, so ten times the size is compared with the
    // nearest whole number within a small tolerance.
    EXPECT_NEAR(size * 10, std::round(size * 10), 1e-9) << size;
    if (c.expected > 0) {
      EXPECT_DOUBLE_EQ(size, c.expected) << c.text.toStdString();
    }
  }
  // A larger note never gets smaller text.
  EXPECT_LE(fitStickyNoteFontSize(kLongNoteText, std::nullopt, StickyNoteFontStyle::handwritten, 200, 200),
            fitStickyNoteFontSize(kLongNoteText, std::nullopt, StickyNoteFontStyle::handwritten, 400, 400));
}

TEST(StickyNoteFitTest, TheMemoHoldsDuringGesturesAndOnlySizeOrTextRefits) {
  StickyNoteLayoutCache memo;
  CanvasCard card = stickyNote(240, 200, QStringLiteral("Shot list"));
  const double fitted = stickyNoteFittedFontSize(card, {}, memo);
  ASSERT_NE(memo.fit(card.id), nullptr);
  // Mark the stored fit, so a refit would show.
  memo.store(card.id, memo.fit(card.id)->key, 7.7);

  StickyNoteFitInputs panning;
  panning.isPanning = true;
  EXPECT_EQ(stickyNoteFittedFontSize(card, panning, memo), 7.7);
  // The position is not part of the memo's key, so the marker 7.7 comes back even though no
  // gesture is going on.
  card.worldPosition = {500, -300};  // a move keeps the key
  EXPECT_EQ(stickyNoteFittedFontSize(card, {}, memo), 7.7);

  // A change that misses the memo during a gesture falls back without fitting.
  CanvasCard edited = card;
  edited.metadata.scriptText = QStringLiteral("Shot list, take two");
  // Each set turns on a different one of the last three flags. The edited text no longer matches
  // the stored key, and without a size of its own the card gets 18.
  for (StickyNoteFitInputs gesture :
       {StickyNoteFitInputs{false, {}, true, false, false}, StickyNoteFitInputs{false, {}, false, true, false},
        StickyNoteFitInputs{false, {}, false, false, true}}) {
    EXPECT_EQ(stickyNoteFittedFontSize(edited, gesture, memo), 18);
  }
  edited.metadata.stickyNoteFontSize = 22.5;
  EXPECT_EQ(stickyNoteFittedFontSize(edited, panning, memo), 22.5);
  // The fallback sizes must not be stored: the fit kept under this id has to be there unchanged
  // when the gesture ends.
  EXPECT_EQ(memo.fit(card.id)->value, 7.7);
  // While editing, a note is fitted even during a pan.
  StickyNoteFitInputs editing = panning;
  editing.isEditing = true;
  editing.editText = QStringLiteral("Shot list!");
  EXPECT_NE(stickyNoteFittedFontSize(card, editing, memo), 7.7);

  // The fit made while editing replaced the stored one, so its key now carries the hash of the
  // edited text. Putting back the hash of the card's own text makes the marker match the card
  // again.
  StickyNoteLayoutCache::FontSizeKey stale = memo.fit(card.id)->key;
  stale.textHash = qHash(QStringLiteral("Shot list"));
  memo.store(card.id, stale, 7.7);
  // Confirms that the rebuilt key matches. If it did not, the refit after the resize would prove
  // nothing, since the memo would have been missed anyway.
  ASSERT_EQ(stickyNoteFittedFontSize(card, {}, memo), 7.7);
  card.worldSize = {120, 100};  // a resize refits
  const double resized = stickyNoteFittedFontSize(card, {}, memo);
  EXPECT_NE(resized, 7.7);
  EXPECT_LT(resized, fitted);
  EXPECT_EQ(memo.fit(card.id)->key.width, 120);
}

TEST(StickyNoteFitTest, ATextStyleChangesTheKeyButNeverTheFace) {
  ModifierRegistry::registerBuiltIns();
  CanvasCard card = stickyNote(240, 200, QStringLiteral("Shot list"));
  Modifier style = TextStyleModifier::shared().makeModifier();
  style.parameters.setValue(QStringLiteral("fontName"), ModifierValue::makeString(QStringLiteral("Serif")));
  card.modifiers = {style};
  const std::optional<TextStyleModifier::ResolvedStyle> resolved = stickyNoteTextStyle(card);
  ASSERT_TRUE(resolved.has_value());
  // The style asks for Serif, but the note keeps its own face. A note without a style modifier
  // resolves to no style at all, as the last check shows.
  EXPECT_EQ(resolved->fontName, QStringLiteral("Handwritten"));
  EXPECT_FALSE(stickyNoteTextStyle(stickyNote(240, 200, QStringLiteral("x"))).has_value());
}

class StickyNoteEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card = stickyNote(240, 200, QStringLiteral("abc"));
    StickyNoteFaceOptions options;
    // The options get a copy of the card, so a test that changes the fixture's card has to hand it
    // over again with setCard.
    options.card = card;
    options.onTextChange = [this](const QString& text) { calls.append(text); };
    view = std::make_unique<StickyNoteCardView>(std::move(options));
    view->resize(240, 200);
    view->show();
  }

  CanvasCard card;
  QStringList calls;
  // Declared last and so destroyed first, while the list that its callback appends to still
  // exists.
  std::unique_ptr<StickyNoteCardView> view;
};

TEST_F(StickyNoteEditingTest, EditsForwardEveryChangeAndLeavingSendsNothingMore) {
  EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
  view->setEditing(true);
  ASSERT_NE(view->editor(), nullptr);
  EXPECT_EQ(view->editor()->toPlainText(), QStringLiteral("abc"));
  EXPECT_FALSE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Filling the editor with the card's text must not count as a change, or merely starting to edit
  // would send something.
  EXPECT_TRUE(calls.isEmpty());

  QTest::keyClick(view->editor(), Qt::Key_D);
  EXPECT_EQ(calls, QStringList{QStringLiteral("abcd")});
  // The canvas stores the text and hands the card back.
  card.metadata.scriptText = calls.last();
  view->setCard(card);
  // The card already holds "abcd", the same as the editor, so leaving has nothing to commit and
  // the count stays at 1.
  view->setEditing(false);
  EXPECT_EQ(calls.size(), 1);
  EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(StickyNoteEditingTest, ClearingTheTextSendsTheEmptyString) {
  view->setEditing(true);
  view->editor()->selectAll();
  QTest::keyClick(view->editor(), Qt::Key_Backspace);
  EXPECT_EQ(calls, QStringList{QString()});
  EXPECT_EQ(view->editText(), QString());
}

TEST_F(StickyNoteEditingTest, LeavingWithTextTheCardLacksCommitsIt) {
  // The card is never updated here and still says "abc" when the editor says "abce". That
  // difference is what makes leaving send the text a second time.
  view->setEditing(true);
  // The canvas did not take the typed text (no history, say): leaving sends it again.
  QTest::keyClick(view->editor(), Qt::Key_E);
  view->setEditing(false);
  EXPECT_EQ(calls, (QStringList{QStringLiteral("abce"), QStringLiteral("abce")}));
}

TEST_F(StickyNoteEditingTest, AClickInTheMarginGivesTheEditorTheKeyboardBack) {
  view->setEditing(true);
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  view->editor()->clearFocus();
  ASSERT_FALSE(view->editor()->hasFocus());
  // The click goes to the view itself, near its corner and outside the editor. It should only move
  // the focus, so no text may be sent.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(4, 4));
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->editor()->hasFocus());
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(StickyNoteEditingTest, HoverEasesTheFillAndBorderAtTheMachinesEffectsPace) {
  EXPECT_EQ(view->hoverProgress(), 0);
  view->setHovered(true);
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(0.15);
  // The scaled duration can be 0 on some machines. There is then no running animation to look at,
  // so these checks are left out.
  if (milliseconds > 0) {
    EXPECT_EQ(view->hoverAnimation().duration(), milliseconds);
    EXPECT_EQ(view->hoverAnimation().endValue().toDouble(), 1.0);
    EXPECT_LT(view->hoverProgress(), 1.0);
  }
  // Leaving eases back from wherever the hover had got to.
  view->setHovered(false);
  if (milliseconds > 0) {
    EXPECT_EQ(view->hoverAnimation().endValue().toDouble(), 0.0);
  }
  EXPECT_EQ(VornFoundation::effectsScaledDuration(0.15, 1), 0.15);
  EXPECT_NEAR(VornFoundation::effectsScaledDuration(0.15, 0.7), 0.105, 1e-12);
  EXPECT_NEAR(VornFoundation::effectsScaledDuration(0.15, 0.35), 0.0525, 1e-12);
  // At a scale of 0 the duration only has to be negligible, not exactly zero. The other scales
  // simply multiply: 0.15 × 0.7 = 0.105.
  EXPECT_LE(VornFoundation::effectsScaledDuration(0.15, 0), 0.0001);
}

CanvasCard textCard(const QString& label, std::optional<QString> text) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::text;
  card.label = label;
  card.worldSize = {300, 200};
  card.metadata.scriptText = std::move(text);
  return card;
}

TEST(TextCardFaceTest, TitleFallsBackFromLabelToAssetNameToNothing) {
  QWidget host;
  CanvasEnvironment environment;
  const CanvasCard named = textCard(QStringLiteral("Script"), std::nullopt);
  const CanvasCard unnamed = textCard(QString(), std::nullopt);
  const CanvasCard orphan = textCard(QString(), std::nullopt);
  // Knows one asset only. The unnamed card and the orphan both have an empty label and differ in
  // their asset id, so the first gets the asset's name and the second an empty title.
  environment.assetResolver = [&](const QUuid& id) -> std::optional<Asset> {
    if (id != unnamed.assetID) return std::nullopt;
    Asset asset;
    asset.name = QStringLiteral("draft.md");
    return asset;
  };
  CanvasEnvironment::install(&host, environment);
  const std::pair<CanvasCard, QString> cases[] = {
      {named, QStringLiteral("Script")}, {unnamed, QStringLiteral("draft.md")}, {orphan, QString()}};
  for (const auto& [card, title] : cases) {
    TextCardFaceOptions options;
    options.card = card;
    // The view is a child of the host that carries the environment. It goes out of scope on each
    // pass, before the host does, so the host does not try to delete it.
    TextCardView view(std::move(options), &host);
    EXPECT_EQ(view.title(), title);
  }
}

TEST(TextCardFaceTest, VersionPillAndWordCount) {
  CanvasCard card = textCard(QStringLiteral("Script"), std::nullopt);
  EXPECT_EQ(TextCardView::versionLabel(card), std::nullopt);
  // A single version gets no label, just like no version list at all; the label starts with the
  // second version and shows how many there are.
  card.metadata.textVersions = QList<TextCardVersion>{TextCardVersion{}};
  EXPECT_EQ(TextCardView::versionLabel(card), std::nullopt);
  card.metadata.textVersions->append(TextCardVersion{});
  EXPECT_EQ(TextCardView::versionLabel(card), QStringLiteral("V2"));

  // Words are separated by runs of white space, so a double space, a tab or a final newline adds
  // no word. Blank text has no footnote, not a count of zero, and one word still reads "1 words".
  const std::pair<QString, std::optional<QString>> footnotes[] = {
      {QStringLiteral("Script"), QStringLiteral("1 words")},
      {QStringLiteral("two  words\n"), QStringLiteral("2 words")},
      {QStringLiteral("line\nbreaks\tand tabs"), QStringLiteral("4 words")},
      {QStringLiteral("   "), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const auto& [text, footnote] : footnotes)
    EXPECT_EQ(TextCardView::footnote(text), footnote) << text.toStdString();
  // Without script text the label is the body, and so is what is counted.
  EXPECT_EQ(
      TextCardView::footnote(TextCardSnapshotCache::displayText(textCard(QStringLiteral("Script"), std::nullopt))),
      QStringLiteral("1 words"));
}

TEST(TextCardFaceTest, TextStudioButtonHitFrame) {
  const std::optional<QRectF> hit = textStudioButtonHitFrame(QRectF(0, 0, 190, 120), 100);
  ASSERT_TRUE(hit.has_value());
  // The frame ends 6 short of the card's right and bottom edges: 37 + 147 = 184 of 190, and 80 +
  // 34 = 114 of 120. Taking 4 off each side leaves 139 × 26, where 139 is the label's 100 plus 39.
  EXPECT_EQ(*hit, QRectF(37, 80, 147, 34));
  EXPECT_EQ(hit->adjusted(4, 4, -4, -4), QRectF(41, 84, 139, 26));
  // 190 × 120 is the smallest card that has the button. Falling short by a tenth in either
  // direction removes it, however large the other side is.
  EXPECT_FALSE(textStudioButtonHitFrame(QRectF(0, 0, 189.9, 300), 100).has_value());
  EXPECT_FALSE(textStudioButtonHitFrame(QRectF(0, 0, 300, 119.9), 100).has_value());
  // The canvas hit test asks the same function, with the measured label.
  const QRectF card(40, 60, 320, 240);
  EXPECT_EQ(CanvasState::textStudioButtonHitRect(card), textStudioButtonHitFrame(card, textStudioButtonLabelWidth()));
  EXPECT_EQ(textStudioButtonLabelWidth(), std::ceil(textStudioButtonLabelWidth()));
}

}  // namespace
}  // namespace vorn
