/*
 * Puts a real rail in a shown window and checks what comes out of it: the callbacks in its
 * services, the state in CanvasState and the widgets it draws over the canvas area. The fixture
 * fills the services with lambdas that record each call, and a test that needs another answer
 * replaces the lambda before makeRail() passes the struct on. Mouse input is built from canvas
 * area coordinates and sent straight to a tile, so press, moves and release must come in that
 * order. Time stands still unless a test advances it: the fixture's scheduler runs the tip's
 * timeout, and a separate animation clock drives the eased glass.
 */
#include "editor/view/rail/FloatingLabRail.h"
#include "editor/view/rail/RailDragGhost.h"
#include "editor/view/rail/RailItemButton.h"

#include "design/ManualAnimationClock.h"
#include "design/foundation/ReduceMotion.h"
#include "design/tokens/Palette.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Tool = CanvasState::CanvasTool;

// Collects the log lines written while it lives.
class RailLogCapture {
 public:
  // The list is static and outlives each capture, so it is emptied here; otherwise lines from an
  // earlier loop round would be counted again.
  RailLogCapture() {
    s_lines.clear();
    // Qt returns the handler that was installed before, and the destructor puts it back so that
    // later tests log as usual.
    m_previous = qInstallMessageHandler(&RailLogCapture::handle);
  }
  ~RailLogCapture() { qInstallMessageHandler(m_previous); }
  const QStringList& lines() const { return s_lines; }

 private:
  // Static because Qt takes a plain function pointer without a context argument, which is also why
  // the lines are static. While it is installed, messages are collected here and not passed on to
  // the previous handler.
  static void handle(QtMsgType, const QMessageLogContext&, const QString& line) { s_lines.append(line); }
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// One createCard call, with the point in canvas area coordinates, so it compares directly with the
// point a test dropped at.
struct CreatedCard {
  CardKind kind;
  QPointF at;
};

// A canvas area window with a dock at (8, 40) holding the rail, so the rail's frame in the canvas area is known;
// the editor's answers are recorded and the tip timer runs on a manual clock.
class FloatingLabRailTest : public ::testing::Test {
 public:
  void SetUp() override {
    area = std::make_unique<QWidget>();
    area->resize(900, 700);
    // The window owns the dock and the dock owns the rail, so resetting `area` destroys all three.
    dock = new QWidget(area.get());
    dock->setGeometry(8, 40, 60, 600);
    services.canvasState = &canvas;
    services.canvasArea = area.get();
    services.setMarkerSettingsVisible = [this](bool visible) { markerSettingsVisible = visible; };
    services.setImporterPresented = [this](bool presented) { importerFlags.append(presented); };
    services.createCard = [this](CardKind kind, const QPointF& at) {
      created.append({kind, at});
      // The flag is read when the drop happens, so a test may change it before or after the rail
      // is made.
      return acceptsDrops;
    };
    services.startRecording = [this](const QPointF& at) {
      recordings.append(at);
      return acceptsDrops;
    };
    services.importFiles = [this](const QList<QUrl>& files) { imported.append(files); };
    // Answers synchronously, as a modal panel would; the empty default answer stands for a
    // cancelled panel.
    services.runImportPanel = [this](const RailImportPanelRequest& request) {
      panelRequests.append(request);
      return panelAnswer;
    };
    // Returns nothing the rail could cancel by, so a task whose tip has since been replaced still
    // runs when its time comes.
    services.runAfter = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      clock.startTimer(delay, std::move(task));
    };
  }

  // Waits for the window to be exposed because the rail reports its frame only while shown. The
  // dock owns the rail; a test that makes several in a loop deletes each one itself before the
  // next.
  FloatingLabRail* makeRail(double scale = 1.0) {
    rail = new FloatingLabRail(services, scale, dock);
    rail->move(0, 0);
    rail->show();
    area->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    return rail;
  }

  // EXPECT_NE records the failure without stopping, so a missing tile still comes back as null.
  RailItemButton* tile(const RailAction& action) const {
    RailItemButton* found = rail->button(action);
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Ghosts still drawn in the canvas area, a fading one included.
  qsizetype visibleGhosts() const {
    // Searches the widget tree by object name instead of asking dragGhost(), since the rail may
    // have let go of a ghost that is still on screen.
    qsizetype count = 0;
    for (QWidget* ghost : area->findChildren<QWidget*>(QStringLiteral("canvas.rail.dragGhost"))) {
      count += ghost->isVisible() ? 1 : 0;
    }
    return count;
  }
  // Uses QRectF because the integer QRect::center() rounds: for a 36 wide tile it gives 17, while
  // this gives 18, the true half width that the tip test adds to the centre.
  QPointF centreOf(QWidget* widget) const { return rail->canvasPoint(widget, QRectF(widget->rect()).center()); }

  // Goes from canvas to global to the target's own coordinates. The local point may lie far
  // outside the target, just as it does for a widget that holds the mouse grab during a drag.
  void sendMouse(QWidget* target, QEvent::Type type, const QPointF& canvasPoint, Qt::MouseButton button,
                 Qt::MouseButtons buttons) {
    const QPointF global = area->mapToGlobal(canvasPoint);
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void press(QWidget* target, const QPointF& at) {
    sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  }
  void moveHeld(QWidget* target, const QPointF& to) {
    // Qt reports a move with no causing button and lists the held ones separately; the rail can
    // tell a lost release from that second value.
    sendMouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  }
  void release(QWidget* target, const QPointF& at) {
    // The held buttons are already empty in a release event, since the button that caused it is
    // up.
    sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  void click(QWidget* target) {
    press(target, centreOf(target));
    release(target, centreOf(target));
  }
  // Presses the tile and moves it to `to`, arming the drag when it travelled far enough.
  void dragTo(const RailAction& action, const QPointF& to) {
    // The button stays down on return: the caller either releases it to drop or takes the drag
    // away on purpose.
    RailItemButton* button = tile(action);
    const QPointF start = centreOf(button);
    press(button, start);
    // Five points are past the four point threshold, so the drag is armed beside the tile before
    // the jump to the target.
    moveHeld(button, start + QPointF(5, 0));
    moveHeld(button, to);
  }

  // Declared before `area` and so destroyed after it: a rail that goes down with the window still
  // clears its frame in this state.
  CanvasState canvas;
  std::unique_ptr<QWidget> area;
  QWidget* dock = nullptr;
  FloatingLabRail* rail = nullptr;
  FloatingLabRailServices services;
  test::ManualScheduler clock;

  // Empty means the callback was not called, which differs from a call with false. Comparing it
  // with false therefore also proves that the call came.
  std::optional<bool> markerSettingsVisible;
  QList<bool> importerFlags;
  QList<CreatedCard> created;
  QList<QPointF> recordings;
  QList<QList<QUrl>> imported;
  QList<RailImportPanelRequest> panelRequests;
  QList<QUrl> panelAnswer;
  bool acceptsDrops = true;
};

TEST_F(FloatingLabRailTest, StacksTheEntriesWithOneSeparatorAboveTheRegionBoard) {
  makeRail();
  ASSERT_EQ(rail->separatorRects().size(), 1);
  const QRectF separator = rail->separatorRects().first();
  const QRect importButton = tile(RailAction::importFiles())->geometry();
  const QRect regionButton = tile(RailAction::tool(Tool::regionBoard))->geometry();
  EXPECT_GT(separator.top(), importButton.bottom());
  EXPECT_LT(separator.bottom(), regionButton.top());
  // The line is shorter than the 52 wide rail and even than a 36 wide tile.
  EXPECT_EQ(separator.width(), 20);
  // Entries keep list order from top to bottom.
  int previousTop = -1;
  for (const RailItem& item : railItems()) {
    // findChild matches object names, so this also holds each tile to using its accessibility
    // identifier as its object name.
    RailItemButton* button = area->findChild<RailItemButton*>(item.action.accessibilityIdentifier());
    ASSERT_NE(button, nullptr) << item.action.accessibilityIdentifier().toStdString();
    EXPECT_EQ(button->accessibleName(), item.action.accessibilityLabel());
    EXPECT_EQ(button->accessibleDescription(), item.tooltip);
    EXPECT_GT(button->y(), previousTop);
    previousTop = button->y();
  }
}

// At full scale a 36 wide button leaves (52 - 36) / 2 = 8 on each side. Smaller buttons must stay
// within the same side margins instead of narrowing the rail.
TEST_F(FloatingLabRailTest, ScalesItsButtonsButStaysFiftyTwoWide) {
  const struct {
    double scale;
    int button;
    double icon;
  } cases[] = {{1.0, 36, 15}, {0.5, 18, 7.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    makeRail(c.scale);
    EXPECT_EQ(rail->width(), 52);
    EXPECT_DOUBLE_EQ(rail->iconSize(), c.icon);
    for (const RailItem& item : railItems()) {
      const QRect geometry = tile(item.action)->geometry();
      EXPECT_EQ(geometry.size(), QSize(c.button, c.button));
      EXPECT_GE(geometry.left(), 8);
      // QRect::right() is left + width - 1, so one is added to get the true edge: 8 + 36 = 44,
      // which is exactly 52 - 8.
      EXPECT_LE(geometry.right() + 1, 52 - 8);
    }
    delete rail;
  }
}

TEST_F(FloatingLabRailTest, ReportsItsFrameInTheCanvasAreaWhileShownAndZeroOnceGone) {
  const struct {
    const char* name;
    std::function<void(FloatingLabRailTest&)> remove;
  } cases[] = {
      {"hidden", [](FloatingLabRailTest& t) { t.rail->hide(); }},
      {"dock hidden", [](FloatingLabRailTest& t) { t.dock->hide(); }},
      {"destroyed",
       [](FloatingLabRailTest& t) {
         delete t.rail;
         // Cleared so that the delete at the end of the round meets a null pointer, which does
         // nothing, and not a rail that is already gone.
         t.rail = nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "dock hidden" round leaves the dock hidden, and a rail inside it would not be visible in
    // the next round.
    dock->show();
    makeRail();
    EXPECT_EQ(canvas.toolRailFrameInCanvas, QRectF(8, 40, 52, rail->height()));
    // Only the parent moves here; the rail's position inside the dock stays (0, 0), so the rail
    // has to notice moves of its ancestors too.
    dock->move(20, 60);
    EXPECT_EQ(canvas.toolRailFrameInCanvas, QRectF(20, 60, 52, rail->height()));
    EXPECT_EQ(rail->railFrameInCanvas(), canvas.toolRailFrameInCanvas);
    dock->move(8, 40);
    c.remove(*this);
    EXPECT_EQ(canvas.toolRailFrameInCanvas, QRectF());
    delete rail;
  }
}

TEST_F(FloatingLabRailTest, KeepsTheNewerHoverWhenTheOlderExitArrivesLate) {
  // Hides the fixture's scheduler of the same name: this one steps animations, the other one runs
  // the tip's tasks. It exists before the rail does, so the rail's animations run on it from the
  // start.
  VornFoundation::ManualAnimationClock clock;
  makeRail();
  const RailAction video = RailAction::create(CardKind::video);
  const RailAction image = RailAction::create(CardKind::image);
  rail->setHovered(video, true);
  rail->setHovered(image, true);
  // The exit names a tile that no longer holds the hover. Clearing without comparing the action
  // would drop the image tile's hover although the pointer is still on it.
  rail->setHovered(video, false);
  EXPECT_EQ(rail->hoveredAction(), image);
  rail->setHovered(image, false);
  EXPECT_EQ(rail->hoveredAction(), std::nullopt);
  // Gives the tint time to ease back to the grey used when nothing is hovered; right after the
  // exit it could still be on its way.
  clock.advanceBy(1000);
  EXPECT_EQ(rail->glassLook().tint.rgba64(), Palette::srgb(0.725, 0.694, 0.655).rgba64());
}

TEST_F(FloatingLabRailTest, ShadowGrowsAsThePointerNearsAndSettlesOnceItLeaves) {
  VornFoundation::ManualAnimationClock clock;
  makeRail();
  auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(rail->graphicsEffect());
  ASSERT_NE(shadow, nullptr);
  const QRectF frame = rail->railFrameInCanvas();
  // Keeps the pointer at the rail's middle height, so the gap is the whole distance to the rail.
  const auto beside = [&](double gap) { return QPointF(frame.right() + gap, frame.center().y()); };
  const auto settle = [&] { clock.advanceBy(1000); };
  const double resting = shadow->blurRadius();
  // The clock is not advanced here: a pointer out of reach must not start any change at all.
  rail->setPointerInCanvas(beside(400));
  EXPECT_DOUBLE_EQ(shadow->blurRadius(), resting);
  rail->setPointerInCanvas(beside(10));
  // Stops part way through the easing, so the value must lie strictly between the resting and the
  // near radius; a jump would already equal the near one.
  clock.advanceBy(100);
  const double following = shadow->blurRadius();
  settle();
  const double near = shadow->blurRadius();
  EXPECT_GT(near, resting);
  EXPECT_GT(following, resting) << "the glass follows the pointer on its way";
  EXPECT_LT(following, near);
  // A middle distance must give a middle radius, which shows that the shadow grades with distance
  // and does not merely switch on and off.
  rail->setPointerInCanvas(beside(50));
  settle();
  EXPECT_LT(shadow->blurRadius(), near);
  EXPECT_GT(shadow->blurRadius(), resting);
  // Straight from near to far, and from near to gone: either way the glass goes back to rest.
  rail->setPointerInCanvas(beside(400));
  settle();
  EXPECT_DOUBLE_EQ(shadow->blurRadius(), resting);
  rail->setPointerInCanvas(beside(10));
  settle();
  rail->setPointerInCanvas(std::nullopt);
  settle();
  EXPECT_DOUBLE_EQ(shadow->blurRadius(), resting);
}

TEST_F(FloatingLabRailTest, ToolButtonsToggleTheirTool) {
  const struct {
    const char* name;
    Tool before;
    Tool clicked;
    Tool after;
  } cases[] = {
      {"arrow on, click arrow: back to select", Tool::arrow, Tool::arrow, Tool::select},
      {"select, click arrow", Tool::select, Tool::arrow, Tool::arrow},
      {"arrow on, click region board", Tool::arrow, Tool::regionBoard, Tool::regionBoard},
      {"region board on, click it", Tool::regionBoard, Tool::regionBoard, Tool::select},
  };
  makeRail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.setActiveTool(c.before);
    // Emptied each round so that the check below sees this click's call and not the previous
    // round's.
    markerSettingsVisible.reset();
    click(tile(RailAction::tool(c.clicked)));
    EXPECT_EQ(canvas.activeTool(), c.after);
    EXPECT_EQ(markerSettingsVisible, false);
    EXPECT_EQ(rail->isToolActive(Tool::arrow), c.after == Tool::arrow);
    EXPECT_EQ(rail->isToolActive(Tool::regionBoard), c.after == Tool::regionBoard);
  }
}

// Doodle and eraser share one button, and the relation runs one way: an active eraser lights the
// doodle button, but an active doodle does not light an eraser button. The two argument form is
// static and needs no rail.
TEST(FloatingLabRailToolLook, TheDoodleButtonCoversTheEraserAndOtherButtonsOnlyTheirOwnTool) {
  const struct {
    Tool button;
    Tool active;
    bool looksActive;
  } cases[] = {
      {Tool::doodle, Tool::doodle, true},           {Tool::doodle, Tool::eraser, true},
      {Tool::eraser, Tool::doodle, false},          {Tool::regionBoard, Tool::eraser, false},
      {Tool::arrow, Tool::doodle, false},           {Tool::arrow, Tool::arrow, true},
      {Tool::regionBoard, Tool::regionBoard, true}, {Tool::doodle, Tool::select, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RailAction::tool(c.button).accessibilityIdentifier().toStdString() + " with " +
                 RailAction::tool(c.active).accessibilityIdentifier().toStdString());
    EXPECT_EQ(FloatingLabRail::isToolActive(c.button, c.active), c.looksActive);
  }
}

TEST_F(FloatingLabRailTest, ImportLeavesASpecialToolThenRunsThePanelAndImportsOnlyChosenFiles) {
  makeRail();
  canvas.setActiveTool(Tool::regionBoard);
  click(tile(RailAction::importFiles()));
  EXPECT_EQ(canvas.activeTool(), Tool::select);
  EXPECT_EQ(markerSettingsVisible, false);
  ASSERT_EQ(panelRequests.size(), 1);
  EXPECT_EQ(panelRequests.first(), RailImportPanelRequest::standard());
  // The flag goes up before the panel and comes down after it even when nothing was chosen;
  // otherwise the editor would believe the importer is still open.
  EXPECT_EQ(importerFlags, (QList<bool>{true, false}));
  EXPECT_TRUE(imported.isEmpty());  // cancelled

  // The panel callback reads this member when it runs, so setting it now makes the second click
  // return a file.
  panelAnswer = {QUrl::fromLocalFile(QStringLiteral("/media/take.flac"))};
  click(tile(RailAction::importFiles()));
  ASSERT_EQ(imported.size(), 1);
  EXPECT_EQ(imported.first(), panelAnswer);
  EXPECT_FALSE(rail->isImporterRunning());
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);
}

TEST_F(FloatingLabRailTest, OpensOnePanelWhenTheOwnerAnswersTheImporterFlag) {
  // Calls back into the rail while presentImporter() is still running. That call opens the panel
  // on its own as well, so without a guard against the second entry two panels would appear.
  services.setImporterPresented = [this](bool presented) {
    importerFlags.append(presented);
    if (presented) rail->runImporter();
  };
  makeRail();
  rail->presentImporter();
  EXPECT_EQ(panelRequests.size(), 1);
  EXPECT_EQ(importerFlags, (QList<bool>{true, false}));
}

TEST_F(FloatingLabRailTest, AnImportFinishesForTheEditorWhenTheRailGoesDuringThePanel) {
  services.runImportPanel = [this](const RailImportPanelRequest&) {
    // Deletes the rail while its own presentImporter() is on the stack. Whatever that call still
    // does afterwards, lowering the flag and handing over the files, must rely on copies and not
    // on the rail's members.
    delete rail;
    return QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/clip.mov"))};
  };
  makeRail();
  rail->presentImporter();
  EXPECT_EQ(canvas.toolRailFrameInCanvas, QRectF());
  EXPECT_EQ(importerFlags, (QList<bool>{true, false}));
  ASSERT_EQ(imported.size(), 1);
  EXPECT_EQ(imported.first().first().fileName(), QStringLiteral("clip.mov"));
}

// A screen reader or the keyboard cannot drag: a tile's press places its card (or its recording) where a drag to the
// middle of the canvas would; the other entries do what a click does.
TEST_F(FloatingLabRailTest, AScreenReadersPressPlacesATilesCardAndOtherwiseDoesWhatAClickDoes) {
  makeRail();
  // An ASSERT inside this lambda leaves only the lambda, so the test goes on to the next check
  // after a failed press.
  const auto press = [&](const RailAction& action) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile(action));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), action.accessibilityLabel());
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
  };
  // Turns a special tool on first, so that the image tile's press has one to leave.
  press(RailAction::tool(Tool::arrow));
  EXPECT_EQ(canvas.activeTool(), Tool::arrow);
  press(RailAction::create(CardKind::image));
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created.first().kind, CardKind::image);
  // The window is 900 by 700, so half of each side gives (450, 350). No pointer is involved.
  EXPECT_EQ(created.first().at, QPointF(450, 350)) << "the centre of the canvas area";
  EXPECT_EQ(canvas.activeTool(), Tool::select) << "placing leaves the special tool";
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);
  press(RailAction::record());
  EXPECT_EQ(recordings, QList<QPointF>{QPointF(450, 350)});
  press(RailAction::importFiles());
  EXPECT_EQ(panelRequests.size(), 1);

  // The keyboard reaches a tile and Space or Return places its card the same way.
  RailItemButton* video = tile(RailAction::create(CardKind::video));
  EXPECT_EQ(video->focusPolicy(), Qt::TabFocus);
  // The key goes straight to the tile, so its handling is tested apart from the focus policy
  // checked above.
  QTest::keyClick(video, Qt::Key_Space);
  QTest::keyClick(video, Qt::Key_Return);
  // One card from the screen reader's press plus one for each key.
  ASSERT_EQ(created.size(), 3);
  EXPECT_EQ(created.last().kind, CardKind::video);
}

// Just below the threshold the release counts as a click. A tile's click places no card; it shows
// the tip that teaches dragging and counts one nudge.
TEST_F(FloatingLabRailTest, APressThatTravelsLessThanFourPointsIsAClickThatTeaches) {
  makeRail();
  RailItemButton* video = tile(RailAction::create(CardKind::video));
  const QPointF start = centreOf(video);
  press(video, start);
  moveHeld(video, start + QPointF(3.9, 0));
  EXPECT_EQ(rail->railDrag(), std::nullopt);
  EXPECT_EQ(rail->dragGhost(), nullptr);
  release(video, start + QPointF(3.9, 0));
  EXPECT_TRUE(created.isEmpty());
  EXPECT_EQ(rail->teachTipAction(), RailAction::create(CardKind::video));
  EXPECT_EQ(rail->teachCount(RailAction::create(CardKind::video)), 1);
}

TEST_F(FloatingLabRailTest, FourPointsArmTheDragWithAGhostInTheCanvasOverlay) {
  canvas.setViewportZoom(0.5);
  makeRail();
  canvas.setActiveTool(Tool::arrow);
  rail->setHovered(RailAction::create(CardKind::video), true);
  RailItemButton* video = tile(RailAction::create(CardKind::video));
  const QPointF start = centreOf(video);
  press(video, start);
  // Exactly four points already arm the drag, and moving down instead of sideways shows that the
  // direction does not matter.
  moveHeld(video, start + QPointF(0, 4));
  ASSERT_TRUE(rail->railDrag());
  EXPECT_EQ(rail->railDrag()->currentPoint, start + QPointF(0, 4));
  EXPECT_EQ(canvas.activeTool(), Tool::select);
  EXPECT_EQ(markerSettingsVisible, false);
  // The tile was hovered before the press; arming the drag drops that hover so the glass does not
  // keep its tint.
  EXPECT_EQ(rail->hoveredAction(), std::nullopt);
  EXPECT_DOUBLE_EQ(video->faceOpacity(), 0.4);

  moveHeld(video, QPointF(400, 300));
  RailDragGhost* ghost = rail->dragGhost();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->parentWidget(), area.get());
  EXPECT_TRUE(ghost->isVisible());
  // A video ghost measures 273 by 176 at zoom 1, so the zoom of 0.5 gives 136.5 by 88.
  EXPECT_NEAR(ghost->ghostSize().width(), 136.5, 1e-9);
  EXPECT_NEAR(ghost->ghostSize().height(), 88, 1e-9);
  // A widget's geometry is in whole pixels while the ghost's size is fractional, hence the
  // tolerance of one.
  EXPECT_NEAR(QRectF(ghost->geometry()).center().x(), 400, 1);
  EXPECT_NEAR(QRectF(ghost->geometry()).center().y(), 300, 1);
  // The press keeps its grab on the tile: the rail goes on receiving the moves.
  EXPECT_TRUE(video->isPressed());

  // The zoom changes during the drag and the next move picks it up. The ghost stops shrinking at
  // 0.15, so that is what 0.1 becomes.
  canvas.setViewportZoom(0.1);
  moveHeld(video, QPointF(420, 300));
  EXPECT_DOUBLE_EQ(rail->dragGhost()->zoom(), 0.15);
  release(video, QPointF(420, 300));
  EXPECT_EQ(rail->dragGhost(), nullptr);
  EXPECT_EQ(rail->railDrag(), std::nullopt);
}

// The rail ends at 8 + 52 = 60 in the canvas area and its margin reaches 12 further, to 72. A drop
// exactly on 72 still cancels; the first half point beyond it creates the card.
TEST_F(FloatingLabRailTest, DropsOnlyPastTheRailsMargin) {
  const struct {
    const char* name;
    double x;
    bool creates;
  } cases[] = {{"at 72: cancelled", 72, false}, {"at 72.5: created", 72.5, true}};
  makeRail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    created.clear();
    const QPointF drop(c.x, 200);
    dragTo(RailAction::create(CardKind::stickyNote), drop);
    release(tile(RailAction::create(CardKind::stickyNote)), drop);
    EXPECT_EQ(rail->dragGhost(), nullptr);
    // A cancelled drag is not a click, so it must not bring up the tip.
    EXPECT_EQ(rail->teachTipAction(), std::nullopt);
    ASSERT_EQ(created.size(), c.creates ? 1 : 0);
    if (c.creates) {
      EXPECT_EQ(created.first().kind, CardKind::stickyNote);
      EXPECT_EQ(created.first().at, drop);
    }
  }
}

TEST_F(FloatingLabRailTest, TheRecordTileDragsARedMicAndStartsARecordingOnDrop) {
  makeRail();
  dragTo(RailAction::record(), QPointF(300, 250));
  ASSERT_NE(rail->dragGhost(), nullptr);
  EXPECT_EQ(rail->dragGhost()->intent(), RailDrag::Intent::record);
  EXPECT_EQ(rail->dragGhost()->ghostSize(), QSizeF(234, 101));
  EXPECT_DOUBLE_EQ(tile(RailAction::record())->faceOpacity(), 0.4);
  // Both tiles drag an audio card, so only the intent tells them apart: the record tile dims to
  // 0.4 while the audio tile keeps its resting 0.92.
  EXPECT_DOUBLE_EQ(tile(RailAction::create(CardKind::audio))->faceOpacity(), 0.92);
  release(tile(RailAction::record()), QPointF(300, 250));
  EXPECT_EQ(recordings, QList<QPointF>{QPointF(300, 250)});
  EXPECT_TRUE(created.isEmpty());
}

TEST_F(FloatingLabRailTest, ADragWhoseReleaseCannotComeEndsWithoutGhostOrCard) {
  const struct {
    const char* name;
    std::function<void(FloatingLabRailTest&, RailItemButton*)> lose;
  } cases[] = {
      {"grab taken away",
       [](FloatingLabRailTest&, RailItemButton* button) {
         // Qt sends this event when a widget loses the mouse grab, for instance to a popup; no
         // release follows it.
         QEvent ungrab(QEvent::UngrabMouse);
         QApplication::sendEvent(button, &ungrab);
       }},
      {"Escape", [](FloatingLabRailTest& t, RailItemButton*) { QTest::keyClick(t.area.get(), Qt::Key_Escape); }},
      {"window deactivated",
       [](FloatingLabRailTest& t, RailItemButton*) {
         QEvent deactivate(QEvent::WindowDeactivate);
         QApplication::sendEvent(t.area.get(), &deactivate);
       }},
      {"release lost elsewhere",
       [](FloatingLabRailTest& t, RailItemButton* button) {
         // A move without any held button means the button went up where the rail could not see
         // it.
         t.sendMouse(button, QEvent::MouseMove, QPointF(320, 210), Qt::NoButton, Qt::NoButton);
       }},
      {"rail hidden", [](FloatingLabRailTest& t, RailItemButton*) { t.rail->hide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeRail();
    created.clear();
    const RailAction image = RailAction::create(CardKind::image);
    dragTo(image, QPointF(300, 200));
    ASSERT_NE(rail->dragGhost(), nullptr);
    c.lose(*this, tile(image));
    EXPECT_EQ(rail->dragGhost(), nullptr);
    // Counts the drawn widgets too, since a ghost that is fading out would already be missing from
    // dragGhost().
    EXPECT_EQ(visibleGhosts(), 0);
    EXPECT_EQ(rail->railDrag(), std::nullopt);
    // A release that arrives after all must find no drag to drop and no press to turn into a
    // click.
    release(tile(image), QPointF(300, 200));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(rail->teachTipAction(), std::nullopt);
    delete rail;
  }
}

TEST_F(FloatingLabRailTest, ARefusedDropLeavesNoGhostLogsOnceAndTeachesNothing) {
  // Makes both createCard and startRecording answer false, which is how the editor refuses a drop.
  acceptsDrops = false;
  makeRail();
  const struct {
    const char* name;
    RailAction action;
  } cases[] = {{"read-only card", RailAction::create(CardKind::video)}, {"busy recorder", RailAction::record()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RailLogCapture log;
    dragTo(c.action, QPointF(300, 200));
    release(tile(c.action), QPointF(300, 200));
    EXPECT_EQ(rail->dragGhost(), nullptr);
    EXPECT_EQ(visibleGhosts(), 0);
    EXPECT_EQ(rail->teachTipAction(), std::nullopt);
    EXPECT_EQ(rail->teachCount(c.action), 0);
    // Each refused drop writes one line, neither silent nor repeated. The capture takes every Qt
    // message, so an unrelated warning would also raise this number.
    EXPECT_EQ(log.lines().size(), 1);
  }
}

TEST_F(FloatingLabRailTest, ShowsTheTeachingTipBesideTheTileForOnePointSixSecondsAfterTheLastClick) {
  makeRail();
  const RailAction image = RailAction::create(CardKind::image);
  click(tile(image));
  RailTeachingTip* tip = rail->teachingTip();
  ASSERT_NE(tip, nullptr);
  // Drawn in the canvas overlay, 4 points right of the tile, at its natural width.
  EXPECT_EQ(tip->parentWidget(), area.get());
  // The widget is larger than its bubble by the shadow margin, so the margin is added to reach the
  // bubble's left edge. From the tile's centre that is 18 for half the tile plus 4 for the gap.
  EXPECT_NEAR(tip->x() + RailTeachingTip::kShadowMargin, centreOf(tile(image)).x() + 18 + 4, 1);
  // Wider than the rail, so the text is not squeezed into the rail's own width.
  EXPECT_GT(tip->bubbleSize().width(), 52);
  clock.advance(1599ms);
  EXPECT_EQ(rail->teachTipAction(), image);
  clock.advance(1ms);
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);
  EXPECT_EQ(rail->teachingTip(), nullptr);

  // Another tile a second later replaces the tip at once and keeps it 1.6 s from its own click.
  const RailAction video = RailAction::create(CardKind::video);
  const RailAction music = RailAction::create(CardKind::music);
  click(tile(video));
  clock.advance(1000ms);
  click(tile(music));
  EXPECT_EQ(rail->teachTipAction(), music);
  // This reaches 1600 ms after the video click, when the video tip's task runs. It must see that
  // its tip was replaced and leave the music tip alone, which has 1000 ms left.
  clock.advance(600ms);
  EXPECT_EQ(rail->teachTipAction(), music);
  clock.advance(1000ms);
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);

  // The same tile twice: the nudge plays twice and the tip stays until 1.6 s after the second click.
  click(tile(image));
  clock.advance(1000ms);
  click(tile(image));
  // One click at the start of the test and two here; the count outlives the tip.
  EXPECT_EQ(rail->teachCount(image), 3);
  // The first click's task falls due 600 ms into this step and must not close the tip, although it
  // belongs to the same tile.
  clock.advance(1599ms);
  EXPECT_EQ(rail->teachTipAction(), image);
  clock.advance(1ms);
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);
}

TEST_F(FloatingLabRailTest, NeverTeachesOnImportOrToolButtonsAndADragHidesTheTip) {
  makeRail();
  click(tile(RailAction::importFiles()));
  click(tile(RailAction::tool(Tool::arrow)));
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);
  EXPECT_EQ(rail->teachingTip(), nullptr);

  click(tile(RailAction::create(CardKind::text)));
  ASSERT_NE(rail->teachingTip(), nullptr);
  // Arming the drag on one tile takes down the tip that belongs to another.
  dragTo(RailAction::create(CardKind::audio), QPointF(200, 200));
  EXPECT_EQ(rail->teachTipAction(), std::nullopt);
  release(tile(RailAction::create(CardKind::audio)), QPointF(200, 200));
}

TEST(FloatingLabRailNudge, PassesThroughItsKeyframesAndComesHomeInPointFourTwoSeconds) {
  const struct {
    double seconds;
    double offset;
  } keyframes[] = {{0, 0}, {0.1, 6}, {0.19, 2}, {0.28, 4}, {0.42, 0}, {0.5, 0}, {-1, 0}};
  for (const auto& k : keyframes) {
    SCOPED_TRACE(k.seconds);
    EXPECT_NEAR(FloatingLabRail::nudgeOffset(k.seconds), k.offset, 1e-9);
  }
  // Between two keyframes the tile is still out: halfway to the first peak, and on its way home
  // after 0.28.
  EXPECT_GT(FloatingLabRail::nudgeOffset(0.05), 0);
  EXPECT_GT(FloatingLabRail::nudgeOffset(0.35), 0);
}

// The full 0.15 s scales with the intensity: 0.35 gives 0.0525. At 0.2 the product would be 0.03,
// so the floor of 0.05 applies. Effects that are practically off skip that floor and take 0.0001,
// which is short but not zero.
TEST(FloatingLabRailEase, FollowsTheEffectsIntensity) {
  const struct {
    double intensity;
    double seconds;
  } cases[] = {{1, 0.15}, {0.35, 0.0525}, {0.2, 0.05}, {0.001, 0.0001}, {0, 0.0001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intensity);
    FloatingLabRailServices services;
    services.effectsIntensity = [&] { return c.intensity; };
    const FloatingLabRail rail(services);
    EXPECT_NEAR(rail.quickEaseSeconds(), c.seconds, 1e-12);
  }
}

TEST(FloatingLabRailEase, IsAtOnceWhenLessMotionIsAskedFor) {
  FloatingLabRailServices services;
  // Full intensity alone would give 0.15 s, so a zero can only come from the reduced motion
  // setting.
  services.effectsIntensity = [] { return 1.0; };
  const FloatingLabRail rail(services);
  VornFoundation::setReduceMotionProvider([] { return true; });
  const double seconds = rail.quickEaseSeconds();
  // The provider is shared by the whole process, so it is cleared before the check and cannot
  // carry over into later tests.
  VornFoundation::setReduceMotionProvider({});
  EXPECT_EQ(seconds, 0.0) << "the rail's fades and its drag ghost go at once";
}

}  // namespace
}  // namespace vorn
