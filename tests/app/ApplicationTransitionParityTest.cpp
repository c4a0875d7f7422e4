// Every kind of transition between two pictures, a picture and a movie, a movie and a picture, and two movies, drawn
// the three ways the editor draws a frame: the paused program monitor, the agent's render_frame and the exported
// movie (H.264 and ProRes), read back with FFmpeg's own decoder. Frame by frame through each transition, what a
// person watched paused is what render_frame shows and what was written.

#include "AgentApplicationFixture.h"
#include "PausedMonitorFrame.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "mediasupport/FfmpegReference.h"
#include "mediasupport/TestClip.h"
#include "render/export/ExportOptions.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/monitor/PlayerController.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vorn {
namespace {

constexpr QSize kFrame(160, 90);
constexpr int kFps = 30;
// Every clip lasts a second; its movie runs a second past each end, so a movie's transition has handles to draw.
constexpr double kClipSeconds = 1;
constexpr double kMovieInPoint = 1;
constexpr double kMovieSeconds = 3;

// The luma of the grid's blocks of a picture (BT.709 weights of its R'G'B'), and of the whole picture.
constexpr int kColumns = 4;
constexpr int kRows = 2;
struct Luma {
  double mean = -1;
  std::array<double, kColumns * kRows> blocks{};
};

Luma lumaOf(const QImage& picture) {
  Luma luma;
  if (picture.isNull()) return luma;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  std::array<double, kColumns * kRows> counts{};
  double total = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const double value = 0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
      const int block = (y * kRows / rgb.height()) * kColumns + x * kColumns / rgb.width();
      luma.blocks[std::size_t(block)] += value;
      counts[std::size_t(block)] += 1;
      total += value;
    }
  }
  for (std::size_t i = 0; i < counts.size(); ++i) luma.blocks[i] /= std::max(counts[i], 1.0);
  luma.mean = total / (double(rgb.width()) * rgb.height());
  return luma;
}

// The two pictures: a ramp of mean luma 124 and a flat grey 180; the two movies: flat greys 70 and 220.
QImage rampPicture() {
  QImage picture(kFrame, QImage::Format_RGB32);
  for (int y = 0; y < kFrame.height(); ++y)
    for (int x = 0; x < kFrame.width(); ++x) {
      const int grey = 44 + (160 * x + kFrame.width() / 2) / (kFrame.width() - 1);
      picture.setPixel(x, y, qRgb(grey, grey, grey));
    }
  return picture;
}

enum class Media { rampPicture, greyPicture, darkMovie, brightMovie };

bool isMovie(Media media) { return media == Media::darkMovie || media == Media::brightMovie; }

struct KindCase {
  const char* name;
  TimelineTransitionKind kind;
  TimelineTransitionAlignment alignment;
  double duration;
};

// Windows that start and end on frames, and one whose ends fall between frames.
const KindCase kKinds[] = {
    {"cross dissolve", TimelineTransitionKind::crossDissolve, TimelineTransitionAlignment::centered, 0.4},
    {"film dissolve", TimelineTransitionKind::filmDissolve, TimelineTransitionAlignment::centered, 0.4},
    {"additive dissolve", TimelineTransitionKind::additiveDissolve, TimelineTransitionAlignment::centered, 0.4},
    {"wipe", TimelineTransitionKind::wipe, TimelineTransitionAlignment::centered, 0.4},
    {"dip to black", TimelineTransitionKind::dipToBlack, TimelineTransitionAlignment::centered, 0.4},
    {"dip to white", TimelineTransitionKind::dipToWhite, TimelineTransitionAlignment::centered, 0.4},
    {"dissolve ending on the cut", TimelineTransitionKind::crossDissolve, TimelineTransitionAlignment::endsOnCut, 0.3},
    {"dissolve starting on the cut", TimelineTransitionKind::crossDissolve, TimelineTransitionAlignment::startsOnCut,
     0.3},
    {"dip to black off the frame grid", TimelineTransitionKind::dipToBlack, TimelineTransitionAlignment::centered,
     0.25},
};
constexpr int kKindCount = int(std::size(kKinds));

// One timeline: its clips' media one after another, each junction named by the pair it joins.
struct PairCase {
  const char* name;
  // The media of clip i is media[i % size]; the junctions take the kinds in turn, as many of each as there are
  // names, junction j named junctionNames[j % count].
  std::vector<Media> media;
  std::vector<const char*> junctionNames;
};

const PairCase kPairs[] = {
    {"pictures", {Media::rampPicture, Media::greyPicture}, {"still|still"}},
    {"movies", {Media::darkMovie, Media::brightMovie}, {"movie|movie"}},
    {"pictures and movies",
     {Media::rampPicture, Media::darkMovie, Media::greyPicture, Media::brightMovie},
     {"still|movie", "movie|still"}},
};

class ApplicationTransitionParity : public AgentToolsApplication {
 protected:
  ~ApplicationTransitionParity() override { app.reset(); }

  EditorState* editor() const { return editorStateOfActiveEditor(app->appState()->activeEditorState()); }

  Asset assetOf(Media media) {
    QDir().mkpath(home.path("media"));
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    asset.width = kFrame.width();
    asset.height = kFrame.height();
    QString path;
    if (isMovie(media)) {
      const int grey = media == Media::darkMovie ? 70 : 220;
      path = home.path(QStringLiteral("media/grey%1.mkv").arg(grey));
      test::TestClipRecipe recipe;
      recipe.codec = QStringLiteral("ffv1");
      recipe.size = kFrame;
      recipe.framesPerSecond = kFps;
      recipe.frameCount = int(kMovieSeconds * kFps);
      recipe.pixel = [grey](int, int, int) { return QColor(grey, grey, grey); };
      EXPECT_EQ(test::writeTestClip(path, recipe), QString());
      asset.type = Asset::AssetType::video;
      asset.duration = kMovieSeconds;
    } else {
      QImage picture = rampPicture();
      if (media == Media::greyPicture) picture.fill(QColor(180, 180, 180));
      path = home.path(media == Media::greyPicture ? QStringLiteral("media/grey180.png")
                                                   : QStringLiteral("media/ramp.png"));
      EXPECT_TRUE(picture.save(path));
      asset.type = Asset::AssetType::image;
    }
    asset.name = QFileInfo(path).completeBaseName();
    asset.url = QUrl::fromLocalFile(path);
    asset.fileSize = QFileInfo(path).size();
    return asset;
  }

  // The project of one row, written as a bundle and opened the way a person opens it: a 30 fps timeline of one
  // track whose junctions carry the kinds in turn.
  EditorState* openTimeline(const PairCase& pair, std::vector<double>& cuts) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Transitions %1").arg(++m_opened);
    project.shortID = QStringLiteral("TR-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.resolution = {kFrame.width(), kFrame.height()};
    project.timeline.settings.resolution = {kFrame.width(), kFrame.height()};
    project.timeline.settings.frameRate = FrameRate::fps30;
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.name = QStringLiteral("VIDEO 1");
    QHash<int, Asset> assets;
    for (const Media media : pair.media) {
      if (!assets.contains(int(media))) {
        assets.insert(int(media), assetOf(media));
        project.assets.append(assets.value(int(media)));
      }
    }
    const int junctions = kKindCount * int(pair.junctionNames.size());
    for (int i = 0; i <= junctions; ++i) {
      const Media media = pair.media[std::size_t(i) % pair.media.size()];
      const Asset& asset = assets[int(media)];
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = asset.id;
      clip.mediaKind = isMovie(media) ? CardKind::video : CardKind::image;
      clip.name = asset.name;
      clip.startTime = i * kClipSeconds;
      clip.duration = kClipSeconds;
      clip.sourceStartTime = isMovie(media) ? kMovieInPoint : 0;
      clip.sourceDuration = kClipSeconds;
      if (i > 0) {
        const KindCase& kind = kKinds[(i - 1) / int(pair.junctionNames.size())];
        TimelineTransition transition;
        transition.id = QUuid::createUuid();
        transition.fromClipID = track.clips.last().id;
        transition.toClipID = clip.id;
        transition.kind = kind.kind;
        transition.alignment = kind.alignment;
        transition.duration = kind.duration;
        track.transitions.append(transition);
        cuts.push_back(clip.startTime);
      }
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
    const QString bundle = home.path(QStringLiteral("projects/") + project.name + QStringLiteral(".vornproj"));
    QDir().mkpath(home.path("projects"));
    ProjectDocumentIO::writeNewBundle(project, bundle);

    discovery::setDiscoveryBaseOverride(home.path("data"));
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
        {},
        home.path("settings.ini")});
    attachTo(*app);
    const bool loaded = QTest::qWaitFor(
        [&] {
          EditorState* state = editor();
          return state && !state->isLoadingProject() && !state->projectLoadErrorMessage() &&
                 state->fullProject().name == project.name;
        },
        120000);
    EXPECT_TRUE(loaded);
    return loaded ? editor() : nullptr;
  }

  // Every frame of the movie the editor exports in `encoding`, as FFmpeg decodes it.
  QList<QImage> exportedMovie(EditorState& state, ExportEncoding encoding, int frameCount) {
    ExportOptions options(state.fullProject().resolution, ExportRange{});
    options.outputType = ExportOutputType::video;
    options.projectFrameRate = kFps;
    options.encoding = encoding;
    options.container = encoding == ExportEncoding::h264 ? ExportContainer::mp4 : ExportContainer::mov;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(kFrame);
    QDir().mkpath(home.path("out"));
    const QString path = home.path(QStringLiteral("out/transitions%1-%2.%3")
                                       .arg(m_opened)
                                       .arg(int(encoding))
                                       .arg(encoding == ExportEncoding::h264 ? "mp4" : "mov"));
    QFile::remove(path);
    state.exports().beginExport(QUrl::fromLocalFile(path), options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.exports().exportState().isRunning(); }, 300000));
    EXPECT_EQ(state.exports().exportState().kind, EditorExport::ExportState::Kind::finished)
        << state.exports().exportState().message.toStdString();
    QString failure;
    QList<QImage> frames = test::ffmpegMovieFrames(path, kFrame, frameCount + 1, &failure);
    EXPECT_EQ(frames.size(), frameCount) << failure.toStdString();
    return frames;
  }

  // The PNG the agent's render_frame writes for `time`.
  QImage renderedFrame(double time) {
    const QJsonObject result = call(QStringLiteral("render_frame"), {{"time", time}, {"max_dimension", 160}});
    return QImage(result.value("path").toString());
  }

  std::unique_ptr<Application> app;
  int m_opened = 0;
};

QString row(const std::vector<double>& values) {
  QStringList texts;
  for (const double value : values) texts.append(QString::number(std::lround(value)));
  return texts.join(QLatin1Char(' '));
}

// How far two pictures' luma may be apart: the export's encoders round and subsample a little.
constexpr double kBlockTolerance = 6;
constexpr double kMeanTolerance = 3;

// Each row's timeline, its junctions taking every kind in turn: at every frame of every transition, and the frames
// on either side of it, the paused monitor, render_frame and both exports show one picture (luma of the whole and
// of a grid of blocks), and no transition but a dip to black goes darker than both of its sides.
TEST_F(ApplicationTransitionParity, EveryTransitionKindShowsOnePictureOnEveryPath) {
  for (const PairCase& pair : kPairs) {
    SCOPED_TRACE(pair.name);
    std::vector<double> cuts;
    EditorState* state = openTimeline(pair, cuts);
    ASSERT_NE(state, nullptr);
    state->setActiveSection(EditorSection::editor);
    PlayerController* player = EditorViewObjects::of(*state)->player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, 20000));

    const int frameCount = int(std::lround((cuts.size() + 1) * kClipSeconds * kFps));
    const QList<QImage> h264 = exportedMovie(*state, ExportEncoding::h264, frameCount);
    const QList<QImage> proRes = exportedMovie(*state, ExportEncoding::proRes422, frameCount);
    ASSERT_EQ(h264.size(), frameCount);
    ASSERT_EQ(proRes.size(), frameCount);

    const std::size_t perKind = pair.junctionNames.size();
    for (std::size_t j = 0; j < cuts.size(); ++j) {
      const KindCase& kind = kKinds[j / perKind];
      const char* junction = pair.junctionNames[j % perKind];
      SCOPED_TRACE(testing::Message() << kind.name << ", " << junction << " at " << cuts[j] << " s");
      const Media from = pair.media[j % pair.media.size()];
      const Media to = pair.media[(j + 1) % pair.media.size()];
      const auto lumaOfMedia = [](Media media) {
        switch (media) {
          case Media::rampPicture:
            return lumaOf(rampPicture()).mean;
          case Media::greyPicture:
            return 180.0;
          case Media::darkMovie:
            return 70.0;
          case Media::brightMovie:
            return 220.0;
        }
        return 0.0;
      };
      const double darkestSide = std::min(lumaOfMedia(from), lumaOfMedia(to));
      double start = cuts[j] - kind.duration / 2;
      if (kind.alignment == TimelineTransitionAlignment::endsOnCut) start = cuts[j] - kind.duration;
      if (kind.alignment == TimelineTransitionAlignment::startsOnCut) start = cuts[j];
      // From the frame before the window to the frame after it.
      const int first = int(std::ceil(start * kFps - 1e-6)) - 1;
      const int last = int(std::ceil((start + kind.duration) * kFps - 1e-6));
      std::vector<double> pausedRow, renderedRow, h264Row, proResRow;
      for (int k = first; k <= last; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        const double time = double(k) / kFps;
        const Luma paused = lumaOf(test::pausedMonitorFrame(*state, time));
        const Luma rendered = lumaOf(renderedFrame(time));
        const Luma movie = lumaOf(h264[k]);
        const Luma prores = lumaOf(proRes[k]);
        pausedRow.push_back(paused.mean);
        renderedRow.push_back(rendered.mean);
        h264Row.push_back(movie.mean);
        proResRow.push_back(prores.mean);
        ASSERT_GE(paused.mean, 0) << "the paused monitor showed nothing";
        ASSERT_GE(rendered.mean, 0) << "render_frame gave no picture";
        for (const auto& [name, other] : {std::pair{"render_frame", rendered}, std::pair{"H.264 export", movie},
                                          std::pair{"ProRes export", prores}}) {
          EXPECT_NEAR(other.mean, paused.mean, kMeanTolerance) << name << " against the paused monitor";
          for (std::size_t b = 0; b < paused.blocks.size(); ++b)
            EXPECT_NEAR(other.blocks[b], paused.blocks[b], kBlockTolerance) << name << ", block " << b;
        }
        if (kind.kind != TimelineTransitionKind::dipToBlack) {
          for (const double mean : {paused.mean, rendered.mean, movie.mean, prores.mean})
            EXPECT_GE(mean, darkestSide - kMeanTolerance) << "darker than both sides";
        }
      }
      const std::string key = QStringLiteral("%1 %2 %3").arg(kind.name, junction).arg(cuts[j]).toStdString();
      RecordProperty("paused " + key, row(pausedRow).toStdString());
      RecordProperty("render_frame " + key, row(renderedRow).toStdString());
      RecordProperty("h264 " + key, row(h264Row).toStdString());
      RecordProperty("prores " + key, row(proResRow).toStdString());
    }
    app.reset();
  }
}

}  // namespace
}  // namespace vorn
