#include "ApplicationEditorFixture.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "app/shell/RouteLayer.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "model/Modifier.h"
#include "storage/OpeningTimeline.h"
#include "support/Waits.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/monitor/PreviewPlayerLayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

constexpr int kCards = 400;
constexpr int kClips = 30;

// A project larger than the screen shows: many cards of one shot, and a track of clips of it meeting in
// dissolves. The editor opens it as a person does, from the command line.
class ApplicationLargeProject : public ApplicationEditorFixture {
 protected:
  Project manyCards() {
    Project made = project(QStringLiteral("Many Cards"), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::red);
    made.assets.append(shot);
    for (int index = 0; index < kCards; ++index) {
      CanvasCard card = cardOf(shot, CardKind::video, 400.0 * (index % 20), 300.0 * (index / 20));
      card.label = QStringLiteral("Card %1").arg(index + 1);
      made.canvas.cards.append(card);
    }
    Track& track = made.timeline.tracks.first();
    for (int index = 0; index < kClips; ++index) {
      Clip clip = clipOf(shot, CardKind::video, 1);
      clip.startTime = index;
      track.clips.append(clip);
      if (index == 0) continue;
      TimelineTransition dissolve;
      dissolve.id = QUuid::createUuid();
      dissolve.fromClipID = track.clips[index - 1].id;
      dissolve.toClipID = clip.id;
      dissolve.duration = 0.5;
      track.transitions.append(dissolve);
    }
    return made;
  }

  // The rows of the media browser that exist as widgets, and those of them inside the list's viewport.
  static std::pair<int, int> rows(const EditorProjectItemsPane& pane, const QScrollArea& list) {
    int made = 0;
    int onScreen = 0;
    const QRect viewport = list.viewport()->rect();
    for (const EditorProjectItemRow* row : pane.findChildren<EditorProjectItemRow*>()) {
      ++made;
      const QRect shown(row->mapTo(list.viewport(), QPoint(0, 0)), row->size());
      if (row->isVisible() && shown.intersects(viewport)) ++onScreen;
    }
    return {made, onScreen};
  }

  // A video track of `files` one-second clips, each of a movie of its own (the first red, the rest blue).
  Project clipsOfManyFiles(const QString& name, int files) {
    Project made = project(name, {Track::TrackType::video});
    Track& track = made.timeline.tracks.first();
    for (int index = 0; index < files; ++index) {
      const Asset shot = videoAsset(QStringLiteral("file-%1").arg(index), index == 0 ? Qt::red : Qt::blue);
      made.assets.append(shot);
      Clip clip = clipOf(shot, CardKind::video, 1);
      clip.startTime = index;
      track.clips.append(clip);
    }
    return made;
  }

  // The same, then the rest of a long edit: 3,500 more clips of the second movie, named at length, a document of
  // several megabytes.
  static constexpr int kLaterClips = 3500;
  Project longDocument(const QString& name, int files) {
    Project made = clipsOfManyFiles(name, files);
    Track& track = made.timeline.tracks.first();
    for (int index = files; index < files + kLaterClips; ++index) {
      Clip clip = clipOf(made.assets[1], CardKind::video, 1);
      clip.startTime = index;
      clip.name = QStringLiteral("Shot %1 ").arg(index) + QString(1200, QLatin1Char('x'));
      track.clips.append(clip);
    }
    return made;
  }
};

// The editor is usable while the preview of the timeline builds, the media browser makes rows only for the part of
// the list on screen, and scrolling to the end finds rows made there.
TEST_F(ApplicationLargeProject, TheEditorShowsTheRowsOnScreenAndBuildsThePreviewBehindIt) {
  ASSERT_NE(open(manyCards()), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  QCoreApplication::processEvents();
  auto* pane = qobject_cast<EditorProjectItemsPane*>(workspace()->leftColumn());
  ASSERT_NE(pane, nullptr);
  auto* list = pane->findChild<QScrollArea*>(QStringLiteral("editor.projectItems.list"));
  ASSERT_NE(list, nullptr);

  // The list is laid out as long as all its rows, so the scroll bar reaches the last one.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return list->verticalScrollBar()->maximum() + list->viewport()->height() >=
                   kCards * MediaBrowserItemRow::kHeight &&
               rows(*pane, *list).second > 0;
      },
      test::kHangMilliseconds))
      << "the list is " << list->verticalScrollBar()->maximum() + list->viewport()->height() << " high";
  const auto [madeAtTop, shownAtTop] = rows(*pane, *list);
  EXPECT_LT(madeAtTop, kCards / 2) << "rows far off screen were made";

  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  EXPECT_TRUE(QTest::qWaitFor([&] { return rows(*pane, *list).second >= shownAtTop - 1; }, test::kHangMilliseconds))
      << "the end of the list shows " << rows(*pane, *list).second << " rows, the top " << shownAtTop;
  const auto [madeAtEnd, shownAtEnd] = rows(*pane, *list);
  EXPECT_LT(madeAtEnd, kCards / 2);

  // The program monitor builds the whole timeline, dissolves and all, off the main thread.
  PlayerController* player = EditorViewObjects::of(*editor())->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady(); }, 20000)) << "the monitor never built the timeline";
  EXPECT_NEAR(player->duration(), kClips, 0.6);
  // Paused at the start, the monitor then shows the first clip's picture, not black.
  const auto monitorCentre = [&] {
    EditorViewerSurface* surface = workspace()->viewerSurface();
    const QImage shown = surface && surface->isVisible() ? surface->grab().toImage() : QImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };
  const auto isRed = [](const QColor& c) { return c.isValid() && c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  EXPECT_TRUE(QTest::qWaitFor([&] { return isRed(monitorCentre()); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();
}

// A timeline of many files opens with the program monitor's picture of the clip at the playhead: before the player
// has built the whole timeline, the monitor already shows that clip's picture (drawn while the editor waited to load
// the project), and the whole, once built, lasts every clip and shows that picture too.
TEST_F(ApplicationLargeProject, ATimelineOfManyFilesOpensWithThePictureAtThePlayhead) {
  constexpr int kFiles = 20;
  Project made = clipsOfManyFiles(QStringLiteral("Many Files"), kFiles);
  const auto centre = [](const QImage& image) {
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
  };
  const auto isRed = [](const QColor& c) { return c.isValid() && c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  // The centre of each picture the player has before its whole build is in.
  std::vector<QColor> beforeWhole;
  QObject watcher;
  PlayerController* player = nullptr;
  const auto look = [&](const QImage& image) {
    if (!player->isReady()) beforeWhole.push_back(centre(image));
  };
  // What the program monitor shows through the player's layer; nothing while that layer is not on screen.
  const auto monitorCentre = [&] {
    EditorAssemblyWorkspace* shown = workspace();
    EditorViewerSurface* surface = shown ? shown->viewerSurface() : nullptr;
    PreviewPlayerLayer* layer = surface ? surface->playerLayer() : nullptr;
    return layer && layer->isVisible() ? centre(layer->grab().toImage()) : QColor();
  };

  // Opened from the command line as a person opens it; the player is watched from the moment the editor makes it.
  ASSERT_NE(open(made,
                 [&] {
                   const EditorView* opening = app->mainWindow()->findChild<EditorView*>();
                   if (player || !opening || !opening->state()) return;
                   player = EditorViewObjects::of(*opening->state())->player();
                   if (!player) return;
                   QObject::connect(player, &PlayerController::frameReady, &watcher, look);
                   if (!player->currentFrame().isNull()) look(player->currentFrame());
                 }),
            nullptr)
      << "the project never opened";
  ASSERT_NE(player, nullptr);
  editor()->setActiveSection(EditorSection::editor);
  // The whole build is taken up a rebuild delay after the load: until then the monitor shows the first picture.
  bool shownBeforeWhole = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (player->isReady()) return true;
        shownBeforeWhole = isRed(monitorCentre());
        return shownBeforeWhole;
      },
      20000));
  EXPECT_TRUE(shownBeforeWhole) << "the monitor showed no picture before the whole timeline was built";
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady(); }, 20000)) << "the monitor never built the timeline";
  EXPECT_NEAR(player->duration(), kFiles, 0.1);
  EXPECT_FALSE(beforeWhole.empty()) << "the player had no picture before its whole build";
  for (const QColor& shown : beforeWhole) EXPECT_TRUE(isRed(shown)) << shown.name().toStdString();
  PreviewPlayerLayer* layer = workspace()->viewerSurface()->playerLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return isRed(centre(layer->image())); }, test::kHangMilliseconds))
      << centre(layer->image()).name().toStdString();
}

// A document of megabytes opens with the program monitor's picture of the clip at the playhead before the document
// is turned into the editor's state: the editor, still loading the project, shows the monitor with that picture (read
// from the clips there alone), and only that picture until the whole timeline is built. The two paths give one
// result: the picture shown early is the one the whole timeline, once built, shows there, and the editor's timeline is
// the whole document's.
TEST_F(ApplicationLargeProject, ALargeDocumentShowsItsFirstPictureWhileItIsStillBeingRead) {
  constexpr int kFiles = 20;
  Project made = longDocument(QStringLiteral("Large Document"), kFiles);
  const auto centre = [](const QImage& image) {
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
  };
  const auto isRed = [](const QColor& c) { return c.isValid() && c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  struct Seen {
    QImage image;
    bool loading = false;
  };
  // Each picture the player has before its whole build is in, and whether the editor was still loading then.
  std::vector<Seen> beforeWhole;
  QObject watcher;
  PlayerController* player = nullptr;
  EditorState* opening = nullptr;
  // What the monitor showed while the editor was still loading the project.
  QImage shownWhileLoading;
  // What the program monitor draws, its player layer on it, in the editor section: while the editor's entrance
  // fades it in, the screen shows a picture the entrance draws of the editor at every frame, as this one is drawn.
  const auto monitorPicture = [&]() -> QImage {
    const EditorView* view = app->mainWindow()->findChild<EditorView*>();
    auto* shown = view ? qobject_cast<EditorAssemblyWorkspace*>(view->assemblyWorkspace()) : nullptr;
    EditorViewerSurface* surface = shown ? shown->viewerSurface() : nullptr;
    PreviewPlayerLayer* layer = surface ? surface->playerLayer() : nullptr;
    const bool drawn =
        layer && layer->isVisibleTo(view) && opening && opening->activeSection() == EditorSection::editor;
    return drawn ? layer->grab().toImage() : QImage();
  };
  ASSERT_NE(open(made,
                 [&] {
                   if (player) return;
                   const EditorView* view = app->mainWindow()->findChild<EditorView*>();
                   opening = view ? view->state() : nullptr;
                   player = opening ? EditorViewObjects::of(*opening)->player() : nullptr;
                   if (!player) return;
                   QObject::connect(player, &PlayerController::frameReady, &watcher, [&](const QImage& image) {
                     if (player->isReady()) return;
                     beforeWhole.push_back({image, opening->isLoadingProject()});
                     // Once the monitor has taken the picture in.
                     QTimer::singleShot(0, &watcher, [&] {
                       if (!opening->isLoadingProject() || !shownWhileLoading.isNull()) return;
                       const QImage shown = monitorPicture();
                       if (isRed(centre(shown))) shownWhileLoading = shown;
                     });
                   });
                 }),
            nullptr)
      << "the project never opened";
  ASSERT_GE(QFileInfo(editor()->projectPath().value_or(QString()) + QStringLiteral("/project.json")).size(),
            OpeningTimeline::kSmallestDocument);
  EXPECT_FALSE(shownWhileLoading.isNull())
      << "the monitor showed the first clip's picture only once the project had loaded";
  ASSERT_FALSE(beforeWhole.empty()) << "the player had no picture before its whole build";
  EXPECT_TRUE(beforeWhole.front().loading) << "the first picture came after the load";
  for (const Seen& seen : beforeWhole)
    EXPECT_TRUE(isRed(centre(seen.image))) << centre(seen.image).name().toStdString();
  EXPECT_EQ(editor()->activeSection(), EditorSection::editor);
  const Timeline& loaded = editor()->timelineState().timeline();
  ASSERT_EQ(loaded.tracks.size(), 1);
  EXPECT_EQ(loaded.tracks[0].clips.size(), kFiles + kLaterClips);
  EXPECT_EQ(loaded.tracks[0].clips.first().id, made.timeline.tracks[0].clips.first().id);

  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady(); }, 20000)) << "the monitor never built the timeline";
  EXPECT_NEAR(player->duration(), kFiles + kLaterClips, 0.1);
  PreviewPlayerLayer* layer = workspace()->viewerSurface()->playerLayer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return isRed(centre(layer->image())); }, test::kHangMilliseconds))
      << centre(layer->image()).name().toStdString();
  // The early picture and the whole timeline's picture there, frame for frame and on the monitor.
  const QImage early = beforeWhole.front().image;
  const QImage whole = layer->image();
  ASSERT_EQ(early.size(), whole.size());
  const QImage a = early.convertToFormat(QImage::Format_RGB32);
  const QImage b = whole.convertToFormat(QImage::Format_RGB32);
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max(
          {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  }
  EXPECT_LE(largest, 2) << "the picture shown early differs from the whole timeline's";
  // The monitor, laid out anew since, draws the same colour there.
  const QColor now = centre(monitorPicture()), then = centre(shownWhileLoading);
  EXPECT_LE(std::max({std::abs(now.red() - then.red()), std::abs(now.green() - then.green()),
                      std::abs(now.blue() - then.blue())}),
            2)
      << now.name().toStdString() << " against " << then.name().toStdString();
}

// A large document whose first clip draws through two modifiers (opacity 0.6, brightness -0.2) opens with that clip's
// picture, modifiers and all, and nothing covers it while the rest of the project is built: every paused still the
// monitor lays over the player's picture is that same picture (none a black frame drawn before the editor's files
// reached the frame server), and once the whole timeline is built the monitor shows it.
TEST_F(ApplicationLargeProject, AFirstClipsModifiedPictureIsNotCoveredWhileTheRestIsBuilt) {
  constexpr int kFiles = 20;
  Project made = longDocument(QStringLiteral("Modified Opening"), kFiles);
  Clip& first = made.timeline.tracks.first().clips.first();
  Clip::setBaseModifierValue(first.modifiers, Clip::kOpacityKindID, Clip::kOpacityParameter, 0.6);
  Modifier adjust;
  adjust.id = QUuid::createUuid();
  adjust.kindID = QStringLiteral("image.brightnessContrast");
  adjust.parameters.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(-0.2));
  first.modifiers.append(adjust);

  const auto centre = [](const QImage& image) {
    return image.isNull() ? QColor() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           .pixelColor(image.width() / 2, image.height() / 2);
  };
  const auto near = [](const QColor& a, const QColor& b) {
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
  };
  QObject watcher;
  PlayerController* player = nullptr;
  // The player's first picture, and the centre of every paused still the monitor is handed.
  QColor firstPicture;
  std::vector<QColor> stills;
  ASSERT_NE(open(made,
                 [&] {
                   if (player) return;
                   const EditorView* view = app->mainWindow()->findChild<EditorView*>();
                   EditorState* opening = view ? view->state() : nullptr;
                   player = opening ? EditorViewObjects::of(*opening)->player() : nullptr;
                   if (!player) return;
                   QObject::connect(player, &PlayerController::frameReady, &watcher, [&](const QImage& image) {
                     if (!firstPicture.isValid() && !image.isNull()) firstPicture = centre(image);
                   });
                   EditorPlayback* playback = &opening->playback();
                   QObject::connect(playback, &EditorPlayback::livePreviewFrameChanged, &watcher, [&, playback] {
                     if (playback->livePreviewFrame()) stills.push_back(centre(*playback->livePreviewFrame()));
                   });
                 }),
            nullptr)
      << "the project never opened";
  editor()->setActiveSection(EditorSection::editor);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !stills.empty(); }, 30000))
      << "the monitor never built the timeline or never had a still";
  ASSERT_TRUE(firstPicture.isValid()) << "the player had no picture";
  // The modifiers are drawn: the clip's red is darker, not the movie's own.
  EXPECT_LT(firstPicture.red(), 225) << firstPicture.name().toStdString();
  EXPECT_GT(firstPicture.red(), 40) << firstPicture.name().toStdString();
  for (const QColor& still : stills) {
    EXPECT_TRUE(near(still, firstPicture))
        << "a still of " << still.name().toStdString() << " covered the picture " << firstPicture.name().toStdString();
  }
  const auto monitorCentre = [&] {
    EditorViewerSurface* surface = workspace()->viewerSurface();
    const QImage shown = surface && surface->isVisible() ? surface->grab().toImage() : QImage();
    return centre(shown);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return near(monitorCentre(), firstPicture); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString() << " against " << firstPicture.name().toStdString();
}

// Applying a large opened project holds the main thread for a good part of a second on a busy machine: while its
// first picture shows ahead of the load, the load waits while the editor's screen still fades in (here made to fade
// again just as the load begins), so that the fade, and the picture it brings, are not stopped midway.
TEST_F(ApplicationLargeProject, ALargeProjectIsAppliedOnceTheEditorHasFadedIn) {
  const Project made = longDocument(QStringLiteral("Faded Document"), 20);
  QObject watcher;
  EditorState* opening = nullptr;
  QPointer<RouteLayer> layer;
  bool refaded = false;
  std::optional<double> opacityWhenApplied;
  std::optional<bool> movingWhenApplied;
  ASSERT_NE(open(made,
                 [&] {
                   if (opening) return;
                   const EditorView* view = app->mainWindow()->findChild<EditorView*>();
                   opening = view ? view->state() : nullptr;
                   if (!opening) return;
                   for (QWidget* widget = view->parentWidget(); widget && !layer; widget = widget->parentWidget()) {
                     layer = qobject_cast<RouteLayer*>(widget);
                   }
                   QObject::connect(opening, &EditorState::projectLoadPhaseChanged, &watcher, [&] {
                     if (!layer) return;
                     if (opening->projectLoadPhase() == EditorState::ProjectLoadPhase::readingFile && !refaded) {
                       refaded = true;
                       layer->setAppearance(1, 0.5, layer->acceptsInput(), 0);
                       layer->setAppearance(1, 1, layer->acceptsInput(), RouteLayer::kAnimationSeconds);
                     } else if (opening->projectLoadPhase() == EditorState::ProjectLoadPhase::restoringState &&
                                !opacityWhenApplied) {
                       opacityWhenApplied = layer->layerOpacity();
                       movingWhenApplied = layer->isMoving();
                     }
                   });
                 }),
            nullptr)
      << "the project never opened";
  ASSERT_TRUE(layer) << "the editor is in no route layer";
  ASSERT_TRUE(refaded) << "the load began before the test saw the editor";
  ASSERT_TRUE(opacityWhenApplied);
  EXPECT_DOUBLE_EQ(*opacityWhenApplied, 1) << "the project was applied while the editor faded in";
  EXPECT_FALSE(*movingWhenApplied);
}

}  // namespace
}  // namespace vorn
