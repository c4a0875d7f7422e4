// One timeline drawn the three ways the editor draws it: the paused program monitor, the player's frames and a
// still export, each as the application builds it. A person must see in the monitor what plays and what is written.

#include "ApplicationEditorFixture.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "mediasupport/FfmpegReference.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "platform/FrameTime.h"
#include "platform/image/PictureReader.h"
#include "render/export/ExportOptions.h"
#include "support/Waits.h"
#include "timeline/PreviewQualityPicker.h"
#include "timeline/RulerView.h"
#include "timeline/monitor/PlayerController.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

Modifier parityModifier(const QString& kind, std::initializer_list<std::pair<const char*, ModifierValue>> values) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = kind;
  modifier.isEnabled = true;
  for (const auto& [key, value] : values) modifier.parameters.setValue(QString::fromLatin1(key), value);
  return modifier;
}

// Half a second of cross dissolve centred on the cut from `from` to `to`.
TimelineTransition centredDissolve(const Clip& from, const Clip& to) {
  TimelineTransition dissolve;
  dissolve.id = QUuid::createUuid();
  dissolve.fromClipID = from.id;
  dissolve.toClipID = to.id;
  dissolve.kind = TimelineTransitionKind::crossDissolve;
  dissolve.duration = 0.5;
  dissolve.alignment = TimelineTransitionAlignment::centered;
  return dissolve;
}

class ApplicationPictureParity : public ApplicationEditorFixture {
 protected:
  // A two-second clip with detail across it, so that blurs and scaling show.
  Asset texturedAsset(const QString& name, QSize size, int seed) {
    const QString path = home.path(QStringLiteral("media/") + name + QStringLiteral(".mkv"));
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("ffv1");
    recipe.size = size;
    recipe.frameCount = 24;
    recipe.framesPerSecond = 12;
    recipe.pixel = [seed](int, int x, int y) {
      return QColor(((x / 3 + seed) % 2) ? 220 : 40, ((y / 4) % 2) ? 180 : 60, ((x + y + seed) / 6) % 2 ? 200 : 30);
    };
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::video;
    asset.name = name;
    asset.url = QUrl::fromLocalFile(path);
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    asset.fileSize = QFileInfo(path).size();
    asset.duration = 2.0;
    asset.width = size.width();
    asset.height = size.height();
    return asset;
  }

  // Two seconds of a picture as footage has it: a keyed green ground shaded in broad waves, and discs of other
  // colours on it with edges a few pixels soft, moving a little from frame to frame.
  Asset groundAndDiscsAsset(const QString& name, QSize size, int seed) {
    const QString path = home.path(QStringLiteral("media/") + name + QStringLiteral(".mkv"));
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("ffv1");
    recipe.size = size;
    recipe.frameCount = 24;
    recipe.framesPerSecond = 12;
    recipe.pixel = [seed](int frame, int x, int y) {
      const double wave = 0.5 + 0.5 * std::sin((x + 2 * y + 3 * frame) / 40.0 + seed) * std::cos((x - y) / 60.0);
      QColor colour(int(30 + 30 * wave), int(150 + 70 * wave), int(40 + 30 * wave));
      const int sx = x + 11 * seed + frame, sy = y + 7 * seed;
      const double inside = std::clamp((40 - std::hypot(sx % 96 - 48.0, sy % 80 - 40.0)) / 24, 0.0, 1.0);
      const QColor disc = (sx / 96 + sy / 80) % 2 ? QColor(230, 60, 150) : QColor(240, 210, 60);
      return QColor(int(colour.red() + (disc.red() - colour.red()) * inside),
                    int(colour.green() + (disc.green() - colour.green()) * inside),
                    int(colour.blue() + (disc.blue() - colour.blue()) * inside));
    };
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::video;
    asset.name = name;
    asset.url = QUrl::fromLocalFile(path);
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    asset.fileSize = QFileInfo(path).size();
    asset.duration = 2.0;
    asset.width = size.width();
    asset.height = size.height();
    return asset;
  }

  // An asset of the file at `path` in the home's media folder.
  Asset fileAsset(const QString& path, Asset::AssetType type, QSize size, std::optional<double> duration) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = type;
    asset.name = QFileInfo(path).completeBaseName();
    asset.url = QUrl::fromLocalFile(path);
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    asset.fileSize = QFileInfo(path).size();
    asset.duration = duration;
    asset.width = size.width();
    asset.height = size.height();
    return asset;
  }

  // Opens `made` in the editor as a person does and waits for the monitor's player: the timeline's preview quality
  // picker, or none when the project did not open or its player never got ready.
  PreviewQualityPicker* openInEditor(const Project& made) {
    if (!open(made)) return nullptr;
    editor()->setActiveSection(EditorSection::editor);
    PlayerController* player = EditorViewObjects::of(*editor())->player();
    if (!player) return nullptr;
    if (!QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, 10000)) return nullptr;
    return app->mainWindow()->findChild<PreviewQualityPicker*>(QStringLiteral("timeline-preview-quality-picker"));
  }

  // The monitor's paused picture at `seconds`, once the editor has presented the frame for it.
  QImage pausedFrame(double seconds) {
    QSignalSpy presented(&editor()->playback(), &EditorPlayback::livePreviewFrameChanged);
    editor()->timelineState().pause();
    editor()->timelineState().seek(seconds, false);
    const bool shown = QTest::qWaitFor(
        [&] {
          return presented.count() > 0 && editor()->playback().livePreviewFrame() &&
                 !(editor()->playback().pausedFramePipeline() &&
                   editor()->playback().pausedFramePipeline()->isDriving());
        },
        test::kHangMilliseconds);
    EXPECT_TRUE(shown) << seconds;
    if (!shown || !editor()->playback().livePreviewFrame()) return {};
    return editor()->playback().livePreviewFrame()->convertToFormat(QImage::Format_RGB32);
  }

  // The frame the player's source draws at `seconds`, the source playback reads its frames from.
  QImage playbackFrame(double seconds) {
    PlayerController* player = EditorViewObjects::of(*editor())->player();
    std::optional<std::optional<QImage>> answer;
    player->captureFrame(seconds, [&](std::optional<QImage> image) { answer = std::move(image); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000)) << seconds;
    if (!answer || !*answer) return {};
    return (*answer)->convertToFormat(QImage::Format_RGB32);
  }

  // The still the export writes for `seconds` at `size`, as a lossless PNG without alpha.
  QImage exportedFrame(double seconds, QSize size = {kWidth, kHeight}) {
    ExportOptions options(editor()->fullProject().resolution, ExportRange{});
    options.outputType = ExportOutputType::image;
    options.image.format = ExportImageFormat::png;
    options.image.includeAlpha = false;
    options.playheadTime = seconds;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(size);
    QDir().mkpath(home.path("out"));
    const QString path = home.path(
        QStringLiteral("out/frame-%1-%2x%3.png").arg(std::lround(seconds * 1000)).arg(size.width()).arg(size.height()));
    editor()->exports().beginExport(QUrl::fromLocalFile(path), options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor()->exports().exportState().isRunning(); }, 60000));
    EXPECT_EQ(editor()->exports().exportState().kind, EditorExport::ExportState::Kind::finished)
        << editor()->exports().exportState().message.toStdString();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }
  // A project of one numbered libx264 clip of `frameCount` frames at 30 fps in groups of 45 (its index holding each
  // keyframe at a decoding time before it is shown), open in the editor with its first picture shown and the whole
  // clip fitted to the ruler, which is returned; null where that failed.
  RulerView* openNumberedGroupsOnTheRuler(const QString& name, const QString& file, int frameCount) {
    const QString path = home.path(QStringLiteral("media/") + file);
    QDir().mkpath(QFileInfo(path).path());
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("libx264");
    recipe.size = QSize(kWidth, kHeight);
    recipe.frameCount = frameCount;
    recipe.framesPerSecond = 30;
    recipe.keyframeInterval = 45;
    recipe.pixel = test::numberedFrames(kWidth);
    const QString written = test::writeTestClip(path, recipe);
    EXPECT_EQ(written, QString());
    if (!written.isEmpty()) return nullptr;
    const double seconds = frameCount / 30.0;
    Project made = project(name, {Track::TrackType::video});
    made.timeline.settings.frameRate = FrameRate::fps30;
    const Asset shot = fileAsset(path, Asset::AssetType::video, recipe.size, seconds);
    made.assets = {shot};
    made.timeline.tracks[0].clips = {clipOf(shot, CardKind::video, seconds)};
    if (!openInEditor(made)) return nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return editor()->playback().livePreviewFrame().has_value(); }, test::kHangMilliseconds);
    EXPECT_TRUE(shown) << "the monitor never showed the first picture";
    if (!shown) return nullptr;
    auto* ruler = app->mainWindow()->findChild<RulerView*>(QStringLiteral("timeline-ruler"));
    EXPECT_NE(ruler, nullptr);
    if (!ruler || !ruler->isVisible()) return nullptr;
    editor()->timelineState().layout().zoomToFit(ruler->tickAreaInWindow().width(), seconds);
    QCoreApplication::processEvents();
    return ruler;
  }
};

// A blurred landscape clip dissolving into a blurred, pillarboxed portrait clip, then a cropped, turned and mirrored
// still, under a title and captions: at every time tested, inside the dissolve too, the three pictures agree.
TEST_F(ApplicationPictureParity, TheMonitorPlaybackAndExportShowOnePicture) {
  Project made =
      project(QStringLiteral("Parity"), {Track::TrackType::text, Track::TrackType::text, Track::TrackType::video});
  made.resolution = {kWidth, kHeight};
  made.timeline.settings.resolution = {kWidth, kHeight};
  made.timeline.settings.frameRate = FrameRate::fps24;
  const Asset landscape = texturedAsset(QStringLiteral("landscape"), {128, 72}, 0);
  const Asset portrait = texturedAsset(QStringLiteral("portrait"), {36, 64}, 1);
  QImage quadrants(64, 36, QImage::Format_RGB32);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 64; ++x)
      quadrants.setPixelColor(
          x, y,
          y < 18 ? (x < 32 ? QColor(Qt::red) : QColor(Qt::yellow)) : (x < 32 ? QColor(Qt::green) : QColor(Qt::blue)));
  const Asset still = imageAsset(QStringLiteral("quadrants"), quadrants);
  made.assets = {landscape, portrait, still};

  Clip outgoing = clipOf(landscape, CardKind::video, 2);
  outgoing.modifiers = {parityModifier(QStringLiteral("filter.blur"), {{"radius", ModifierValue::makeDouble(3)}})};
  Clip incoming = clipOf(portrait, CardKind::video, 2);
  incoming.startTime = 2;
  incoming.modifiers = {parityModifier(QStringLiteral("filter.blur"), {{"radius", ModifierValue::makeDouble(6)}})};
  Clip picture = clipOf(still, CardKind::image, 1);
  picture.startTime = 4;
  picture.modifiers = {
      parityModifier(QStringLiteral("image.croprotate"), {{"cropRect", ModifierValue::makeRect({0, 0, 0.5, 1})},
                                                          {"orientationSteps", ModifierValue::makeInt(1)},
                                                          {"flipHorizontal", ModifierValue::makeBool(true)}})};
  const TimelineTransition dissolve = centredDissolve(outgoing, incoming);
  made.timeline.tracks[2].clips = {outgoing, incoming, picture};
  made.timeline.tracks[2].transitions = {dissolve};

  Clip title;
  title.id = QUuid::createUuid();
  title.kind = ClipKind::text;
  title.assetID = Clip::textAssetID();
  title.duration = 5;
  title.sourceDuration = 5;
  title.textOverlay = TextOverlay{QStringLiteral("TITLE 153")};
  title.modifiers = {parityModifier(QStringLiteral("text.style"), {{"fontSize", ModifierValue::makeDouble(40)}})};
  made.timeline.tracks[0].clips = {title};

  Clip captions;
  captions.id = QUuid::createUuid();
  captions.kind = ClipKind::caption;
  captions.assetID = Clip::captionAssetID();
  captions.duration = 5;
  captions.sourceDuration = 5;
  CaptionLine first;
  first.id = QUuid::createUuid();
  first.words = {{QStringLiteral("ONE"), 0.5, 1.2, false}, {QStringLiteral("PICTURE"), 1.2, 2.4, false}};
  CaptionLine second;
  second.id = QUuid::createUuid();
  second.words = {{QStringLiteral("EVERY"), 2.8, 3.4, false}, {QStringLiteral("PATH"), 3.4, 4.8, false}};
  CaptionTranscript transcript;
  transcript.lines = {first, second};
  captions.captionTranscript = transcript;
  made.timeline.tracks[1].clips = {captions};

  // Full preview quality, as picked from the timeline's quality menu: the paused picture at the timeline's size.
  PreviewQualityPicker* quality = openInEditor(made);
  ASSERT_NE(quality, nullptr);
  quality->select(PreviewQualitySetting::fixed(PreviewQuality::full));

  // On the 24 fps grid: the landscape clip, a quarter and half way through the dissolve and three quarters of the
  // way, the pillarboxed portrait, and the turned still.
  for (const double seconds : {1.0, 1.875, 2.0, 2.125, 3.0, 4.5}) {
    SCOPED_TRACE(seconds);
    const QImage paused = pausedFrame(seconds);
    const QImage played = playbackFrame(seconds);
    const QImage exported = exportedFrame(seconds);
    ASSERT_EQ(paused.size(), QSize(kWidth, kHeight));
    ASSERT_EQ(played.size(), QSize(kWidth, kHeight));
    ASSERT_EQ(exported.size(), QSize(kWidth, kHeight));
    const double pausedPlayed = test::picturePSNR(paused, played);
    const double pausedExported = test::picturePSNR(paused, exported);
    const double playedExported = test::picturePSNR(played, exported);
    RecordProperty(QStringLiteral("psnr_at_%1").arg(seconds).toStdString(),
                   QStringLiteral("%1 %2 %3").arg(pausedPlayed).arg(pausedExported).arg(playedExported).toStdString());
    EXPECT_GE(pausedPlayed, 45);
    EXPECT_GE(pausedExported, 45);
    EXPECT_GE(playedExported, 45);
  }
}

// A landscape clip dissolving into a portrait picture of one-pixel checks, larger than the frame: the program monitor
// paused inside the dissolve and on the picture alone shows what the exported still holds, at the tier the monitor
// picks for itself and at each tier the quality menu offers. A monitor drawing a reduced picture is held to the
// exported still scaled down to its size.
TEST_F(ApplicationPictureParity, APausedDissolveIntoAFineGridPortraitShowsTheExportedStill) {
  constexpr QSize kFrame(640, 360);
  Project made = project(QStringLiteral("Fine grid"), {Track::TrackType::video});
  made.resolution = {kFrame.width(), kFrame.height()};
  made.timeline.settings.resolution = {kFrame.width(), kFrame.height()};
  made.timeline.settings.frameRate = FrameRate::fps24;
  const Asset landscape = texturedAsset(QStringLiteral("landscape"), {128, 72}, 0);
  QImage checks(361, 641, QImage::Format_RGB32);
  for (int y = 0; y < checks.height(); ++y)
    for (int x = 0; x < checks.width(); ++x)
      checks.setPixelColor(x, y, (x + y) % 2 ? QColor(235, 235, 235) : QColor(20, 20, 20));
  const Asset portrait = imageAsset(QStringLiteral("checks"), checks);
  made.assets = {landscape, portrait};

  Clip outgoing = clipOf(landscape, CardKind::video, 2);
  Clip incoming = clipOf(portrait, CardKind::image, 2);
  incoming.startTime = 2;
  const TimelineTransition dissolve = centredDissolve(outgoing, incoming);
  made.timeline.tracks[0].clips = {outgoing, incoming};
  made.timeline.tracks[0].transitions = {dissolve};

  PreviewQualityPicker* quality = openInEditor(made);
  ASSERT_NE(quality, nullptr);

  // A quarter and three quarters of the way through the dissolve, at its middle, and the picture alone.
  const double times[] = {1.8125, 2.0, 2.1875, 3.0};
  QList<QImage> exported;
  for (const double seconds : times) exported.append(exportedFrame(seconds, kFrame));
  const struct {
    const char* what;
    std::optional<PreviewQuality> fixed;
  } settings[] = {{"as the monitor picks", std::nullopt},
                  {"full", PreviewQuality::full},
                  {"half", PreviewQuality::half},
                  {"quarter", PreviewQuality::quarter}};
  for (const auto& setting : settings) {
    if (setting.fixed) quality->select(PreviewQualitySetting::fixed(*setting.fixed));
    for (int i = 0; i < int(std::size(times)); ++i) {
      SCOPED_TRACE(testing::Message() << setting.what << " at " << times[i] << " s");
      const QImage paused = pausedFrame(times[i]);
      ASSERT_FALSE(paused.isNull());
      ASSERT_EQ(exported[i].size(), kFrame);
      const int factor = int(std::lround(double(kFrame.width()) / paused.width()));
      const QImage compared = test::boxScaled(exported[i], factor);
      ASSERT_EQ(compared.size(), paused.size());
      const double psnr = test::picturePSNR(paused, compared);
      RecordProperty(QStringLiteral("psnr_%1_at_%2").arg(QString::fromLatin1(setting.what)).arg(times[i]).toStdString(),
                     std::to_string(psnr));
      EXPECT_GE(psnr, 50) << psnr << " dB";
    }
  }
}

// Every modifier whose parameter is a length in pixels, on a clip dissolving into another: the program monitor paused
// at each tier the quality menu offers shows the exported still scaled to the monitor's size, alone and inside the
// dissolve. A reduced tier draws the modifier at the tier's scale, not by the tier's own pixels (a blur of 8 at
// half quality is not a blur of 16 of the frame).
TEST_F(ApplicationPictureParity, AReducedTierDrawsPixelLengthsAsTheExportScaledDown) {
  constexpr QSize kFrame(640, 360);
  const struct {
    const char* what;
    Modifier modifier;
  } modifiers[] = {
      {"gaussian blur 8", parityModifier(QStringLiteral("filter.blur"), {{"radius", ModifierValue::makeDouble(8)}})},
      {"box blur 6", parityModifier(QStringLiteral("filter.blur"), {{"type", ModifierValue::makeString("box")},
                                                                    {"radius", ModifierValue::makeDouble(6)}})},
      {"motion blur 12", parityModifier(QStringLiteral("filter.blur"), {{"type", ModifierValue::makeString("motion")},
                                                                        {"radius", ModifierValue::makeDouble(12)},
                                                                        {"angle", ModifierValue::makeDouble(30)}})},
      {"zoom blur 16", parityModifier(QStringLiteral("filter.blur"), {{"type", ModifierValue::makeString("zoom")},
                                                                      {"radius", ModifierValue::makeDouble(16)}})},
      {"film grain of size 2",
       parityModifier(QStringLiteral("filter.filmGrain"), {{"amount", ModifierValue::makeDouble(0.5)},
                                                           {"size", ModifierValue::makeDouble(2)},
                                                           {"softness", ModifierValue::makeDouble(0.4)}})},
      {"handheld", parityModifier(QStringLiteral("video.handheld"), {{"amount", ModifierValue::makeDouble(80)},
                                                                     {"speed", ModifierValue::makeDouble(2)},
                                                                     {"drift", ModifierValue::makeDouble(30)}})},
      {"chroma key softness",
       parityModifier(QStringLiteral("filter.chromaKey"), {{"keyColor", ModifierValue::makeColor({0.18, 0.72, 0.2, 1})},
                                                           {"tolerance", ModifierValue::makeDouble(0.2)},
                                                           {"softness", ModifierValue::makeDouble(0.6)}})},
  };
  // Inside the clip alone and a quarter of the way through the dissolve.
  const double times[] = {1.0, 1.8125};
  const PreviewQuality tiers[] = {PreviewQuality::full, PreviewQuality::half, PreviewQuality::quarter};
  int opened = 0;
  for (const auto& entry : modifiers) {
    SCOPED_TRACE(entry.what);
    Project made = project(QStringLiteral("Tiers %1").arg(++opened), {Track::TrackType::video});
    made.resolution = {kFrame.width(), kFrame.height()};
    made.timeline.settings.resolution = {kFrame.width(), kFrame.height()};
    made.timeline.settings.frameRate = FrameRate::fps24;
    const Asset first = groundAndDiscsAsset(QStringLiteral("first%1").arg(opened), {640, 360}, 0);
    const Asset second = groundAndDiscsAsset(QStringLiteral("second%1").arg(opened), {640, 360}, 1);
    made.assets = {first, second};
    Clip outgoing = clipOf(first, CardKind::video, 2);
    outgoing.modifiers = {entry.modifier};
    Clip incoming = clipOf(second, CardKind::video, 2);
    incoming.startTime = 2;
    incoming.modifiers = {entry.modifier};
    const TimelineTransition dissolve = centredDissolve(outgoing, incoming);
    made.timeline.tracks[0].clips = {outgoing, incoming};
    made.timeline.tracks[0].transitions = {dissolve};

    PreviewQualityPicker* quality = openInEditor(made);
    ASSERT_NE(quality, nullptr);
    QList<QImage> exported;
    for (const double seconds : times) exported.append(exportedFrame(seconds, kFrame));
    for (const PreviewQuality tier : tiers) {
      quality->select(PreviewQualitySetting::fixed(tier));
      for (int i = 0; i < int(std::size(times)); ++i) {
        SCOPED_TRACE(testing::Message() << toString(tier).toStdString() << " at " << times[i] << " s");
        const QImage paused = pausedFrame(times[i]);
        ASSERT_FALSE(paused.isNull());
        ASSERT_EQ(exported[i].size(), kFrame);
        const int factor = int(std::lround(double(kFrame.width()) / paused.width()));
        const QImage compared = test::boxScaled(exported[i], factor);
        ASSERT_EQ(compared.size(), paused.size());
        const double psnr = test::picturePSNR(paused, compared);
        RecordProperty(QStringLiteral("psnr_%1_%2_at_%3")
                           .arg(QString::fromLatin1(entry.what), toString(tier))
                           .arg(times[i])
                           .toStdString(),
                       std::to_string(psnr));
        EXPECT_GE(psnr, 45) << psnr << " dB";
      }
    }
    view = nullptr;
    app.reset();
  }
}

// A phone's Display P3 photograph (a PNG with its profile), a movie tagged with P3 primaries and an animated GIF, one
// after another: the paused monitor, the player's frames and the exported still show each in its own colours (held
// to a colour-managed decode computed from the primaries, and to FFmpeg's colorspace filter for the movie) and the
// GIF as its first picture, where every path showed the numbers as sRGB's (26 and 27 dB off) and the player and
// the export played the GIF.
TEST_F(ApplicationPictureParity, ProfilesPrimariesAndAGifShowTheSameOnEveryPath) {
  Project made = project(QStringLiteral("Colours"), {Track::TrackType::video});
  made.resolution = {kWidth, kHeight};
  made.timeline.settings.resolution = {kWidth, kHeight};
  made.timeline.settings.frameRate = FrameRate::fps24;
  const QSize size(kWidth, kHeight);
  const QImage numbers = test::vividTestPicture(size);
  QDir().mkpath(home.path(QStringLiteral("media")));

  const QString photoPath = home.path(QStringLiteral("media/phone.png"));
  ASSERT_EQ(test::writeTestPicture(photoPath, numbers, test::TestPictureFormat::png8, 1,
                                   {QColorSpace(QColorSpace::DisplayP3), 0, 0}),
            QString());
  const QImage photoReference = test::primariesConverted(numbers, test::kDisplayP3Red, test::kDisplayP3Green,
                                                         test::kDisplayP3Blue, test::TestCurve::srgb)
                                    .convertToFormat(QImage::Format_RGB32);

  const QString moviePath = home.path(QStringLiteral("media/p3.mkv"));
  ASSERT_EQ(test::writeTestClip(moviePath, test::displayP3ClipOf(numbers, 24, 12)), QString());
  QString failure;
  const QImage movieReference = test::ffmpegDisplayP3ToBt709(moviePath, size, 0.5, &failure);
  ASSERT_FALSE(movieReference.isNull()) << failure.toStdString();

  QImage red(size, QImage::Format_RGB32), blue(size, QImage::Format_RGB32);
  red.fill(QColor(220, 30, 30));
  blue.fill(QColor(30, 30, 220));
  const QString gifPath = home.path(QStringLiteral("media/moving.gif"));
  {
    QFile gif(gifPath);
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(test::animatedGif({red, blue}, 20));
  }

  const Asset photo = fileAsset(photoPath, Asset::AssetType::image, size, std::nullopt);
  const Asset movie = fileAsset(moviePath, Asset::AssetType::video, size, 2.0);
  const Asset gif = fileAsset(gifPath, Asset::AssetType::image, size, std::nullopt);
  made.assets = {photo, movie, gif};
  Clip photoClip = clipOf(photo, CardKind::image, 1);
  Clip movieClip = clipOf(movie, CardKind::video, 2);
  movieClip.startTime = 1;
  Clip gifClip = clipOf(gif, CardKind::image, 1);
  gifClip.startTime = 3;
  made.timeline.tracks[0].clips = {photoClip, movieClip, gifClip};

  PreviewQualityPicker* quality = openInEditor(made);
  ASSERT_NE(quality, nullptr);
  quality->select(PreviewQualitySetting::fixed(PreviewQuality::full));

  // The photograph, the movie half a second in, and the GIF at 0.3 s, where its own delays show its second picture.
  const struct {
    double seconds;
    const QImage* reference;
  } moments[] = {{0.5, &photoReference}, {1.5, &movieReference}, {3.3, &red}};
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.seconds);
    const QImage paused = pausedFrame(moment.seconds);
    const QImage played = playbackFrame(moment.seconds);
    const QImage exported = exportedFrame(moment.seconds);
    for (const auto& [name, picture] :
         {std::pair{"paused", paused}, std::pair{"played", played}, std::pair{"exported", exported}}) {
      SCOPED_TRACE(name);
      ASSERT_EQ(picture.size(), size);
      const double psnr = test::picturePSNR(picture, *moment.reference);
      RecordProperty(QStringLiteral("psnr_%1_at_%2").arg(QString::fromLatin1(name)).arg(moment.seconds).toStdString(),
                     std::to_string(psnr));
      EXPECT_GE(psnr, 40) << psnr << " dB";
    }
  }
}

// The ruler dragged by the pointer over a clip of long groups of pictures (45 frames, numbered): while the pointer
// moves deep into the second group, the monitor shows a picture from before the frame under it (its group's keyframe,
// decoded alone) rather than waiting for the decode of the whole group; let go, it shows the exact frame under the
// playhead, the frame an export of that time writes.
TEST_F(ApplicationPictureParity, ADraggedRulerShowsAKeyframeWhileMovingAndTheExactFrameOnceLetGo) {
  if (!test::hasEncoder(QStringLiteral("libx264"))) GTEST_SKIP() << "encoder missing";
  RulerView* ruler = openNumberedGroupsOnTheRuler(QStringLiteral("Long groups"), QStringLiteral("long-groups.mp4"), 90);
  ASSERT_NE(ruler, nullptr);
  TimelineState& timeline = editor()->timelineState();
  const auto pointAt = [&](double seconds) {
    const QPoint ticks = ruler->mapFrom(ruler->window(), ruler->tickAreaInWindow().topLeft().toPoint());
    return QPointF(ticks.x() + (seconds - timeline.layout().scrollOffset()) * timeline.layout().pixelsPerSecond(),
                   ruler->height() / 2.0);
  };
  const auto send = [&](QEvent::Type type, double seconds) {
    const QPointF local = pointAt(seconds);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, ruler->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(ruler, &event);
  };
  // The frames the monitor is given, as they come.
  std::vector<int> shown;
  QObject watching;
  QObject::connect(&editor()->playback(), &EditorPlayback::livePreviewFrameChanged, &watching, [&] {
    const std::optional<QImage>& picture = editor()->playback().livePreviewFrame();
    if (picture && !picture->isNull()) shown.push_back(test::frameNumberOf(*picture));
  });

  send(QEvent::MouseButtonPress, 0.1);
  ASSERT_TRUE(timeline.isScrubbingPlayhead());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, test::kHangMilliseconds));
  shown.clear();
  send(QEvent::MouseMove, 2.6);
  const int under = static_cast<int>(frameIndexAt(timeline.playheadTime(), 30));
  ASSERT_GT(under, 60);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, test::kHangMilliseconds));
  EXPECT_GE(shown.front(), 0);
  EXPECT_LT(shown.front(), under - 5) << "the first picture while moving is the exact frame, decoded from its keyframe";

  send(QEvent::MouseButtonRelease, 2.6);
  EXPECT_FALSE(timeline.isScrubbingPlayhead());
  const double rested = timeline.playheadTime();
  const int exact = static_cast<int>(frameIndexAt(rested, 30));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::optional<QImage>& picture = editor()->playback().livePreviewFrame();
        return picture && test::frameNumberOf(*picture) == exact &&
               !editor()->playback().pausedFramePipeline()->isDriving();
      },
      test::kHangMilliseconds))
      << "the monitor shows frame " << (shown.empty() ? -1 : shown.back()) << ", not " << exact;
  const QImage exported = exportedFrame(rested);
  ASSERT_FALSE(exported.isNull());
  EXPECT_EQ(test::frameNumberOf(exported), exact) << "the export writes the frame the monitor shows";
}

// The ruler dragged over an MP4 of three long groups of pictures (45 frames, numbered, with reordered frames, so that
// the file's index holds each keyframe at a decoding time two frames before it is shown): into the second group, to
// its last frame, then a little past the third group's keyframe. Every step shows a frame of its own group: the step
// past the keyframe never keeps the second group's keyframe, which the step on that group's last frame showed.
TEST_F(ApplicationPictureParity, ADraggedRulerShowsAFrameOfEachStepsOwnGroupAcrossAKeyframe) {
  if (!test::hasEncoder(QStringLiteral("libx264"))) GTEST_SKIP() << "encoder missing";
  RulerView* ruler = openNumberedGroupsOnTheRuler(QStringLiteral("Three groups"), QStringLiteral("three-groups.mp4"), 135);
  ASSERT_NE(ruler, nullptr);
  TimelineState& timeline = editor()->timelineState();
  const auto send = [&](QEvent::Type type, double seconds) {
    const QPoint ticks = ruler->mapFrom(ruler->window(), ruler->tickAreaInWindow().topLeft().toPoint());
    const QPointF local(ticks.x() + (seconds - timeline.layout().scrollOffset()) * timeline.layout().pixelsPerSecond(),
                        ruler->height() / 2.0);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, ruler->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(ruler, &event);
  };
  // The frame on the monitor once the pictures asked for so far have come.
  const auto settled = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor()->playback().pausedFramePipeline()->isDriving(); },
                                test::kHangMilliseconds));
    const std::optional<QImage>& picture = editor()->playback().livePreviewFrame();
    return picture ? test::frameNumberOf(*picture) : -1;
  };

  send(QEvent::MouseButtonPress, 0.1);
  ASSERT_TRUE(timeline.isScrubbingPlayhead());
  settled();
  struct Step {
    double seconds;
    int groupStart;
    int groupEnd;
  } const steps[] = {{60.5 / 30, 45, 89}, {88.5 / 30, 45, 89}, {100.5 / 30, 90, 134}};
  for (const Step& step : steps) {
    send(QEvent::MouseMove, step.seconds);
    const int under = static_cast<int>(frameIndexAt(timeline.playheadTime(), 30));
    SCOPED_TRACE(under);
    ASSERT_GE(under, step.groupStart);
    ASSERT_LE(under, step.groupEnd);
    const int shown = settled();
    EXPECT_GE(shown, step.groupStart) << "the monitor shows a frame of another group";
    EXPECT_LE(shown, under);
  }
  send(QEvent::MouseButtonRelease, 100.5 / 30);
  EXPECT_FALSE(timeline.isScrubbingPlayhead());
}

}  // namespace
}  // namespace vorn
