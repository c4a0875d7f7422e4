/*
 * Checks what the inspector pane shows for the selected clips and cards, and that edits made in it
 * reach the project. The fixture opens an editor and a real pane on it; a test selects something
 * or changes the timeline or canvas state, calls settle() so that the pane catches up, and then
 * finds widgets by type or object name. Edits run the other way too: a test works a button, slider
 * or tag field and reads the stored model, often followed by an undo to count the steps. Two tests
 * of plain functions need no pane.
 */
#include "../pane/InspectorPaneFixture.h"

#include "design/inputs/TagRegistryField.h"
#include "design/property/PropertySlider.h"
#include "editor/CanvasState.h"
#include "editor/EditorPlayback.h"
#include "editor/TimelineState.h"
#include "generation/views/GenerationPropertyGroups.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/OpacityModifierView.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/pane/InspectorSelectionTabStrip.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/sections/InspectorModifiersSection.h"
#include "inspector/sections/InspectorSubjectContent.h"
#include "inspector/sections/ModifierEditorHost.h"
#include "inspector/sections/TextContentSections.h"
#include "model/Timeline.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/clip/OpacityModifier.h"
#include "modifiers/visual/BlurModifier.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorn::test {
namespace {

class InspectorSubjectContentTest : public InspectorPaneFixture {
 protected:
  void SetUp() override {
    InspectorPaneFixture::SetUp();
    // Done before the pane exists, so that the kinds are known when it builds rows for a clip's
    // modifiers.
    ModifierRegistry::registerBuiltIns();
    openPaneEditor();
    // The application hands the pane this content and the modifier picker through applicationInspectorFactories
    // (src/app/ApplicationEditorFactories.cpp); here the picker's pick is driven through the pane's host.
    InspectorPaneOptions options;
    options.factories.subjectContent = &InspectorSubjectContent::make;
    pane = std::make_unique<InspectorPaneView>(*editor, std::move(options));
    // The pane is sized and shown because the tests click in it and compare heights and scroll
    // positions, which need a real layout.
    pane->resize(320, 640);
    pane->show();
    settle();
  }

  TimelineState& timeline() { return editor->timelineState(); }

  // A member of the derived class, so it is destroyed before the base fixture's own members.
  std::unique_ptr<InspectorPaneView> pane;
};

TEST_F(InspectorSubjectContentTest, OneClipShowsItsModifierListInThePane) {
  timeline().selectClip(clipA(), false);
  settle();
  auto* section = pane->findChild<InspectorModifiersSection*>();
  ASSERT_NE(section, nullptr);
  // The one row is the opacity modifier that the fixture's clip starts with.
  ASSERT_EQ(section->hosts().size(), 1);
  section->add(BlurModifier::shared());
  // The section's add() writes through to the timeline and puts the new modifier at the end of the
  // list.
  EXPECT_EQ(timeline().findClip(clipA())->clip.modifiers.last().kindID, QStringLiteral("filter.blur"));
}

// The one clip's editors see the pane's clip values (its fades, frames and crop requests) together with the
// project's frame rate; a picture of unknown size gives them no size.
TEST_F(InspectorSubjectContentTest, OneClipsEditorsSeeTheClipAndTheProjectAroundThem) {
  namespace Env = inspector::InspectorEnvironment;
  timeline().selectClip(clipA(), false);
  settle();
  auto* section = pane->findChild<InspectorModifiersSection*>();
  ASSERT_NE(section, nullptr);
  // Read at the section and not at the pane, so each value has to reach the place from which the
  // modifier editors take theirs.
  EXPECT_EQ(VornFoundation::ViewEnvironment::value(section, Env::projectFrameRate),
            std::optional<double>(framesPerSecond(timeline().timeline().settings.frameRate)));
  // The clip's only transition is at its end, so its fade-in stays available while its fade-out
  // does not.
  EXPECT_FALSE(VornFoundation::ViewEnvironment::value(section, Env::editingClipFadeInSuppressed));
  EXPECT_TRUE(VornFoundation::ViewEnvironment::value(section, Env::editingClipFadeOutSuppressed))
      << "a transition joins the clip's end to the next clip";
  // For the frame provider and the two requesters only their presence is checked; no frame is
  // fetched and no request is made.
  EXPECT_TRUE(VornFoundation::ViewEnvironment::value(section, Env::inspectorSourceFrameProvider).has_value());
  EXPECT_TRUE(static_cast<bool>(VornFoundation::ViewEnvironment::value(section, Env::cropRotateEditRequester)));
  EXPECT_TRUE(static_cast<bool>(VornFoundation::ViewEnvironment::value(section, Env::chromaKeyMatteRequester)));
  EXPECT_EQ(VornFoundation::ViewEnvironment::value(section, Env::editingSourcePixelSize), std::nullopt);
}

TEST_F(InspectorSubjectContentTest, SeveralClipsOfOneKindShareAnAdderThatReachesEveryClip) {
  timeline().selectClip(clipA(), false);
  // The second argument adds to the selection; false replaces it, as in the line before.
  timeline().selectClip(clipB(), true);
  settle();
  // The adder and the note about mixed kinds are alternatives: clips of one kind get the adder,
  // clips of different kinds the note.
  ASSERT_NE(pane->findChild<QWidget*>(QStringLiteral("inspector-multi-clip-modifier-adder")), nullptr);
  EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("inspector-multi-clip-kind-note")), nullptr);
  auto* add = pane->findChild<QWidget*>(QStringLiteral("vorn-icon-add-modifier-to-all"));
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(pane->pickerHost().isPresented());
  EXPECT_EQ(pane->pickerHost().kind(), InspectorKind::video);
  // Each of the two clips holds just its opacity modifier, so that is the one kind the picker is
  // told about.
  EXPECT_EQ(pane->pickerHost().existingModifierKindIDs(), QSet<QString>{Clip::kOpacityKindID});

  pane->pickerHost().pick(BlurModifier::shared());
  const Modifier first = timeline().findClip(clipA())->clip.modifiers.last();
  const Modifier second = timeline().findClip(clipB())->clip.modifiers.last();
  EXPECT_EQ(first.kindID, QStringLiteral("filter.blur"));
  EXPECT_EQ(second.kindID, QStringLiteral("filter.blur"));
  // One pick makes a separate modifier for each clip. Sharing an id would leave two stored
  // modifiers that an id could not tell apart.
  EXPECT_NE(first.id, second.id);
}

// The pane keeps one clip's content while that clip stays inspected, so the list must follow changes made
// elsewhere: a modifier added or undone around an open editor leaves that editor (and its focus) alone, while a
// change to the open modifier itself gives an editor showing the new value. The editor's own writes never
// replace it under the user.
TEST_F(InspectorSubjectContentTest, ModifierListFollowsChangesMadeElsewhere) {
  timeline().selectClip(clipA(), false);
  settle();
  auto* section = pane->findChild<InspectorModifiersSection*>();
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->hosts().size(), 1);
  ModifierEditorHost* opacityRow = section->hosts().first();
  QTest::mouseClick(opacityRow->expandButton(), Qt::LeftButton);
  auto* view = qobject_cast<inspector::OpacityModifierView*>(opacityRow->editor());
  ASSERT_NE(view, nullptr);
  // A QPointer because a rebuild may delete the editor. It then reads null, and the comparisons
  // with the row's current editor fail instead of using a dead pointer.
  const QPointer<QWidget> openEditor(view);

  // Written by the editor itself: stored, and the editor stays.
  view->slider()->options().value.set(0.4);
  EXPECT_DOUBLE_EQ(OpacityModifier::opacity(timeline().findClip(clipA())->clip.modifiers.first()), 0.4);
  EXPECT_EQ(opacityRow->editor(), openEditor.data());

  // Added elsewhere, then undone: rows follow, the open row and its editor are the same objects throughout.
  QList<Modifier> withBlur = timeline().findClip(clipA())->clip.modifiers;
  // Starts from the stored list, so the opacity modifier keeps its id and its 0.4 and the blur is
  // the only difference the section has to take in.
  withBlur << BlurModifier::shared().makeModifier();
  timeline().setModifiers(withBlur, clipA());
  ASSERT_EQ(section->hosts().size(), 2);
  EXPECT_EQ(section->hosts().first(), opacityRow);
  EXPECT_EQ(section->hosts().last()->title(),
            static_cast<const ModifierDescriptor&>(BlurModifier::shared()).displayName());
  // Takes back the blur alone: the slider's 0.4 was stored before it as a step of its own.
  editor->undo();
  ASSERT_EQ(section->hosts().size(), 1);
  EXPECT_EQ(section->hosts().first(), opacityRow);
  EXPECT_EQ(opacityRow->editor(), openEditor.data());
  // The open row is remembered by modifier id, so rows that come and go around it do not change
  // which one is open.
  EXPECT_EQ(section->expandedModifierID(), std::optional<QUuid>(modifierID()));

  // The open modifier changed elsewhere: its editor shows the new value.
  QList<Modifier> dimmed = timeline().findClip(clipA())->clip.modifiers;
  // Changes a copy of the stored modifier and leaves the open editor out of it, as a change from
  // outside the pane would.
  dimmed.first() = OpacityModifier::settingOpacity(dimmed.first(), 0.25);
  timeline().setModifiers(dimmed, clipA());
  auto* shown = qobject_cast<inspector::OpacityModifierView*>(opacityRow->editor());
  ASSERT_NE(shown, nullptr);
  // Holds whether the old editor still exists or has been deleted, since the QPointer then gives
  // null. A raw pointer could match by chance if the new editor were placed at the same address.
  EXPECT_NE(shown, openEditor.data());
  EXPECT_DOUBLE_EQ(shown->slider()->options().value.get(), 0.25);
  editor->undo();
  // Fetched anew because the undo is also a change from outside and may have replaced the editor
  // once more.
  shown = qobject_cast<inspector::OpacityModifierView*>(opacityRow->editor());
  ASSERT_NE(shown, nullptr);
  EXPECT_DOUBLE_EQ(shown->slider()->options().value.get(), 0.4) << "an undo of the change is shown too";
  EXPECT_EQ(section, pane->findChild<InspectorModifiersSection*>()) << "the pane kept its content";
}

// The adder's picker opens at the add button's place in the pane, wherever scrolling or a resize of the pane has
// taken the button, and an open picker follows the button.
TEST_F(InspectorSubjectContentTest, AdderPickerOpensAtTheButtonsCurrentPlace) {
  // Low enough that the content does not fit and the pane has to scroll; the assertion on the
  // scroll bar's maximum below depends on it.
  pane->resize(320, 220);
  timeline().selectClip(clipA(), false);
  timeline().selectClip(clipB(), true);
  settle();
  auto* add = pane->findChild<QWidget*>(QStringLiteral("vorn-icon-add-modifier-to-all"));
  auto* scroll = pane->findChild<QScrollArea*>(QStringLiteral("inspector-content-scroll"));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(scroll, nullptr);
  ModifierPickerHost& picker = pane->pickerHost();
  // Measured before anything scrolls, in the pane's coordinates, which are also those of the
  // picker's anchor.
  const QRectF unscrolled = InspectorPaneView::paneRect(add);

  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(picker.isPresented());
  EXPECT_EQ(picker.anchor(), unscrolled);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the content must be taller than the pane";
  // Scrolling down moves the button up inside the pane, so its y must shrink, and the picker,
  // still open, must move with it.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  settle();
  const QRectF scrolled = InspectorPaneView::paneRect(add);
  EXPECT_LT(scrolled.y(), unscrolled.y());
  EXPECT_EQ(picker.anchor(), scrolled) << "the open picker follows the scrolled button";

  // The lambdas all have different types, so std::function gives them one that fits in a table.
  // The changes build on each other: each starts from the scroll position and size that the one
  // before it left.
  const struct {
    const char* change;
    std::function<void()> apply;
  } changes[] = {
      {"scrolled back while closed", [&] { scroll->verticalScrollBar()->setValue(0); }},
      {"pane widened", [&] { pane->resize(420, 220); }},
      {"pane narrowed and shortened", [&] { pane->resize(300, 180); }},
  };
  for (const auto& each : changes) {
    SCOPED_TRACE(each.change);
    // Closed before the change, so there is no open picker to follow the button; the right anchor
    // has to be worked out by the next click.
    picker.setPresented(false);
    each.apply();
    settle();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(picker.isPresented());
    EXPECT_EQ(picker.anchor(), InspectorPaneView::paneRect(add));
  }

  // Resized while open: the anchor moves with the button.
  const QRectF before = InspectorPaneView::paneRect(add);
  pane->resize(460, 180);
  settle();
  // Makes sure that the resize really moved the button; otherwise the next check would also pass
  // with an anchor that never changed.
  EXPECT_NE(InspectorPaneView::paneRect(add), before);
  EXPECT_EQ(picker.anchor(), InspectorPaneView::paneRect(add));
}

// Written cards (text and sticky notes) whose generation failed lead back to it through the recovery strip, which
// picks the generation tab only where the card offers one; written cards fill the visible pane, media cards keep
// their own height.
TEST_F(InspectorSubjectContentTest, WrittenCardsOfferRecoveryAndFillThePane) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  // The flag requested records a generation request on the card, which gives it a generation tab.
  // The failed text card with a request therefore opens on that tab and shows neither the strip
  // nor the filling text content, while the finished one stays on its own content.
  const struct {
    const char* name;
    CardKind kind;
    std::optional<Phase> phase;
    bool requested;
    bool strip;
    bool fills;
  } cases[] = {
      {"failed text card", CardKind::text, Phase::failed(QStringLiteral("quota")), false, true, true},
      {"failed sticky note", CardKind::stickyNote, Phase::failed(QStringLiteral("quota")), false, true, true},
      {"failed requested text card, on its generation tab", CardKind::text, Phase::failed(QStringLiteral("quota")),
       true, false, false},
      {"finished text card", CardKind::text, Phase::complete(), true, false, true},
      {"plain sticky note", CardKind::stickyNote, std::nullopt, false, false, true},
      {"failed video card", CardKind::video, Phase::failed(QStringLiteral("quota")), true, false, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // All rows reuse one card, so each writes the kind, the phase and the request, even when
    // empty; a request left from an earlier row would change which tab opens.
    editor->canvasState().updateCardWithoutHistory(cardA(), [&](CanvasCard& card) {
      card.kind = each.kind;
      card.metadata.generationPhase = each.phase;
      card.metadata.pendingRequest =
          each.requested ? std::optional<GenerationRequest>(GenerationRequest{}) : std::nullopt;
    });
    editor->canvasState().selectCard(cardA(), false);
    settle();
    auto* scroll = pane->findChild<QScrollArea*>(QStringLiteral("inspector-content-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The first item in the scroll area's layout is the content made for the subject; its height
    // is compared with the visible viewport.
    QWidget* content = scroll->widget()->layout()->itemAt(0)->widget();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->findChild<InspectorGenerationRecoveryStrip*>() != nullptr, each.strip);
    EXPECT_EQ(content->height() >= scroll->viewport()->height(), each.fills);

    // The strip's click, with and without a generation tab to go to.
    for (const bool offered : {false, true}) {
      InspectorSelectionPresentation presentation = InspectorSelectionPresentation::derive(*editor);
      // Overrides what was derived from the card, so the same strip can be clicked with and
      // without a generation tab on offer.
      presentation.tabPolicy.generationEnabled = offered;
      std::optional<InspectorSelectionTab> picked;
      // Made directly, outside the pane, so that the test's own callback receives the tab choice.
      // It has no parent, hence the unique_ptr.
      std::unique_ptr<QWidget> made(
          InspectorSubjectContent::make(*editor, presentation, InspectorSelectionTab::primary,
                                        [&picked](InspectorSelectionTab tab) { picked = tab; }));
      ASSERT_NE(made, nullptr);
      auto* strip = made->findChild<InspectorGenerationRecoveryStrip*>();
      // Content without a strip has nothing to click; whether a strip belongs there was already
      // checked in the pane above.
      if (!strip) continue;
      strip->click();
      // Without a generation tab the click must not call the callback at all, so picked stays
      // empty.
      EXPECT_EQ(picked, offered ? std::optional(InspectorSelectionTab::generation) : std::nullopt);
    }
    // The next row selects the same card again; clearing first makes that a real change of
    // selection, so the pane builds its content for the new values.
    editor->canvasState().clearSelection();
    settle();
  }
}

// On the generation tab a card with a recorded request, or a clip made from one, shows how it was generated: the
// status while generating or after a failure, the recipe otherwise; the primary tab keeps the card's own content.
TEST_F(InspectorSubjectContentTest, TheGenerationTabShowsTheGenerationGroups) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  GenerationRequest request;
  request.prompt = QStringLiteral("A lighthouse at dusk");
  // A missing phase with a recorded request stands for a card that is saved but not generating.
  // Its row goes through the clip, which has to find the request on its source card.
  const struct {
    const char* name;
    std::optional<Phase> phase;
    bool viaClip;
    const char* group;
    const char* shown;
  } cases[] = {
      {"generating card", Phase::generating(0.4), false, "generation-status-group", "Generating"},
      {"failed card", Phase::failed(QStringLiteral("  The model is busy. ")), false, "generation-status-group",
       "Failed"},
      {"finished card", Phase::complete(), false, "generation-recipe-group", "A lighthouse at dusk"},
      {"clip of a saved card", std::nullopt, true, "generation-recipe-group", "A lighthouse at dusk"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    editor->canvasState().updateCardWithoutHistory(cardA(), [&](CanvasCard& card) {
      // Every row has a request, since the generation tab is offered for a recorded one; only the
      // phase decides between the status and the recipe.
      card.metadata.pendingRequest = request;
      card.metadata.generationPhase = each.phase;
    });
    if (each.viaClip) {
      // The clip shows a recipe only because this card is its source; if the fixture linked
      // another card, the request set above would not be the one inspected.
      ASSERT_EQ(editor->sourceCard(clipA())->id, cardA());
      timeline().selectClip(clipA(), false);
    } else {
      editor->canvasState().selectCard(cardA(), false);
    }
    settle();
    pane->selectTab(InspectorSelectionTab::generation);
    settle();
    // Asserted because the checks below would otherwise look at the primary tab's widgets.
    ASSERT_EQ(pane->shownTab(), InspectorSelectionTab::generation);
    QWidget* group = pane->findChild<QWidget*>(QString::fromUtf8(each.group));
    ASSERT_NE(group, nullptr);
    const QList<QLabel*> labels = group->findChildren<QLabel*>();
    // One label has to match the whole text, so "Failed" inside a longer sentence would not count.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&](QLabel* label) { return label->text() == QString::fromUtf8(each.shown); }));
    // The modifier list and the tags row belong to the primary tab and must be gone here, not
    // merely covered.
    EXPECT_EQ(pane->findChild<InspectorModifiersSection*>(), nullptr);
    EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("inspector-card-tags")), nullptr);

    // Only the saved and the finished rows go on to the primary tab. The test for a missing phase
    // comes first, so the phase is read only when there is one.
    if (!each.phase || each.phase->kind == Phase::Kind::complete) {
      pane->selectTab(InspectorSelectionTab::primary);
      settle();
      EXPECT_EQ(pane->findChild<QWidget*>(QString::fromUtf8(each.group)), nullptr);
    }
    editor->canvasState().clearSelection();
    // A row selects either a card or a clip, so both selections are cleared; a leftover clip would
    // still be part of what the next row inspects.
    timeline().clearSelection();
    settle();
  }
}

// The groups follow the inspected card: a running generation that fails switches to the failed view in place, and
// its settled credits show as they arrive.
TEST_F(InspectorSubjectContentTest, TheGenerationGroupsFollowTheCardAsItsGenerationEnds) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  GenerationRequest request;
  request.prompt = QStringLiteral("A lighthouse at dusk");
  editor->canvasState().updateCardWithoutHistory(cardA(), [&](CanvasCard& card) {
    card.metadata.pendingRequest = request;
    card.metadata.generationPhase = Phase::generating(0.2);
  });
  editor->canvasState().selectCard(cardA(), false);
  settle();
  pane->selectTab(InspectorSelectionTab::generation);
  settle();
  EXPECT_NE(pane->findChild<QWidget*>(QStringLiteral("generation-running-meter")), nullptr);
  // The phase and the credits change in one update, with no new selection and no new choice of
  // tab, so the switch from the meter to the failed view has to come from the card's change alone.
  editor->canvasState().updateCardWithoutHistory(cardA(), [&](CanvasCard& card) {
    card.metadata.generationPhase = Phase::failed(QStringLiteral("Connection lost"));
    card.metadata.settledGenerationCredits = 3;
  });
  settle();
  EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("generation-running-meter")), nullptr);
  auto* credits = pane->findChild<QWidget*>(QStringLiteral("failed-generation-credits"));
  ASSERT_NE(credits, nullptr);
  const QList<QWidget*> values = credits->findChildren<QWidget*>(QStringLiteral("failed-generation-pill-value"));
  // Exactly one pill: the credits appear once and do not pile up as the group is rebuilt.
  ASSERT_EQ(values.size(), 1);
  EXPECT_EQ(values.first()->accessibleName(), QStringLiteral("3 credits used"));
  EXPECT_EQ(pane->findChildren<QWidget*>(QStringLiteral("inspector-generation-retry")).size(), 0)
      << "the status group offers no actions inside the pane";
}

// The word depends on the phase alone: no phase gives "Saved", and a failure with a blank message
// still gives "Failed".
TEST(GenerationGroupsTest, StateWordsFollowThePhase) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  const struct {
    std::optional<Phase> phase;
    const char* word;
  } cases[] = {
      {std::nullopt, "Saved"},
      {Phase::generating(0.4), "Generating"},
      {Phase::failed(QStringLiteral(" ")), "Failed"},
      {Phase::complete(), "Complete"},
  };
  for (const auto& each : cases) {
    CanvasCard card;
    card.metadata.generationPhase = each.phase;
    EXPECT_EQ(generationStateWord(card), QString::fromUtf8(each.word));
  }
}

// An edit in one clip's modifier editors stops playback and the canvas preview, folds its changes into one undo
// step, and ends the folding when it ends.
TEST_F(InspectorSubjectContentTest, EditingAModifierPausesAndFoldsIntoOneStep) {
  timeline().selectClip(clipA(), false);
  settle();
  auto* section = pane->findChild<InspectorModifiersSection*>();
  ASSERT_NE(section, nullptr);
  int previewPauses = 0;
  editor->playback().onPauseCanvasPreviewForEditing = [&previewPauses] { ++previewPauses; };
  timeline().setPlaying(true);
  // The test calls these two itself in place of the press and release of a drag. They are taken
  // from the section's environment, the same place where the modifier editors find them.
  const auto began = VornFoundation::ViewEnvironment::value(section, VornFoundation::Environment::valueEditingBegan);
  const auto ended = VornFoundation::ViewEnvironment::value(section, VornFoundation::Environment::valueEditingEnded);
  ASSERT_TRUE(began && ended);

  ModifierEditorHost* row = section->hosts().first();
  QTest::mouseClick(row->expandButton(), Qt::LeftButton);
  auto* view = qobject_cast<inspector::OpacityModifierView*>(row->editor());
  ASSERT_NE(view, nullptr);
  // Counted after the row is open, so that only steps made by the edit itself are compared.
  const qsizetype stepsBefore = editor->historyStore().undoCount();
  began();
  EXPECT_FALSE(timeline().isPlaying());
  EXPECT_EQ(previewPauses, 1);
  view->slider()->options().value.set(0.7);
  // Moves the fixture's clock between the two writes, so they cannot end up in one step merely
  // because they carry the same time; the began and ended calls have to hold them together.
  clockSeconds += 0.5;
  view->slider()->options().value.set(0.3);
  ended();
  EXPECT_FALSE(editor->valueGestureArmed());
  // Two writes, 0.7 and then 0.3, make one step, and the undo below goes straight back to 1.0
  // without stopping at 0.7.
  EXPECT_EQ(editor->historyStore().undoCount(), stepsBefore + 1);
  editor->undo();
  EXPECT_DOUBLE_EQ(OpacityModifier::opacity(timeline().findClip(clipA())->clip.modifiers.first()), 1.0);
}

// Each list that holds names gives one row, Shared before Mixed, with the names joined by a comma
// and a space. Only when both are empty does the single Stack row with "None" appear.
TEST(MultiClipModifierCoverageTest, RowsFollowWhichListsHoldNames) {
  using Rows = QList<QPair<QString, QString>>;
  const QStringList none;
  const QStringList shared{QStringLiteral("Blur"), QStringLiteral("Film Grain")};
  const QStringList mixed{QStringLiteral("Adjust")};
  // The parentheses around the expected rows keep the macro from splitting the braced list at its
  // commas.
  EXPECT_EQ(MultiClipModifierCoverage::rows(none, none), (Rows{{QStringLiteral("Stack"), QStringLiteral("None")}}));
  EXPECT_EQ(MultiClipModifierCoverage::rows(shared, none),
            (Rows{{QStringLiteral("Shared"), QStringLiteral("Blur, Film Grain")}}));
  EXPECT_EQ(MultiClipModifierCoverage::rows(none, mixed), (Rows{{QStringLiteral("Mixed"), QStringLiteral("Adjust")}}));
  EXPECT_EQ(MultiClipModifierCoverage::rows(shared, mixed),
            (Rows{{QStringLiteral("Shared"), QStringLiteral("Blur, Film Grain")},
                  {QStringLiteral("Mixed"), QStringLiteral("Adjust")}}));
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

TEST_F(InspectorSubjectContentTest, CardsShowTheirSourceOrTheirCount) {
  editor->canvasState().selectCard(cardA(), false);
  settle();
  EXPECT_NE(pane->findChild<QWidget*>(QStringLiteral("inspector-card-source")), nullptr);

  editor->canvasState().selectCard(cardB(), true);
  // The second card joins the first, and the source row gives way to a sentence with the count and
  // the shared media kind.
  settle();
  auto* count = pane->findChild<QLabel*>(QStringLiteral("inspector-multi-card-count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("2 video canvas items selected"));
}

// A tag typed into one card's tags row lands on the card as one undoable step, its new tag kept in the project's
// registry, and the row shows what the card holds afterwards.
TEST_F(InspectorSubjectContentTest, OneCardsTagsRowEditsTheCardsTags) {
  editor->canvasState().selectCard(cardA(), false);
  settle();
  auto* field = pane->findChild<VornFoundation::TagRegistryField*>();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(pane->findChild<QWidget*>(QStringLiteral("inspector-card-tags")), nullptr);
  EXPECT_TRUE(field->pills().isEmpty());

  field->openAddField();
  field->addLineEdit()->setText(QStringLiteral("  Interview "));
  field->commitAddField();
  // A copy of the card's ids, kept for the comparison after the removal and its undo.
  const QList<QUuid> tags = editor->canvasState().card(cardA())->tagIDs;
  ASSERT_EQ(tags.size(), 1);
  // The card stores only ids; the name is looked up in the project's registry, where it has lost
  // the spaces typed around it.
  ASSERT_EQ(editor->fullProject().tagRegistry.tagsWithIDs(tags).size(), 1);
  EXPECT_EQ(editor->fullProject().tagRegistry.tagsWithIDs(tags).first().name, QStringLiteral("Interview"));
  EXPECT_EQ(field->pills().size(), 1);

  QTest::mouseClick(field->removeButton(0), Qt::LeftButton);
  EXPECT_TRUE(editor->canvasState().card(cardA())->tagIDs.isEmpty());
  // Brings back the removed tag with the same id; adding it was an earlier step and stays in
  // place.
  editor->undo();
  EXPECT_EQ(editor->canvasState().card(cardA())->tagIDs, tags) << "the removal is one undo step";
}

TEST_F(InspectorSubjectContentTest, ClipsOfDifferentKindsGetTheSentenceAndNoAdder) {
  Track audio;
  audio.id = QUuid::createUuid();
  audio.type = Track::TrackType::audio;
  // Copied from the video clip to get valid contents, then given its own id: with the old one,
  // selecting the sound would name the video clip as well.
  Clip sound = timeline().findClip(clipA())->clip;
  sound.id = QUuid::createUuid();
  sound.mediaKind = CardKind::audio;
  sound.startTime = 0;
  // Comes after the fields are set, because the list holds its own copy of the clip and later
  // changes to sound would not reach it.
  audio.clips = {sound};
  Timeline withAudio = timeline().timeline();
  withAudio.tracks.append(audio);
  // The whole changed copy of the timeline is committed before the selection, so the new clip's id
  // can be found when it is selected.
  timeline().commitTimeline(withAudio);
  timeline().selectClip(clipA(), false);
  timeline().selectClip(sound.id, true);
  settle();
  auto* sentence = pane->findChild<QLabel*>(QStringLiteral("inspector-multi-clip-kind-note"));
  ASSERT_NE(sentence, nullptr);
  EXPECT_EQ(sentence->text(), InspectorSubjectContent::kMixedKindsSentence);
  EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("inspector-multi-clip-modifier-adder")), nullptr);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// A text card Text Studio can work on shows the studio in place of its text block; a sticky note and a text card
// still being generated keep the block, and inspecting them lets the editor's studio go.
TEST_F(InspectorSubjectContentTest, ATextCardShowsTextStudioInPlaceOfItsTextBlock) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  // The rows alternate between two cards, and each studio row is followed by one that must not
  // have the studio. A generating phase holds the studio back; a completed one allows it again.
  const struct {
    const char* name;
    QUuid card;
    CardKind kind;
    std::optional<Phase> phase;
    bool studio;
  } cases[] = {
      {"text card", cardA(), CardKind::text, std::nullopt, true},
      {"text card still generating", cardB(), CardKind::text, Phase::generating(0.4), false},
      {"finished generated text card", cardA(), CardKind::text, Phase::complete(), true},
      {"sticky note", cardB(), CardKind::stickyNote, std::nullopt, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // Kind, phase and text are written for every row, because each card comes up twice in
    // different roles.
    editor->canvasState().updateCardWithoutHistory(each.card, [&](CanvasCard& card) {
      card.kind = each.kind;
      card.metadata.generationPhase = each.phase;
      card.metadata.scriptText = QStringLiteral("Once upon a time.");
    });
    editor->canvasState().selectCard(each.card, false);
    settle();
    auto* scroll = pane->findChild<QScrollArea*>(QStringLiteral("inspector-content-scroll"));
    ASSERT_NE(scroll, nullptr);
    QWidget* panel = scroll->findChild<QWidget*>(QStringLiteral("text-studio-panel"));
    EXPECT_EQ(panel != nullptr, each.studio);
    // Exactly one of the two is present: the text block is missing whenever the studio is shown,
    // and there whenever it is not.
    EXPECT_EQ(scroll->findChild<TextPropertyGroup*>() != nullptr, !each.studio);
    // The editor's own studio object follows the pane: it exists while a suitable card is
    // inspected and is null for a card that keeps its text block.
    EXPECT_EQ(editor->textStudio() != nullptr, each.studio);
    if (panel) {
      EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("text-studio-reader")), nullptr);
      auto* versions = panel->findChild<QWidget*>(QStringLiteral("text-studio-versions"));
      ASSERT_NE(versions, nullptr);
      // A card whose text was only just set has a single version, finished generation or not.
      EXPECT_EQ(versions->property("accessibilityValue").toString(), QStringLiteral("V1"));
      // The panel keeps a usable height inside the scroll area instead of shrinking to what its
      // text needs.
      EXPECT_GE(panel->height(), 360);
    }
    editor->canvasState().clearSelection();
    settle();
  }
}

}  // namespace
}  // namespace vorn::test
