/*
 * Drives the generation panel and its system-prompt picker with key presses, clicks and direct
 * calls, then checks what reached the editor's active draft, the prompt store and the popup
 * portal. Most panel tests open a draft, show a panel for that draft's id, act, settle, and then
 * read the draft or the widgets. The editor and lastDraft come from the fixture and are shared
 * with the panel, so swapping the active draft behind a panel is how the cases of a panel without
 * its draft are set up. The picker tests build the overlay directly on the same editor and store,
 * and count its requests to close through a callback.
 */
#include "GenerationPanelFixture.h"
#include "design/inputs/TagRegistryField.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/interaction/WindowInteractionHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "generation/SystemPromptsStore.h"
#include "generation/views/GenerationAttachmentsSection.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/GenerationPickActiveCue.h"
#include "generation/views/GenerationSystemPromptOverlay.h"
#include "generation/views/PropertyTileGrid.h"
#include "generation/views/PropertyValueTile.h"
#include "media/HardwareProfile.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace vorn::test {
namespace {

using Value = GenerationPropertyValue;

// A panel belongs to the draft id it was shown for. The test takes one panel through three states:
// its own draft open, another draft open, and no draft open.
TEST_F(GenerationPanelTest, EditsWriteBackOnlyWhileThePanelsDraftIsOpen) {
  const PromptDraft first = openDraft(CardKind::image);
  GenerationPanel* panel = show(first.id);
  QTest::keyClicks(panel->titleField(), QStringLiteral("Dusk"));
  // Read without settling: the write to the draft happens during the key press, and only the
  // refresh of the widgets is put off.
  EXPECT_EQ(editor->generation().activeGenerationDraft()->title, QStringLiteral("Dusk"));

  // Another draft opened: the panel's edits change neither draft.
  const PromptDraft second = openDraft(CardKind::video);
  panel->setTitle(QStringLiteral("Lost"));
  panel->setPropertyValue(Value::integer(3), QStringLiteral("seed"));
  // The whole draft is compared, so a stray title or a stray seed would each fail here.
  EXPECT_EQ(*editor->generation().activeGenerationDraft(), second);

  // Closed: the fallback shows (its kind and title), controls read empty and typing is dropped.
  editor->generation().closeGenerationDraft();
  lastDraft = first;
  lastDraft->title = QStringLiteral("Dusk");
  settle();
  // The header text comes from the fallback's kind, image. The title field edits the open draft,
  // so it stays empty although lastDraft holds "Dusk".
  EXPECT_EQ(panel->headerTitle()->text(), QStringLiteral("NEW IMAGE GENERATION"));
  EXPECT_EQ(panel->titleField()->text(), QString());
  QTest::keyClicks(panel->promptField(), QStringLiteral("x"));
  // Settle before reading the field, so that the refresh can bring its text back in line with the
  // missing draft.
  settle();
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  EXPECT_EQ(panel->promptField()->toPlainText(), QString());
  // The close button of a panel whose draft is gone does nothing.
  editor->generation().setActiveGenerationDraft(second);
  clickOn(find(QStringLiteral("generation-draft-close")));
  // A close that ignored the panel's id would leave no active draft here, because second is the
  // one that is open.
  EXPECT_EQ(editor->generation().activeGenerationDraft(), second);
}

TEST_F(GenerationPanelTest, TypingRefreshesOncePerTurnKeepingFocusAndCaret) {
  const PromptDraft draft = openDraft(CardKind::image);
  GenerationPanel* panel = show(draft.id, true);
  panel->promptField()->setFocus();
  QTest::keyClicks(panel->promptField(), QStringLiteral("a fox"));
  settle();
  EXPECT_EQ(editor->generation().activeGenerationDraft()->prompt, QStringLiteral("a fox"));
  // Both baselines are taken after a settle, so the refreshes from showing, focusing and typing "a
  // fox" are not counted below.
  const int before = panel->refreshCount();
  const int builds = panel->snapshotBuildCount();
  // What an input method commits at once: one write, one refresh, one snapshot for the key.
  panel->promptField()->insertPlainText(QStringLiteral(" 👩‍👩‍👧"));
  settle();
  EXPECT_EQ(editor->generation().activeGenerationDraft()->prompt, QStringLiteral("a fox 👩‍👩‍👧"));
  EXPECT_EQ(panel->refreshCount() - before, 1);
  EXPECT_EQ(panel->snapshotBuildCount() - builds, 1);
  EXPECT_TRUE(panel->promptField()->hasFocus());
  // The caret counts UTF-16 units: 5 for "a fox", 1 for the space and 8 for the family emoji
  // (three surrogate pairs and two joiners), so it stands at 14. A refresh that set the text again
  // would send it back to the start.
  EXPECT_EQ(panel->promptField()->textCursor().position(), panel->promptField()->toPlainText().size());
  // The label counts what a reader sees as characters, not UTF-16 units: 5 for "a fox", 1 for the
  // space and 1 for the whole joined emoji make 7.
  EXPECT_EQ(find<QLabel>(QStringLiteral("generation-prompt-count"))->text(), QStringLiteral("7"));
}

// Counts the paint events each widget receives while it is installed on the application.
class PaintCounter : public QObject {
 public:
  // A filter on the application sees an event before the target widget does, so no widget has to
  // be registered in advance.
  PaintCounter() { qApp->installEventFilter(this); }
  // Counting ends with the object's lifetime, which is why a test can limit it with a block.
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  // value() gives 0 for a widget that has no entry, so "never painted" needs no special case.
  int paints(const QObject* widget) const { return m_counts.value(widget); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_counts[watched];
    // False passes the event on. Returning true would swallow the paint and leave the widgets
    // undrawn while they are being counted.
    return false;
  }

 private:
  // Keyed by address only; the pointers are never dereferenced.
  QHash<const QObject*, int> m_counts;
};

TEST_F(GenerationPanelTest, AKeystrokeRedrawsWhatItChangedAndNotTheTilesOrMenuTriggers) {
  PromptDraft draft = openDraft(CardKind::image);
  // The seed value gives the grid a tile that the second half of the test can change.
  draft.extraProperties.insert(QStringLiteral("seed"), Value::integer(3));
  editor->generation().setActiveGenerationDraft(draft);
  GenerationPanel* panel = show(draft.id, true);
  PropertyValueTile* seed = panel->tileGrid()->tileFor(QStringLiteral("seed"));
  ASSERT_NE(seed, nullptr);
  panel->promptField()->setFocus();
  // Lets the paints from showing the panel and moving the focus finish before a counter exists.
  settle();

  {
    PaintCounter counter;
    QTest::keyClicks(panel->promptField(), QStringLiteral("fog"));
    settle();
    // QPlainTextEdit draws its text on its viewport, so the viewport gets the paint event. This
    // check also proves that painting took place, without which the zeros below would mean
    // nothing.
    EXPECT_GT(counter.paints(panel->promptField()->viewport()), 0);
    for (PropertyValueTile* tile : panel->tileGrid()->findChildren<PropertyValueTile*>())
      EXPECT_EQ(counter.paints(tile), 0) << tile->objectName().toStdString();
    EXPECT_EQ(counter.paints(panel->modelTrigger()), 0);
    EXPECT_EQ(counter.paints(panel->addPropertyTrigger()), 0);
  }

  // A value that does change still reaches its tile.
  PaintCounter counter;
  // The counter above is a new one and starts from zero, so the count for the seed tile comes from
  // this change and not from the typing.
  panel->setPropertyValue(Value::integer(7), QStringLiteral("seed"));
  settle();
  EXPECT_EQ(seed->displayText(), QStringLiteral("7"));
  EXPECT_GT(counter.paints(seed), 0);
}

TEST_F(GenerationPanelTest, SlotsFollowTheDraftsKind) {
  const PromptDraft audio = openDraft(CardKind::audio);
  GenerationPanel* panel = show(audio.id);
  // The slots may have different parents, so their tops are compared in the panel's coordinates.
  const auto top = [panel](QWidget* widget) { return widget->mapTo(panel, QPoint(0, 0)).y(); };
  ASSERT_TRUE(panel->audioSlot()->isVisible());
  ASSERT_TRUE(panel->attachmentsSlot()->isVisible());
  EXPECT_LT(top(panel->modelTrigger()), top(panel->audioSlot()));
  EXPECT_LT(top(panel->audioSlot()), top(panel->attachmentsSlot()));

  openDraft(CardKind::music);
  // A panel keeps to the id it is given, so each kind needs a panel of its own; the audio panel
  // does not turn into a music one.
  GenerationPanel* music = show(editor->generation().activeGenerationDraft()->id);
  EXPECT_FALSE(music->audioSlot()->isVisible());
  // A sticky note's panel: its own title, details, prompt and model only.
  openDraft(CardKind::stickyNote);
  GenerationPanel* note = show(editor->generation().activeGenerationDraft()->id);
  EXPECT_EQ(note->headerTitle()->text(), QStringLiteral("NEW GENERATION"));
  EXPECT_FALSE(note->attachmentsSlot()->isVisible());
  EXPECT_FALSE(note->propertiesSlot()->isVisible());
}

TEST_F(GenerationPanelTest, TheCueShowsOnlyForThisDraftsReferencePickAndRemovalsFollowTheWriteBackRule) {
  const PromptDraft draft = openDraft(CardKind::image);
  PromptDraft attached = draft;
  // The same card is listed twice on purpose, with another between. The button title counts
  // entries, so it says 3 and not 2, and the removal below has two occurrences to take out.
  attached.attachedCardIDs = {uuid(kCardID), QUuid::createUuid(), uuid(kCardID)};
  editor->generation().setActiveGenerationDraft(attached);
  GenerationPanel* panel = show(draft.id);
  GenerationAttachmentsSection* section = panel->attachmentsSection();
  ASSERT_TRUE(panel->attachmentsSlot()->isVisible());
  EXPECT_EQ(panel->attachButtonTitle(), QStringLiteral("Attach (3)"));

  // The cue needs two things at once: the pick must come from this panel's draft and must not aim
  // at a video frame. The cases below break one condition at a time.
  InputSelectionMode picking;
  picking.acceptedInputKinds = {CardKind::image, CardKind::text};
  picking.picked = {uuid(kCardID)};
  const struct {
    const char* name;
    std::optional<QUuid> source;
    bool frame;
    bool cue;
  } cases[] = {
      {"this draft's references", draft.id, false, true},
      {"this draft's frame", draft.id, true, false},
      {"another draft's references", QUuid::createUuid(), false, false},
  };
  for (const auto& c : cases) {
    picking.sourceDraftID = c.source;
    // Setting a frame target turns the same pick from one for references into one for the start
    // frame.
    picking.videoFrameTarget = c.frame ? std::optional(InputSelectionMode::VideoFrameTarget::startFrame) : std::nullopt;
    editor->canvasState().setInputSelection(picking);
    settle();
    EXPECT_EQ(panel->isPickingReferences(), c.cue) << c.name;
    EXPECT_EQ(section->cue()->isVisible(), c.cue) << c.name;
    // Grid and cue take each other's place, so exactly one of them shows in each case.
    EXPECT_EQ(section->grid()->isVisible(), !c.cue) << c.name;
    // The staged ids mirror the canvas selection even where the cue is hidden, so they cannot be
    // used to tell whose pick is running.
    EXPECT_EQ(panel->stagedReferenceIDs(), picking.picked) << c.name;
  }
  editor->canvasState().setInputSelection(std::nullopt);

  // Every occurrence leaves; another draft open, removals and cleared frames change nothing.
  panel->removeAttachment(uuid(kCardID));
  // From card, other, card the two equal entries go and index 1 is left.
  EXPECT_EQ(editor->generation().activeGenerationDraft()->attachedCardIDs,
            QList<QUuid>{attached.attachedCardIDs.at(1)});
  const PromptDraft other = openDraft(CardKind::video);
  PromptDraft framed = other;
  // Gives the open draft a frame that clearStartFrame() would visibly remove if the panel wrote to
  // the wrong draft.
  framed.videoStartFrameCardID = uuid(kCardID);
  editor->generation().setActiveGenerationDraft(framed);
  panel->clearStartFrame();
  panel->removeAttachment(attached.attachedCardIDs.at(1));
  EXPECT_EQ(*editor->generation().activeGenerationDraft(), framed);
  // The panel of the fallback draft still starts a pick, for the fallback draft.
  lastDraft = draft;
  panel->beginReferencePick();
  ASSERT_TRUE(editor->canvasState().inputSelection());
  // The video draft is still the active one, so a pick that took the active draft would carry
  // other.id here.
  EXPECT_EQ(editor->canvasState().inputSelection()->sourceDraftID, draft.id);
}

TEST_F(GenerationPanelTest, OneMenuAtATimeClosedByEscapeOrAnOutsidePress) {
  const PromptDraft draft = openDraft(CardKind::image);
  GenerationPanel* panel = show(draft.id);
  clickOn(panel->addPropertyTrigger());
  EXPECT_EQ(panel->activeMenuID(), GenerationPromptMenuID::addProperty());
  // Two fields are free on a fresh image draft. In the model test below seed is already listed as
  // automatic, which leaves quality as the one to add.
  EXPECT_EQ(panel->addPropertyTrigger()->accessibilityValue(), QStringLiteral("2 properties available"));
  EXPECT_NE(panel->menuOverlay(), nullptr);
  // The model trigger closes the add-property list and opens its own menu in one step.
  clickOn(panel->modelTrigger());
  // One click is enough: the press outside the open list must not be used up by closing it.
  EXPECT_EQ(panel->activeMenuID(), GenerationPromptMenuID::model());
  EXPECT_EQ(panel->modelTrigger()->accessibilityValue(), QStringLiteral("IMG-A Model"));
  // The model menu opens below its trigger, 6 points down.
  auto* host = qobject_cast<VornFoundation::OverlayHost*>(panel->menuOverlay());
  ASSERT_NE(host, nullptr);
  // The two rectangles are compared directly, so the overlay's frame and the menu anchor must stay
  // in the same coordinates.
  EXPECT_EQ(host->surfaceFrame().top(), panel->menuAnchor(GenerationPromptMenuID::model())->bottom() + 6);
  EXPECT_EQ(panel->systemPromptTrigger()->accessibilityValue(), QStringLiteral("Collapsed"));
  // The key goes to the window and not to a widget in the menu, so closing must not depend on the
  // menu having the focus.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(panel->activeMenuID(), std::nullopt);
  EXPECT_EQ(panel->menuOverlay(), nullptr);

  clickOn(panel->modelTrigger());
  ASSERT_EQ(panel->activeMenuID(), GenerationPromptMenuID::model());
  // The header title is a plain label outside the menu, so the press has no effect of its own that
  // could hide a menu left open.
  clickOn(panel->headerTitle());
  EXPECT_EQ(panel->activeMenuID(), std::nullopt);
}

TEST_F(GenerationPanelTest, PlacementFollowsTheMenuAndTheAnchorsHalf) {
  using Placement = VornFoundation::OverlayPlacement;
  // The property editor flips with its anchor's position. The speaker voice menu stays below even
  // at 900, deep in the lower half, so the flip is not a rule for every menu.
  const struct {
    GenerationPromptMenuID id;
    double midY;
    Placement expected;
  } cases[] = {
      {GenerationPromptMenuID::propertyEditor(QStringLiteral("seed")), 600, Placement::aboveLeading},
      {GenerationPromptMenuID::propertyEditor(QStringLiteral("seed")), 500, Placement::belowLeading},
      {GenerationPromptMenuID::propertyEditor(QStringLiteral("seed")), 100, Placement::belowLeading},
      {GenerationPromptMenuID::addProperty(), 900, Placement::above},
      {GenerationPromptMenuID::model(), 100, Placement::below},
      {GenerationPromptMenuID::audioVoice(), 100, Placement::below},
      {GenerationPromptMenuID::speakerVoice(1), 900, Placement::below},
  };
  // The anchor starts 10 above midY and is 20 high, so its centre is midY. Half of the height of
  // 1000 is 500: a centre at 600 is past it and opens above, while one at exactly 500 still opens
  // below.
  for (const auto& c : cases)
    EXPECT_EQ(GenerationPanel::menuPlacement(c.id, QRectF(10, c.midY - 10, 100, 20), 1000), c.expected);
}

TEST_F(GenerationPanelTest, ChoosingAModelResetsValuesAndAddingAPropertyUsesItsDefault) {
  PromptDraft draft = openDraft(CardKind::image);
  // "sketch" differs from the model's default "photo", so the reset can be seen.
  draft.extraProperties.insert(QStringLiteral("style"), Value::string(QStringLiteral("sketch")));
  // A key in this set has no stored value but still has a tile, as the check on the grid shows.
  draft.unsetPropertyKeys.insert(QStringLiteral("seed"));
  editor->generation().setActiveGenerationDraft(draft);
  GenerationPanel* panel = show(draft.id);
  ASSERT_NE(panel->tileGrid()->tileFor(QStringLiteral("seed")), nullptr);

  // The same model again: every value back to the model's defaults, the automatic key kept.
  clickOn(panel->modelTrigger());
  auto* row = find<GenerationMenuRow>(QStringLiteral("generation-menu-item-img-a-model"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->accessibilityValue(), QStringLiteral("Selected"));
  clickOn(row);
  EXPECT_EQ(panel->activeMenuID(), std::nullopt);
  // "style" goes back to "photo", and "steps", which the draft did not hold, arrives with its
  // default of 20. "seed" gets no value because it stays automatic.
  EXPECT_EQ(editor->generation().activeGenerationDraft()->extraProperties,
            (QMap<QString, Value>{{QStringLiteral("style"), Value::string(QStringLiteral("photo"))},
                                  {QStringLiteral("steps"), Value::integer(20)}}));
  EXPECT_EQ(editor->generation().activeGenerationDraft()->unsetPropertyKeys, QSet<QString>{QStringLiteral("seed")});

  // The one addable field comes in with its default, and the list is then empty.
  clickOn(panel->addPropertyTrigger());
  clickOn(find(QStringLiteral("generation-menu-item-quality")));
  EXPECT_EQ(editor->generation().activeGenerationDraft()->extraProperties.value(QStringLiteral("quality")),
            Value::string(QStringLiteral("high")));
  // The trigger's text is refreshed later than the draft, so it is read only after settling.
  settle();
  EXPECT_EQ(panel->addPropertyTrigger()->accessibilityValue(), QStringLiteral("No properties available"));
  clickOn(panel->addPropertyTrigger());
  // The trigger still opens with nothing to offer; the menu then holds this label instead of rows.
  EXPECT_EQ(find<QLabel>(QStringLiteral("generation-menu-empty"))->text(),
            QStringLiteral("No more properties available"));
}

TEST_F(GenerationPanelTest, TheSystemPromptPickerShowsThroughThePortalAndSelectsForTheDraft) {
  const SystemPrompt saved =
      store->create(QStringLiteral("Noir"), QStringLiteral("Moody."), QStringLiteral("Film")).value();
  const PromptDraft draft = openDraft(CardKind::image);
  GenerationPanel* panel = show(draft.id);
  clickOn(panel->systemPromptTrigger());
  // The picker is shown by the portal under an id of the panel's own, so the portal is asked and
  // not menuOverlay().
  ASSERT_TRUE(portal->isPresenting(panel->systemPromptOverlayID()));
  EXPECT_EQ(portal->activeItem()->placement, VornFoundation::OverlayPlacement::leadingTop);
  EXPECT_EQ(panel->systemPromptTrigger()->accessibilityValue(), QStringLiteral("Expanded"));
  settle();
  auto* use = find(QStringLiteral("generation-system-prompt-use"));
  ASSERT_NE(use, nullptr);
  clickOn(use);
  // No row was clicked first: the one stored prompt has the focus when the picker opens, and Use
  // takes the focused prompt.
  EXPECT_EQ(editor->generation().activeGenerationDraft()->selectedSystemPromptID, saved.id);
  EXPECT_FALSE(portal->isPresented());
  // The portal and the panel's menu id must be cleared together; an id left behind would keep the
  // trigger reading as expanded.
  EXPECT_EQ(panel->activeMenuID(), std::nullopt);
  settle();
  EXPECT_EQ(find<QLabel>(QStringLiteral("generation-system-prompt-title"))->text(), QStringLiteral("Noir"));

  // Another menu opened while the picker shows dismisses it.
  clickOn(panel->systemPromptTrigger());
  ASSERT_TRUE(portal->isPresenting(panel->systemPromptOverlayID()));
  // Setting the id is all it takes. The panel closes whatever the old id was showing, so callers
  // need not dismiss the picker first.
  panel->setActiveMenuID(GenerationPromptMenuID::model());
  EXPECT_FALSE(portal->isPresented());
}

// ---- The system-prompt picker on its own --------------------------------------------------------------------------

class GenerationSystemPromptOverlayTest : public GenerationPanelTest {
 protected:
  // Builds a picker without a panel or portal. Closing only raises the counter and destroys
  // nothing, so the returned pointer can still be used after Use or No Prompt.
  GenerationSystemPromptOverlay* overlay(const QUuid& draftID) {
    auto* made = new GenerationSystemPromptOverlay(editor->generation(), draftID, *store, [this] { ++dismissals; });
    overlays.emplace_back(made);
    return made;
  }
  // Owns the pickers, which are made without a parent. As a member of the derived class it is
  // destroyed before the base fixture's own members.
  std::vector<std::unique_ptr<GenerationSystemPromptOverlay>> overlays;
  // One total for all pickers of a test, so the expected numbers keep rising from picker to
  // picker.
  int dismissals = 0;
};

TEST_F(GenerationSystemPromptOverlayTest, SearchFiltersAndMovesTheFocus) {
  const SystemPrompt a = store->create(QStringLiteral("Alpha"), QStringLiteral("calm"), QStringLiteral("docs")).value();
  const SystemPrompt b = store->create(QStringLiteral("Beta"), QStringLiteral("loud"), QStringLiteral("Film")).value();
  const SystemPrompt c =
      store->create(QStringLiteral("Gamma"), QStringLiteral("FILM grain"), QStringLiteral("x")).value();
  const PromptDraft draft = openDraft(CardKind::image);
  GenerationSystemPromptOverlay* picker = overlay(draft.id);
  // The draft has no prompt chosen, so the focus starts on the first stored one.
  EXPECT_EQ(picker->focusedPromptID(), a.id);

  // Spaces and line breaks alone count as no query, so all three prompts stay listed.
  picker->setSearchText(QStringLiteral("  \n "));
  EXPECT_EQ(picker->filteredPrompts().size(), 3);
  // A query that still matches the focused prompt keeps it and its edits.
  picker->setEditName(QStringLiteral("Alpha!"));
  picker->setSearchText(QStringLiteral("ALP"));
  EXPECT_EQ(picker->editName(), QStringLiteral("Alpha!"));
  // One that hides it loads the first match; matches keep the stored order.
  picker->setSearchText(QStringLiteral("FILM"));
  // Beta matches by its category "Film" and Gamma by its text "FILM grain". Together with "ALP"
  // above, this shows that name, category and text are all searched and that letter case is
  // ignored.
  ASSERT_EQ(picker->filteredPrompts().size(), 2);
  EXPECT_EQ(picker->filteredPrompts()[0].id, b.id);
  EXPECT_EQ(picker->filteredPrompts()[1].id, c.id);
  EXPECT_EQ(picker->focusedPromptID(), b.id);
  // Moving the focus loads the new prompt into the edit fields; the unsaved "Alpha!" is dropped
  // and not carried over to Beta.
  EXPECT_EQ(picker->editName(), QStringLiteral("Beta"));
  // Nothing matches: no focus, and without a chosen prompt the pane is empty.
  picker->setSearchText(QStringLiteral("zzz"));
  EXPECT_EQ(picker->currentPrompt(), std::nullopt);
  // With no prompt to load, the category field falls back to the default and not to an empty
  // string.
  EXPECT_EQ(picker->editCategory(), QStringLiteral("General"));
}

TEST_F(GenerationSystemPromptOverlayTest, SaveTrimsRevertRestoresAndDuplicateSelectsTheCopy) {
  const SystemPrompt a = store->create(QStringLiteral("Alpha"), QStringLiteral("calm"), QStringLiteral("docs")).value();
  const PromptDraft draft = openDraft(CardKind::image);
  GenerationSystemPromptOverlay* picker = overlay(draft.id);

  picker->setEditName(QStringLiteral("   "));
  // Changed and savable are separate questions: three spaces differ from "Alpha", but trimmed they
  // leave no name to save.
  EXPECT_TRUE(picker->hasUnsavedChanges());
  EXPECT_FALSE(picker->canSave());
  picker->revertEdits(*picker->currentPrompt());
  EXPECT_FALSE(picker->hasUnsavedChanges());

  picker->setEditName(QStringLiteral("Alpha "));
  // An empty category is allowed and is stored as "General", unlike an empty name, which blocks
  // saving.
  picker->setEditCategory(QString());
  picker->setEditBody(QStringLiteral("\ncalm\n"));
  ASSERT_TRUE(picker->canSave());
  picker->savePrompt();
  EXPECT_EQ(store->prompts()[0].name, QStringLiteral("Alpha"));
  EXPECT_EQ(store->prompts()[0].category, QStringLiteral("General"));
  // The text keeps its line breaks at both ends; trimming applies to the name.
  EXPECT_EQ(store->prompts()[0].prompt, QStringLiteral("\ncalm\n"));
  // Saving loads the stored values back into the fields. If "Alpha " stayed in the field, the
  // picker would go on reporting unsaved changes.
  EXPECT_EQ(picker->editName(), QStringLiteral("Alpha"));
  EXPECT_FALSE(picker->hasUnsavedChanges());

  // The copy is made from the stored prompt, appended, focused and chosen for the draft; the picker stays open.
  picker->setEditName(QStringLiteral("Unsaved edit"));
  picker->setSearchText(QStringLiteral("alp"));
  picker->duplicatePrompt(a.id);
  ASSERT_EQ(store->prompts().size(), 2);
  const SystemPrompt copy = store->prompts()[1];
  // Built from the stored "Alpha" and not from the field, which holds "Unsaved edit" at this
  // point.
  EXPECT_EQ(copy.name, QStringLiteral("Alpha Copy"));
  EXPECT_EQ(picker->searchText(), QString());
  EXPECT_EQ(picker->focusedPromptID(), copy.id);
  EXPECT_EQ(picker->editName(), QStringLiteral("Alpha Copy"));
  EXPECT_EQ(editor->generation().activeGenerationDraft()->selectedSystemPromptID, copy.id);
  EXPECT_EQ(dismissals, 0);

  // Create clears the search and shows the new prompt, saved and unchanged.
  picker->setSearchText(QStringLiteral("zzz"));
  picker->createPrompt();
  ASSERT_EQ(store->prompts().size(), 3);
  EXPECT_EQ(store->prompts()[2].name, QStringLiteral("New System Prompt"));
  EXPECT_EQ(picker->focusedPromptID(), store->prompts()[2].id);
  // The new prompt is already in the store and the fields equal it, so there is nothing to save.
  EXPECT_FALSE(picker->canSave());
}

TEST_F(GenerationSystemPromptOverlayTest, UseAndNoPromptChooseForTheDraftAndClose) {
  const SystemPrompt a = store->create(QStringLiteral("Alpha"), QStringLiteral("calm"), QStringLiteral("docs")).value();
  const PromptDraft draft = openDraft(CardKind::image);
  GenerationSystemPromptOverlay* picker = overlay(draft.id);

  // A blank name cannot be saved: Use selects the stored prompt unchanged and closes.
  picker->setEditName(QStringLiteral(" "));
  // The argument is the stored prompt, while the edits live in the picker. Use has to settle the
  // edits first and then choose by id.
  picker->usePrompt(*picker->currentPrompt());
  EXPECT_EQ(editor->generation().activeGenerationDraft()->selectedSystemPromptID, a.id);
  EXPECT_EQ(store->prompts()[0].name, QStringLiteral("Alpha"));
  EXPECT_EQ(dismissals, 1);

  // A valid edit is saved first.
  GenerationSystemPromptOverlay* again = overlay(draft.id);
  again->setEditName(QStringLiteral("Alpha 2"));
  again->usePrompt(*again->currentPrompt());
  EXPECT_EQ(store->prompts()[0].name, QStringLiteral("Alpha 2"));

  GenerationSystemPromptOverlay* none = overlay(draft.id);
  none->selectNoPrompt();
  // The draft had Alpha chosen from the steps before, so an empty choice proves that No Prompt
  // wrote to it.
  EXPECT_EQ(editor->generation().activeGenerationDraft()->selectedSystemPromptID, std::nullopt);
  EXPECT_EQ(dismissals, 3);

  // For a draft that is no longer open nothing is chosen, and it still closes.
  GenerationSystemPromptOverlay* stale = overlay(QUuid::createUuid());
  stale->usePrompt(a);
  EXPECT_EQ(editor->generation().activeGenerationDraft()->selectedSystemPromptID, std::nullopt);
  // One close each for the blank name, the saved edit, No Prompt and this picker makes 4.
  EXPECT_EQ(dismissals, 4);
}

}  // namespace
}  // namespace vorn::test
