// What a person with a screen reader or only a keyboard reaches in the editor the application builds: the screen
// reader's part read over the accessibility bus (a session of its own, see support/AccessibilityBus.h), the
// keyboard's through the application's own key handling.

#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/foundation/DarkLook.h"
#include "design/inputs/SearchField.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPicker.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "export/options/ExportOptionsScreen.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/sections/ModifierEditorHost.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "support/AccessibilityBus.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using test::AccessibilityBusSession;
using test::AtSpiNode;
using test::AtSpiReader;

class ApplicationScreenReader : public test::ApplicationEditorFixture {
 protected:
  // Four image cards, three in a row and one under the middle one, and a clip of a short shot on the timeline.
  Project cardsProject() {
    Project made = project(QStringLiteral("Reachable"), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
    addLabelledPictureCards(made, {{"West", {0, 0}}, {"Middle", {600, 0}}, {"East", {1200, 0}}, {"South", {600, 500}}});
    return made;
  }

  CanvasBoard* board() const {
    return canvasArea() ? canvasArea()->findChild<CanvasBoard*>(QStringLiteral("editor.canvas.board")) : nullptr;
  }
  QUuid cardNamed(const QString& label) const {
    for (const CanvasCard& card : editor()->canvasState().cards()) {
      if (card.label == label) return card.id;
    }
    return {};
  }
  QString selectedLabel() const {
    const QSet<QUuid>& selected = editor()->canvasState().selectedCardIDs();
    if (selected.size() != 1) return QStringLiteral("<%1 selected>").arg(selected.size());
    const CanvasCard* card = editor()->canvasState().findCard(*selected.cbegin());
    return card ? card->label : QString();
  }
  // A key pressed where the keyboard's focus is, as the platform delivers it.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
  }

  // The editor section's inspector of the first clip, with a blur on it, and the blur's "Radius" slider.
  void addBlur(QWidget*& radius) {
    view->selectSection(EditorSection::editor);
    const QUuid clip = editor()->timelineState().timeline().tracks.first().clips.first().id;
    editor()->timelineState().selectClip(clip, false);
    InspectorPaneView* pane = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QCoreApplication::sendPostedEvents();
          EditorWorkspaceInspectorPane* column = workspace() ? workspace()->inspectorPane() : nullptr;
          pane = column ? qobject_cast<InspectorPaneView*>(column->contentWidget()) : nullptr;
          return pane && pane->contentChild();
        },
        test::kHangMilliseconds))
        << "no inspector";
    auto* add = pane->findChild<QWidget*>(QStringLiteral("inspector-modifiers-add"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->pickerLayer() != nullptr; }, test::kHangMilliseconds))
        << "no modifier picker";
    auto* picker = pane->pickerLayer()->findChild<ModifierPickerPopover*>();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->searchField()->lineEdit(), QStringLiteral("Blur"));
    auto* row = picker->findChild<QAbstractButton*>(QStringLiteral("inspector-modifier-picker-filter.blur"));
    ASSERT_NE(row, nullptr) << picker->shownKindIDs().join(u',').toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // The blur's row, opened.
    ModifierEditorHost* host = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QCoreApplication::sendPostedEvents();
          host = pane->findChild<ModifierEditorHost*>();
          return host && host->expandButton() && host->expandButton()->isVisible();
        },
        test::kHangMilliseconds))
        << "no modifier row";
    QTest::mouseClick(host->expandButton(), Qt::LeftButton, {}, host->expandButton()->rect().center());
    QStringList sliders;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QCoreApplication::sendPostedEvents();
          sliders.clear();
          for (auto* slider : view->findChildren<VornFoundation::Property::PropertySliderBase*>()) {
            sliders << slider->accessibleName() + (slider->isVisible() ? QString() : QStringLiteral(" (hidden)"));
            if (slider->isVisible() && slider->accessibleName() == QStringLiteral("Radius")) radius = slider;
          }
          return radius != nullptr;
        },
        test::kHangMilliseconds))
        << "sliders: " << sliders.join(u',').toStdString();
  }
};

// Tab reaches the canvas; the arrows then walk the cards by where they lie, Return opens the selected one as a
// double click does, and the context-menu key or Shift+F10 opens its menu; the canvas shows it has the focus.
TEST_F(ApplicationScreenReader, CanvasCardsAreReachedSelectedOpenedAndTheirMenuShownFromTheKeyboard) {
  ASSERT_NE(open(cardsProject()), nullptr);
  view->selectSection(EditorSection::canvas);
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return board() && board()->isVisible(); }, test::kHangMilliseconds));
  CanvasCARenderView* canvas = board()->rendererHost()->renderView();
  ASSERT_FALSE(board()->keyboardFocusRing()->isVisible());

  // From wherever the focus starts, Tab comes to the canvas.
  QWidget* start = app->mainWindow()->focusWidget() ? app->mainWindow()->focusWidget() : app->mainWindow();
  start->setFocus(Qt::OtherFocusReason);
  for (int presses = 0; presses < 60 && !canvas->hasFocus(); ++presses) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : app->mainWindow();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  ASSERT_TRUE(canvas->hasFocus()) << "Tab never reached the canvas";
  // The canvas draws the focus: the accent ring inside its edge.
  ASSERT_TRUE(board()->keyboardFocusRing()->isVisible());
  const QImage shot = board()->grab().toImage();
  const QColor edge = shot.pixelColor(1, shot.height() / 2);
  const QColor accent = Palette::accent();
  const double hueApart = std::abs(edge.hueF() - accent.hueF());
  EXPECT_LT(std::min(hueApart, 1 - hueApart), 0.05) << edge.name().toStdString();
  EXPECT_GT(edge.saturationF(), 0.3) << edge.name().toStdString();
  EXPECT_TRUE(editor()->canvasState().selectedCardIDs().isEmpty());

  const struct {
    Qt::Key key;
    const char* selected;
  } walk[] = {{Qt::Key_Right, "West"},  // nothing selected: the first card, top left
              {Qt::Key_Right, "Middle"}, {Qt::Key_Down, "South"}, {Qt::Key_Down, "South"},  // nothing further down
              {Qt::Key_Up, "Middle"},    {Qt::Key_Right, "East"}, {Qt::Key_Left, "Middle"}, {Qt::Key_Left, "West"}};
  const double playheadBefore = editor()->timelineState().playheadTime();
  for (const auto& step : walk) {
    press(step.key);
    EXPECT_EQ(selectedLabel(), QString::fromLatin1(step.selected)) << QKeySequence(step.key).toString().toStdString();
  }
  EXPECT_EQ(editor()->timelineState().playheadTime(), playheadBefore) << "the arrows are the canvas's, not the playhead's";
  EXPECT_TRUE(canvas->hasFocus());

  // The menu keys open the selected card's own menu, at the card.
  const std::pair<Qt::Key, Qt::KeyboardModifiers> menuKeys[] = {{Qt::Key_Menu, {}}, {Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& [key, modifiers] : menuKeys) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    press(key, modifiers);
    QMenu* menu = board()->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->objectName(), QStringLiteral("canvas.cardContextMenu"));
    QStringList rows;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) rows << action->text();
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("Export…"))) << rows.join(u',').toStdString();
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    canvas->setFocus(Qt::OtherFocusReason);
  }

  // Return opens the card as a double click does: an image shows in the full-window preview.
  ASSERT_TRUE(canvas->hasFocus());
  press(Qt::Key_Return);
  EXPECT_EQ(editor()->fullscreenPreviewCardID(), std::optional<QUuid>(cardNamed(QStringLiteral("West"))));
  editor()->setFullscreenPreviewCardID(std::nullopt);

  // The menu's Export… is the card's: the card's export screen opens.
  canvas->setFocus(Qt::OtherFocusReason);
  press(Qt::Key_Menu);
  QMenu* menu = board()->openMenu();
  ASSERT_NE(menu, nullptr);
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("Export…")) action->trigger();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
}

// On the bus a screen reader finds each picker as a combo box that tells its choice, and the blur's radius as a
// slider with its number, which the arrow keys move once it is clicked.
TEST_F(ApplicationScreenReader, PickersTellTheirChoiceAndSlidersTheirNumberOnTheBus) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside();
  Project made = cardsProject();
  // Enough media for the browser's list to scroll at 1280 × 800.
  for (int i = 0; i < 14; ++i) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(i * 20, 200, 200));
    made.assets.append(imageAsset(QStringLiteral("Still %1").arg(i + 1), picture));
  }
  ASSERT_NE(open(made), nullptr);
  app->mainWindow()->resize(1280, 800);
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  AtSpiReader bus;
  const std::optional<AtSpiNode> root = bus.application();
  ASSERT_TRUE(root) << bus.error().toStdString();

  QWidget* radius = nullptr;
  addBlur(radius);
  ASSERT_NE(radius, nullptr);
  const std::optional<AtSpiNode> slider = bus.nodeOf(radius);
  ASSERT_TRUE(slider);
  EXPECT_TRUE(bus.isReachable(*slider, *root));
  EXPECT_EQ(bus.roleName(*slider), QStringLiteral("slider"));
  EXPECT_EQ(bus.name(*slider), QStringLiteral("Radius"));
  EXPECT_TRUE(bus.interfaces(*slider).contains(QStringLiteral("org.a11y.atspi.Value")));
  const std::optional<double> before = bus.currentValue(*slider);
  ASSERT_TRUE(before);
  const std::optional<double> lowest = bus.minimumValue(*slider);
  const std::optional<double> highest = bus.maximumValue(*slider);
  ASSERT_TRUE(lowest && highest);
  EXPECT_LT(*lowest, *highest);
  // A click on the track, then the keys.
  auto* base = static_cast<VornFoundation::Property::PropertySliderBase*>(radius);
  const QPoint onTrack = base->trackRect().center().toPoint();
  QTest::mouseClick(radius, Qt::LeftButton, {}, onTrack);
  ASSERT_TRUE(radius->hasFocus());
  press(Qt::Key_Home);
  EXPECT_EQ(bus.currentValue(*slider), lowest);
  press(Qt::Key_Right);
  const std::optional<double> stepped = bus.currentValue(*slider);
  ASSERT_TRUE(stepped);
  EXPECT_GT(*stepped, *lowest);
  press(Qt::Key_PageUp);
  EXPECT_GT(bus.currentValue(*slider).value_or(0), *stepped);
  press(Qt::Key_End);
  EXPECT_EQ(bus.currentValue(*slider), highest);

  // The editor section's transport and timeline pickers.
  const auto expectPickers = [&](QWidget* in, const QStringList& labels) {
    QStringList found;
    for (auto* picker : in->findChildren<VornFoundation::PopupPicker*>()) {
      if (!picker->isVisible() || !labels.contains(picker->options().label)) continue;
      const QString label = picker->options().label;
      found << label;
      SCOPED_TRACE(label.toStdString());
      const std::optional<AtSpiNode> node = bus.nodeOf(picker->trigger());
      ASSERT_TRUE(node);
      EXPECT_TRUE(bus.isReachable(*node, *root));
      EXPECT_EQ(bus.roleName(*node), QStringLiteral("combo box"));
      EXPECT_EQ(bus.name(*node), label);
      EXPECT_FALSE(picker->displayText().isEmpty());
      EXPECT_EQ(bus.description(*node), picker->displayText()) << label.toStdString();
    }
    found.sort();
    QStringList wanted = labels;
    wanted.sort();
    EXPECT_EQ(found, wanted);
  };
  expectPickers(view, {QStringLiteral("Speed"), QStringLiteral("Preview Quality")});

  // The media browser's list scrolls with the design system's scroll bar, which a screen reader names.
  auto* list = view->findChild<QScrollArea*>(QStringLiteral("editor.projectItems.list"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->isVisible(); }, test::kHangMilliseconds));
  const std::optional<AtSpiNode> bar = bus.nodeOf(list->verticalScrollBar());
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bus.isReachable(*bar, *root));
  EXPECT_EQ(bus.roleName(*bar), QStringLiteral("scroll bar"));
  EXPECT_EQ(bus.name(*bar), QStringLiteral("Media browser list"));
  QScrollBar designed;
  VornFoundation::applyDarkScrollBar(&designed);
  EXPECT_EQ(list->verticalScrollBar()->styleSheet(), designed.styleSheet());

  // The export screen's.
  editor()->exports().requestExportDialog(ExportScope::project());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  auto* screen = view->findChild<ExportOptionsScreen*>();
  ASSERT_NE(screen, nullptr);
  QCoreApplication::processEvents();
  expectPickers(screen, {QStringLiteral("ENCODING"), QStringLiteral("RESOLUTION"), QStringLiteral("COLOR SPACE"),
                         QStringLiteral("BIT DEPTH")});
}

// The card's menu, opened from the keyboard, is on the bus under the canvas, and its Export… opens the card's
// export screen.
TEST_F(ApplicationScreenReader, TheCardMenuIsOnTheBusAndItsExportOpensTheExportScreen) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside();
  ASSERT_NE(open(cardsProject()), nullptr);
  view->selectSection(EditorSection::canvas);
  ASSERT_TRUE(QTest::qWaitFor([&] { return board() && board()->isVisible(); }, test::kHangMilliseconds));
  AtSpiReader bus;
  const std::optional<AtSpiNode> root = bus.application();
  ASSERT_TRUE(root) << bus.error().toStdString();

  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  editor()->canvasState().selectCard(cardNamed(QStringLiteral("Middle")), false);
  CanvasCARenderView* canvas = board()->rendererHost()->renderView();
  canvas->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(canvas->hasFocus());
  press(Qt::Key_Menu);
  ASSERT_NE(board()->openMenu(), nullptr);
  // The open menu is one of the application's own children, beside its windows, as its parent says.
  const std::optional<AtSpiNode> menu = bus.nodeOf(board()->openMenu());
  ASSERT_TRUE(menu);
  EXPECT_EQ(bus.roleName(*menu), QStringLiteral("popup menu"));
  EXPECT_TRUE(bus.children(*root).contains(*menu)) << bus.dump(*root, 1).toStdString();
  const std::optional<AtSpiNode> exportRow =
      bus.find(*root, QStringLiteral("menu item"), QStringLiteral("Export…"), true, 2);
  ASSERT_TRUE(exportRow) << bus.dump(*menu, 2).toStdString();
  EXPECT_TRUE(bus.find(*menu, QStringLiteral("menu item"), QStringLiteral("Add to Library"), true, 1));
  EXPECT_TRUE(bus.isReachable(*exportRow, *root)) << "a screen reader walking down never meets the menu";
  const QStringList actions = bus.actionNames(*exportRow);
  ASSERT_FALSE(actions.isEmpty());
  ASSERT_TRUE(bus.doAction(*exportRow, actions.constFirst()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  // The menu goes as a click on its row would take it, not left drawn over the export screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !board()->openMenu(); }, test::kHangMilliseconds));
  EXPECT_TRUE(bus.findAll(*root, QStringLiteral("popup menu"), {}, true, 1).isEmpty()) << bus.dump(*root, 1).toStdString();
}

}  // namespace
}  // namespace vorn
