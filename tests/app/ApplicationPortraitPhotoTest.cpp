// A phone's photograph in every orientation its camera writes, with its Display P3 profile, on every path the
// application shows a picture: the card's face, the agent's render_frame, the paused program monitor, the player's
// frames and the exported still.

#include "AgentApplicationFixture.h"
#include "PausedMonitorFrame.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/VideoFrameCache.h"
#include "mediasupport/HdrReference.h"
#include "mediasupport/OpenedFiles.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestDrawing.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestProfile.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureDecodeCache.h"
#include "render/export/ExportOptions.h"
#include "render/frame/StillPictureCache.h"
#include "storage/ProjectDocumentIO.h"
#include "support/Waits.h"
#include "timeline/PreviewQualityPicker.h"
#include "timeline/monitor/PlayerController.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vorn {
namespace {

constexpr QSize kUpright(640, 360);

// One photograph: its format, the orientation its tag names, the file with the profile and the same file without.
struct Photo {
  const char* format;
  int orientation;
  QString path;
  QString plain;
  QUuid assetID;
};

class ApplicationPortraitPhoto : public AgentProjectApplication {
 protected:
  // A project of one image clip a second for each photograph, opened as a person opens it.
  EditorState* openPhotos(std::vector<Photo>& photos) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Portraits");
    project.shortID = QStringLiteral("PP-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.name = QStringLiteral("VIDEO 1");
    project.timeline.tracks.append(track);
    project.resolution = {kUpright.width(), kUpright.height()};
    project.timeline.settings.resolution = {kUpright.width(), kUpright.height()};
    project.timeline.settings.frameRate = FrameRate::fps24;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.type = Asset::AssetType::image;
      asset.name = QFileInfo(photos[i].path).completeBaseName();
      asset.url = QUrl::fromLocalFile(photos[i].path);
      asset.createdAt = project.createdAt;
      asset.fileSize = QFileInfo(photos[i].path).size();
      asset.width = kUpright.width();
      asset.height = kUpright.height();
      project.assets.append(asset);
      photos[i].assetID = asset.id;
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = asset.id;
      clip.mediaKind = CardKind::image;
      clip.name = asset.name;
      clip.startTime = double(i);
      clip.duration = 1;
      project.timeline.tracks[0].clips.append(clip);
    }
    return launchOn(project);
  }

  // The picture the card of the asset shows, through the application's thumbnail cache, at most `maxPixels` on its
  // longer edge.
  QImage cardFace(const Photo& photo, int maxPixels) {
    QFuture<std::optional<QImage>> face = app->appState()->imageThumbnails().thumbnail(
        QUrl::fromLocalFile(photo.path), photo.assetID, std::nullopt, maxPixels);
    EXPECT_TRUE(QTest::qWaitFor([&] { return face.isFinished(); }, 20000));
    return face.isFinished() && face.result() ? face.result()->convertToFormat(QImage::Format_RGB32) : QImage();
  }

  // The PNG the agent's render_frame writes for `time`, at the project's output size: averaged down to the
  // picture's own size.
  QImage renderedFrame(double time) {
    const QJsonObject result = call(QStringLiteral("render_frame"), {{"time", time}});
    const QImage written = QImage(result.value("path").toString()).convertToFormat(QImage::Format_RGB32);
    const int factor = written.width() / kUpright.width();
    return factor > 1 ? test::boxScaled(written, factor) : written;
  }

  QImage playedFrame(EditorState& state, double time) {
    PlayerController* player = EditorViewObjects::of(state)->player();
    std::optional<std::optional<QImage>> answer;
    player->captureFrame(time, [&](std::optional<QImage> image) { answer = std::move(image); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, test::kHangMilliseconds)) << time;
    return answer && *answer ? (*answer)->convertToFormat(QImage::Format_RGB32) : QImage();
  }

  QImage exportedFrame(EditorState& state, double time) {
    ExportOptions options(state.fullProject().resolution, ExportRange{});
    options.outputType = ExportOutputType::image;
    options.image.format = ExportImageFormat::png;
    options.image.includeAlpha = false;
    options.playheadTime = time;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(kUpright);
    QDir().mkpath(home.path("out"));
    const QString path = home.path(QStringLiteral("out/still-%1.png").arg(std::lround(time * 1000)));
    state.exports().beginExport(QUrl::fromLocalFile(path), options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.exports().exportState().isRunning(); }, 60000));
    EXPECT_EQ(state.exports().exportState().kind, EditorExport::ExportState::Kind::finished)
        << state.exports().exportState().message.toStdString();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }

  // Opens the pictures as openPhotos does, in the Editor section once its monitor is ready, previewing at full
  // quality; `state` stays null when that fails.
  void openPhotosAtFullQuality(std::vector<Photo>& photos, EditorState*& state) {
    state = nullptr;
    EditorState* opened = openPhotos(photos);
    ASSERT_NE(opened, nullptr);
    opened->setActiveSection(EditorSection::editor);
    PlayerController* player = EditorViewObjects::of(*opened)->player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, 20000));
    auto* quality =
        app->mainWindow()->findChild<PreviewQualityPicker*>(QStringLiteral("timeline-preview-quality-picker"));
    ASSERT_NE(quality, nullptr);
    quality->select(PreviewQualitySetting::fixed(PreviewQuality::full));
    state = opened;
  }

  // Opens the pictures, one a second, and checks that the card, render_frame, the paused monitor, playback and the
  // export show each as `read` (the picture as read upright), all from the paused monitor's one decode.
  void expectEveryPathShows(std::vector<Photo>& photos, const std::vector<QImage>& read) {
    EditorState* state = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(photos, state));

    for (std::size_t i = 0; i < photos.size(); ++i) {
      const Photo& photo = photos[i];
      const QImage& upright = read[i];
      SCOPED_TRACE(photo.format);
      const double time = double(i) + 0.5;
      const QImage paused = test::pausedMonitorFrame(*state, time).convertToFormat(QImage::Format_RGB32);
      const std::int64_t decodes = StillPictureCache::shared().counters().decodes;
      // render_frame's picture is drawn at the project's output size, twice the picture's, and averaged back down.
      const struct {
        const char* path;
        QImage shown;
        double least;
      } seen[] = {
          {"card", cardFace(photo, 640), 45},
          {"render_frame", renderedFrame(time), 36},
          {"paused monitor", paused, 50},
          {"playback", playedFrame(*state, time), 50},
          {"export", exportedFrame(*state, time), 50},
      };
      for (const auto& shown : seen) {
        SCOPED_TRACE(shown.path);
        ASSERT_EQ(shown.shown.size(), upright.size());
        const double psnr = test::picturePSNR(shown.shown, upright);
        RecordProperty(QStringLiteral("psnr_%1_%2")
                           .arg(QLatin1String(photo.format), QLatin1String(shown.path))
                           .replace(QLatin1Char(' '), QLatin1Char('_'))
                           .toStdString(),
                       std::to_string(psnr));
        EXPECT_GE(psnr, shown.least) << psnr << " dB";
      }
      // The card's reduced face is the same picture, reduced.
      EXPECT_GE(test::picturePSNR(cardFace(photo, 160), test::boxScaled(upright, 4)), 30.0);
      EXPECT_EQ(StillPictureCache::shared().counters().decodes, decodes)
          << "render_frame, the player and the export drew the picture from the paused monitor's decode";
    }
  }
};

// A Display P3 JPEG, PNG and WebP stored in each of the eight Exif orientations (5 to 8 are what a phone writes for
// a portrait): every path shows it upright and in its colours, held to a colour-managed decode computed from the
// primaries. The turned ones (5 to 8) lost their profile in the turn and showed their numbers as sRGB's, some 26 dB
// off, where the others read some 62 dB.
TEST_F(ApplicationPortraitPhoto, EveryOrientationKeepsItsColoursOnEveryPath) {
  const QImage numbers = test::vividTestPicture(kUpright);
  QDir().mkpath(home.path("media"));
  const struct {
    const char* name;
    test::TestPictureFormat format;
  } formats[] = {{"jpeg", test::TestPictureFormat::jpeg},
                 {"png", test::TestPictureFormat::png8},
                 {"webp", test::TestPictureFormat::webpLossy}};
  std::vector<Photo> photos;
  for (const auto& format : formats) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      const QString stem = QStringLiteral("media/%1-%2").arg(QLatin1String(format.name)).arg(orientation);
      const QString suffix = QStringLiteral(".") + test::testPictureSuffix(format.format);
      Photo photo{
          format.name, orientation, home.path(stem + suffix), home.path(stem + QStringLiteral("-plain") + suffix), {}};
      ASSERT_EQ(test::writeTestPicture(photo.path, numbers, format.format, orientation,
                                       {QColorSpace(QColorSpace::DisplayP3), 0, 0}),
                QString());
      ASSERT_EQ(test::writeTestPicture(photo.plain, numbers, format.format, orientation), QString());
      photos.push_back(photo);
    }
  }
  // The same picture without its profile, decoded upright and taken to the working space from P3's primaries.
  const auto reference = [](const QImage& plain) {
    return test::primariesConverted(plain, test::kDisplayP3Red, test::kDisplayP3Green, test::kDisplayP3Blue,
                                    test::TestCurve::srgb)
        .convertToFormat(QImage::Format_RGB32);
  };

  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(photos, state));

  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Photo& photo = photos[i];
    SCOPED_TRACE(testing::Message() << photo.format << " in orientation " << photo.orientation);
    PictureReader plain(photo.plain);
    plain.setAutoTransform(true);
    const QImage upright = reference(plain.read());
    ASSERT_EQ(upright.size(), kUpright);
    // The card's face at its first zoom step and far smaller, against the plain picture reduced the same way.
    const auto plainFace = [&](int maxPixels) {
      return reference(ImageThumbnailCache::decodeThumbnail(photo.plain, maxPixels).value_or(QImage()));
    };
    const double time = double(i) + 0.5;
    // A picture that lost its profile reads under 26 dB on every path, one in its colours over 60 dB; render_frame's
    // is drawn at the project's output size, twice the picture's, and averaged back down, which leaves it some 42.
    const struct {
      const char* path;
      QImage shown;
      QImage expected;
      double least;
    } seen[] = {
        {"card", cardFace(photo, 512), plainFace(512), 50},
        {"reduced card", cardFace(photo, 48), plainFace(48), 50},
        {"render_frame", renderedFrame(time), upright, 36},
        {"paused monitor", test::pausedMonitorFrame(*state, time).convertToFormat(QImage::Format_RGB32), upright, 50},
        {"playback", playedFrame(*state, time), upright, 50},
        {"export", exportedFrame(*state, time), upright, 50},
    };
    for (const auto& path : seen) {
      SCOPED_TRACE(path.path);
      ASSERT_EQ(path.shown.size(), path.expected.size());
      const double psnr = test::picturePSNR(path.shown, path.expected);
      RecordProperty(QStringLiteral("psnr_%1_%2_%3")
                         .arg(QLatin1String(photo.format))
                         .arg(photo.orientation)
                         .arg(QString::fromLatin1(path.path).replace(QLatin1Char(' '), QLatin1Char('_')))
                         .toStdString(),
                     std::to_string(psnr));
      EXPECT_GE(psnr, path.least) << psnr << " dB";
    }
  }
}

// The inks a print shop's CMYK JPEG holds for `picture`: each colour's complement, no black.
QByteArray inksOf(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  QByteArray inks(qsizetype(rgb.width()) * rgb.height() * 4, '\0');
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb pixel = rgb.pixel(x, y);
      const qsizetype at = (qsizetype(y) * rgb.width() + x) * 4;
      inks[at] = char(255 - qRed(pixel));
      inks[at + 1] = char(255 - qGreen(pixel));
      inks[at + 2] = char(255 - qBlue(pixel));
    }
  }
  return inks;
}

// A camera's raw file (a DNG, stored as the camera held it, on its side, with its orientation tag) and a print
// shop's CMYK JPEG with its press profile, on every path: the card, render_frame, the paused monitor, the player and
// the export show each upright and in its colours, as the picture reader gives it (held to LibRaw's own development
// and to LittleCMS's own conversion in the picture tests), each decoded once for all the frames. The raw file was
// refused by name ("not a picture this build can read"); the CMYK JPEG showed colours Qt's reader guessed from its
// inks alone.
TEST_F(ApplicationPortraitPhoto, ARawFileAndACmykJpegShowOnEveryPathFromOneDecode) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::testPictureReference(kUpright, false);
  std::vector<Photo> photos{
      {"dng",
       6,
       home.write(QStringLiteral("media/SHOT.DNG"), test::testDng(test::storedForOrientation(scene, 6), 6)),
       {},
       {}},
      {"cmyk jpeg",
       1,
       home.write(QStringLiteral("media/press.jpg"),
                  test::cmykJpegWithProfile(inksOf(scene), kUpright, test::lutCmykProfile())),
       {},
       {}},
  };
  std::vector<QImage> read;
  for (Photo& photo : photos) {
    photo.plain = photo.path;
    PictureReader reader(photo.path);
    reader.setAutoTransform(true);
    read.push_back(reader.read().convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(read.back().size(), kUpright) << reader.errorString().toStdString();
  }
  // The development is the scene: the raw file's ramps, upright; the JPEG's colours are its inks as LittleCMS prints
  // them through its profile (its coding costs it a little).
  EXPECT_GE(test::picturePSNR(read[0], scene.convertToFormat(QImage::Format_RGB32)), 20.0);
  const double printed =
      test::picturePSNR(read[1], test::littleCmsCmykToSRgb(inksOf(scene), kUpright, test::lutCmykProfile()));
  RecordProperty("psnr_cmyk_jpeg_against_littlecms", std::to_string(printed));
  EXPECT_GE(printed, 40.0);

  expectEveryPathShows(photos, read);
}

// A camera's raw photo is developed once for every path that shows it: the paused monitor's develop is the one
// render_frame, the card's faces (its reduced one too) and the export's still draw from, and the file written anew
// (a new modification time) is developed anew. The card and render_frame each developed the file again, seconds
// each for a camera's picture.
TEST_F(ApplicationPortraitPhoto, ARawPhotoIsDevelopedOnceForEveryPathUntilItsFileChanges) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::testPictureReference(kUpright, false);
  std::vector<Photo> photos{
      {"dng",
       6,
       home.write(QStringLiteral("media/ONCE.DNG"), test::testDng(test::storedForOrientation(scene, 6), 6)),
       {},
       {}},
  };
  photos[0].plain = photos[0].path;
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(photos, state));
  const QImage paused = test::pausedMonitorFrame(*state, 0.5).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(paused.size(), kUpright);
  EXPECT_GE(test::picturePSNR(paused, scene.convertToFormat(QImage::Format_RGB32)), 20.0);
  const QString& shot = photos[0].path;
  EXPECT_EQ(PictureDecodeCache::shared().countersOf(shot).fullDecodes, 1);

  EXPECT_GE(test::picturePSNR(renderedFrame(0.5), paused), 36.0);
  EXPECT_GE(test::picturePSNR(cardFace(photos[0], 640), paused), 45.0);
  EXPECT_GE(test::picturePSNR(cardFace(photos[0], 160), test::boxScaled(paused, 4)), 30.0);
  EXPECT_GE(test::picturePSNR(exportedFrame(*state, 0.5), paused), 50.0);
  const PictureDecodeCache::Counters shared = PictureDecodeCache::shared().countersOf(shot);
  EXPECT_EQ(shared.fullDecodes, 1) << "render_frame, the card and the export developed the photo again";
  // A small thumbnail asked for before the monitor's develop may take the quick half-size one, no more.
  EXPECT_LE(shared.halfSizeDevelops, 1);

  QFile file(photos[0].path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(30),
                               QFileDevice::FileModificationTime));
  file.close();
  EXPECT_GE(test::picturePSNR(renderedFrame(0.5), paused), 36.0);
  EXPECT_EQ(PictureDecodeCache::shared().countersOf(shot).fullDecodes, 2);
}

// A camera's raw photo on the timeline shows its develop in the clip's filmstrip, as every other path shows it, from
// the picture reader's develop of the file: FFmpeg read a DNG as a movie of its sensor's undeveloped mosaic (yellow as
// lime, magenta as purple) at seconds of decoding for a camera's picture.
TEST_F(ApplicationPortraitPhoto, ARawPhotosFilmstripShowsItsDevelopNotItsMosaic) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::vividTestPicture(kUpright);
  const QString shot = home.write(QStringLiteral("media/STRIP.DNG"), test::testDng(scene, 1));
  std::vector<Photo> photos{{"dng", 1, shot, shot, {}}};
  PictureReader reader(shot);
  reader.setAutoTransform(true);
  const QImage developed = reader.read().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(developed.size(), kUpright) << reader.errorString().toStdString();
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(photos, state));

  // The timeline's lane asks for the clip's filmstrip as it is drawn.
  const QUrl url = QUrl::fromLocalFile(shot);
  std::optional<ClipFrames> strip;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const VideoFrameCache::CacheKey& key : state->videoFrameCache().keysByAge()) {
          if (key.url == url) strip = state->videoFrameCache().heldFrames(key);
        }
        return strip.has_value();
      },
      test::kHangMilliseconds));
  ASSERT_TRUE(strip && !strip->images.isEmpty());
  const QImage frame = strip->images.front().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(frame.isNull());
  const QImage expected = developed.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const double psnr = test::picturePSNR(frame, expected);
  RecordProperty("psnr_filmstrip_against_develop", std::to_string(psnr));
  EXPECT_GE(psnr, 40.0) << "the filmstrip is not the photo's develop";
  // The strip came from the picture reader's develop, one the monitor's shares or had.
  const PictureDecodeCache::Counters counted = PictureDecodeCache::shared().countersOf(shot);
  EXPECT_GE(counted.fullDecodes + counted.halfSizeDevelops + counted.shared, 1);
}

// A photo imported into the Library and placed on the timeline and on the canvas, in either order, is one asset of
// the project, developed once for every path that shows it (render_frame twice, canvas_render_card, the card's face,
// the paused monitor, the export) until its file changes. The canvas read a copy of its own that no develop of the
// Library's file could serve: a camera's picture took seconds and hundreds of megabytes again for each copy.
TEST_F(ApplicationPortraitPhoto, ALibraryPhotoOnTheTimelineAndTheCanvasIsDevelopedOnceUntilItsFileChanges) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::testPictureReference(kUpright, false);
  std::vector<Photo> none;
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(none, state));

  const struct {
    const char* name;
    bool canvasFirst;
  } orders[] = {{"the timeline, then the canvas", false}, {"the canvas, then the timeline", true}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(orders[i].name);
    const QString source = home.write(QStringLiteral("media/PLACED-%1.DNG").arg(i), test::testDng(scene, 1));
    const double time = 10.0 * i + 0.5;
    const QString itemID = call(QStringLiteral("library_import_file"), {{"path", source}}).value("id").toString();
    ASSERT_FALSE(itemID.isEmpty());
    QJsonObject card;
    const auto placeOnCanvas = [&] {
      card = call(QStringLiteral("library_add_to_canvas"), {{"itemID", itemID}});
      EXPECT_FALSE(call(QStringLiteral("canvas_render_card"), {{"id", card.value("id").toString()}}).isEmpty());
    };
    if (orders[i].canvasFirst) placeOnCanvas();
    const QJsonObject clip =
        call(QStringLiteral("library_add_to_timeline"), {{"itemID", itemID}, {"atTime", 10.0 * i}});
    const QImage first = renderedFrame(time);
    ASSERT_EQ(first.size(), kUpright);
    EXPECT_GE(test::picturePSNR(first, scene.convertToFormat(QImage::Format_RGB32)), 20.0);
    EXPECT_GE(test::picturePSNR(renderedFrame(time), first), 45.0);
    if (!orders[i].canvasFirst) placeOnCanvas();
    const QString assetID = clip.value("assetID").toString();
    EXPECT_EQ(card.value("assetID").toString(), assetID) << "the card and the clip are two assets of one item";
    const QImage paused = test::pausedMonitorFrame(*state, time).convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(test::picturePSNR(paused, first), 36.0);

    // Every file the item's assets name.
    QStringList files;
    for (const Asset& asset : state->fullProject().assets) {
      if (asset.name == clip.value("name").toString() && asset.url && asset.url->isLocalFile() &&
          !files.contains(asset.url->toLocalFile())) {
        files.append(asset.url->toLocalFile());
      }
    }
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    Photo photo{"dng", 1, files.front(), files.front(), QUuid::fromString(assetID)};
    EXPECT_GE(test::picturePSNR(cardFace(photo, 640), paused), 45.0);
    EXPECT_GE(test::picturePSNR(exportedFrame(*state, time), paused), 50.0);
    const auto developsOfEveryFile = [&] {
      PictureDecodeCache::Counters sum;
      for (const QString& file : files) {
        const PictureDecodeCache::Counters counted = PictureDecodeCache::shared().countersOf(file);
        sum.fullDecodes += counted.fullDecodes;
        sum.halfSizeDevelops += counted.halfSizeDevelops;
      }
      return sum;
    };
    const PictureDecodeCache::Counters once = developsOfEveryFile();
    EXPECT_EQ(once.fullDecodes, 1) << "the photo was developed again for another path";
    // A filmstrip or a card's face asked for before the first full develop may take the quick half-size one, no more.
    EXPECT_LE(once.halfSizeDevelops, 1);

    for (const QString& file : files) {
      QFile written(file);
      ASSERT_TRUE(written.open(QIODevice::ReadWrite));
      ASSERT_TRUE(written.setFileTime(written.fileTime(QFileDevice::FileModificationTime).addSecs(30),
                                      QFileDevice::FileModificationTime));
    }
    EXPECT_GE(test::picturePSNR(renderedFrame(time), first), 45.0);
    EXPECT_EQ(developsOfEveryFile().fullDecodes, 2);
  }
}

// A PNG and a JPEG are decoded once for every path that shows them, as a camera's raw photo is developed once: the
// paused monitor's decode is the one render_frame, the card's faces at two sizes and the export's still draw from,
// and the file written anew is decoded anew. The card's faces each decoded the file again, a second for a large PNG.
TEST_F(ApplicationPortraitPhoto, APngAndAJpegAreDecodedOnceForEveryPathUntilTheirFileChanges) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::vividTestPicture(kUpright);
  const struct {
    const char* name;
    test::TestPictureFormat format;
  } formats[] = {{"png", test::TestPictureFormat::png8}, {"jpeg", test::TestPictureFormat::jpeg}};
  std::vector<Photo> photos;
  for (const auto& format : formats) {
    const QString path = home.path(
        QStringLiteral("media/once-%1.%2").arg(QLatin1String(format.name), test::testPictureSuffix(format.format)));
    ASSERT_EQ(test::writeTestPicture(path, scene, format.format, 1), QString());
    photos.push_back({format.name, 1, path, path, {}});
  }
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(photos, state));
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Photo& photo = photos[i];
    SCOPED_TRACE(photo.format);
    const double time = double(i) + 0.5;
    const QImage paused = test::pausedMonitorFrame(*state, time).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(paused.size(), kUpright);
    EXPECT_GE(test::picturePSNR(paused, scene.convertToFormat(QImage::Format_RGB32)), 30.0);
    EXPECT_EQ(PictureDecodeCache::shared().countersOf(photo.path).fullDecodes, 1);

    EXPECT_GE(test::picturePSNR(renderedFrame(time), paused), 36.0);
    const std::int64_t sharedBeforeCard = PictureDecodeCache::shared().countersOf(photo.path).shared;
    EXPECT_GE(test::picturePSNR(cardFace(photo, 640), paused), 45.0);
    EXPECT_GE(test::picturePSNR(cardFace(photo, 160), test::boxScaled(paused, 4)), 30.0);
    const PictureDecodeCache::Counters afterCard = PictureDecodeCache::shared().countersOf(photo.path);
    EXPECT_GE(afterCard.shared - sharedBeforeCard, 2) << "the card's faces decoded the file again";
    EXPECT_GE(test::picturePSNR(exportedFrame(*state, time), paused), 50.0);
    const PictureDecodeCache::Counters shared = PictureDecodeCache::shared().countersOf(photo.path);
    EXPECT_EQ(shared.fullDecodes, 1) << "render_frame, the card and the export decoded the picture again";
    // A small face asked for before the monitor's decode may take the JPEG's quick reduced read, no more.
    EXPECT_LE(shared.reducedReads, 1);

    QFile file(photo.path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(30),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_GE(test::picturePSNR(renderedFrame(time), paused), 36.0);
    EXPECT_EQ(PictureDecodeCache::shared().countersOf(photo.path).fullDecodes, 2);
  }
}

// `inks` (four a pixel, as inksOf gives them) widened to 16 bits, each value repeated in the low byte.
std::vector<std::uint16_t> deepInks(const QByteArray& inks) {
  std::vector<std::uint16_t> deep(std::size_t(inks.size()));
  for (qsizetype i = 0; i < inks.size(); ++i) deep[std::size_t(i)] = std::uint16_t(std::uint8_t(inks[i]) * 257);
  return deep;
}

// A prepress CMYK TIFF (16 bits, its inks in planes, with its press profile), a CMYK JPEG with no profile as most
// writers but Photoshop store one (0 for no ink), and an HDR PNG whose cICP chunk names BT.2020 and PQ, on every
// path: the card, render_frame, the paused monitor, the player and the export show each as the picture reader gives
// it (held to LittleCMS's own conversion, to the untagged-CMYK formula and to the standards' tone curve in the
// picture tests), each decoded once for all the frames. The TIFF was not a picture this build could read, the JPEG
// showed its inks' complements, and the PNG showed its PQ signals washed out.
TEST_F(ApplicationPortraitPhoto, ACmykTiffAnUntaggedCmykJpegAndAnHdrPngShowOnEveryPathFromOneDecode) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::testPictureReference(kUpright, false);
  const QByteArray inks = inksOf(scene);
  const QString tiff = home.path(QStringLiteral("media/prepress.tif"));
  ASSERT_EQ(test::writeCmykTiff(tiff, deepInks(inks), kUpright, {16, true, false}, test::lutCmykProfile()), QString());
  const QString png = home.path(QStringLiteral("media/hdr.png"));
  constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
  ASSERT_EQ(test::writeTestPicture(png, scene, test::TestPictureFormat::png16, 1, {{}, kBt2020Primaries, kPqTransfer}),
            QString());
  std::vector<Photo> photos{
      {"cmyk tiff", 1, tiff, {}, {}},
      {"untagged cmyk jpeg",
       1,
       home.write(QStringLiteral("media/plain.jpg"), test::cmykJpeg(inks, kUpright, {}, false)),
       {},
       {}},
      {"hdr png", 1, png, {}, {}},
  };
  std::vector<QImage> read;
  for (Photo& photo : photos) {
    photo.plain = photo.path;
    PictureReader reader(photo.path);
    reader.setAutoTransform(true);
    read.push_back(reader.read().convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(read.back().size(), kUpright) << reader.errorString().toStdString();
  }
  // The TIFF's inks as LittleCMS prints them; the JPEG's, complements with no black, are the scene again.
  EXPECT_GE(test::picturePSNR(read[0], test::littleCmsCmykToSRgb(inks, kUpright, test::lutCmykProfile())), 45.0);
  EXPECT_GE(test::picturePSNR(read[1], scene.convertToFormat(QImage::Format_RGB32)), 40.0);

  expectEveryPathShows(photos, read);
}

// An HDR photograph's highlights, a grey band rising evenly as a 16-bit PQ PNG, keep their shape on every path that
// shows it (the card, the agent's render_frame, the paused monitor and the export's still): the band rises all the way
// across and at most a tenth of it is white, as the standards' curves (ST 2084, BT.2390's shoulder from the picture's
// peak, BT.1886) compute it. No band states its peak: a still holds all its pixels, so its peak is the brightest
// of them, but for a sliver, so that one hot pixel at 10,000 cd/m² above the third band leaves it as the first. The
// band to 1000 cd/m² was four fifths white, clipped from 354 cd/m² on; the band to 4000 cd/m², taken to end at 1000 as
// a movie stating none is, was white from 1000 cd/m² on, 554 of its 640 columns; the band under a hot pixel rolled off
// from 10,000 cd/m², its reference white drawn darker.
TEST_F(ApplicationPortraitPhoto, AnHdrPhotosHighlightsKeepTheirShapeInRenderFrameAndTheExportedStill) {
  QDir().mkpath(home.path("media"));
  const struct {
    const char* name;
    double lowestNits;
    double peakNits;
    bool hotPixel;
  } bands[] = {{"hdr ramp to 1000", 203.0, 1000.0, false},
               {"hdr ramp to 4000", 500.0, 4000.0, false},
               {"hdr ramp to 1000 under a hot pixel", 203.0, 1000.0, true}};
  std::vector<Photo> photos;
  std::vector<std::vector<int>> expected;
  for (const auto& band : bands) {
    QImage ramp(kUpright, QImage::Format_RGBX64);
    std::vector<int>& levels = expected.emplace_back(std::size_t(kUpright.width()));
    for (int x = 0; x < kUpright.width(); ++x) {
      const double nits = band.lowestNits + (band.peakNits - band.lowestNits) * x / (kUpright.width() - 1);
      const auto code = std::uint16_t(std::lround(test::pqInverseEotf(nits) * 65535.0));
      levels[std::size_t(x)] = test::sdrLevelOfGrey(test::pqEotf(code / 65535.0), band.peakNits);
      for (int y = 0; y < kUpright.height(); ++y) {
        auto* pixel = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y)) + x * 4;
        pixel[0] = pixel[1] = pixel[2] = code;
        pixel[3] = 0xFFFF;
      }
    }
    if (band.hotPixel) {
      auto* hot = reinterpret_cast<std::uint16_t*>(ramp.scanLine(2)) + kUpright.width() / 4 * 4;
      hot[0] = hot[1] = hot[2] = 0xFFFF;
    }
    const QString png = home.path(QStringLiteral("media/ramp-%1.png").arg(photos.size()));
    constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
    ASSERT_EQ(test::writeTestPicture(png, ramp, test::TestPictureFormat::png16, 1, {{}, kBt2020Primaries, kPqTransfer}),
              QString());
    photos.push_back({band.name, 1, png, png, {}});
  }
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(photos, state));
  for (std::size_t i = 0; i < photos.size(); ++i) {
    SCOPED_TRACE(photos[i].format);
    const double time = double(i) + 0.5;
    const std::vector<std::pair<const char*, QImage>> shown = {
        {"card", cardFace(photos[i], kUpright.width())},
        {"render_frame", renderedFrame(time)},
        {"paused monitor", test::pausedMonitorFrame(*state, time).convertToFormat(QImage::Format_RGB32)},
        {"the exported still", exportedFrame(*state, time)}};
    for (const auto& [path, picture] : shown) {
      SCOPED_TRACE(path);
      ASSERT_EQ(picture.size(), kUpright);
      const int y = kUpright.height() / 2;
      const int width = kUpright.width();
      // The picture's outermost columns are blended with the black around it as the frame is drawn.
      constexpr int kEdge = 2;
      int white = 0, off = 0;
      for (int x = kEdge; x < width - kEdge; ++x) {
        const int level = qGreen(picture.pixel(x, y));
        if (level == 255) ++white;
        if (std::abs(level - expected[i][std::size_t(x)]) > 2) ++off;
      }
      RecordProperty(std::string(photos[i].format) + " " + path, QStringLiteral("%1 → %2, %3 of %4 columns white")
                                                                     .arg(qGreen(picture.pixel(kEdge, y)))
                                                                     .arg(qGreen(picture.pixel(width - 1 - kEdge, y)))
                                                                     .arg(white)
                                                                     .arg(width)
                                                                     .toStdString());
      EXPECT_EQ(off, 0) << "columns off the standards' curve";
      EXPECT_LE(white, width / 10);
      for (int tenth = 0; tenth < 10; ++tenth) {
        EXPECT_LT(qGreen(picture.pixel(tenth * width / 10 + kEdge, y)),
                  qGreen(picture.pixel((tenth + 1) * width / 10 - 1 - kEdge, y)))
            << "tenth " << tenth << " does not rise";
      }
    }
  }
}

// Whether `shown` is what a drawing of test::drawingsNamingOutside holds, and only that: its green data: picture in
// its top left quarter, its grey field elsewhere, each within `tolerance`, and the outside picture's colour nowhere.
void expectOnlyWhatTheDrawingHolds(const QImage& shown, int tolerance) {
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(test::pixelsOfTheOutsideColour(shown), 0);
  const struct {
    const char* part;
    QPoint middle;
    QRgb meant;
  } parts[] = {{"its own picture", QPoint(shown.width() / 4, shown.height() / 4), test::kHeldGreen},
               {"its field", QPoint(shown.width() * 3 / 4, shown.height() * 3 / 4), test::kDrawingGrey}};
  for (const auto& part : parts) {
    const QColor seen = shown.pixelColor(part.middle);
    const QColor meant(part.meant);
    EXPECT_LE(std::max({std::abs(seen.red() - meant.red()), std::abs(seen.green() - meant.green()),
                        std::abs(seen.blue() - meant.blue())}),
              tolerance)
        << part.part << " shows " << seen.name().toStdString() << " for " << meant.name().toStdString();
  }
}

// SVG drawings that name a picture, another drawing or a style sheet outside them (an <image> by its absolute path,
// by a path relative to the working folder, by its file: address, by a DTD's default; a <use> of another drawing; an
// xml-stylesheet instruction; a data: drawing that names the picture in turn; an .svgz), imported into the Library
// through the agent and placed on the canvas and the timeline: the card's face, canvas_render_card, render_frame, the
// paused monitor and the exported still each show what the drawing holds alone, its own data: picture and its field,
// nowhere the outside picture's colour, and nothing opened any of the outside files, the import's check among them.
// The import's check, the card, the timeline's frame, the monitor and the export read the picture and drew it over the
// whole frame, and read the style sheet.
TEST_F(ApplicationPortraitPhoto, AnSvgIsDrawnOnEveryPathAsItHoldsItselfAndNothingItNamesOutside) {
  const QSize declared(1280, 720);
  const test::OutsideFiles outside = test::writeOutsideFiles(home.path(QStringLiteral("secret")));
  QDir().mkpath(home.path(QStringLiteral("media")));
  std::vector<Photo> none;
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(none, state));
  test::OpenedFiles opens({outside.folder});
  ASSERT_TRUE(opens.watching());
  const QSet<QString> taken{QStringLiteral("absolute.svg"),   QStringLiteral("working.svg"),
                            QStringLiteral("address.svg"),    QStringLiteral("use-path.svg"),
                            QStringLiteral("stylesheet.svg"), QStringLiteral("data-drawing.svg"),
                            QStringLiteral("default.svg"),    QStringLiteral("compressed.svgz")};
  double time = 0.5;
  for (const test::NamedFile& drawing :
       test::drawingsNamingOutside(outside, home.path(QStringLiteral("media")), declared)) {
    if (!taken.contains(drawing.fileName)) continue;
    SCOPED_TRACE(drawing.name);
    const QString path = home.write(QStringLiteral("media/") + drawing.fileName, drawing.bytes);
    const QJsonObject imported = rpc(QStringLiteral("tools/call"),
                                     {{"name", "library_import_file"}, {"arguments", QJsonObject{{"path", path}}}});
    ASSERT_FALSE(imported.value("isError").toBool())
        << imported.value("content").toArray().at(0).toObject().value("text").toString().toStdString();
    const QString itemID = imported.value("structuredContent").toObject().value("id").toString();
    ASSERT_FALSE(itemID.isEmpty());

    const QJsonObject card = call(QStringLiteral("library_add_to_canvas"), {{"itemID", itemID}});
    const QJsonObject look =
        rpc(QStringLiteral("tools/call"),
            {{"name", "canvas_render_card"},
             {"arguments", QJsonObject{{"id", card.value("id").toString()}, {"max_dimension", 320}}}});
    ASSERT_FALSE(look.value("isError").toBool());
    {
      SCOPED_TRACE("canvas_render_card");
      expectOnlyWhatTheDrawingHolds(
          QImage::fromData(QByteArray::fromBase64(
                               look.value("content").toArray().at(1).toObject().value("data").toString().toLatin1()),
                           "JPEG"),
          24);
    }
    const QUuid cardID = QUuid::fromString(card.value("id").toString());
    const CanvasCard* placed = nullptr;
    for (const CanvasCard& each : state->fullProject().canvas.cards) placed = each.id == cardID ? &each : placed;
    ASSERT_NE(placed, nullptr);
    const Asset* asset = nullptr;
    for (const Asset& each : state->fullProject().assets) asset = each.id == placed->assetID ? &each : asset;
    ASSERT_NE(asset, nullptr);
    {
      SCOPED_TRACE("the card's face");
      expectOnlyWhatTheDrawingHolds(cardFace({"svg", 1, asset->url.value_or(QUrl()).toLocalFile(), {}, asset->id}, 320),
                                    4);
    }

    call(QStringLiteral("library_add_to_timeline"), {{"itemID", itemID}, {"atTime", time - 0.5}});
    const struct {
      const char* path;
      QImage shown;
    } seen[] = {
        {"render_frame", renderedFrame(time)},
        {"paused monitor", test::pausedMonitorFrame(*state, time).convertToFormat(QImage::Format_RGB32)},
        {"export", exportedFrame(*state, time)},
    };
    for (const auto& shown : seen) {
      SCOPED_TRACE(shown.path);
      expectOnlyWhatTheDrawingHolds(shown.shown, 4);
    }
    EXPECT_EQ(opens.opened(), QStringList());
    time += 10.0;
  }
}

// Whether `shown` is the quarters of test::quarteredPicture, each quarter's middle within `tolerance` of its colour.
void expectQuarters(const QImage& shown, int tolerance) {
  ASSERT_FALSE(shown.isNull());
  for (int quarter = 0; quarter < 4; ++quarter) {
    const QPoint middle((quarter % 2 ? 3 : 1) * shown.width() / 4, (quarter / 2 ? 3 : 1) * shown.height() / 4);
    const QColor seen = shown.pixelColor(middle);
    const QColor meant(test::kQuarterColours[quarter]);
    EXPECT_LE(std::max({std::abs(seen.red() - meant.red()), std::abs(seen.green() - meant.green()),
                        std::abs(seen.blue() - meant.blue())}),
              tolerance)
        << "quarter " << quarter << " shows " << seen.name().toStdString() << " for " << meant.name().toStdString();
  }
}

// An SVG drawing and a one-picture MNG imported into the Library through the agent come in as the pictures they are,
// and the canvas card, the timeline's frame and the export each draw them whole, in their quarters' colours, the
// export as render_frame does. The import refused both ("\u201cquad.svg\u201d was not imported: not a picture this
// build can read.") though the picture reader reads them.
TEST_F(ApplicationPortraitPhoto, AnSvgAndAnMngImportedThroughTheAgentAreDrawnOnEveryPath) {
  QDir().mkpath(home.path("media"));
  const QSize declared(1280, 720);
  const struct {
    const char* name;
    QString path;
  } pictures[] = {
      {"svg", home.write(QStringLiteral("media/quad.svg"), test::quarteredSvg(declared))},
      {"mng", home.write(QStringLiteral("media/quad.mng"), test::oneFrameMng(test::quarteredPicture(declared)))},
  };
  std::vector<Photo> none;
  EditorState* state = nullptr;
  ASSERT_NO_FATAL_FAILURE(openPhotosAtFullQuality(none, state));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(pictures[i].name);
    const QJsonObject imported =
        rpc(QStringLiteral("tools/call"),
            {{"name", "library_import_file"}, {"arguments", QJsonObject{{"path", pictures[i].path}}}});
    ASSERT_FALSE(imported.value("isError").toBool())
        << imported.value("content").toArray().at(0).toObject().value("text").toString().toStdString();
    const QString itemID = imported.value("structuredContent").toObject().value("id").toString();
    ASSERT_FALSE(itemID.isEmpty());

    const QJsonObject card = call(QStringLiteral("library_add_to_canvas"), {{"itemID", itemID}});
    const QJsonObject look =
        rpc(QStringLiteral("tools/call"),
            {{"name", "canvas_render_card"},
             {"arguments", QJsonObject{{"id", card.value("id").toString()}, {"max_dimension", 320}}}});
    ASSERT_FALSE(look.value("isError").toBool());
    const QImage cardShown = QImage::fromData(
        QByteArray::fromBase64(look.value("content").toArray().at(1).toObject().value("data").toString().toLatin1()),
        "JPEG");
    EXPECT_EQ(cardShown.size(), QSize(320, 180));
    expectQuarters(cardShown, 24);

    const double time = 10.0 * i + 0.5;
    call(QStringLiteral("library_add_to_timeline"), {{"itemID", itemID}, {"atTime", 10.0 * i}});
    const QImage frame = renderedFrame(time);
    EXPECT_EQ(frame.size(), kUpright);
    expectQuarters(frame, 4);
    const QImage exported = exportedFrame(*state, time);
    EXPECT_EQ(exported.size(), kUpright);
    expectQuarters(exported, 4);
    EXPECT_GE(test::picturePSNR(exported, frame), 40.0) << "the export draws the picture otherwise than render_frame";
  }
}

}  // namespace
}  // namespace vorn
