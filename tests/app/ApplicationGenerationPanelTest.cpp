#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "canvas/board/CanvasZoomControls.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/rail/FloatingLabRail.h"
#include "editor/view/rail/RailItems.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/PropertyChips.h"
#include "generation/views/PropertyTileEditor.h"
#include "generation/views/PropertyTileGrid.h"
#include "generation/views/PropertyValueTile.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The whole application signed in against the fake back end, whose catalog offers image and video models.
class ApplicationGenerationPanel : public test::ApplicationEditorFixture {
 protected:
  ApplicationGenerationPanel() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
  }
  ~ApplicationGenerationPanel() override {
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  EditorView* openCanvas() {
    EditorView* opened = open(project(QStringLiteral("Drafts"), {Track::TrackType::video}));
    if (opened) opened->selectSection(EditorSection::canvas);
    return opened;
  }
  EditorCanvasArea* area() const { return qobject_cast<EditorCanvasArea*>(view->canvasSection()); }
  // The panel the canvas area shows for the open draft (the generation card of its side panel).
  GenerationPanel* shownPanel() const {
    if (!area()) return nullptr;
    for (GenerationPanel* panel : area()->findChildren<GenerationPanel*>()) {
      if (panel->isVisible()) return panel;
    }
    return nullptr;
  }

  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
};

TEST_F(ApplicationGenerationPanel, AnImageDraftFromTheRailShowsItsPanelUntilClosed) {
  ASSERT_NE(openCanvas(), nullptr);
  auto* rail = area()->findChild<FloatingLabRail*>(QStringLiteral("canvas.rail"));
  ASSERT_NE(rail, nullptr);
  const RailAction image = RailAction::create(CardKind::image);
  rail->dragChanged(QSizeF(200, 0), QPointF(500, 300), image);
  rail->dragEnded(QPointF(500, 300), image);
  ASSERT_TRUE(editor()->generation().activeGenerationDraft());
  const QUuid draftID = editor()->generation().activeGenerationDraft()->id;

  // The side panel brings the draft's panel in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, test::kHangMilliseconds));
  GenerationPanel* panel = shownPanel();
  EXPECT_EQ(panel->draftID(), draftID);
  EXPECT_EQ(panel->headerTitle()->text(), QStringLiteral("NEW IMAGE GENERATION"));
  QTest::keyClicks(panel->titleField(), QStringLiteral("Harbour"));
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->title, QStringLiteral("Harbour"));

  // Its close button ends the draft, and the panel goes.
  auto* close = panel->findChild<QWidget*>(QStringLiteral("generation-draft-close"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_FALSE(editor()->generation().activeGenerationDraft());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownPanel() == nullptr; }, test::kHangMilliseconds));
  EXPECT_NE(area()->findChild<FloatingLabRail*>(QStringLiteral("canvas.rail")), nullptr);
}

// The draft's parameters show as tiles; a tile opens its editor, and the option picked there becomes the draft's
// value and the tile's text.
TEST_F(ApplicationGenerationPanel, APropertyTileOpensItsEditorAndThePickedOptionBecomesTheDraftsValue) {
  ASSERT_NE(openCanvas(), nullptr);
  editor()->generation().openGenerationDraft(CardKind::image);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, test::kHangMilliseconds));
  GenerationPanel* panel = shownPanel();
  // The catalog's model brings its aspect ratio parameter.
  PropertyValueTile* tile = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tile = panel->tileGrid()->tileFor(QStringLiteral("aspectRatio"));
        return tile && tile->isVisible();
      },
      test::kHangMilliseconds));
  EXPECT_EQ(tile->objectName(), QStringLiteral("generation-property-tile-aspect-ratio"));
  QTest::mouseClick(tile->face(), Qt::LeftButton, {}, tile->face()->rect().center());
  PropertyTileEditor* tileEditor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tileEditor = app->mainWindow()->findChild<PropertyTileEditor*>(
            QStringLiteral("generation-property-editor-aspect-ratio"));
        return tileEditor && tileEditor->isVisible();
      },
      test::kHangMilliseconds));
  PropertyChip* wide = nullptr;
  for (PropertyChip* chip : tileEditor->findChildren<PropertyChip*>()) {
    if (chip->text() == QStringLiteral("16:9")) wide = chip;
  }
  ASSERT_NE(wide, nullptr);
  QTest::mouseClick(wide, Qt::LeftButton, {}, wide->rect().center());
  ASSERT_TRUE(editor()->generation().activeGenerationDraft());
  const auto picked =
      editor()->generation().activeGenerationDraft()->extraProperties.value(QStringLiteral("aspectRatio"));
  EXPECT_EQ(picked, GenerationPropertyValue::string(QStringLiteral("16:9")));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    PropertyValueTile* shown = panel->tileGrid()->tileFor(QStringLiteral("aspectRatio"));
    return shown && shown->displayText() == QStringLiteral("16:9");
  }, 2000));
}

// The canvas zoom controls sit in the corner left of the open panel: they never cover its prompt,
// its Generate button or the inspector's buttons.
TEST_F(ApplicationGenerationPanel, TheZoomControlsStayClearOfTheOpenPanel) {
  ASSERT_NE(openCanvas(), nullptr);
  auto* rail = area()->findChild<FloatingLabRail*>(QStringLiteral("canvas.rail"));
  ASSERT_NE(rail, nullptr);
  const RailAction video = RailAction::create(CardKind::video);
  rail->dragChanged(QSizeF(200, 0), QPointF(500, 300), video);
  rail->dragEnded(QPointF(500, 300), video);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, test::kHangMilliseconds));
  QWidget* zoomBar = area()->zoomBar();
  ASSERT_NE(zoomBar, nullptr);
  ASSERT_TRUE(zoomBar->isVisible());
  const QRect panel(shownPanel()->mapTo(area(), QPoint(0, 0)), shownPanel()->size());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !zoomBar->geometry().intersects(panel); }, test::kHangMilliseconds))
      << "zoom bar " << zoomBar->geometry().x() << "-" << zoomBar->geometry().right() << ", panel from "
      << panel.x() << " in an area " << area()->width() << " wide";
  EXPECT_GE(zoomBar->geometry().left(), 0);
}

// The application ends with its window on screen and a draft's field still holding the keyboard focus: the field's
// focus leaving as the window goes starts no motion on a window that is being destroyed, and the end is clean.
TEST_F(ApplicationGenerationPanel, TheWindowGoesWhileADraftFieldHasTheFocus) {
  const struct {
    const char* name;
    QWidget* (*field)(GenerationPanel*);
  } cases[] = {
      {"title", [](GenerationPanel* panel) -> QWidget* { return panel->titleField(); }},
      {"prompt", [](GenerationPanel* panel) -> QWidget* { return panel->promptField(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorView* opened = open(project(QStringLiteral("Drafts ") + QString::fromLatin1(c.name), {Track::TrackType::video}));
    ASSERT_NE(opened, nullptr);
    opened->selectSection(EditorSection::canvas);
    editor()->generation().openGenerationDraft(CardKind::image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, test::kHangMilliseconds));
    app->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    QWidget* field = c.field(shownPanel());
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, test::kHangMilliseconds));
    ASSERT_TRUE(app->mainWindow()->isVisible());
    view = nullptr;
    app.reset();
  }
}

}  // namespace
}  // namespace vorn
