/*
 * Runs a live inspector pane over a small open project and checks which header, tab strip, content
 * and dock it shows as the state behind it changes. A test changes the canvas, timeline or
 * interface flags, calls settle() so that the posted refresh runs, and then reads the pane;
 * reading sooner would see the old blocks. The blocks inside the pane are labels built by stub
 * factories, which also store what the pane hands them in fixture fields. Through those fields a
 * test can act as the content or the picker would, by choosing a tab or setting the presented
 * flag.
 */
#include "InspectorPaneFixture.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/inputs/InlineRenameField.h"
#include "design/overlay/OverlayHost.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/TimelineBuilders.h"
#include "editor/TimelineState.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/pane/InspectorSelectionTabStrip.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/pane/TimelineTransitionInspector.h"
#include "inspector/sections/InspectorHeaderView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn::test {
namespace {

// A window that records the presses that reach it, standing for the views behind the pane.
class PressRecorder : public QWidget {
 public:
  // Counts only presses that the widgets above left unaccepted, because Qt passes an ignored mouse
  // press on to the parent widget. It stays 0 as long as the pane or one of its children accepts
  // the press.
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

// The pane with the marker tool settable: the canvas turns the marker and eraser tools back into the select tool
// as soon as they are assigned, so a test cannot hold them through the canvas.
class MarkerSettablePane : public InspectorPaneView {
 public:
  using InspectorPaneView::InspectorPaneView;
  // Empty means the base class decides; true or false overrides it. Writing this field schedules
  // nothing, so a test has to call refresh() itself afterwards.
  std::optional<bool> forcedMarkerMode;
  bool isMarkerMode() const override { return forcedMarkerMode.value_or(InspectorPaneView::isMarkerMode()); }
};

// Opens the project once per test and builds the pane on request. The fields below are filled by
// the factories while the pane builds its blocks, so they hold nothing useful before makePane()
// has run.
class InspectorPaneViewTest : public InspectorPaneFixture {
 protected:
  // The editor has to be open before makePane(), which dereferences it. Each test gets its own
  // project, so a rename or an undo in one test does not carry over to the next.
  void SetUp() override {
    InspectorPaneFixture::SetUp();
    openPaneEditor();
  }

  // Stand-ins for the pane's blocks. The application passes the real ones (the marker card, the subject content,
  // the project settings page and the modifier picker) through applicationInspectorFactories in
  // src/app/ApplicationEditorFactories.cpp; tests/app checks them there.
  MarkerSettablePane& makePane(QWidget* parent = nullptr) {
    // The factories that store something capture the fixture, so the pane must not build blocks
    // after the fixture is gone. Each stub carries an object name because the pane puts it inside
    // a widget of its own, and the tests look it up with findChild, which searches descendants and
    // not the widget it is called on.
    InspectorPaneOptions options;
    options.factories.markerCard = [this](EditorState&, const QList<double>& presets) {
      markerPresets = presets;
      auto* card = new QLabel(QStringLiteral("marker"));
      card->setObjectName(QStringLiteral("test-marker-card"));
      return card;
    };
    options.factories.subjectContent = [this](EditorState&, const InspectorSelectionPresentation& presentation,
                                              InspectorSelectionTab,
                                              std::function<void(InspectorSelectionTab)> select) {
      // Replaced each time the content is built, so a test calls the callback that belongs to the
      // latest content. It lets a test ask for a tab from inside the content, a second route
      // beside clicking the strip.
      selectTabFromContent = select;
      auto* content = new QLabel(presentation.primaryTabTitle);
      content->setObjectName(QStringLiteral("test-subject"));
      return content;
    };
    options.factories.projectSettings = [](EditorState&) {
      auto* page = new QLabel(QStringLiteral("settings"));
      page->setObjectName(QStringLiteral("test-settings"));
      return page;
    };
    options.factories.recipeDock = [](EditorState&, const CanvasCard& card) {
      auto* dock = new QLabel(card.label);
      dock->setObjectName(QStringLiteral("test-recipe-dock"));
      return dock;
    };
    options.factories.modifierPicker = [this](InspectorKind, const QSet<QString>&,
                                              std::function<void(const ModifierDescriptor&)>,
                                              VornFoundation::Binding<bool> isPresented) {
      // The picker's own handle on whether it is shown. Setting it to false is how a test closes
      // the picker from the inside.
      pickerBinding = isPresented;
      return new QWidget;
    };
    pane = std::make_unique<MarkerSettablePane>(*editor, std::move(options), parent);
    // With a parent the caller places the pane and shows the window itself; only a pane without
    // one is sized and shown here.
    if (!parent) {
      pane->resize(320, 640);
      pane->show();
    }
    // Runs the events posted during construction, so a test starts from a pane that is up to date
    // with the editor.
    settle();
    return *pane;
  }

  CanvasState& canvas() { return editor->canvasState(); }
  TimelineState& timeline() { return editor->timelineState(); }

  // Owns the pane unless a parent was passed. In that case the parent deletes it too, so the test
  // has to release this pointer before the fixture is destroyed.
  std::unique_ptr<MarkerSettablePane> pane;
  QList<double> markerPresets;
  VornFoundation::Binding<bool> pickerBinding;
  std::function<void(InspectorSelectionTab)> selectTabFromContent;
};

// Marker mode outranks the selection: the clip stays selected all the way through, yet its header,
// strip and content give way to the marker card and come back when the mode ends.
TEST_F(InspectorPaneViewTest, MarkerModeReplacesHeaderStripAndContentUntilTheToolIsLeft) {
  MarkerSettablePane& view = makePane();
  timeline().selectClip(clipA(), false);
  settle();
  ASSERT_NE(view.headerBlock(), nullptr);
  EXPECT_EQ(view.contentIdentity(), "timeline-clip:" + clipA().toString(QUuid::WithoutBraces).toUpper());
  // A QPointer turns null when its widget is destroyed, so the check below tells a deleted content
  // from one that is merely hidden.
  const QPointer<QWidget> clipContent = view.contentChild();

  {
    view.forcedMarkerMode = true;
    // A direct call, with no settle() after it: the old content must be gone by the time refresh()
    // returns.
    view.refresh();
    EXPECT_EQ(view.headerBlock(), nullptr);
    EXPECT_EQ(view.tabStrip(), nullptr);
    EXPECT_TRUE(clipContent.isNull()) << "the marker card replaces the clip's content";
    EXPECT_EQ(view.contentIdentity(), "marker-tool");
    ASSERT_NE(view.contentChild(), nullptr);
    EXPECT_NE(view.contentChild()->findChild<QLabel*>(QStringLiteral("test-marker-card")), nullptr);
    EXPECT_EQ(view.contentChild()->findChild<QLabel*>(QStringLiteral("test-subject")), nullptr);
  }
  EXPECT_EQ(markerPresets, (QList<double>{1, 3, 6, 12}));

  // Hands the decision back to the base class. The canvas never held the marker tool, so the pane
  // returns to the clip that is still selected.
  view.forcedMarkerMode.reset();
  view.refresh();
  EXPECT_NE(view.headerBlock(), nullptr);
  EXPECT_NE(view.contentChild()->findChild<QLabel*>(QStringLiteral("test-subject")), nullptr);
}

TEST_F(InspectorPaneViewTest, TheOpenPickerClosesForANewSubjectOrTransitionAndOnlyClosesThroughItsBinding) {
  InspectorPaneView& view = makePane();
  // The content reaches the picker host through its view environment, which is how a block deep in
  // the pane can open the picker without being handed the host.
  EXPECT_EQ(
      VornFoundation::ViewEnvironment::value(view.contentChild(), inspector::InspectorEnvironment::modifierPickerHost),
      &view.pickerHost());
  canvas().selectCard(cardA(), false);
  settle();

  const auto present = [&] {
    // An ASSERT leaves only the function it stands in, here the lambda, so a failure is recorded
    // but the test goes on to its next line.
    view.pickerHost().present(InspectorKind::video, {}, QRectF(200, 40, 24, 24), [](const ModifierDescriptor&) {});
    ASSERT_NE(view.pickerLayer(), nullptr);
  };
  present();
  // Setting true on an open picker changes nothing; false closes it at once, without a settle() in
  // between.
  pickerBinding.set(true);
  EXPECT_TRUE(view.pickerHost().isPresented());
  pickerBinding.set(false);
  EXPECT_FALSE(view.pickerHost().isPresented()) << "the picker closes itself through its binding";
  EXPECT_EQ(view.pickerLayer(), nullptr);

  present();
  // The second card is a copy of the first with another id, label and position, so it is the
  // change of subject that closes the picker, not a change of kind.
  canvas().selectCard(cardB(), false);
  settle();
  EXPECT_FALSE(view.pickerHost().isPresented()) << "another card";

  present();
  timeline().setEditingTransition(editedCut());
  settle();
  EXPECT_FALSE(view.pickerHost().isPresented()) << "starting transition editing";

  present();
  // Leaving the transition returns to the card that was selected before, and that counts as a
  // change of subject as well.
  timeline().setEditingTransition(std::nullopt);
  settle();
  EXPECT_FALSE(view.pickerHost().isPresented()) << "ending transition editing";
}

// A scroll or resize moves the add button while the picker is open: the same picker follows it, keeping what was
// typed into it, and only a request for another kind builds a new one.
TEST_F(InspectorPaneViewTest, TheOpenPickerFollowsItsButtonWithoutBeingRebuilt) {
  InspectorPaneView& view = makePane();
  canvas().selectCard(cardA(), false);
  settle();
  ModifierPickerHost& host = view.pickerHost();
  host.present(InspectorKind::video, {}, QRectF(200, 40, 24, 24), [](const ModifierDescriptor&) {});
  const QPointer<VornFoundation::OverlayHost> layer = view.pickerLayer();
  ASSERT_NE(layer, nullptr);
  const QPointer<QWidget> content = layer->content();
  const QRectF before = layer->surfaceFrame();

  // The anchor moves from y 40 to y 100 with its size and x unchanged, so the surface must move
  // down by exactly 60; shifting the new frame up by 60 has to give the old one.
  host.setAnchor(QRectF(200, 100, 24, 24));
  EXPECT_EQ(view.pickerLayer(), layer.data());
  EXPECT_EQ(layer->content(), content.data()) << "the picker is not rebuilt";
  EXPECT_EQ(layer->options().anchor, QRectF(200, 100, 24, 24));
  EXPECT_EQ(layer->surfaceFrame().translated(0, -60), before);

  // Another kind replaces the picker: the old one goes without a hide, drawn at nothing until it is deleted.
  host.setKind(InspectorKind::audio);
  EXPECT_NE(view.pickerLayer(), layer.data());
  EXPECT_TRUE(content.isNull() || VornFoundation::isLetGo(content)) << "another kind replaces the picker";
  // A widget deleted with deleteLater() waits for an event loop to take the DeferredDelete event.
  // The test runs no loop, so it asks for that event type by name.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(content.isNull());
}

// Transition editing replaces the header, content and dock together and shows no strip. Selecting
// a clip clears the edited transition in the timeline state itself, and the pane follows at the
// next refresh.
TEST_F(InspectorPaneViewTest, SelectingAClipEndsTransitionEditing) {
  InspectorPaneView& view = makePane();
  canvas().selectCard(cardA(), false);
  settle();
  timeline().setEditingTransition(editedCut());
  settle();
  // The cast is on the content child itself, so the transition card is the content and not
  // something nested in it.
  EXPECT_NE(qobject_cast<TimelineTransitionInspectorCard*>(view.contentChild()), nullptr);
  EXPECT_NE(qobject_cast<TimelineTransitionInspectorHeader*>(view.headerRow()), nullptr);
  EXPECT_EQ(view.tabStrip(), nullptr);
  ASSERT_NE(view.dockRow(), nullptr);
  EXPECT_NE(view.dockRow()->findChild<QuietTransitionRemoveButton*>(), nullptr);

  timeline().selectClip(clipA(), false);
  settle();
  EXPECT_FALSE(timeline().editingTransition());
  EXPECT_EQ(view.contentIdentity(), "timeline-clip:" + clipA().toString(QUuid::WithoutBraces).toUpper());
  EXPECT_NE(qobject_cast<InspectorHeaderView*>(view.headerRow()), nullptr);
  EXPECT_EQ(view.dock(), nullptr);
}

TEST_F(InspectorPaneViewTest, NothingSelectedShowsAnEmptyScrollAreaWithoutACloseActionUntilSettingsArePresented) {
  InspectorPaneView& view = makePane();
  EXPECT_EQ(view.contentIdentity(), "empty");
  auto* scroll = qobject_cast<QScrollArea*>(view.contentChild());
  ASSERT_NE(scroll, nullptr);
  // The scroll area still has its inner widget; the check is that this widget has no descendants.
  EXPECT_TRUE(scroll->widget()->findChildren<QWidget*>().isEmpty());
  auto* header = qobject_cast<InspectorHeaderView*>(view.headerRow());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->closeButton(), nullptr);

  editor->interfaceFlags().setProjectSettingsPresented(true);
  settle();
  EXPECT_EQ(view.contentIdentity(), "project-settings");
  EXPECT_NE(view.contentChild()->findChild<QLabel*>(QStringLiteral("test-settings")), nullptr);
  // Fetched again because the refresh may have put another header in place; the earlier pointer
  // should not be used past that point.
  header = qobject_cast<InspectorHeaderView*>(view.headerRow());
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->closeButton(), nullptr);
  QTest::mouseClick(header->closeButton(), Qt::LeftButton);
  // Read without settle(): the click clears the flag directly, and only the pane's redraw waits
  // for the refresh.
  EXPECT_FALSE(editor->interfaceFlags().isProjectSettingsPresented());
}

// The section is part of a card's content identity, so moving from the canvas to the editor
// changes the prefix from "canvas-" to "editor-" while the id stays the same. A new identity means
// new content, and the old widget is destroyed.
TEST_F(InspectorPaneViewTest, TheSameCardInTheOtherSectionIsANewSubject) {
  InspectorPaneView& view = makePane();
  canvas().selectCard(cardA(), false);
  editor->setActiveSection(EditorSection::canvas);
  settle();
  const QString id = cardA().toString(QUuid::WithoutBraces).toUpper();
  EXPECT_EQ(view.contentIdentity(), "canvas-canvas-card:" + id);
  const QPointer<QWidget> before = view.contentChild();
  editor->setActiveSection(EditorSection::editor);
  settle();
  EXPECT_EQ(view.contentIdentity(), "editor-canvas-card:" + id);
  EXPECT_TRUE(before.isNull()) << "the content was replaced";
}

TEST_F(InspectorPaneViewTest, AClickOnEmptyPaneSpaceReachesNothingBehind) {
  PressRecorder window;
  window.resize(320, 640);
  // The recorder is the pane's parent, so a press that the pane ignores would travel up to it and
  // be counted.
  InspectorPaneView& view = makePane(&window);
  view.setGeometry(0, 0, 320, 640);
  window.show();
  settle();
  QWidget* column = view.contentChild()->findChild<QWidget*>(QStringLiteral("inspector-content-column"));
  ASSERT_NE(column, nullptr);
  QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(40, 300));
  QTest::mouseClick(view.headerRow(), Qt::LeftButton, {}, QPoint(200, 20));
  EXPECT_EQ(window.presses, 0);
  // The window is a local and deletes its child pane when the test ends, before the fixture's
  // members are destroyed. Keeping the pointer would delete the pane a second time.
  pane.release();  // the window owns it
}

// The edited cut names a pair of clips, not one transition, so removal takes both the cross
// dissolve and the wipe. The undo count must grow by exactly one, and a single undo must bring
// both back.
TEST_F(InspectorPaneViewTest, RemoveDeletesEveryTransitionOfTheClipPairInOneUndoStep) {
  InspectorPaneView& view = makePane();
  timeline().setEditingTransition(editedCut());
  settle();
  ASSERT_EQ(timeline().timeline().tracks.first().transitions.size(), 2);
  const qsizetype undoBefore = editor->historyStore().undoCount();
  auto* remove = view.dockRow() ? view.dockRow()->findChild<QuietTransitionRemoveButton*>() : nullptr;
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->objectName(), "transition-editor-remove");
  QTest::mouseClick(remove, Qt::LeftButton);
  settle();
  EXPECT_TRUE(timeline().timeline().tracks.first().transitions.isEmpty());
  EXPECT_EQ(editor->historyStore().undoCount(), undoBefore + 1);
  EXPECT_FALSE(timeline().editingTransition());
  // Nothing was selected before the transition was opened, so the pane falls back to its empty
  // state.
  EXPECT_EQ(view.contentIdentity(), "empty");
  editor->undo();
  EXPECT_EQ(timeline().timeline().tracks.first().transitions.size(), 2);
}

TEST_F(InspectorPaneViewTest, AFailedGenerationSelectsTheGenerationTabAndIgnoresThePrimaryTab) {
  InspectorPaneView& view = makePane();
  // The pending request is what makes the card count as generated and gives it a strip; the failed
  // phase is what disables the primary tab. Both are needed here.
  canvas().updateCardWithoutHistory(cardA(), [](CanvasCard& card) {
    card.metadata.pendingRequest = GenerationRequest{};
    card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("quota"));
  });
  canvas().selectCard(cardA(), false);
  settle();
  ASSERT_NE(view.tabStrip(), nullptr);
  EXPECT_EQ(view.tabStrip()->objectName(), "inspector-canvas-card-tabs");
  EXPECT_EQ(view.shownTab(), InspectorSelectionTab::generation);
  InspectorSelectionTabButton* primary = view.tabStrip()->primaryTab();
  EXPECT_FALSE(primary->isTabEnabled());
  EXPECT_EQ(view.tabStrip()->generationTab()->statusColor(), Palette::danger());
  QTest::mouseClick(primary, Qt::LeftButton);
  settle();
  EXPECT_EQ(view.shownTab(), InspectorSelectionTab::generation);
  // The same request by the other route, the callback given to the content, must be refused too.
  // The last check reads the stored choice, so a refused pick is not kept for later either.
  selectTabFromContent(InspectorSelectionTab::primary);
  settle();
  EXPECT_EQ(view.shownTab(), InspectorSelectionTab::generation);
  EXPECT_EQ(view.selectionTabState().selection, InspectorSelectionTab::generation);
}

TEST_F(InspectorPaneViewTest, TheRecipeDockShowsOnTheGenerationTabOfAGeneratedCardThatIsNotGenerating) {
  InspectorPaneView& view = makePane();
  using Phase = CanvasCardMetadata::GenerationPhase;
  // Settles by itself, so the dock can be checked straight after each phase change.
  const auto setPhase = [&](std::optional<Phase> phase) {
    canvas().updateCardWithoutHistory(cardA(), [&](CanvasCard& card) {
      card.metadata.pendingRequest = GenerationRequest{};
      card.metadata.generationPhase = phase;
    });
    settle();
  };
  const auto recipeDock = [&]() -> QWidget* {
    return view.dockRow() ? view.dockRow()->findChild<QLabel*>(QStringLiteral("test-recipe-dock")) : nullptr;
  };
  // The phase is set before the card is selected, so the pane first meets a completed card and
  // starts on the primary tab.
  setPhase(Phase::complete());
  canvas().selectCard(cardA(), false);
  settle();
  EXPECT_EQ(view.shownTab(), InspectorSelectionTab::primary);
  EXPECT_EQ(recipeDock(), nullptr) << "primary tab";
  // An empty std::function throws when called; this stops the test with a clear failure if no
  // content was built.
  ASSERT_TRUE(static_cast<bool>(selectTabFromContent));
  selectTabFromContent(InspectorSelectionTab::generation);
  settle();
  EXPECT_NE(recipeDock(), nullptr) << "generation tab";
  // The same card keeps its generation tab through the phase changes, so from here the phase alone
  // decides whether the dock shows.
  setPhase(Phase::generating(0.3));
  EXPECT_EQ(recipeDock(), nullptr) << "generating";
  setPhase(Phase::failed(QStringLiteral("quota")));
  EXPECT_NE(recipeDock(), nullptr) << "failed";
}

TEST_F(InspectorPaneViewTest, TheHeaderRenamesTheSelectedCardAndClip) {
  InspectorPaneView& view = makePane();
  struct Case {
    const char* name;
    std::function<void()> select;
    std::function<QString()> read;
  };
  const Case cases[] = {
      {"card", [&] { canvas().selectCard(cardA(), false); }, [&] { return canvas().card(cardA())->label; }},
      {"clip", [&] { timeline().selectClip(clipB(), false); },
       [&] { return clipIn(timeline().timeline(), clipB())->name; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.select();
    settle();
    auto* header = qobject_cast<InspectorHeaderView*>(view.headerRow());
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->nameField(), nullptr);
    header->nameField()->beginEditing();
    // The spaces at both ends must be dropped: "  Renamed  " is stored as "Renamed".
    header->nameField()->lineEdit()->setText(QStringLiteral("  Renamed  "));
    header->nameField()->commit();
    EXPECT_EQ(test.read(), "Renamed");
    settle();
    // Uses the header fetched before the rename, so it relies on a rename updating the header in
    // place and not replacing it.
    EXPECT_EQ(header->nameText(), "Renamed");
  }
}

TEST_F(InspectorPaneViewTest, ClosingTheTransitionTakesTheSlideLengthAndRemovingItIsInstant) {
  InspectorPaneView& view = makePane();
  // The expected length is rounded to whole milliseconds, as a scaled length of 0.2504 s would
  // become 250 ms and then 0.25 s.
  const double close =
      qRound(VornFoundation::effectsScaledDuration(VornFoundation::kSlideAnimationSeconds) * 1000) / 1000.0;
  timeline().setEditingTransition(editedCut());
  settle();
  auto* header = qobject_cast<TimelineTransitionInspectorHeader*>(view.headerRow());
  ASSERT_NE(header, nullptr);
  QTest::mouseClick(header->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(view.contentIdentity(), "empty");
  EXPECT_DOUBLE_EQ(view.lastSwapSeconds(), close);

  // Opens the same cut again, so both ways out start from the same state and only the button
  // differs.
  timeline().setEditingTransition(editedCut());
  settle();
  QTest::mouseClick(view.dockRow()->findChild<QuietTransitionRemoveButton*>(), Qt::LeftButton);
  settle();
  EXPECT_EQ(view.lastSwapSeconds(), 0.0);
}

TEST_F(InspectorPaneViewTest, MarkerModeWithoutAMarkerCardShowsNothingAndSaysSo) {
  // Has to exist before the pane refreshes, or the message would be logged before anything
  // captures it.
  LogCapture log;
  // Built without any factories and apart from makePane(). The identity must still be that of the
  // marker tool, with an empty content and a log message in place of the card.
  MarkerSettablePane bare(*editor, InspectorPaneOptions{});
  bare.forcedMarkerMode = true;
  bare.refresh();
  EXPECT_EQ(bare.contentIdentity(), "marker-tool");
  EXPECT_TRUE(bare.contentChild()->findChildren<QWidget*>().isEmpty());
  EXPECT_TRUE(std::any_of(log.messages().begin(), log.messages().end(), [](const QString& message) {
    return message.contains(QStringLiteral("marker settings unavailable"));
  })) << log.messages().join('\n').toStdString();
}

}  // namespace
}  // namespace vorn::test
