// A photo and a movie of an open project changed on disk by another program, in the editor as the application builds
// it: the canvas card's face, the timeline lane's filmstrip and the program monitor (the timeline, or a card or a
// Library item shown alone) each show the file as it is now, without the person doing anything, and what the
// application kept of the earlier picture goes back. A movie of the Library changed on disk gets its poster made
// again, and a file gone shows as missing in every view, and as it is once it is back.

#include "ApplicationEditorFixture.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/VideoFrameCache.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "inspector/pane/InspectorPaneView.h"
#include "library/views/LibraryPanelView.h"
#include "mediasupport/ChangingPicture.h"
#include "mediasupport/TestPicture.h"
#include "platform/MediaFileWatch.h"
#include "design/tokens/Palette.h"
#include "support/FileChange.h"
#include "support/PaintedTexts.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackPreviewLoader.h"
#include "timeline/tracks/TrackRowModel.h"
#include "timeline/tracks/TrackRowView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

constexpr QSize kPhotoSize(320, 240);
constexpr QSize kMovieSize(64, 48);

class ApplicationChangedMedia : public ApplicationEditorFixture {
 protected:
  // The picture the canvas shows for the card (the raster its layer is given), cut to the card's face; null before
  // one with the card's media has been drawn.
  QImage shownFace(const CanvasCard& card) const {
    CanvasBoard* board = canvasArea() ? canvasArea()->board() : nullptr;
    if (!board) return {};
    CardSnapshotCache& cache = board->rendererHost()->coordinator().snapshotCache();
    for (const CanvasCardFidelity fidelity :
         {CanvasCardFidelity::standard, CanvasCardFidelity::high, CanvasCardFidelity::full}) {
      const CardSnapshotCache::Entry* entry = cache.entry({card.id, fidelity, CardSnapshotMediaQuality::standard});
      if (!entry || !entry->media || entry->image.isNull()) continue;
      // The face sits in the raster with a margin of 16 points at the raster's scale on every side.
      const double scale = entry->image.width() / (card.worldSize.width + 32);
      return entry->image.copy(
          QRectF(16 * scale, 16 * scale, card.worldSize.width * scale, card.worldSize.height * scale).toRect());
    }
    return {};
  }
  // The frames the timeline's first lane holds for the clip, and draws in its filmstrip.
  QImage shownFilmstrip(const Clip& clip) const {
    TimelineView* timeline = workspace() ? workspace()->timelineView() : nullptr;
    if (!timeline || timeline->rows().empty()) return {};
    const QHash<QUuid, ClipFrames>& frames = timeline->rows().front()->lane()->previewLoader().videoFrames();
    const auto found = frames.constFind(clip.id);
    return found == frames.constEnd() || found->images.isEmpty() ? QImage() : found->images.front();
  }
  // The thumbnail the media browser's row of the card shows.
  QImage shownBrowserRow(const CanvasCard& card) const {
    auto* browser = workspace() ? qobject_cast<EditorProjectItemsPane*>(workspace()->leftColumn()) : nullptr;
    if (!browser) return {};
    for (const EditorProjectItemRow* row : browser->findChildren<EditorProjectItemRow*>()) {
      if (row->options().card.id == card.id && row->thumbnail()) return *row->thumbnail();
    }
    return {};
  }
  // What the program monitor's screen shows of a picture of `size` shown alone in it, as a person sees it drawn.
  QImage shownAlone(QSize size) const {
    EditorViewerSurface* viewer = workspace() ? workspace()->viewerSurface() : nullptr;
    if (!viewer || !viewer->isVisible()) return {};
    const QImage grabbed = viewer->grab().toImage();
    const QRectF screen = viewer->pictureRect();
    const QSizeF drawn = QSizeF(size).scaled(screen.size(), Qt::KeepAspectRatio);
    const QRectF target(screen.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    const double scale = grabbed.devicePixelRatio();
    return grabbed.copy(QRectF(target.topLeft() * scale, target.size() * scale).toRect());
  }
  // The picture a Library panel row draws in its tile, as a person sees it, cut to a picture of `size` fitted there.
  static QImage shownPanelTile(LibraryPanelRow* row, QSize size) {
    if (!row || !row->isVisible()) return {};
    const QImage grabbed = row->grab().toImage();
    const QRectF tile(12, (row->height() - 28) / 2.0, 28, 28);
    const QSizeF drawn = QSizeF(size).scaled(tile.size(), Qt::KeepAspectRatio);
    const QRectF target(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    const double scale = grabbed.devicePixelRatio();
    return grabbed.copy(QRectF(target.topLeft() * scale, target.size() * scale).toRect());
  }
  // Whether the lane draws the clip's missing-media mark, as a person sees it: the red bar along the clip's left edge
  // and the red disc in its top left corner (the clips of these tests are black and purple, nowhere red).
  bool laneMarksMissing(const Clip& clip) const {
    TimelineView* timeline = workspace() ? workspace()->timelineView() : nullptr;
    if (!timeline || timeline->rows().empty() || !editor()) return false;
    TrackLaneView* lane = timeline->rows().front()->lane();
    const QRectF rect = TrackRowModel::displayRect(clip, editor()->timelineState().timeline().tracks.front().id,
                                                   editor()->timelineState(), lane->height());
    const QImage grabbed = lane->grab().toImage();
    const double scale = grabbed.devicePixelRatio();
    const auto near = [&](QPointF at) {
      const QColor seen = grabbed.pixelColor((at * scale).toPoint());
      const QColor red = Palette::danger();
      return std::abs(seen.red() - red.red()) < 40 && std::abs(seen.green() - red.green()) < 40 &&
             std::abs(seen.blue() - red.blue()) < 40;
    };
    return near(QPointF(rect.left() + 2, rect.center().y())) && near(QPointF(rect.left() + 7, rect.top() + 11));
  }
  QImage shownMonitor() const {
    const std::optional<QImage>& frame = editor()->playback().livePreviewFrame();
    return frame ? *frame : QImage();
  }

  // Changes the file as another program saves it, and waits until every view in `views` shows `version`, without
  // anything else done; prints how long each took from the change.
  void changeAndWatch(const QString& path, test::FileChange change, const QByteArray& bytes, int version,
                      const std::vector<std::pair<const char*, std::function<QImage()>>>& views) {
    QSignalSpy told(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged);
    QElapsedTimer since;
    since.start();
    ASSERT_EQ(test::changeFile(path, change, bytes, 10), QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return std::any_of(told.cbegin(), told.cend(),
                             [&](const QList<QVariant>& one) { return one.at(0).toString() == path; });
        },
        test::kHangMilliseconds))
        << "the change was not found";
    for (const auto& [name, shown] : views) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return test::shownPictureVersion(shown()) == version % 2; }, test::kHangMilliseconds))
          << "still shows version " << test::shownPictureVersion(shown());
      std::printf("%s shows the changed file %lld ms after the change\n", name,
                  static_cast<long long>(since.elapsed()));
    }
  }
};

// The cards' faces while the canvas shows, then the lane's filmstrip, the program monitor and the media browser's row
// while the editor's timeline shows, each after the photo and the movie changed by being written in place and by
// another file renamed over them; the photo's thumbnails hold one state of it throughout. Every view kept the picture
// it first read until the application started again.
TEST_F(ApplicationChangedMedia, EveryViewOfAChangedFileShowsItAsItIsNowWithoutAnythingDone) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Changing Media"), {Track::TrackType::video});
  const Asset photo = imageAsset(QStringLiteral("photo"), test::quarteredPicture(kPhotoSize));
  Asset movie = videoAsset(QStringLiteral("movie"), Qt::black);
  {
    QFile file(movie.url->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::changingPictureBytes(test::ChangingPictureKind::movie, kMovieSize, 0));
  }
  project.assets = {photo, movie};
  const CanvasCard photoCard = cardOf(photo, CardKind::image, -300, 0);
  const CanvasCard movieCard = cardOf(movie, CardKind::video, 300, 0);
  project.canvas.cards = {photoCard, movieCard};
  const Clip photoClip = clipOf(photo, CardKind::image, 2);
  Clip movieClip = clipOf(movie, CardKind::video, 2);
  movieClip.startTime = 2;
  project.timeline.tracks[0].clips = {photoClip, movieClip};

  ASSERT_NE(open(project), nullptr);
  EditorState& state = *editor();
  const QString photoPath = state.assetURL(photo.id)->toLocalFile();
  const QString moviePath = state.assetURL(movie.id)->toLocalFile();
  const auto photoBytes = [](int version) {
    return test::changingPictureBytes(test::ChangingPictureKind::png, kPhotoSize, version);
  };
  const auto movieBytes = [](int version) {
    return test::changingPictureBytes(test::ChangingPictureKind::movie, kMovieSize, version);
  };

  view->selectSection(EditorSection::canvas);
  state.canvasState().setSelectedCardIDs({});
  const std::function<QImage()> photoFace = [&] { return shownFace(photoCard); };
  const std::function<QImage()> movieFace = [&] { return shownFace(movieCard); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(photoFace()) == 0; }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(movieFace()) == 0; }, test::kHangMilliseconds));
  ImageThumbnailCache& thumbnails = app->appState()->imageThumbnails();
  const std::int64_t thumbnailBytes = thumbnails.currentBytes();
  ASSERT_GT(thumbnailBytes, 0);
  ASSERT_NO_FATAL_FAILURE(changeAndWatch(photoPath, test::FileChange::rewrittenInPlace, photoBytes(1), 1,
                                         {{"the photo's card", photoFace}}));
  // The new picture's thumbnails in place of the earlier one's, of the same size.
  EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.currentBytes() == thumbnailBytes; }, test::kHangMilliseconds))
      << thumbnails.currentBytes() << " bytes held for " << thumbnailBytes << " before";
  ASSERT_NO_FATAL_FAILURE(
      changeAndWatch(moviePath, test::FileChange::renamedOver, movieBytes(1), 1, {{"the movie's card", movieFace}}));

  view->selectSection(EditorSection::editor);
  const std::function<QImage()> photoStrip = [&] { return shownFilmstrip(photoClip); };
  const std::function<QImage()> movieStrip = [&] { return shownFilmstrip(movieClip); };
  const std::function<QImage()> monitor = [&] { return shownMonitor(); };
  const std::function<QImage()> photoRow = [&] { return shownBrowserRow(photoCard); };
  state.timelineState().seek(0.5, false);
  for (const std::function<QImage()>& shown : {photoStrip, movieStrip, monitor, photoRow}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(shown()) == 1; }, test::kHangMilliseconds));
  }
  ASSERT_NO_FATAL_FAILURE(changeAndWatch(
      photoPath, test::FileChange::renamedOver, photoBytes(2), 2,
      {{"the photo's filmstrip", photoStrip}, {"the monitor", monitor}, {"the media browser's row", photoRow}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.currentBytes() <= thumbnailBytes; }, test::kHangMilliseconds))
      << thumbnails.currentBytes() << " bytes held for " << thumbnailBytes << " before";
  state.timelineState().seek(2.5, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(monitor()) == 1; }, test::kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(changeAndWatch(moviePath, test::FileChange::rewrittenInPlace, movieBytes(2), 2,
                                         {{"the movie's filmstrip", movieStrip}, {"the monitor", monitor}}));
}

// A photo card shown alone in the program monitor, then a picture of the Library shown alone there, each changed on
// disk by another program: the monitor draws the file as it is now by itself. It drew the picture it first decoded
// until another card or item was shown.
TEST_F(ApplicationChangedMedia, ACardOrALibraryItemShownAloneInTheMonitorShowsItsFileAsItIsNow) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Alone"), {Track::TrackType::video});
  const Asset photo = imageAsset(QStringLiteral("photo"), test::quarteredPicture(kPhotoSize));
  project.assets = {photo};
  const CanvasCard photoCard = cardOf(photo, CardKind::image, 0, 0);
  project.canvas.cards = {photoCard};
  ASSERT_NE(open(project), nullptr);
  EditorState& state = *editor();
  const QString photoPath = state.assetURL(photo.id)->toLocalFile();
  const auto photoBytes = [](int version) {
    return test::changingPictureBytes(test::ChangingPictureKind::png, kPhotoSize, version);
  };
  view->selectSection(EditorSection::editor);
  using Media = EditorPlayback::ProgramMonitorMedia;
  state.playback().soloProgramMedia(Media{Media::Kind::canvasCard, photoCard.id});
  const std::function<QImage()> alone = [&] { return shownAlone(kPhotoSize); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(alone()) == 0; }, test::kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(changeAndWatch(photoPath, test::FileChange::rewrittenInPlace, photoBytes(1), 1,
                                         {{"the card alone in the monitor", alone}}));
  ASSERT_NO_FATAL_FAILURE(changeAndWatch(photoPath, test::FileChange::renamedOver, photoBytes(2), 2,
                                         {{"the card alone in the monitor", alone}}));

  // The Library's picture begins as the card's other version, so that the monitor is seen to show it.
  test::TempDir outside;
  const std::optional<LibraryItem> still =
      importIntoLibrary(outside.write(QStringLiteral("still.png"), photoBytes(1)), LibraryItem::Kind::image);
  ASSERT_TRUE(still && still->url);
  state.setSelectedLibraryItem(*still);
  state.playback().soloProgramMedia(Media{Media::Kind::libraryItem, still->id});
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(alone()) == 1; }, test::kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(changeAndWatch(still->url->toLocalFile(), test::FileChange::renamedOver, photoBytes(2), 2,
                                         {{"the Library's picture alone in the monitor", alone}}));
}

// A movie of the Library changed on disk three times: its row in the Library panel draws the poster of the movie as
// it is now after each, made again by itself, and the earlier poster until the new one is there. Removed, the row says
// the movie is missing; back, it draws its poster again.
TEST_F(ApplicationChangedMedia, ALibraryMoviesRowShowsItAsItIsNowAndMissingWhileItIsGone) {
  test::TempDir outside;
  const auto movieBytes = [](int version) {
    return test::changingPictureBytes(test::ChangingPictureKind::movie, kMovieSize, version);
  };
  const std::optional<LibraryItem> movie =
      importIntoLibrary(outside.write(QStringLiteral("reel.mp4"), movieBytes(0)), LibraryItem::Kind::video);
  ASSERT_TRUE(movie && movie->url && movie->thumbnailURL);
  const QString moviePath = movie->url->toLocalFile();
  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Library Reel"), {Track::TrackType::video})), nullptr);
  view->selectSection(EditorSection::canvas);
  editor()->interfaceFlags().setLibraryPanelOpen(true);
  LibraryPanelView* panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel = canvasArea()->findChild<LibraryPanelView*>();
        return panel && panel->rowFor(movie->id) && panel->rowFor(movie->id)->isVisible();
      },
      test::kHangMilliseconds));
  const std::function<QImage()> row = [&] { return shownPanelTile(panel->rowFor(movie->id), kMovieSize); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(row()) == 0; }, test::kHangMilliseconds));
  for (int version = 1; version <= 3; ++version) {
    SCOPED_TRACE(version);
    ASSERT_NO_FATAL_FAILURE(changeAndWatch(moviePath,
                                           version % 2 ? test::FileChange::renamedOver
                                                       : test::FileChange::rewrittenInPlace,
                                           movieBytes(version), version, {{"the Library panel's row", row}}));
  }

  const auto saysMissing = [&] {
    LibraryPanelRow* shown = panel->rowFor(movie->id);
    return shown && test::PaintedTexts(shown).contains(QStringLiteral("Missing"));
  };
  EXPECT_FALSE(saysMissing());
  // The row draws itself again by itself: what it draws is then on screen.
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  panel->rowFor(movie->id)->installEventFilter(&paints);
  QElapsedTimer since;
  since.start();
  ASSERT_TRUE(QFile::remove(moviePath));
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0 && saysMissing(); }, test::kHangMilliseconds))
      << "the row does not say the movie is missing";
  EXPECT_EQ(test::shownPictureVersion(row()), -1) << "the row still draws the poster of a movie gone";
  std::printf("the Library panel's row says the movie is missing %lld ms after it went\n",
              static_cast<long long>(since.elapsed()));
  QFile back(moviePath);
  ASSERT_TRUE(back.open(QIODevice::WriteOnly));
  back.write(movieBytes(0));
  back.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !saysMissing() && test::shownPictureVersion(row()) == 0; },
                              test::kHangMilliseconds))
      << "the row does not show the movie back";
}

// A movie of the project removed from disk while the editor shows it: the lane marks its clip as missing media, the
// program monitor says "Missing media" over the clip rather than going black, and the inspector of its card says so
// in place of the removed file's format and size. Once the file is back, every view shows it as before.
TEST_F(ApplicationChangedMedia, AFileGoneShowsAsMissingInEveryViewUntilItIsBack) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Gone Media"), {Track::TrackType::video});
  Asset movie = videoAsset(QStringLiteral("movie"), Qt::black);
  movie.width = kMovieSize.width();
  movie.height = kMovieSize.height();
  project.assets = {movie};
  const CanvasCard movieCard = cardOf(movie, CardKind::video, 0, 0);
  project.canvas.cards = {movieCard};
  const Clip movieClip = clipOf(movie, CardKind::video, 2);
  project.timeline.tracks[0].clips = {movieClip};
  ASSERT_NE(open(project), nullptr);
  EditorState& state = *editor();
  const QString moviePath = state.assetURL(movie.id)->toLocalFile();
  QByteArray kept;
  {
    QFile file(moviePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    kept = file.readAll();
  }

  view->selectSection(EditorSection::editor);
  state.timelineState().seek(0.5, false);
  state.canvasState().setSelectedCardIDs({movieCard.id});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMonitor().isNull(); }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shownFilmstrip(movieClip).isNull(); }, test::kHangMilliseconds));
  EditorViewerSurface* viewer = workspace()->viewerSurface();
  // The words are drawn, and nothing the monitor shows lies over them.
  const auto monitorSaysMissing = [&] {
    QCoreApplication::sendPostedEvents();
    const auto* cover = viewer->findChild<QWidget*>(QStringLiteral("editor.workspaceViewer.missingMedia"));
    if (!cover || !cover->isVisible() || !test::PaintedTexts(viewer).contains(QStringLiteral("Missing media"))) {
      return false;
    }
    const QObjectList& layers = viewer->children();
    for (qsizetype above = layers.indexOf(cover) + 1; above < layers.size(); ++above) {
      const auto* layer = qobject_cast<const QWidget*>(layers.at(above));
      if (layer && layer->isVisible() && layer->geometry().intersects(cover->geometry())) return false;
    }
    return true;
  };
  const auto inspectorSource = [&]() -> QWidget* {
    QCoreApplication::sendPostedEvents();
    EditorWorkspaceInspectorPane* column = workspace()->inspectorPane();
    auto* pane = column ? qobject_cast<InspectorPaneView*>(column->contentWidget()) : nullptr;
    return pane ? pane->findChild<QWidget*>(QStringLiteral("inspector-card-source")) : nullptr;
  };
  const auto inspectorSays = [&](const QString& text) {
    QWidget* source = inspectorSource();
    return source && source->isVisible() && test::PaintedTexts(source).contains(text);
  };
  const QString resolution = QStringLiteral("%1 x %2").arg(kMovieSize.width()).arg(kMovieSize.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return inspectorSays(resolution); }, test::kHangMilliseconds));
  EXPECT_FALSE(monitorSaysMissing());
  EXPECT_FALSE(laneMarksMissing(movieClip));
  EXPECT_FALSE(inspectorSays(QStringLiteral("Missing media")));

  QElapsedTimer since;
  since.start();
  ASSERT_TRUE(QFile::remove(moviePath));
  struct View {
    const char* name;
    std::function<bool()> saysMissing;
  };
  const View views[] = {
      {"the lane", [&] { return laneMarksMissing(movieClip); }},
      {"the monitor", monitorSaysMissing},
      {"the inspector", [&] { return inspectorSays(QStringLiteral("Missing media")) && !inspectorSays(resolution); }},
  };
  for (const View& shown : views) {
    EXPECT_TRUE(QTest::qWaitFor(shown.saysMissing, test::kHangMilliseconds)) << shown.name << " does not say missing";
    std::printf("%s says the file is missing %lld ms after it went\n", shown.name,
                static_cast<long long>(since.elapsed()));
  }

  since.restart();
  {
    QFile file(moviePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kept);
  }
  for (const View& shown : views) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.saysMissing(); }, test::kHangMilliseconds))
        << shown.name << " still says missing";
    std::printf("%s shows the file back %lld ms after it came back\n", shown.name,
                static_cast<long long>(since.elapsed()));
  }
  EXPECT_TRUE(inspectorSays(resolution));
}

}  // namespace
}  // namespace vorn
