// A text card's "Open in Text Studio" button in the editor the application builds.

#include "ApplicationEditorFixture.h"

#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/view/EditorRightSidePanelController.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorSideDocks.h"
#include "generation/textstudio/TextStudioState.h"
#include "support/LogCapture.h"

#include <QCursor>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ApplicationTextStudio = test::ApplicationEditorFixture;

TEST_F(ApplicationTextStudio, TheCardsButtonOpensItsStudioWithTheCardAloneInTheWidenedInspector) {
  Project made = project(QStringLiteral("Scripted"), {Track::TrackType::video});
  CanvasCard script;
  script.id = QUuid::createUuid();
  script.assetID = QUuid::createUuid();
  script.kind = CardKind::text;
  script.label = QStringLiteral("Script");
  // Well left of the middle, clear of the right side panel.
  script.worldPosition = {-700, 0};
  script.worldSize = {420, 320};
  script.metadata.scriptText = QStringLiteral("The sun rose slowly over the quiet harbour.");
  CanvasCard other = script;
  other.id = QUuid::createUuid();
  other.worldPosition = {-700, 500};
  made.canvas.cards = {script, other};
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::canvas);
  auto* board = view->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return board->isVisible(); }, 3000));
  CanvasState& canvas = editor()->canvasState();
  canvas.selectCard(other.id, false);
  canvas.selectCard(script.id, true);
  EXPECT_EQ(editor()->textStudio(), nullptr);

  // The button sits in the lower right corner of the card as the canvas holds it, drawn while the pointer is over
  // the card.
  const std::optional<CanvasCard> shown = canvas.card(script.id);
  ASSERT_TRUE(shown);
  const QPointF corner = canvas.worldToScreen(QPointF(shown->worldPosition.x - shown->worldSize.width / 2,
                                                      shown->worldPosition.y - shown->worldSize.height / 2));
  const QRectF cardOnScreen(corner, QSizeF(shown->worldSize.width, shown->worldSize.height) * canvas.effectiveZoom());
  const std::optional<QRectF> button = CanvasState::textStudioButtonHitRect(cardOnScreen);
  ASSERT_TRUE(button) << "the card is too small on screen for its button";
  const QPoint at = button->center().toPoint();
  ASSERT_TRUE(board->rect().contains(at));
  ASSERT_FALSE(canvas.inspectorFrameInCanvas.contains(at)) << "the button lies under the right side panel";
  // The pointer moves and clicks through the window, as the window system delivers it.
  QWindow* window = board->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint inWindow = board->mapTo(board->window(), at);
  QCursor::setPos(board->mapToGlobal(at));
  QTest::mouseMove(window, inWindow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.hoveredTextStudioButtonCardID() == script.id; }, 3000));

  test::LogCapture logs;
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);

  TextStudioState* studio = editor()->textStudio();
  ASSERT_NE(studio, nullptr) << "the button did not open Text Studio";
  EXPECT_EQ(studio->cardID(), script.id);
  EXPECT_TRUE(studio->wantsReaderFocus());
  EXPECT_EQ(canvas.selectedCardIDs(), QSet<QUuid>{script.id}) << "the card alone is selected";
  EXPECT_EQ(logs.texts(QStringLiteral("studio.vorn.editor.editor")).filter(QStringLiteral("Text editor bound")).size(),
            1);
  EXPECT_TRUE(editor()->isInspectingTextStudioCard());

  // The right side panel shows the card's inspector, wider than an ordinary card's.
  EditorRightSidePanelController* panel = view->rightSidePanel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->currentTarget(); }, 3000));
  EXPECT_EQ(panel->currentTarget()->kind, EditorRightSidePanelTarget::Kind::panel);
  EXPECT_EQ(panel->currentTarget()->card.kind, EditorRightPanelCardID::Kind::inspector);
  QWidget* inspector = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        inspector = view->findChild<QWidget*>(QStringLiteral("editor.panel.inspector"));
        return inspector && inspector->isVisible() && inspector->width() > EditorSideDocks::kCardPanelWidth;
      },
      3000))
      << "the inspector is " << (inspector ? inspector->width() : 0) << " wide";
}

}  // namespace
}  // namespace vorn
