#include "DialogsFixture.h"
#include "WindowInput.h"
#include "design/controls/ActionButton.h"
#include "editor/dialogs/ProjectLoadRecoveryPanel.h"
#include "editor/dialogs/ProjectLoadStatusLayer.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
#include "media/HardwareProfile.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <memory>

namespace vorn {
namespace {

using Phase = EditorState::ProjectLoadPhase;

// Counts the presses that reach the canvas.
class CanvasStandIn final : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  // Accepting the press ends it here; an ignored one would go on to the parent.
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

// A canvas area: the canvas fills it and the load status lies over it.
struct CanvasArea {
  // The canvas is the area's first child, so overlays added later with the same parent are stacked
  // above it. There is no layout: the canvas keeps the size given here.
  explicit CanvasArea(QSize size = {900, 600}) {
    area = std::make_unique<QWidget>();
    area->resize(size);
    canvas = new CanvasStandIn(area.get());
    canvas->setGeometry(QRect(QPoint(), size));
  }
  // Called once the overlay has been made, so that the overlay is shown along with the area. A
  // child added to an area that is already visible needs a show of its own.
  void show() {
    area->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  }
  std::unique_ptr<QWidget> area;
  // Owned by the area as its child.
  CanvasStandIn* canvas = nullptr;
};

TEST(ProjectLoadingOverlayTest, TheFillFollowsThePhaseAndNeverDropsUnderEightPoints) {
  // The fill is the track times a share that grows with the phase, but at least 8. On a track of
  // 260 the shares are 0.15, 0.55, 0.85 and 1, which give 39, 143, 221 and 260. On a track of 40
  // the first phase would give 6 and is raised to 8, as are tracks of zero or less.
  const struct {
    double track;
    Phase phase;
    double fill;
    QString label;
  } cases[] = {
      {260, Phase::preparing, 39, QStringLiteral("Preparing workspace")},
      {260, Phase::readingFile, 143, QStringLiteral("Reading project file")},
      {260, Phase::restoringState, 221, QStringLiteral("Restoring canvas and timeline")},
      {260, Phase::finalizing, 260, QStringLiteral("Finalizing")},
      {0, Phase::preparing, 8, QStringLiteral("Preparing workspace")},
      {0, Phase::finalizing, 8, QStringLiteral("Finalizing")},
      {40, Phase::preparing, 8, QStringLiteral("Preparing workspace")},
      {-5, Phase::readingFile, 8, QStringLiteral("Reading project file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.track << " " << c.label.toStdString());
    EXPECT_NEAR(projectLoadFillWidth(c.track, c.phase), c.fill, 1e-9);
    EXPECT_EQ(projectLoadPhaseLabel(c.phase), c.label);
  }
}

TEST(ProjectLoadingOverlayTest, MotionScalesWithTheEffectsIntensityAndSnapsWhenEffectsAreOff) {
  const struct {
    double intensity;
    double seconds;
  } cases[] = {{0, 0.0001}, {0.001, 0.0001}, {0.1, 0.05}, {0.35, 0.077}, {1, 0.22}};
  for (const auto& c : cases) {
    EXPECT_NEAR(projectLoadMotionSeconds(c.intensity), c.seconds, 1e-9) << c.intensity;
  }
}

TEST(ProjectLoadingOverlayTest, TheCardLetsClicksThroughAndKeepsTheNameOnOneLine) {
  CanvasArea canvas;
  auto* overlay = new ProjectLoadingOverlay(QStringLiteral("Trip"), Phase::readingFile, 260, canvas.area.get());
  canvas.show();
  // cardRect is in the overlay's own coordinates; moved by the overlay's position it can be
  // compared with the area and clicked there.
  const QRect card = overlay->cardRect().translated(overlay->pos());
  EXPECT_EQ(card.width(), 260 + 2 * 16) << "a short name still gives the track and its margins";
  EXPECT_EQ(card.top(), 12);
  EXPECT_EQ(card.center().x(), canvas.area->rect().center().x());
  EXPECT_EQ(overlay->shownName(), QStringLiteral("Trip"));

  test::clickAt(canvas.area.get(), card.center());
  EXPECT_EQ(canvas.canvas->presses, 1) << "a click on the card reaches the canvas";

  // A long name widens the card up to the area, then is cut at the tail; it never wraps.
  const QString longName = QStringLiteral("The very long name of a project about a summer spent travelling the coast");
  CanvasArea wide({1400, 600});
  auto* roomy = new ProjectLoadingOverlay(longName, Phase::preparing, 260, wide.area.get());
  wide.show();
  // 292 is the least width of a card, the track of 260 and two margins of 16, so a wider card has
  // grown for its name.
  EXPECT_GT(roomy->cardRect().width(), 292);
  EXPECT_EQ(roomy->shownName(), longName);
  CanvasArea narrow({340, 600});
  auto* cramped = new ProjectLoadingOverlay(longName, Phase::preparing, 260, narrow.area.get());
  narrow.show();
  // The overlay may reach past the area by 14 pixels on either side, so its width is held against
  // 368 and not 340.
  EXPECT_LE(cramped->width(), 340 + 2 * 14);
  EXPECT_NE(cramped->shownName(), longName);
  // U+2026 is the ellipsis, a single character.
  EXPECT_TRUE(cramped->shownName().endsWith(QChar(0x2026)));
  // Equal heights show that the long name was cut and not wrapped onto a second line.
  EXPECT_EQ(cramped->cardRect().height(), roomy->cardRect().height());

  // A name of millions of characters (a damaged or hostile document) is measured only as far as it can show: the
  // card is laid out at once, as wide as the area, the name cut at its tail.
  const QString hugeName = QStringLiteral("Start") + QString(4'000'000, QLatin1Char('x'));
  auto* huge = new ProjectLoadingOverlay(hugeName, Phase::readingFile, 260, wide.area.get());
  // Asked before the overlay is shown, because working out the size is the step that must not run
  // through the whole name.
  EXPECT_LE(huge->sizeHint().width(), 1400);
  huge->show();
  EXPECT_TRUE(huge->shownName().startsWith(QStringLiteral("Startxxx"))) << huge->shownName().left(40).toStdString();
  EXPECT_TRUE(huge->shownName().endsWith(QChar(0x2026)));
  // The text that is shown has fewer characters than the area has pixels, however long the name
  // is.
  EXPECT_LT(huge->shownName().size(), 1400);
  // Only the shown text is cut; the overlay still gives back the full name.
  EXPECT_EQ(huge->projectName(), hugeName);
}

TEST(ProjectLoadRecoveryPanelTest, TheScrimSwallowsClicksAndTheCardWrapsLongMessagesWithoutWidening) {
  CanvasArea canvas;
  int retries = 0;
  int backs = 0;
  auto* panel = new ProjectLoadRecoveryPanel(QStringLiteral("The project file is damaged."),
                                             {[&] { ++retries; }, [&] { ++backs; }}, canvas.area.get());
  canvas.show();
  EXPECT_EQ(panel->geometry(), canvas.area->rect());
  EXPECT_EQ(panel->card()->width(), ProjectLoadRecoveryPanel::kCardWidth);
  // The first click lands on the scrim, the second just inside the card's corner, where there is
  // no button. Neither may reach the canvas or set off an action.
  test::clickAt(canvas.area.get(), QPoint(5, 5));
  test::clickAt(canvas.area.get(), panel->card()->geometry().topLeft() + QPoint(3, 3));
  EXPECT_EQ(canvas.canvas->presses, 0);
  EXPECT_EQ(retries + backs, 0);

  QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
  QTest::mouseClick(panel->backButton(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(backs, 1);
  EXPECT_LT(panel->backButton()->x(), panel->retryButton()->x());

  QString longMessage;
  for (int i = 0; i < 12; ++i) longMessage += QStringLiteral("The bundle could not be read from the disk. ");
  // The actions are left empty, as no button of this panel is pressed.
  auto* tall = new ProjectLoadRecoveryPanel(longMessage, {}, canvas.area.get());
  tall->show();
  EXPECT_EQ(tall->card()->width(), ProjectLoadRecoveryPanel::kCardWidth);
  // The width is fixed, so the twelve sentences can only make the card taller.
  EXPECT_GT(tall->card()->height(), panel->card()->height() + 40);
  auto* message = tall->findChild<QLabel*>(QStringLiteral("editor.projectLoadRecovery.message"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), longMessage) << "shown verbatim";
}

TEST(ProjectLoadStatusTest, LoadingWinsOverAnError) {
  // The loading flag is looked at first, so a message left from a failed load cannot hide the card
  // of a retry. Recovery needs a message and no load under way.
  EXPECT_EQ(projectLoadStatus(true, QStringLiteral("broken")), ProjectLoadStatus::loading);
  EXPECT_EQ(projectLoadStatus(true, std::nullopt), ProjectLoadStatus::loading);
  EXPECT_EQ(projectLoadStatus(false, QStringLiteral("broken")), ProjectLoadStatus::recovery);
  EXPECT_EQ(projectLoadStatus(false, std::nullopt), ProjectLoadStatus::none);
}

// An editor whose first load fails because the project file is missing.
class ProjectLoadRecoveryTest : public test::DialogsFixture {
 protected:
  // Writes a complete bundle, keeps the bytes of its project file and then removes that file, so
  // the editor's first load fails. A test can write the bytes back to repair the project before it
  // retries.
  EditorState& openBroken() {
    const Project project = sampleProject();
    writeBundle(project);
    const QString jsonPath = bundlePath + QStringLiteral("/project.json");
    QFile file(jsonPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    goodJson = file.readAll();
    file.close();
    QFile::remove(jsonPath);
    return openEditor(project);
  }
  // Filled by openBroken and empty until then.
  QByteArray goodJson;
};

// Effects off for the whole test, so the loading card comes and goes at once.
struct EffectsOff {
  // The profile is shared by the whole process, so the destructor has to return it to nominal;
  // otherwise later tests would run without motion. Critical memory pressure is what turns the
  // effects off.
  EffectsOff() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  ~EffectsOff() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
};

TEST(ProjectLoadingOverlayTest, TheCardComesInFromTheTopAndLeavesThatWay) {
  {
    // In a block of its own, so that this overlay is gone before the effects are switched off for
    // the second half.
    CanvasArea canvas;
    auto* overlay = new ProjectLoadingOverlay(QStringLiteral("Trip"), Phase::preparing, 260, canvas.area.get());
    canvas.show();
    EXPECT_LT(overlay->presence(), 1) << "at full effects it eases in from the top";
  }
  // Comes before the overlay is made, so that the card is in place at once: presence is 1 when it
  // is fully in and 0 when it has left.
  EffectsOff effectsOff;
  CanvasArea canvas;
  QPointer<ProjectLoadingOverlay> overlay =
      new ProjectLoadingOverlay(QStringLiteral("Trip"), Phase::preparing, 260, canvas.area.get());
  canvas.show();
  EXPECT_EQ(overlay->presence(), 1);
  overlay->leave();
  EXPECT_EQ(overlay->presence(), 0);
  // No event loop runs here to carry out the deferred delete, so it is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(overlay) << "a card that has left is gone";
}

TEST_F(ProjectLoadRecoveryTest, TwoQuickRetriesStartOneLoadAndBackLeavesForTheProjectList) {
  EffectsOff effectsOff;
  EditorState& state = openBroken();
  ASSERT_TRUE(state.projectLoadErrorMessage());
  CanvasArea canvas;
  int projectListShown = 0;
  // The load has already failed by now, so the layer has to take its first status from the state
  // as it stands and cannot wait for a signal.
  auto* layer = new ProjectLoadStatusLayer(state, editorProjectLoadRecoveryActions(state, [&] { ++projectListShown; }),
                                           canvas.area.get());
  canvas.show();
  ASSERT_EQ(layer->status(), ProjectLoadStatus::recovery);
  ASSERT_NE(layer->recoveryPanel(), nullptr);
  EXPECT_EQ(layer->recoveryPanel()->message(), *state.projectLoadErrorMessage());

  QTest::mouseClick(layer->recoveryPanel()->backButton(), Qt::LeftButton);
  EXPECT_EQ(projectListShown, 1);

  // The file is repaired before the retry, so the second load can succeed.
  dir.write(QStringLiteral("Sample.vorn/project.json"), goodJson);
  // Keeps the read of the file waiting, so that the loading card can be looked at before the load
  // goes on.
  scheduler->holdBackground = true;
  int loadsStarted = 0;
  // The signal comes both when a load starts and when it ends. Adding the flag counts 1 for a
  // start and 0 for an end.
  QObject::connect(&state, &EditorState::isLoadingProjectChanged, [&] { loadsStarted += state.isLoadingProject(); });
  // Kept in a variable so that both clicks go to the same panel; the first does not replace it,
  // since the load starts only at deliver.
  ProjectLoadRecoveryPanel* panel = layer->recoveryPanel();
  QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
  QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
  EXPECT_EQ(loadsStarted, 0) << "the button returns before the load starts";
  deliver();
  EXPECT_EQ(loadsStarted, 1);
  EXPECT_EQ(layer->status(), ProjectLoadStatus::loading) << "the loading card takes the panel's place";
  ASSERT_NE(layer->loadingOverlay(), nullptr);
  EXPECT_EQ(layer->loadingOverlay()->projectName(), QStringLiteral("Sample"));
  EXPECT_EQ(layer->loadingOverlay()->phase(), state.projectLoadPhase());

  // Returns how many held pieces of work were run. A second load started by the second click would
  // make it two.
  EXPECT_EQ(scheduler->runBackground(), 1) << "one read of the project file";
  // The load is not over with the read, so the scheduler's time is moved on before the state is
  // expected to be at rest.
  scheduler->advance(std::chrono::seconds(5));
  EXPECT_FALSE(state.isLoadingProject());
  EXPECT_EQ(layer->status(), ProjectLoadStatus::none);
  EXPECT_EQ(loadsStarted, 1);
  flushDeletes();
  // Looked up by object name under the area, which would also find a card or panel that the layer
  // no longer points to.
  EXPECT_EQ(canvas.area->findChild<QWidget*>(QStringLiteral("editor.projectLoading")), nullptr);
  EXPECT_EQ(canvas.area->findChild<QWidget*>(QStringLiteral("editor.projectLoadRecovery")), nullptr);
}

}  // namespace
}  // namespace vorn
