#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/CanvasModeOverlays.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/rail/FloatingLabRail.h"
#include "editor/view/rail/RailItems.h"
#include "generation/views/GenerationAttachmentTile.h"
#include "generation/views/GenerationAttachmentsSection.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/GenerationPickActiveCue.h"
#include "generation/views/InputSelectionChip.h"
#include "generation/views/VideoFrameSlot.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The whole application signed in against the fake back end, whose catalog offers an image model taking one
// reference image and a video model taking a start frame, over a canvas with two pictures and a text card.
class ApplicationGenerationInputs : public test::ApplicationEditorFixture {
 protected:
  ApplicationGenerationInputs() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
  }
  ~ApplicationGenerationInputs() override {
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  static CanvasCard card(CardKind kind, const QString& label, double x, double y) {
    CanvasCard made;
    made.id = QUuid::createUuid();
    made.assetID = QUuid::createUuid();
    made.kind = kind;
    made.label = label;
    // Well left of the middle, clear of the right side panel.
    made.worldPosition = {x, y};
    made.worldSize = {300, 200};
    return made;
  }

  EditorView* openCanvas() {
    Project made = project(QStringLiteral("Inputs"), {Track::TrackType::video});
    made.canvas.cards = {harbour, pier, script};
    EditorView* opened = open(made);
    if (!opened) return nullptr;
    opened->selectSection(EditorSection::canvas);
    board = opened->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
    EXPECT_TRUE(board && QTest::qWaitFor([&] { return board->isVisible(); }, test::kHangMilliseconds));
    return opened;
  }
  EditorCanvasArea* area() const { return qobject_cast<EditorCanvasArea*>(view->canvasSection()); }
  GenerationPanel* shownPanel() const {
    if (!area()) return nullptr;
    for (GenerationPanel* panel : area()->findChildren<GenerationPanel*>()) {
      if (panel->isVisible()) return panel;
    }
    return nullptr;
  }
  GenerationPanel* openDraft(CardKind kind) {
    editor()->generation().openGenerationDraft(kind);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, test::kHangMilliseconds));
    return shownPanel();
  }
  // The card layer the canvas draws for `target`, when it has one.
  std::shared_ptr<Layer> cardLayer(const CanvasCard& target) const {
    for (QWidget* widget : area()->findChildren<QWidget*>()) {
      if (auto* host = dynamic_cast<CanvasCARendererHost*>(widget)) {
        return host->coordinator().reconciler() ? host->coordinator().reconciler()->mounted().value(target.id)
                                                : nullptr;
      }
    }
    return nullptr;
  }
  bool drawnDimmed(const CanvasCard& target) const {
    const std::shared_ptr<Layer> layer = cardLayer(target);
    return layer && layer->isGrayscale() && layer->opacity() == InputSelectionMode::kDimmedOpacity;
  }
  InputSelectionChip* chip() const {
    InputSelectionChipRow* row = area()->inputSelectionRow();
    return row ? row->findChild<InputSelectionChip*>() : nullptr;
  }
  QStringList chipTexts() const {
    QStringList texts;
    if (InputSelectionChip* shown = chip()) {
      for (QLabel* label : shown->findChildren<QLabel*>()) {
        if (label->isVisible()) texts << label->text();
      }
    }
    return texts;
  }
  // A click on the middle of a card, through the window as the window system delivers it.
  void clickCard(const CanvasCard& target) {
    CanvasState& canvas = editor()->canvasState();
    const QPoint at = canvas.worldToScreen(QPointF(target.worldPosition.x, target.worldPosition.y)).toPoint();
    ASSERT_TRUE(board->rect().contains(at));
    QWindow* window = board->window()->windowHandle();
    const QPoint inWindow = board->mapTo(board->window(), at);
    QTest::mouseMove(window, inWindow);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);
    QCoreApplication::processEvents();
  }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
  }

  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
  CanvasCard harbour = card(CardKind::image, QStringLiteral("Harbour"), -700, -250);
  CanvasCard pier = card(CardKind::image, QStringLiteral("Pier"), -700, 50);
  CanvasCard script = card(CardKind::text, QStringLiteral("Script"), -300, -250);
  QWidget* board = nullptr;
};

TEST_F(ApplicationGenerationInputs, PickingReferencesOnTheCanvasAttachesThemAndATileRemovesOne) {
  ASSERT_NE(openCanvas(), nullptr);
  GenerationPanel* panel = openDraft(CardKind::image);
  ASSERT_NE(panel, nullptr);
  // The section shows once the catalog tells that the draft's model takes a reference image.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->attachmentsSlot()->isVisible(); }, test::kHangMilliseconds));
  GenerationAttachmentsSection* section = panel->attachmentsSection();
  ASSERT_TRUE(section->emptyState()->isVisible());

  // "Add references" opens the picking: the chip shows at the canvas's foot and the panel points at the canvas.
  click(section->addReferencesButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return chip() != nullptr; }, test::kHangMilliseconds));
  EXPECT_EQ(chipTexts(), QStringList{"Click cards to add"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->cue()->isVisible(); }, test::kHangMilliseconds));
  EXPECT_FALSE(section->emptyState()->isVisible());

  // The model takes one image: the second is refused, a text card still goes in.
  clickCard(harbour);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chipTexts().size() == 3; }, test::kHangMilliseconds));
  EXPECT_EQ(chipTexts(), (QStringList{"1", "reference staged", "· max 1"}));
  clickCard(pier);
  EXPECT_EQ(editor()->canvasState().inputSelection()->picked, QList<QUuid>{harbour.id});
  clickCard(script);  // on its text, which the card keeps for itself outside picking
  ASSERT_TRUE(QTest::qWaitFor([&] { return chipTexts().value(0) == QStringLiteral("2"); }, test::kHangMilliseconds));
  EXPECT_EQ(editor()->canvasState().inputSelection()->picked, (QList<QUuid>{harbour.id, script.id}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->cue()->countBadge()->text() == QStringLiteral("2"); },
                              test::kHangMilliseconds));
  EXPECT_TRUE(editor()->generation().activeGenerationDraft()->attachedCardIDs.isEmpty())
      << "nothing is written before Done";

  // Done writes the picks in their order; the chip goes and the tiles show.
  click(chip()->confirmButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->canvasState().inputSelection(); }, test::kHangMilliseconds));
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->attachedCardIDs, (QList<QUuid>{harbour.id, script.id}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->grid()->isVisible() && section->grid()->tiles().size() == 2; },
                              test::kHangMilliseconds));
  EXPECT_FALSE(section->cue()->isVisible());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return area()->inputSelectionRow() == nullptr || !chip(); }, test::kHangMilliseconds));

  // A tile's remove button takes its card out of the draft, not off the canvas.
  GenerationAttachmentTile* tile = section->grid()->tiles().first();
  tile->setHovered(true);
  click(tile->removeButton());
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->attachedCardIDs, QList<QUuid>{script.id});
  EXPECT_TRUE(editor()->canvasState().findCard(harbour.id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->grid()->tiles().size() == 1; }, test::kHangMilliseconds));
}

TEST_F(ApplicationGenerationInputs, AStartFramePickedOnTheCanvasFillsTheSlotAndEscapeCancelsAnother) {
  ASSERT_NE(openCanvas(), nullptr);
  GenerationPanel* panel = openDraft(CardKind::video);
  ASSERT_NE(panel, nullptr);
  GenerationAttachmentsSection* section = panel->attachmentsSection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->startFrameSlot()->isVisible(); }, test::kHangMilliseconds));
  EXPECT_FALSE(section->endFrameSlot()->isVisible());

  click(section->startFrameSlot()->tile());
  ASSERT_TRUE(QTest::qWaitFor([&] { return chip() != nullptr; }, test::kHangMilliseconds));
  EXPECT_FALSE(section->cue()->isVisible()) << "a frame pick shows no cue";
  // The text card can be no frame: the canvas draws it grey and faint, the pictures as they are.
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawnDimmed(script); }, test::kHangMilliseconds));
  ASSERT_NE(cardLayer(harbour), nullptr);
  EXPECT_FALSE(drawnDimmed(harbour));
  clickCard(script);  // a text card is no frame
  clickCard(harbour);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return chipTexts() == QStringList({"1", "/ 1", "frame"});
      },
      test::kHangMilliseconds));
  clickCard(pier);  // a second card moves the pick
  EXPECT_EQ(editor()->canvasState().inputSelection()->picked, QList<QUuid>{pier.id});

  click(chip()->confirmButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->canvasState().inputSelection(); }, test::kHangMilliseconds));
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->videoStartFrameCardID, pier.id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->startFrameSlot()->cardID() == pier.id; }, test::kHangMilliseconds));
  EXPECT_NE(section->startFrameSlot()->face(), VideoFrameSlot::Face::empty);

  // A filled slot starts nothing; removing it empties the frame.
  click(section->startFrameSlot()->tile());
  EXPECT_FALSE(editor()->canvasState().inputSelection());
  section->startFrameSlot()->setHovered(true);
  click(section->startFrameSlot()->removeButton());
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->videoStartFrameCardID, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return section->startFrameSlot()->face() == VideoFrameSlot::Face::empty; },
                              test::kHangMilliseconds));

  // Cancel closes another pick and leaves the draft as it was.
  click(section->startFrameSlot()->tile());
  ASSERT_TRUE(QTest::qWaitFor([&] { return chip() != nullptr; }, test::kHangMilliseconds));
  clickCard(harbour);
  click(chip()->cancelButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->canvasState().inputSelection(); }, test::kHangMilliseconds));
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->videoStartFrameCardID, std::nullopt);
  // Whatever draws the text card now, it is no longer dimmed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !drawnDimmed(script); }, test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
