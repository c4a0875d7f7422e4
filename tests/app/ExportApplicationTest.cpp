#include "AgentApplicationFixture.h"
#include "agent/AgentMCPServer.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/InstanceHandoff.h"
#include "app/MainWindow.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/progress/ExportProgressView.h"
#include "mediasupport/DamagedMedia.h"
#include "mediasupport/HdrReference.h"
#include "mediasupport/MediaProbe.h"
#include "mediasupport/NamedPipe.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "model/ProjectDocumentCoder.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/ExportLoudness.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AccessibilityBus.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>

namespace vorn {
namespace {

using test::uuid;

// A tone of `seconds` on both channels, written as a sound file.
void writeTone(const QString& path, double seconds) {
  constexpr int kRate = 48000;
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate) * 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * M_PI * 440.0 * i / kRate));
  }
  ASSERT_EQ(test::writeTestAudio(path, samples, 2, kRate), QString());
}

// What the agent is told of an export whose file gets no sound stream.
const QString kNothingAudible = QStringLiteral(
    "Nothing on the timeline is audible (it holds no clip with sound, or every clip with sound is muted, disabled, on a "
    "muted track or left out by a solo, or its file holds no sound or is missing), so the exported file has no sound "
    "stream.");

// A clip of `seconds` in the widely used codec where this FFmpeg has it.
void writeClip(const QString& path, QSize size, int framesPerSecond, double seconds) {
  test::TestClipRecipe clipFormat;
  clipFormat.codec = test::hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
  clipFormat.size = size;
  clipFormat.framesPerSecond = framesPerSecond;
  clipFormat.frameCount = static_cast<int>(std::lround(seconds * framesPerSecond));
  clipFormat.keyframeInterval = framesPerSecond;
  clipFormat.withAudio = true;
  ASSERT_EQ(test::writeTestClip(path, clipFormat), QString());
}

// A 320 x 180 project at 30 fps over the files in `media`, with tracks of the given types.
struct SmallProject {
  SmallProject(const QString& name, const QString& mediaFolder,
               const QList<Track::TrackType>& types = {Track::TrackType::video, Track::TrackType::audio})
      : media(mediaFolder) {
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = name;
    project.shortID = QStringLiteral("SP-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.resolution = {320, 180};
    project.timeline.settings.resolution = {320, 180};
    project.timeline.settings.frameRate = FrameRate::fps30;
    for (const Track::TrackType type : types) {
      Track track;
      track.id = uuid(300 + static_cast<int>(project.timeline.tracks.size()));
      track.type = type;
      project.timeline.tracks.append(track);
    }
  }

  // A clip of the file in `media` on the track at `track`, of a file `fileLength` long (the clip's own
  // length when not given); the clip's id.
  QUuid add(int track, const QString& file, double start, double duration, double fileLength = 0) {
    const int n = static_cast<int>(project.assets.size()) + 1;
    const bool audio = project.timeline.tracks[track].type == Track::TrackType::audio;
    Asset asset;
    asset.id = uuid(100 + n);
    asset.type = audio ? Asset::AssetType::audio : Asset::AssetType::video;
    asset.name = file;
    asset.url = QUrl::fromLocalFile(media + "/" + file);
    asset.duration = fileLength > 0 ? fileLength : duration;
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
    Clip clip;
    clip.id = uuid(200 + n);
    clip.assetID = asset.id;
    clip.kind = ClipKind::media;
    clip.mediaKind = audio ? CardKind::audio : CardKind::video;
    clip.startTime = start;
    clip.duration = duration;
    clip.sourceDuration = duration;
    clip.name = file;
    project.timeline.tracks[track].clips.append(clip);
    return clip.id;
  }

  // Writes the bundle under `folder`; its path.
  QString write(const QString& folder) const {
    QDir().mkpath(folder);
    const QString bundle = folder + "/" + project.name + ".vornproj";
    ProjectDocumentIO::writeNewBundle(project, bundle);
    return bundle;
  }

  QString media;
  Project project;
};

class ExportApplication : public AgentToolsApplication {
 protected:
  // Starts the application with the bundle on its command line and waits for its editor.
  // The application on the bundle; with `handoff`, as the program's main starts it, holding the single-instance lock
  // and listening on its socket.
  EditorState* openInApplication(const QString& bundle, const QString& name,
                                 std::unique_ptr<InstanceHandoff> handoff = nullptr) {
    discovery::setDiscoveryBaseOverride(home.path("data"));
    app = std::make_unique<Application>(
        Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"),
                                      bundle},
                                     {},
                                     home.path("settings.ini")},
        std::move(handoff));
    // The editor is built for the window that shows it.
    attachTo(*app);
    if (!port) return nullptr;
    const bool loaded = QTest::qWaitFor(
        [&] {
          EditorState* state = editorState();
          return state && !state->isLoadingProject() && !state->projectLoadErrorMessage() &&
                 state->fullProject().name == name;
        },
        // Generous for the sanitizers' and checkers' slow runs; a loaded editor ends the wait at once.
        120000);
    EXPECT_TRUE(loaded);
    return loaded ? editorState() : nullptr;
  }

  EditorState* editorState() const { return editorStateOfActiveEditor(app->appState()->activeEditorState()); }

  // Waits for the running export to end; its state then.
  EditorExport::ExportState exportEnd(EditorState& editor) {
    // Generous: under the sanitizers a frame costs many times what it does in the everyday build.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.exports().exportState().isRunning(); }, 300000));
    return editor.exports().exportState();
  }

  // Exports the editor's timeline to `path` as 10-bit HEVC in a .mov, in `space` with its HDR metadata as the options
  // column sets it, as the export screen starts it; its state once it has ended.
  EditorExport::ExportState exportedAsHevc(EditorState& editor, ExportColorSpace space, const QString& path) {
    ExportOptions options(editor.fullProject().resolution, ExportRange{});
    options.colorSpace = space;
    options.writeHDRMetadata = isHDR(space);
    options.encoding = ExportEncoding::hevc;
    options.bitDepth = ExportBitDepth::ten;
    options.container = ExportContainer::mov;
    QDir().mkpath(QFileInfo(path).absolutePath());
    editor.exports().beginExport(QUrl::fromLocalFile(path), options);
    return exportEnd(editor);
  }

  // The text of the export card's message, once the card shows one.
  QString exportCardMessage() {
    auto* view = qobject_cast<EditorView*>(app->mainWindow()->findChild<EditorView*>());
    QLabel* label = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          label = view ? view->findChild<QLabel*>(QStringLiteral("editor.export.progress.message")) : nullptr;
          return label && label->isVisible();
        },
        20000);
    return shown ? label->text() : QString();
  }

  // The message of a tool call the endpoint refuses.
  QString failure(const QString& name, const QJsonObject& arguments) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
    return QJsonDocument::fromJson(text.toUtf8()).object().value("message").toString();
  }

  // Waits for the export the agent started to end; its last status.
  QJsonObject agentExportEnd() {
    QJsonObject status;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          status = call("export_status");
          const QString state = status.value("state").toString();
          return state != QStringLiteral("preparing") && state != QStringLiteral("exporting");
        },
        300000));
    return status;
  }

  // The status of the export the agent started once it names the clips it leaves as gaps (its check of the media
  // is back), or once the export has ended: export_start answers before that check.
  QJsonObject agentExportNamingGaps() {
    QJsonObject status;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          status = call("export_status");
          const QString state = status.value("state").toString();
          return status.contains("missingMedia") ||
                 (state != QStringLiteral("preparing") && state != QStringLiteral("exporting"));
        },
        300000));
    return status;
  }

  // The text of the label named `name` in `in`, once it shows one; empty when it never does.
  static QString shownText(QWidget* in, const QString& name) {
    QLabel* label = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          label = in ? in->findChild<QLabel*>(name) : nullptr;
          return label && label->isVisible() && !label->text().isEmpty();
        },
        20000);
    return shown ? label->text() : QString();
  }

  // What the export screen says of missing media, and the options it would export with; it is opened as the
  // Export command opens it and cancelled again.
  struct AskedExport {
    QString missingMedia;
    ExportOptions options;
  };
  std::optional<AskedExport> askExport(EditorState& editor) {
    auto* view = app->mainWindow()->findChild<EditorView*>();
    if (!view) return std::nullopt;
    editor.exports().requestExportDialog(ExportScope::project());
    if (!QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; }, 5000)) {
      return std::nullopt;
    }
    auto* screen = view->findChild<ExportOptionsScreen*>();
    if (!screen) return std::nullopt;
    AskedExport asked{shownText(screen, QStringLiteral("editor.export.missingMedia")), screen->effectiveOptions()};
    screen->inputs().onCancel();
    if (!QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; }, 5000)) {
      return std::nullopt;
    }
    return asked;
  }

  std::unique_ptr<Application> app;
};

// A portrait phone clip in the sample project, given on the command line; the agent moves the
// playhead twice and exports with nothing but a path. Decoding frames whose width is no multiple of 16
// (a phone's 1080) used to write past their buffers, and the default 10-bit HEVC export aborted on the
// corrupted heap. The sample is kept as it is but for its size (360 by 640, exported at the smallest
// portrait tier) and its length (a fortieth), so that the movie stays small.
TEST_F(ExportApplication, APortraitClipExportsThroughTheAgentWithItsDefaults) {
  QFile sample(test::dataPath(QStringLiteral("model/project-current.json")));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  Project project = projectDocumentDecoder().decode<Project>(sample.readAll());
  project.name = QStringLiteral("Harbour");
  project.resolution = {360, 640};
  project.timeline.settings.resolution = {360, 640};
  constexpr double kShorter = 40;
  for (Track& track : project.timeline.tracks) {
    for (Clip& clip : track.clips) {
      clip.startTime /= kShorter;
      clip.duration /= kShorter;
      clip.sourceStartTime /= kShorter;
      clip.sourceDuration /= kShorter;
    }
    for (TimelineTransition& transition : track.transitions) transition.duration /= kShorter;
  }
  const QString bundle = home.path("projects/Harbour.vornproj");
  QDir().mkpath(home.path("projects"));
  ProjectDocumentIO::writeNewBundle(project, bundle);
  QDir().mkpath(bundle + "/assets");
  writeClip(bundle + "/assets/harbour.mov", QSize(360, 640), 25, 16.0 / kShorter);
  QImage gull(64, 64, QImage::Format_RGB32);
  gull.fill(Qt::white);
  ASSERT_TRUE(gull.save(bundle + "/assets/gull.png"));
  ASSERT_TRUE(gull.save(bundle + "/assets/harbour.jpg"));
  writeTone(bundle + "/assets/waves.wav", 12.0 / kShorter);

  EditorState* editor = openInApplication(bundle, project.name);
  ASSERT_NE(editor, nullptr);
  call("playhead_set", {{"time", 2.0 / kShorter}});
  call("playhead_set", {{"time", 3.5 / kShorter}});
  const QString out = home.path("out.mp4");
  EXPECT_EQ(call("export_start", {{"path", out}}).value("state").toString(), QStringLiteral("preparing"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString state = call("export_status").value("state").toString();
        return state != QStringLiteral("preparing") && state != QStringLiteral("exporting");
      },
      300000));
  // The ambience track is muted and solo, so nothing sounds; the agent is told.
  const QJsonObject finished = call("export_status");
  EXPECT_EQ(finished.value("state"), "finished");
  EXPECT_EQ(finished.value("path"), out);
  EXPECT_EQ(finished.value("mixIsEmpty"), true);
  EXPECT_TRUE(finished.value("warning").toString().contains("no sound stream"));

  // The sample's 10-bit Rec. 709 timeline exports as 10-bit HEVC at the portrait tier nearest its size.
  const test::ProbedFile file = test::probeFile(out);
  ASSERT_EQ(file.video.size(), 1u);
  EXPECT_EQ(file.video[0].codec, QStringLiteral("hevc"));
  EXPECT_EQ(file.video[0].pixelFormat, QStringLiteral("yuv420p10le"));
  EXPECT_EQ(QSize(file.video[0].width, file.video[0].height), QSize(720, 1280));
  // The picture ends with the grade (10 s in the sample). The ambience track is solo, which silences
  // every other track, and muted itself: the movie has no sound, and the ambience clip's 12 s are not
  // part of it.
  EXPECT_NEAR(file.video[0].duration, 10.0 / kShorter, 0.05);
  EXPECT_TRUE(file.audio.empty());
}

// Every kind of file the export writes, each once, from the editor the application opens: a landscape
// project with a portrait clip dissolving into a landscape one, and a clip whose file is gone that
// ends last. Each movie and sound file lasts the whole timeline, the missing clip's span included.
TEST_F(ExportApplication, EveryExportFormatWritesTheTimelineWithAMissingClip) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/portrait.mov", QSize(36, 64), 30, 1.5);
  writeClip(media + "/landscape.mov", QSize(64, 36), 30, 1.5);
  writeClip(media + "/gone.mov", QSize(64, 36), 30, 1.5);
  writeTone(media + "/music.wav", 2.0);
  ASSERT_TRUE(QFile::remove(media + "/gone.mov"));

  SmallProject made(QStringLiteral("Formats"), media,
                    {Track::TrackType::video, Track::TrackType::video, Track::TrackType::audio});
  TimelineTransition dissolve;
  dissolve.id = uuid(400);
  dissolve.fromClipID = made.add(0, QStringLiteral("portrait.mov"), 0, 1.0, 1.5);
  dissolve.toClipID = made.add(0, QStringLiteral("landscape.mov"), 1.0, 1.0, 1.5);
  dissolve.kind = TimelineTransitionKind::crossDissolve;
  dissolve.duration = 0.5;
  made.project.timeline.tracks[0].transitions = {dissolve};
  made.add(1, QStringLiteral("gone.mov"), 1.5, 1.0, 1.5);
  made.add(2, QStringLiteral("music.wav"), 0, 2.0);
  const Project& project = made.project;
  const QString bundle = made.write(home.path("projects"));

  EditorState* editor = openInApplication(bundle, project.name);
  ASSERT_NE(editor, nullptr);

  struct Format {
    const char* file;
    ExportOutputType type;
    std::function<void(ExportOptions&)> choose;
    const char* codec;
    const char* pixelFormat;  // movies and stills
    bool audio;               // movies: a sound track too
  };
  const auto movie = [](ExportEncoding encoding, ExportBitDepth depth, bool alpha = false) {
    return [=](ExportOptions& options) {
      options.encoding = encoding;
      options.container =
          containerSupports(ExportContainer::mp4, encoding) ? ExportContainer::mp4 : ExportContainer::mov;
      options.bitDepth = depth;
      options.includeAlpha = alpha;
    };
  };
  const auto still = [](ExportImageFormat format) {
    return [=](ExportOptions& options) {
      options.image.format = format;
      // JPEG keeps no alpha; the options screen offers none for it.
      options.image.includeAlpha = format != ExportImageFormat::jpeg;
      options.playheadTime = 0.5;
    };
  };
  const auto audio = [](ExportAudioCodec codec) {
    return [=](ExportOptions& options) { options.audio.codec = codec; };
  };
  const Format formats[] = {
      {"h264.mp4", ExportOutputType::video, movie(ExportEncoding::h264, ExportBitDepth::eight), "h264", "yuv420p",
       true},
      {"hevc8.mp4", ExportOutputType::video, movie(ExportEncoding::hevc, ExportBitDepth::eight), "hevc", "yuv420p",
       true},
      {"hevc10.mp4", ExportOutputType::video, movie(ExportEncoding::hevc, ExportBitDepth::ten), "hevc", "yuv420p10le",
       true},
      {"prores422.mov", ExportOutputType::video, movie(ExportEncoding::proRes422, ExportBitDepth::ten), "prores",
       "yuv422p10le", true},
      {"prores4444.mov", ExportOutputType::video, movie(ExportEncoding::proRes4444, ExportBitDepth::ten, true),
       "prores", "yuva444p12le", true},
      {"still.png", ExportOutputType::image, still(ExportImageFormat::png), "png", "rgba", false},
      {"still.jpg", ExportOutputType::image, still(ExportImageFormat::jpeg), "mjpeg", "yuvj420p", false},
      {"still.tiff", ExportOutputType::image, still(ExportImageFormat::tiff16), "tiff", "rgba64le", false},
      {"sound.m4a", ExportOutputType::audio, audio(ExportAudioCodec::aac), "aac", "", false},
      {"sound.wav", ExportOutputType::audio, audio(ExportAudioCodec::lpcm), "pcm_s24le", "", false},
      {"sound.flac", ExportOutputType::audio, audio(ExportAudioCodec::flac), "flac", "", false},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(format.file);
    ExportOptions options(project.resolution, ExportRange{});
    options.outputType = format.type;
    options.projectFrameRate = 30;
    options.quality = ExportQuality::low;
    // Small frames keep the run short; the shape stays the project's.
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    format.choose(options);
    const QString path = home.path(QStringLiteral("out/") + format.file);
    QDir().mkpath(home.path("out"));
    editor->exports().beginExport(QUrl::fromLocalFile(path), options);
    const EditorExport::ExportState end = exportEnd(*editor);
    ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();

    const test::ProbedFile file = test::probeFile(path);
    if (format.type == ExportOutputType::audio) {
      ASSERT_EQ(file.audio.size(), 1u);
      EXPECT_TRUE(file.video.empty());
      EXPECT_EQ(file.audio[0].codec, QString::fromUtf8(format.codec));
      EXPECT_EQ(file.audio[0].channels, 2);
      EXPECT_EQ(file.audio[0].sampleRate, 48000);
      EXPECT_NEAR(file.duration, 2.5, 0.05) << "the missing clip's span is silence, not cut off";
      continue;
    }
    ASSERT_EQ(file.video.size(), 1u);
    EXPECT_EQ(file.video[0].codec, QString::fromUtf8(format.codec));
    EXPECT_EQ(file.video[0].pixelFormat, QString::fromUtf8(format.pixelFormat));
    EXPECT_EQ(QSize(file.video[0].width, file.video[0].height), QSize(64, 36));
    if (format.type == ExportOutputType::video) {
      EXPECT_EQ(file.video[0].packets, 75) << "2.5 s at 30 fps: the missing clip's span is black, not cut off";
      EXPECT_NEAR(file.video[0].duration, 2.5, 0.05);
      EXPECT_EQ(file.audio.size(), format.audio ? 1u : 0u);
    }
  }

  // A still at a time the missing clip would draw has nothing to show: refused, naming the file.
  ExportOptions options(project.resolution, ExportRange{});
  options.outputType = ExportOutputType::image;
  options.playheadTime = 2.2;
  editor->exports().beginExport(QUrl::fromLocalFile(home.path("out/gap.png")), options);
  const EditorExport::ExportState refused = exportEnd(*editor);
  EXPECT_EQ(refused.kind, EditorExport::ExportState::Kind::failed);
  EXPECT_EQ(refused.message, QStringLiteral("Export failed: Missing media: gone.mov. Locate the file or remove its "
                                            "clip, then export again."));
  EXPECT_FALSE(QFile::exists(home.path("out/gap.png")));
}

// A name longer than the folder takes (255 bytes a name here: 256 letters, or 100 CJK characters of three bytes
// each) is refused before anything is rendered, where the export is asked for: the agent's export_start, and the
// editor's export, whose card says why. Nothing is written; a name that just fits exports.
TEST_F(ExportApplication, AnExportNameLongerThanTheFolderTakesIsRefusedBeforeAnythingIsRendered) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/sea.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Names"), media);
  made.add(0, QStringLiteral("sea.mov"), 0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  QDir().mkpath(home.path("out"));

  const QString ascii = QString(252, QLatin1Char('a')) + QStringLiteral(".mp4");
  const QString cjk = QString(95, QChar(0x6620)) + QStringLiteral(".mp4");
  ASSERT_EQ(QFile::encodeName(ascii).size(), 256);
  ASSERT_EQ(QFile::encodeName(cjk).size(), 289);
  for (const QString& name : {ascii, cjk}) {
    SCOPED_TRACE(QFile::encodeName(name).size());
    const QString path = home.path("out/" + name);
    const QString told = QStringLiteral(
                             "Can\u2019t export to \u201c%1\u201d: the name is too long. The folder takes "
                             "names of at most 255 bytes. Choose a shorter name.")
                             .arg(name);
    EXPECT_EQ(failure("export_start", {{"path", path}}), QStringLiteral("Invalid parameters: ") + told);
    EXPECT_EQ(editor->exports().exportState().kind, EditorExport::ExportState::Kind::idle) << "nothing started";

    ExportOptions options(editor->fullProject().resolution, ExportRange{});
    editor->exports().beginExport(QUrl::fromLocalFile(path), options);
    EXPECT_EQ(editor->exports().exportState().kind, EditorExport::ExportState::Kind::failed) << "refused at once";
    EXPECT_EQ(exportCardMessage(), told);
    editor->exports().dismissExport();
  }
  EXPECT_EQ(QDir(home.path("out")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

  const QString fits = home.path("out/" + QString(251, QLatin1Char('b')) + QStringLiteral(".mp4"));
  call("export_start", {{"path", fits}});
  EXPECT_EQ(agentExportEnd().value("state").toString(), QStringLiteral("finished"));
  EXPECT_TRUE(QFile::exists(fits));
}

// Both picture clips of a project lost their files. The agent's frame and export, and the export card a
// person reads, name the missing files; none of them answers black, a shorter movie, or "Add a video
// clip" as if the timeline were empty. A sound name gets a sound file of the whole timeline.
TEST_F(ExportApplication, MissingFilesAreNamedWhereverTheExportIsAskedFor) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/sea.mov", QSize(64, 36), 30, 1.0);
  writeClip(media + "/sky.mov", QSize(64, 36), 30, 1.0);
  writeTone(media + "/music.wav", 2.0);
  SmallProject made(QStringLiteral("Lost"), media);
  made.add(0, QStringLiteral("sea.mov"), 0, 1.0);
  made.add(0, QStringLiteral("sky.mov"), 1.0, 1.0);
  made.add(1, QStringLiteral("music.wav"), 0, 2.0);
  const QString bundle = made.write(home.path("projects"));
  ASSERT_TRUE(QFile::remove(media + "/sea.mov"));
  ASSERT_TRUE(QFile::remove(media + "/sky.mov"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);

  EXPECT_EQ(
      failure("render_frame", {{"time", 1.5}}),
      QStringLiteral("Not found: Missing media: sky.mov. Locate the file or remove its clip, then export again."));
  const QString movie = home.path("out/lost.mp4");
  QDir().mkpath(home.path("out"));
  call("export_start", {{"path", movie}});
  const QString named = QStringLiteral(
      "Missing media: sea.mov, sky.mov. Locate the files or remove their clips, then "
      "export again.");
  const QJsonObject status = agentExportEnd();
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("failed"));
  EXPECT_TRUE(status.value("message").toString().contains(named)) << status.value("message").toString().toStdString();
  EXPECT_FALSE(QFile::exists(movie));
  const QString shown = exportCardMessage();
  EXPECT_TRUE(shown.contains(named)) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("Add a video clip"))) << shown.toStdString();

  // The sound is all there: a sound name exports it, the whole timeline long, and nothing else.
  const QString sound = home.path("out/lost.wav");
  call("export_start", {{"path", sound}});
  // The pictures' clips had sound of their own: the file is silent where they are, and says so.
  EXPECT_EQ(agentExportEnd(),
            (QJsonObject{{"state", "finished"},
                         {"path", sound},
                         {"missingMedia", QJsonArray{"sea.mov", "sky.mov"}},
                         {"warning",
                          "Missing media: sea.mov, sky.mov. The export is black and silent where their "
                          "clips are."}}));
  const test::ProbedFile file = test::probeFile(sound);
  EXPECT_TRUE(file.video.empty());
  ASSERT_EQ(file.audio.size(), 1u);
  EXPECT_TRUE(file.audio[0].codec.startsWith(QStringLiteral("pcm_"))) << file.audio[0].codec.toStdString();
  EXPECT_NEAR(file.duration, 2.0, 0.05);
  // A picture's name is not a sound or a movie: refused before anything is written.
  EXPECT_TRUE(failure("export_start", {{"path", home.path("out/lost.png")}}).startsWith("Invalid parameters: "));
  EXPECT_FALSE(QFile::exists(home.path("out/lost.png")));
}

// render_frame writes its picture in the system's temporary folder; when that folder cannot be written, the answer
// says why, in the system's words, rather than only that the picture could not be made.
TEST_F(ExportApplication, ARenderFrameWhoseTemporaryFolderCannotBeWrittenNamesTheCause) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/sea.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Frames"), media);
  made.add(0, QStringLiteral("sea.mov"), 0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);

  // A folder nobody may create files in, the superuser included (sysfs refuses them all), and one that is not there.
  const struct {
    QString folder;
    QString says;
  } cases[] = {
      {QStringLiteral("/sys"), QStringLiteral("Could not create image destination at ")},
      {home.path("gone/tmp"), QStringLiteral("the output folder does not exist: ") + home.path("gone/tmp")},
  };
  for (const auto& c : cases) {
    const test::ScopedEnvironmentVariable temporary("TMPDIR", c.folder);
    const QString message = failure("render_frame", {{"time", 0.5}});
    EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
    if (c.folder == QStringLiteral("/sys")) {
      EXPECT_TRUE(message.contains(QStringLiteral(": Permission denied"))) << message.toStdString();
    }
  }
  // Nothing was written in the working folder instead.
  EXPECT_TRUE(QDir::current().entryList({QStringLiteral("vorn-agent-render-frame-*")}).isEmpty());
}

// One of two clips has lost its file. The export goes ahead with a black, silent gap where that clip is, and
// it is no plain success: the export screen says so before it starts, the progress card while it runs and
// once it has finished, and the agent's export status from its start to its end.
TEST_F(ExportApplication, AnExportWithAClipWhoseFileIsGoneSaysSoBeforeWhileAndAfter) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  writeClip(media + "/gone.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Half Lost"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1.0);
  made.add(0, QStringLiteral("gone.mov"), 1.0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  ASSERT_TRUE(QFile::remove(media + "/gone.mov"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  const QString warning = QStringLiteral("Missing media: gone.mov. The export is black and silent where its clip is.");

  // Before: the export screen.
  const std::optional<AskedExport> asked = askExport(*editor);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->missingMedia, warning);
  ExportOptions options = asked->options;
  options.quality = ExportQuality::low;

  // While and after: the progress card.
  const QString movie = home.path("out/half.mp4");
  QDir().mkpath(home.path("out"));
  editor->exports().beginExport(QUrl::fromLocalFile(movie), options);
  ASSERT_TRUE(editor->exports().exportState().isRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->exportProgressWidget() != nullptr; }, test::kHangMilliseconds));
  EXPECT_EQ(shownText(view->exportProgressWidget(), QStringLiteral("editor.export.progress.missingMedia")), warning);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  EXPECT_NEAR(test::probeFile(movie).duration, 2.0, 0.1) << "the gap is in the movie, not cut off";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QWidget* card = view->exportProgressWidget();
        QLabel* title = card ? card->findChild<QLabel*>(QStringLiteral("editor.export.progress.title")) : nullptr;
        return title && title->isVisible() &&
               card->findChild<QLabel*>(QStringLiteral("editor.export.progress.fileName"));
      },
      20000));
  EXPECT_EQ(shownText(view->exportProgressWidget(), QStringLiteral("editor.export.progress.missingMedia")), warning);
  editor->exports().dismissExport();

  // The agent, from the start of its export to the end.
  const QString again = home.path("out/again.mp4");
  call("export_start", {{"path", again}});
  const QJsonObject named = agentExportNamingGaps();
  EXPECT_EQ(named.value("missingMedia").toArray(), QJsonArray{"gone.mov"});
  EXPECT_EQ(named.value("warning").toString(), warning);
  const QJsonObject status = agentExportEnd();
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("finished"));
  EXPECT_EQ(status.value("missingMedia").toArray(), QJsonArray{"gone.mov"});
  EXPECT_EQ(status.value("warning").toString(), warning);
}

// A file that is there but cannot be read is missing media too: the export screen names its clip as the
// timeline shows it (not its file), the movie keeps the clip's place as a gap instead of ending before it, and
// the agent is told the same.
TEST_F(ExportApplication, AClipWhoseFileCannotBeReadIsNamedInTheExportScreenAndKeepsItsPlace) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  writeClip(media + "/damaged.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Damaged"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1.0);
  made.add(0, QStringLiteral("damaged.mov"), 1.0, 1.0);
  made.project.timeline.tracks[0].clips[1].name = QStringLiteral("Second Take");
  const QString bundle = made.write(home.path("projects"));
  ASSERT_TRUE(test::cutFileTo(media + "/damaged.mov", 60));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  const QString warning =
      QStringLiteral("Missing media: Second Take. The export is black and silent where its clip is.");

  editor->exports().requestExportDialog(ExportScope::project());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  auto* screen = view->findChild<ExportOptionsScreen*>();
  ASSERT_NE(screen, nullptr);
  QLabel* told = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        told = screen->findChild<QLabel*>(QStringLiteral("editor.export.missingMedia"));
        return told && told->isVisible() && !told->text().isEmpty();
      },
      20000));
  EXPECT_EQ(told->text(), warning);
  ExportOptions options = screen->effectiveOptions();
  options.quality = ExportQuality::low;
  screen->inputs().onCancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));

  const QString movie = home.path("out/damaged.mp4");
  QDir().mkpath(home.path("out"));
  editor->exports().beginExport(QUrl::fromLocalFile(movie), options);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  EXPECT_EQ(end.missingMedia, QStringList{"Second Take"});
  EXPECT_NEAR(test::probeFile(movie).duration, 2.0, 0.1) << "the movie stops where the damaged clip starts";
  editor->exports().dismissExport();

  // The agent is told the same; its sound alone is quick to write, and the clip's sound is a gap in it too.
  call("export_start", {{"path", home.path("out/again.wav")}});
  const QJsonObject named = agentExportNamingGaps();
  EXPECT_EQ(named.value("missingMedia").toArray(), QJsonArray{"Second Take"});
  EXPECT_EQ(named.value("warning").toString(), warning);
  const QJsonObject status = agentExportEnd();
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("finished"));
  EXPECT_NEAR(test::probeFile(home.path("out/again.wav")).duration, 2.0, 0.05);
}

// A camera-size 16-bit picture after a movie: the agent's frame shows it, and the export writes the whole timeline
// with it rather than stopping where the movie ends. A picture that reads as one but whose pixels do not decode is
// missing media, named by its clip as the timeline shows it, which the export finds once it reads its media.
TEST_F(ExportApplication, ACameraSizeDeepPictureIsDrawnAndAPictureThatDoesNotDecodeIsNamed) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/shot.mov", QSize(64, 36), 30, 4.0);
  {
    // 6000 x 4000 at 16 bits a channel: 192 MB decoded.
    QImage camera(6000, 4000, QImage::Format_RGBX64);
    camera.fill(QColor::fromRgbF(0.5, 0.5, 0.5));
    ASSERT_TRUE(camera.save(media + "/camera.png", "png", 90));
  }
  // A header with no pixels after it.
  QFile harbour(media + "/harbour.png");
  ASSERT_TRUE(harbour.open(QIODevice::WriteOnly));
  harbour.write(test::pngHeaderOfSize(QSize(96, 64)));
  harbour.close();
  SmallProject made(QStringLiteral("Photos"), media);
  made.add(0, QStringLiteral("shot.mov"), 0, 4.0);
  made.add(0, QStringLiteral("camera.png"), 4.0, 5.0);
  made.add(0, QStringLiteral("harbour.png"), 9.0, 1.0);
  for (int picture : {1, 2}) {
    made.project.assets[picture].type = Asset::AssetType::image;
    made.project.assets[picture].duration.reset();
    made.project.timeline.tracks[0].clips[picture].mediaKind = CardKind::image;
  }
  made.project.timeline.tracks[0].clips[2].name = QStringLiteral("Harbour at Dusk");
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);

  const QJsonObject result = call("render_frame", {{"time", 6.0}});
  const QImage frame(result.value("path").toString());
  ASSERT_FALSE(frame.isNull());
  const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
  EXPECT_NEAR(middle.red(), 128, 6);
  EXPECT_NEAR(middle.green(), 128, 6);
  EXPECT_NEAR(middle.blue(), 128, 6);

  ExportOptions options;
  options.quality = ExportQuality::low;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(320, 180);
  const QString movie = home.path("out/photos.mp4");
  QDir().mkpath(home.path("out"));
  editor->exports().beginExport(QUrl::fromLocalFile(movie), options);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  EXPECT_EQ(end.missingMedia, QStringList{"Harbour at Dusk"});
  EXPECT_NEAR(test::probeFile(movie).duration, 10.0, 0.1) << "the movie stopped short of the picture";
}

// The open project's own folder is no place for an export: written over its document the project would never
// open again, over its history the undo steps would be gone. The export screen's save panel and the agent both
// refuse it with the reason, as they refuse the file a clip plays from, and nothing in the bundle changes.
TEST_F(ExportApplication, AnExportIntoTheProjectsOwnFolderIsRefusedWithTheReason) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Home"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  // The bundle's files by name; an export left in it would show as one more.
  const auto contents = [&] {
    QMap<QString, QByteArray> files;
    QDirIterator it(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      if (path.endsWith(QStringLiteral("project.json")) && file.open(QIODevice::ReadOnly)) {
        files.insert(path, file.readAll());
      } else {
        files.insert(path, QByteArray());
      }
    }
    return files;
  };
  const QMap<QString, QByteArray> before = contents();
  ASSERT_TRUE(before.contains(bundle + "/project.json"));
  const QString inside = QStringLiteral(
      "Can\u2019t export to \u201c%1\u201d: it is inside the project\u2019s own folder, which holds its "
      "document, history and media. Choose a folder outside the project.");

  // The save panel: a new file in the bundle, chosen as a person would.
  editor->exports().requestExportDialog(ExportScope::project());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  auto* screen = view->findChild<ExportOptionsScreen*>();
  ASSERT_NE(screen, nullptr);
  bool chosen = false;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!panel || chosen) return;
    chosen = true;
    panel->selectFile(bundle + "/Home.mp4");
    static_cast<QDialog*>(panel)->accept();
  });
  chooser.start(10);
  screen->inputs().onConfirm(screen->effectiveOptions());
  chooser.stop();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::exportOptions) << "the screen stays open to choose again";
  QStringList shown;
  for (const QLabel* label : view->findChildren<QLabel*>()) {
    if (label->isVisible()) shown.append(label->text());
  }
  EXPECT_TRUE(shown.contains(inside.arg("Home.mp4"))) << shown.join('|').toStdString();
  EXPECT_FALSE(editor->exports().exportState().isRunning());
  screen->inputs().onCancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));

  // The agent, over the project's document and its history, replacing allowed.
  for (const QString& name : {QStringLiteral("project.json"), QStringLiteral("history.journal")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(failure("export_start", {{"path", bundle + "/" + name}, {"overwrite", true}}),
              QStringLiteral("Invalid parameters: ") + inside.arg(name));
  }
  // Over the file the clip plays from: refused with why, not a failed export that says to try again.
  EXPECT_EQ(
      failure("export_start", {{"path", media + "/here.mov"}, {"overwrite", true}}),
      QStringLiteral("Invalid parameters: Can\u2019t export to \u201chere.mov\u201d: the project\u2019s media plays "
                     "from that file, and the export would replace it. Choose another file."));
  EXPECT_FALSE(editor->exports().exportState().isRunning());
  EXPECT_EQ(contents(), before);
}

// The agent, replacing allowed, over the application's own files outside the project: its settings file, the
// Library's index and one of its items' media, the agent discovery file and a cache. Each is refused with why,
// as the bundle is, and stays as it was: agent access is still on after the refusal.
TEST_F(ExportApplication, AnAgentExportOverTheApplicationsOwnFilesIsRefusedWithTheReason) {
  test::ScopedEnvironmentVariable library("VORN_LIBRARY_ROOT_FOR_TESTS", home.path("library"));
  test::ScopedEnvironmentVariable caches("XDG_CACHE_HOME", home.path("cache"));
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Own"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  const QString settingsFile = home.path("settings.ini");
  const QString discoveryFile = *discovery::defaultDiscoveryFileURL();
  ASSERT_TRUE(QFileInfo::exists(discoveryFile));
  const QString itemMedia = home.path("library/Library/media/ITEM.mov");
  QDir().mkpath(QFileInfo(itemMedia).absolutePath());
  ASSERT_TRUE(QFile::copy(media + "/here.mov", itemMedia));
  const QString cacheFolder = home.path("cache/RazoVadodo");
  QDir().mkpath(cacheFolder);
  const auto bytesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  struct Case {
    const char* name;
    QString path;
    QString folder;
    // Whether its bytes stay as they are meanwhile (the application itself writes its settings as it runs).
    bool still = true;
  };
  const Case cases[] = {
      {"the settings file", settingsFile, home.path(), false},
      {"the Library's index", home.path("library/Library/library.json"), home.path("library/Library")},
      {"a Library item's media", itemMedia, home.path("library/Library")},
      {"the discovery file", discoveryFile, home.path("data/Vorn Studio")},
      {"a cache", cacheFolder + "/export.mp4", cacheFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray before = bytesOf(c.path);
    EXPECT_EQ(failure("export_start", {{"path", c.path}, {"overwrite", true}}),
              QStringLiteral("Invalid parameters: Can\u2019t export to \u201c%1\u201d: it is among Vorn Studio\u2019s "
                             "own files (in %2), which keep its settings, its Library and its caches. Choose a folder "
                             "of your own.")
                  .arg(QFileInfo(c.path).fileName(), c.folder));
    EXPECT_FALSE(editor->exports().exportState().isRunning());
    if (c.still) {
      EXPECT_EQ(bytesOf(c.path), before);
    } else {
      EXPECT_FALSE(bytesOf(c.path).contains("ftyp")) << "a movie was written over it";
    }
  }
  EXPECT_TRUE(QSettings(settingsFile, QSettings::IniFormat).value(AgentAccessCoordinator::kEnabledKey).toBool());
  // A folder of the person's own is no such place.
  QDir().mkpath(home.path("exports"));
  const QJsonObject started = call("export_start", {{"path", home.path("exports/Own.mp4")}});
  EXPECT_NE(started.value("state").toString(), QStringLiteral("failed"));
  EXPECT_EQ(agentExportEnd().value("state").toString(), QStringLiteral("finished"));
}

// The agent, replacing allowed, over another project's files (a bundle outside the Projects folder), over the
// single-instance socket and its lock, and into the configuration folder: each is refused with why, and the other
// project still opens as it was, and a later launch can still hand its files to this one. The application is started
// as the program's main starts it, listening on the socket, which lies beside its lock in the runtime folder or, when
// that folder's path leaves no room for a socket's address, in a short folder of its own in the temporary folder:
// there only a listening instance makes it, so that a test starting none found the socket's folder only where an
// earlier test (or program) had left it.
TEST_F(ExportApplication, AnAgentExportOverAnotherProjectOrTheInstanceSocketIsRefusedWithTheReason) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Open"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  SmallProject neighbour(QStringLiteral("Neighbour"), media);
  const QString other = neighbour.write(home.path("elsewhere"));
  QFile journal(other + "/history.journal");
  ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
  journal.write("journal");
  journal.close();
  const auto bytesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QMap<QString, QByteArray> before{{"project.json", bytesOf(other + "/project.json")},
                                         {"metadata.json", bytesOf(other + "/metadata.json")},
                                         {"history.journal", bytesOf(other + "/history.journal")}};

  // Short folders of this test's own for the runtime and temporary folders, whatever the run's are.
  const test::TempDir folders(test::TempDir::Place::shortPath);
  const struct {
    const char* where;
    // The runtime folder's path, made private to the user as a session's is.
    QString runtime;
  } placements[] = {
      {"the socket beside its lock", folders.path("run")},
      {"the socket in a short folder, the runtime folder's path being too long for it",
       folders.path("run-") + QString(120, QLatin1Char('r'))},
  };
  const test::ScopedEnvironmentVariable temporary("TMPDIR", folders.path("tmp"));
  QDir().mkpath(folders.path("tmp"));
  for (const auto& placement : placements) {
    SCOPED_TRACE(placement.where);
    QDir().mkpath(placement.runtime);
    QFile::setPermissions(placement.runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", placement.runtime);
    auto handoff = std::make_unique<InstanceHandoff>();
    ASSERT_TRUE(handoff->acquire());
    EditorState* editor = openInApplication(bundle, made.project.name, std::move(handoff));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QFileInfo::exists(InstanceHandoff::serverName())) << "the instance listens";

    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      ASSERT_FALSE(it.value().isEmpty());
      EXPECT_EQ(failure("export_start", {{"path", other + "/" + it.key()}, {"overwrite", true}}),
                QStringLiteral("Invalid parameters: Can\u2019t export to \u201c%1\u201d: it is inside the project folder "
                               "\u201c%2\u201d, which holds that project\u2019s document, history and media. Choose a "
                               "folder outside every project.")
                    .arg(it.key(), other));
      EXPECT_EQ(bytesOf(other + "/" + it.key()), it.value());
    }
    EXPECT_EQ(ProjectDocumentIO::readProject(other).name, QStringLiteral("Neighbour"));

    const QString configuration = QFileInfo(QSettings().fileName()).absolutePath();
    QDir().mkpath(configuration);
    const struct {
      const char* what;
      QString path;
    } own[] = {
        {"the single-instance socket", InstanceHandoff::serverName()},
        {"its lock", InstanceHandoff::lockFileName()},
        {"a new file in the configuration folder", configuration + "/export.mp4"},
    };
    for (const auto& c : own) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(failure("export_start", {{"path", c.path}, {"overwrite", true}}),
                QStringLiteral("Invalid parameters: Can\u2019t export to \u201c%1\u201d: it is among Vorn Studio\u2019s "
                               "own files (in %2), which keep its settings, its Library and its caches. Choose a "
                               "folder of your own.")
                    .arg(QFileInfo(c.path).fileName(), QFileInfo(c.path).absolutePath()));
      EXPECT_FALSE(QFileInfo::exists(c.path) && bytesOf(c.path).contains("ftyp")) << "a movie was written there";
    }
    EXPECT_FALSE(editor->exports().exportState().isRunning());

    // A later launch, as another process makes it on a thread of its own, still hands its arguments to this one.
    std::future<InstanceHandoff::Launch> later = std::async(std::launch::async, [] {
      InstanceHandoff launch;
      return launch.handOffOrTakeOver({QStringLiteral("/usr/bin/vorn-studio")}, 30000, 30000);
    });
    while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(later.get(), InstanceHandoff::Launch::handedOff);
    app.reset();
  }
}

// A movie written with its index first and cut at half promises twice what it holds; a clip over all of it
// exports with the rest told as missing media, before, while and after (the export screen, the progress card,
// export_status), and black there rather than its last frame held.
TEST_F(ExportApplication, AMovieWhoseDataEndsEarlyIsToldMissingForTheRestAndExportsBlackThere) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  test::TestClipRecipe recipe;
  recipe.size = QSize(64, 36);
  recipe.framesPerSecond = 30;
  recipe.frameCount = 120;
  recipe.keyframeInterval = 30;
  recipe.indexFirst = true;
  // Grainy red, so that the pictures and not the index make up most of the file.
  recipe.pixel = [](int index, int x, int y) {
    const unsigned grain = (unsigned(index) * 73856093u) ^ (unsigned(x) * 19349663u) ^ (unsigned(y) * 83492791u);
    return QColor(215 + int(grain % 41), int((grain >> 8) % 24), int((grain >> 16) % 24));
  };
  ASSERT_EQ(test::writeTestClip(media + "/half.mp4", recipe), QString());
  ASSERT_TRUE(test::cutFileTo(media + "/half.mp4", 50));
  SmallProject made(QStringLiteral("Half"), media, {Track::TrackType::video});
  made.add(0, QStringLiteral("half.mp4"), 0, 4.0);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  const QString warning = QStringLiteral("Missing media: half.mp4. The export is black and silent where its clip is.");

  // Before: the export screen.
  const std::optional<AskedExport> asked = askExport(*editor);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->missingMedia, warning);
  const ExportOptions options = asked->options;

  // While: the progress card.
  QDir().mkpath(home.path("exports"));
  const QString out = home.path("exports/Half.mp4");
  editor->exports().beginExport(QUrl::fromLocalFile(out), options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->exportProgressWidget() != nullptr; }, test::kHangMilliseconds));
  EXPECT_EQ(shownText(view->exportProgressWidget(), QStringLiteral("editor.export.progress.missingMedia")), warning);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  editor->exports().dismissExport();
  auto reader = VideoFrameReader::open(out);
  ASSERT_TRUE(reader.ok());
  const auto centre = [&](double seconds) {
    const QImage image = reader.value()->frame(RationalTime::fromSeconds(seconds)).value().image;
    return image.pixelColor(image.width() / 2, image.height() / 2);
  };
  EXPECT_GT(centre(0.2).red(), 200);
  EXPECT_LT(centre(3.5).red(), 40) << "the last readable frame held";

  // The agent, from the start of its export to the end.
  call("export_start", {{"path", home.path("exports/Again.mp4")}});
  const QJsonObject named = agentExportNamingGaps();
  EXPECT_EQ(named.value("missingMedia").toArray(), QJsonArray{QStringLiteral("half.mp4")})
      << QJsonDocument(named).toJson().toStdString();
  const QJsonObject ended = agentExportEnd();
  EXPECT_EQ(ended.value("state").toString(), QStringLiteral("finished"));
  EXPECT_EQ(ended.value("missingMedia").toArray(), QJsonArray{QStringLiteral("half.mp4")});
  // The movie holds no sound, so neither does the file: the agent is told that too.
  EXPECT_TRUE(test::probeFile(home.path("exports/Again.mp4")).audio.empty());
  EXPECT_EQ(ended.value("mixIsEmpty"), true);
  EXPECT_EQ(ended.value("warning").toString(), warning + QLatin1Char(' ') + kNothingAudible);
}

// A clip's file replaced by a named pipe, which no writer ever opens: exporting reads every clip's file on the
// main thread first, and would wait there for good. It exports with the clip told as missing media.
TEST_F(ExportApplication, AClipWhoseFileBecameAPipeExportsAsMissingMediaWithoutWaiting) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/one.mov", QSize(64, 36), 30, 1.0);
  writeClip(media + "/two.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Pipe"), media, {Track::TrackType::video});
  made.add(0, QStringLiteral("one.mov"), 0, 1.0);
  made.add(0, QStringLiteral("two.mov"), 1.0, 1.0);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  const QString pipe = media + "/two.mov";
  ASSERT_TRUE(QFile::remove(pipe));
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  // The watch lets go of whatever it sees waiting on the pipe, so that a wait fails here rather than hanging.
  test::NamedPipeWatch watch({pipe});
  QDir().mkpath(home.path("exports"));
  call("export_start", {{"path", home.path("exports/Pipe.mp4")}});
  const QJsonObject named = agentExportNamingGaps();
  EXPECT_EQ(named.value("missingMedia").toArray(), QJsonArray{QStringLiteral("two.mov")})
      << QJsonDocument(named).toJson().toStdString();
  EXPECT_EQ(agentExportEnd().value("state").toString(), QStringLiteral("finished"));
  EXPECT_TRUE(watch.stop()) << "something waited on the pipe";
}

// A movie cut short while it was copied promises more than it holds. Imported into the Library and put
// on the timeline through the agent, its clip lasts as long as what of it decodes.
TEST_F(ExportApplication, ACutShortMovieLastsOnTheTimelineAsLongAsWhatDecodes) {
  test::ScopedEnvironmentVariable library("VORN_LIBRARY_ROOT_FOR_TESTS", home.path("library"));
  const QString media = home.path("media");
  QDir().mkpath(media);
  SmallProject made(QStringLiteral("Cut"), media);
  const QString bundle = made.write(home.path("projects"));
  test::TestClipRecipe clipFormat;
  clipFormat.frameCount = 120;
  clipFormat.framesPerSecond = 12;
  clipFormat.withAudio = true;
  clipFormat.indexFirst = true;
  const QString cut = media + "/cut.mov";
  ASSERT_EQ(test::writeTestClip(cut, clipFormat), QString());
  QFile file(cut);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(file.size() * 45 / 100));
  file.close();
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);

  const QJsonObject item = call("library_import_file", {{"path", cut}});
  const QString itemID = item.value("id").toString();
  ASSERT_FALSE(itemID.isEmpty()) << QJsonDocument(item).toJson().toStdString();
  const QJsonObject clip = call("library_add_to_timeline", {{"itemID", itemID}, {"atTime", 0}});
  const double duration = clip.value("duration").toDouble();
  EXPECT_GT(duration, 2.0) << QJsonDocument(clip).toJson().toStdString();
  EXPECT_LT(duration, 6.0) << "the 10 s its index promises";
}

// A normalised AAC export of sparse loud clicks: reaching -14 LUFS would push their peaks far above the
// ceiling, and the encoder rings above the edges of what it is given. The file as written, decoded again,
// stays at or under -1 dBTP.
TEST_F(ExportApplication, ANormalisedAACExportKeepsItsTruePeakUnderTheCeiling) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  constexpr int kRate = 48000;
  std::vector<float> samples(static_cast<std::size_t>(2 * kRate) * 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    // 2 ms of a full-scale 2 kHz square wave every 200 ms.
    const std::size_t inPeriod = i % (kRate / 5);
    const float value = inPeriod < kRate / 500 ? ((i / 12) % 2 ? 1.0f : -1.0f) : 0.0f;
    samples[2 * i] = samples[2 * i + 1] = value;
  }
  ASSERT_EQ(test::writeTestAudio(media + "/clicks.wav", samples, 2, kRate), QString());
  SmallProject made(QStringLiteral("Clicks"), media);
  made.add(1, QStringLiteral("clicks.wav"), 0, 2.0);
  EditorState* editor = openInApplication(made.write(home.path("projects")), made.project.name);
  ASSERT_NE(editor, nullptr);

  ExportOptions options(made.project.resolution, ExportRange{});
  options.outputType = ExportOutputType::audio;
  options.audio.codec = ExportAudioCodec::aac;
  options.audio.normalizeLoudness = true;
  options.audio.loudnessTargetLUFS = -14;
  const QString path = home.path("out/clicks.m4a");
  QDir().mkpath(home.path("out"));
  editor->exports().beginExport(QUrl::fromLocalFile(path), options);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  const std::optional<double> peak = ExportLoudnessAnalyzer::truePeakOfFile(path, kRate, 2);
  ASSERT_TRUE(peak.has_value());
  EXPECT_LE(20 * std::log10(*peak), ExportLoudnessAnalyzer::kTruePeakCeilingDBTP + 0.05);
}

// A normalised PCM export of bursts of a 12 kHz tone from a sound file on the timeline: the target asks for more
// than the ceiling lets the bursts reach. The file as written, decoded again, stays at or under -1 dBTP.
TEST_F(ExportApplication, ANormalisedPCMExportOfTwelveKilohertzBurstsKeepsItsTruePeakUnderTheCeiling) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  constexpr int kRate = 48000;
  std::vector<float> samples(static_cast<std::size_t>(3 * kRate) * 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    // 20 ms of the tone every 250 ms.
    const std::size_t inPeriod = i % (kRate / 4);
    const float value =
        inPeriod < kRate / 50 ? static_cast<float>(0.5 * std::sin(M_PI / 2 * double(inPeriod) + 0.4375 * M_PI)) : 0.0f;
    samples[2 * i] = samples[2 * i + 1] = value;
  }
  ASSERT_EQ(test::writeTestAudio(media + "/bursts.wav", samples, 2, kRate), QString());
  SmallProject made(QStringLiteral("Bursts"), media);
  made.add(1, QStringLiteral("bursts.wav"), 0, 3.0);
  EditorState* editor = openInApplication(made.write(home.path("projects")), made.project.name);
  ASSERT_NE(editor, nullptr);

  ExportOptions options(made.project.resolution, ExportRange{});
  options.outputType = ExportOutputType::audio;
  options.audio.codec = ExportAudioCodec::lpcm;
  options.audio.bitDepth = ExportAudioBitDepth::sixteen;
  options.audio.normalizeLoudness = true;
  options.audio.loudnessTargetLUFS = -5;
  const QString path = home.path("out/bursts.wav");
  QDir().mkpath(home.path("out"));
  editor->exports().beginExport(QUrl::fromLocalFile(path), options);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  const std::optional<double> peak = ExportLoudnessAnalyzer::truePeakOfFile(path, kRate, 2);
  ASSERT_TRUE(peak.has_value());
  EXPECT_LE(20 * std::log10(*peak), ExportLoudnessAnalyzer::kTruePeakCeilingDBTP);
  EXPECT_GT(20 * std::log10(*peak), ExportLoudnessAnalyzer::kTruePeakCeilingDBTP - 0.3) << "quieter than it need be";
}

// A clip that lasts far longer than any timeline (its project.json says 1e12 seconds) opens, and its export is
// refused with the reason, in the editor's export card and to the agent, instead of "Export failed. Please try again."
TEST_F(ExportApplication, AnExportOfATimelineLongerThanADayIsRefusedWithTheReason) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Endless"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1e12);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  const QString reason = QStringLiteral(
      "Export failed: the timeline lasts 277777778 hours, and an export lasts at most 24 hours. "
      "Shorten the clips that run past that, then export again.");
  QDir().mkpath(home.path("out"));
  ExportOptions options(made.project.resolution, ExportRange{});
  options.quality = ExportQuality::low;
  editor->exports().beginExport(QUrl::fromLocalFile(home.path("out/endless.mp4")), options);
  const EditorExport::ExportState end = exportEnd(*editor);
  EXPECT_EQ(end.kind, EditorExport::ExportState::Kind::failed);
  EXPECT_EQ(exportCardMessage(), reason);
  editor->exports().dismissExport();

  call("export_start", {{"path", home.path("out/again.mp4")}});
  const QJsonObject status = agentExportEnd();
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("failed"));
  EXPECT_EQ(status.value("message").toString(), reason);
  EXPECT_EQ(QDir(home.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing was written";
}

// Every name the file system takes is a name the export writes to: 250 and 255 bytes, accented letters and CJK
// characters of two and three bytes each, from the export screen's path and the agent's. The half-written movie
// beside it once took 15 bytes more than the name, which the file system refused, and the person's name was
// blamed as too long.
TEST_F(ExportApplication, EveryNameTheFileSystemTakesIsExportedTo) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 0.5);
  SmallProject made(QStringLiteral("Names"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 0.5);
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  const QString out = home.path("out");
  QDir().mkpath(out);

  struct Case {
    const char* label;
    QString name;
    bool byAgent;
  };
  const Case cases[] = {
      {"250 bytes", QString(246, QLatin1Char('a')) + QStringLiteral(".mp4"), false},
      {"255 bytes", QString(251, QLatin1Char('b')) + QStringLiteral(".mp4"), false},
      {"120 accented letters", QString(120, QChar(0x00E9)) + QStringLiteral(".mp4"), false},
      {"80 CJK characters", QString(80, QChar(0x6620)) + QStringLiteral(".mp4"), false},
      {"255 bytes, by the agent", QString(251, QLatin1Char('c')) + QStringLiteral(".mp4"), true},
      {"four-byte characters, one cut in two at the limit",
       QStringLiteral("dd") + QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(60) + QStringLiteral(".mp4"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_LE(QFile::encodeName(c.name).size(), 255) << "the case is a name the file system takes";
    const QString path = out + "/" + c.name;
    if (c.byAgent) {
      call("export_start", {{"path", path}});
      const QJsonObject status = agentExportEnd();
      EXPECT_EQ(status.value("state").toString(), QStringLiteral("finished"))
          << qPrintable(status.value("message").toString());
    } else {
      ExportOptions options(made.project.resolution, ExportRange{});
      options.quality = ExportQuality::low;
      options.projectFrameRate = 30;
      editor->exports().beginExport(QUrl::fromLocalFile(path), options);
      const EditorExport::ExportState end = exportEnd(*editor);
      EXPECT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
      editor->exports().dismissExport();
    }
    const test::ProbedFile file = test::probeFile(path);
    ASSERT_EQ(file.video.size(), 1u);
    EXPECT_EQ(file.video[0].packets, 15);
  }
  // Nothing is left beside the movies: no half file of any of them.
  QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const Case& c : cases) names.removeOne(c.name);
  EXPECT_EQ(names, QStringList());
}

// A frame far larger than any the editor draws (100,000 pixels a side would take every preview and render_frame into
// gigabytes): the agent's project_set_resolution refuses it naming the bound and changes nothing, and a project whose
// project.json holds it opens fitted to the bound, its shape kept, the person told of the repair; the agent then
// renders its frames.
TEST_F(ExportApplication, AFrameLargerThanAnyTheEditorDrawsIsRefusedOrOpensFitted) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/here.mov", QSize(64, 36), 30, 1.0);
  SmallProject made(QStringLiteral("Huge"), media);
  made.add(0, QStringLiteral("here.mov"), 0, 1.0);
  made.project.resolution = {100000, 50000};
  made.project.timeline.settings.resolution = {100000, 50000};
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{8192, 4096}));
  EXPECT_EQ(editor->fullProject().timeline.settings.resolution.width, 8192);
  EXPECT_EQ(editor->fullProject().timeline.settings.resolution.height, 4096);
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  // Both of the document's sizes were fitted, and the toast says so of each.
  const QString fitted = QStringLiteral(
      "\u2019s frame size, 100000 \u00D7 50000, was larger than the 8192 pixels a side a frame can have "
      "and is now 8192 \u00D7 4096.");
  const auto told = [&](const QString& text) {
    return text.startsWith(QStringLiteral("This project needed repairs to open. ")) &&
           text.contains(QStringLiteral("The project") + fitted) &&
           text.contains(QStringLiteral("The timeline") + fitted);
  };
  VornFoundation::Surface::Banner* toast = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        toast = view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"));
        return toast && toast->isVisible() && told(toast->messageLabel()->text());
      },
      20000))
      << (editor->transientMessage() ? editor->transientMessage()->text.toStdString() : std::string("no message"));

  EXPECT_EQ(failure("project_set_resolution", {{"width", 100000}, {"height", 100000}}),
            QStringLiteral("Invalid parameters: width and height must be at most 8192 pixels, the largest side a frame "
                           "can have"));
  EXPECT_EQ(failure("project_set_resolution", {{"width", 1920}, {"height", 8193}}),
            QStringLiteral("Invalid parameters: width and height must be at most 8192 pixels, the largest side a frame "
                           "can have"));
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{8192, 4096})) << "a refusal changes nothing";
  const QJsonObject set = call("project_set_resolution", {{"width", 7680}, {"height", 4320}});
  EXPECT_EQ(set.value("resolution").toObject(), (QJsonObject{{"width", 7680}, {"height", 4320}}));
  const QJsonObject rendered = call("render_frame", {{"time", 0.5}, {"max_dimension", 64}});
  EXPECT_FALSE(QImage(rendered.value("path").toString()).isNull());
}

// Loudness normalisation off, as the export screen's Audio Details reset leaves it: a loud 5.1 source folded into
// a stereo file keeps its headroom (the centre and surrounds added to the front pair took a third of its samples
// to full scale), and a quiet stereo source comes out as it went in.
TEST_F(ExportApplication, AStereoExportWithoutNormalisationClipsNoLoud51SourceAndKeepsAQuietOneAsItIs) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  QDir().mkpath(home.path("out"));
  constexpr int kRate = 48000;
  constexpr double kSeconds = 2;
  const auto frames = static_cast<std::size_t>(kSeconds * kRate);
  // Every channel of the 5.1 source (L R C LFE Ls Rs) near full scale, a bass line under a voice-like tone, in
  // step as a film's loud scenes are.
  std::vector<float> surround(frames * 6);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const double value = 0.55 * std::sin(2 * M_PI * 110 * t) + 0.4 * std::sin(2 * M_PI * 660 * t + 0.3);
    for (std::size_t c = 0; c < 6; ++c) surround[6 * i + c] = static_cast<float>(value);
  }
  std::vector<float> quiet(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    quiet[2 * i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    quiet[2 * i + 1] = static_cast<float>(0.05 * std::sin(2 * M_PI * 550 * double(i) / kRate));
  }
  ASSERT_EQ(test::writeTestAudio(media + "/loud-surround.wav", surround, 6, kRate), QString());
  ASSERT_EQ(test::writeTestAudio(media + "/quiet-stereo.wav", quiet, 2, kRate), QString());
  SmallProject made(QStringLiteral("Loud and quiet"), media);
  made.add(1, QStringLiteral("loud-surround.wav"), 0, kSeconds);
  made.add(1, QStringLiteral("quiet-stereo.wav"), kSeconds, kSeconds);
  EditorState* editor = openInApplication(made.write(home.path("projects")), made.project.name);
  ASSERT_NE(editor, nullptr);

  ExportOptions options(made.project.resolution, ExportRange{});
  options.outputType = ExportOutputType::audio;
  options.audio.codec = ExportAudioCodec::lpcm;
  options.audio.bitDepth = ExportAudioBitDepth::sixteen;
  options.audio.channels = ExportAudioChannels::stereo;
  options.audio.normalizeLoudness = false;
  const QString path = home.path("out/loud-and-quiet.wav");
  editor->exports().beginExport(QUrl::fromLocalFile(path), options);
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();

  auto decoder = AudioDecoder::open(path, AudioDecoder::Options{kRate, 2, -1});
  ASSERT_TRUE(decoder.ok()) << decoder.error().description.toStdString();
  std::vector<float> written;
  std::vector<float> buffer(4096 * 2);
  for (;;) {
    const MediaResult<int> read = decoder.value()->read(buffer.data(), 4096);
    ASSERT_TRUE(read.ok());
    if (read.value() == 0) break;
    written.insert(written.end(), buffer.begin(), buffer.begin() + 2 * read.value());
  }
  ASSERT_EQ(written.size(), 2 * frames * 2);
  std::size_t clipped = 0;
  float loudPeak = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    clipped += std::abs(written[i]) >= 32767.0f / 32768.0f ? 1 : 0;
    if (i < 2 * frames) loudPeak = std::max(loudPeak, std::abs(written[i]));
  }
  EXPECT_EQ(clipped, 0u) << "of " << written.size() << " samples";
  // Folded down, not merely quietened: the loud source stays loud.
  EXPECT_GT(loudPeak, 0.5f);
  // The stereo source, sample for sample, to the file's 16-bit resolution.
  float farthest = 0;
  for (std::size_t i = 0; i < quiet.size(); ++i)
    farthest = std::max(farthest, std::abs(written[2 * frames + i] - quiet[i]));
  EXPECT_LE(farthest, 2.0f / 32768.0f);
}

// Chooses `path` in the next file dialog the application opens, once it shows, and confirms it.
class ChooseInNextFileDialog final : public QObject {
 public:
  explicit ChooseInNextFileDialog(QString path) : m_path(std::move(path)) { qApp->installEventFilter(this); }
  bool chosen() const { return m_chosen; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || m_chosen) return false;
    m_chosen = true;
    // From the dialog's own loop, once it runs.
    QTimer::singleShot(0, this, [this, dialog = QPointer<QFileDialog>(dialog)] {
      if (!dialog) return;
      dialog->selectFile(m_path);
      static_cast<QDialog*>(dialog.data())->accept();
    });
    return false;
  }

 private:
  QString m_path;
  bool m_chosen = false;
};

// A 640 x 360 project is written at the export size nearest it: the export screen's Match Project card says
// 1280 x 720, as a sighted person reads it under the card's name and a screen reader hears it, as the header does,
// and the file Export writes with it is 1280 x 720.
TEST_F(ExportApplication, MatchProjectOnASmallProjectNamesTheSizeItWritesAndTheFileIsThatSize) {
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  const QString media = home.path("media");
  QDir().mkpath(media);
  writeClip(media + "/small.mov", QSize(64, 36), 30, 0.5);
  SmallProject made(QStringLiteral("Small"), media, {Track::TrackType::video});
  made.project.resolution = {640, 360};
  made.project.timeline.settings.resolution = {640, 360};
  made.add(0, QStringLiteral("small.mov"), 0, 0.5);
  EditorState* editor = openInApplication(made.write(home.path("projects")), made.project.name);
  ASSERT_NE(editor, nullptr);
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  test::AtSpiReader bus;
  const std::optional<test::AtSpiNode> root = bus.application();
  ASSERT_TRUE(root) << bus.error().toStdString();

  // The toolbar's Export, pressed the way a screen reader presses it.
  auto* opener = view->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.export"));
  ASSERT_NE(opener, nullptr);
  const std::optional<test::AtSpiNode> openerNode = bus.nodeOf(opener);
  ASSERT_TRUE(openerNode);
  const QStringList actions = bus.actionNames(*openerNode);
  ASSERT_FALSE(actions.isEmpty());
  ASSERT_TRUE(bus.doAction(*openerNode, actions.constFirst()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; }, 20000));
  auto* screen = view->findChild<ExportOptionsScreen*>();
  ASSERT_NE(screen, nullptr);

  auto* card = screen->findChild<QAbstractButton*>(QStringLiteral("editor.export.preset.Match Project"));
  ASSERT_NE(card, nullptr);
  const std::optional<test::AtSpiNode> heard = bus.nodeOf(card);
  ASSERT_TRUE(heard);
  EXPECT_TRUE(bus.isReachable(*heard, *root)) << "a screen reader walking down meets the card";
  EXPECT_EQ(bus.name(*heard), QStringLiteral("Match Project"));
  EXPECT_EQ(bus.description(*heard), QStringLiteral("Selected, 1280 \u00D7 720 \u00B7 project settings"))
      << "the card names the size it writes";
  auto* header = screen->findChild<QLabel*>(QStringLiteral("editor.export.summary.item1"));
  ASSERT_NE(header, nullptr);
  const std::optional<test::AtSpiNode> headerNode = bus.nodeOf(header);
  ASSERT_TRUE(headerNode);
  EXPECT_EQ(bus.name(*headerNode), QStringLiteral("1280 x 720")) << "the header says the same size";

  // Export…, clicked, and the file chosen in the save panel.
  auto* confirm = screen->findChild<QWidget*>(QStringLiteral("editor.export.confirm"));
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(confirm->isEnabled());
  const QString out = home.path(screen->destinationFileName());
  ChooseInNextFileDialog chooser(out);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  ASSERT_TRUE(chooser.chosen()) << "the save panel came";
  const EditorExport::ExportState end = exportEnd(*editor);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  const test::ProbedFile file = test::probeFile(out);
  ASSERT_EQ(file.video.size(), 1u);
  EXPECT_EQ(QSize(file.video[0].width, file.video[0].height), QSize(1280, 720));
}

// A person exports a project of HDR footage as "Rec. 2020 PQ (HDR)", 10-bit HEVC: a PQ photograph and a PQ movie of a
// band from reference white (203 cd/m²) to 920 cd/m², then an SDR picture of white. The file's band holds the
// sources' cd/m² within a few percent, read back through ST 2084's curve, and the SDR white is at 203 cd/m². With the
// sources tone-mapped to SDR as they were read, the band stayed below SDR white (150 … 206 cd/m²). The file's HDR10
// label names its brightest light, 920 cd/m².
TEST_F(ExportApplication, AnHdrExportOfHdrFootageKeepsItsLight) {
  constexpr std::array<double, 8> kBandNits{203, 300, 400, 500, 600, 700, 800, 920};
  const QString media = home.path("media");
  QDir().mkpath(media);
  const QSize size(320, 180);
  const int block = size.width() / int(kBandNits.size());
  const auto nitsAt = [&](int x) { return kBandNits[std::size_t(std::min(x / block, int(kBandNits.size()) - 1))]; };
  QImage band(size, QImage::Format_RGBX64);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(band.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] =
          std::uint16_t(std::lround(test::pqInverseEotf(nitsAt(x)) * 65535.0));
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
  ASSERT_EQ(test::writeTestPicture(media + "/band.png", band, test::TestPictureFormat::png16, 1,
                                   {{}, kBt2020Primaries, kPqTransfer}),
            QString());
  QImage white(size, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(media + "/white.png"));
  const bool withMovie = test::hasEncoder(QStringLiteral("libx265"));
  if (withMovie) {
    test::TestClipRecipe movie;
    movie.codec = QStringLiteral("libx265");
    movie.size = size;
    movie.framesPerSecond = 30;
    movie.frameCount = 30;
    // Without reordered frames: x265 then hands the muxer every packet with its time.
    movie.bFrames = 0;
    movie.bitDepth = 10;
    movie.transfer = test::TestClipRecipe::Transfer::pq;
    movie.pixelCodes = [&](int, int x, int) {
      return std::array<int, 3>{int(std::lround(64 + 876 * test::pqInverseEotf(nitsAt(x)))), 512, 512};
    };
    ASSERT_EQ(test::writeTestClip(media + "/band.mov", movie), QString());
  }
  SmallProject made(QStringLiteral("HDR Band"), media, {Track::TrackType::video});
  struct Shown {
    const char* name;
    QString file;
    bool picture;
    bool sdr;
  };
  std::vector<Shown> shown = {{"the PQ photograph", "band.png", true, false}};
  if (withMovie) shown.push_back({"the PQ movie", "band.mov", false, false});
  shown.push_back({"the SDR picture", "white.png", true, true});
  for (std::size_t i = 0; i < shown.size(); ++i) {
    made.add(0, shown[i].file, double(i), 1.0);
    if (!shown[i].picture) continue;
    made.project.assets.last().type = Asset::AssetType::image;
    made.project.assets.last().width = size.width();
    made.project.assets.last().height = size.height();
    made.project.timeline.tracks[0].clips.last().mediaKind = CardKind::image;
  }
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);

  const QString path = home.path("out/hdr.mov");
  const EditorExport::ExportState end = exportedAsHevc(*editor, ExportColorSpace::rec2020PQ, path);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  const test::ProbedFile probed = test::probeFile(path);
  ASSERT_EQ(probed.video.size(), 1u);
  EXPECT_EQ(probed.video[0].transfer, QStringLiteral("smpte2084"));
  // Its label says the light it holds, the band's 920 cd/m² at the brightest, where it said 1000 whatever it held.
  EXPECT_NEAR(probed.video[0].maxCLL / 920.0, 1.0, 0.015) << "MaxCLL " << probed.video[0].maxCLL;
  EXPECT_TRUE(probed.video[0].hasMasteringDisplay);

  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].name);
    // The export's frame is its own size, the band scaled to it.
    const std::vector<int> lumas = test::lumaRow(path, double(i) + 0.5, probed.video[0].height / 2);
    ASSERT_EQ(int(lumas.size()), probed.video[0].width);
    const double scale = double(probed.video[0].width) / size.width();
    QStringList read;
    for (int b = 0; b < int(kBandNits.size()); ++b) {
      const double nits = test::pqEotf((lumas[std::size_t(std::lround((b * block + block / 2) * scale))] - 64) / 876.0);
      const double wanted = shown[i].sdr ? test::kReferenceWhiteNits : kBandNits[std::size_t(b)];
      read << QString::number(std::lround(nits));
      EXPECT_NEAR(nits / wanted, 1.0, 0.05) << "block " << b << ": " << nits << " cd/m² for " << wanted;
    }
    RecordProperty(std::string("band of ") + shown[i].name, read.join(QStringLiteral(", ")).toStdString());
  }
}

// A person exports a PQ photograph of highlights up to 4000 cd/m² (its cLLi says so) as "Rec. 2020 HLG (HDR)": what its
// 1000 cd/m² display cannot show rolls off as it does on the way to SDR, so the file's ramp rises block by block to its
// end, its top near the display's peak. It was clipped flat from the 1000 cd/m² block on.
TEST_F(ExportApplication, AnHlgExportOfABrightPhotographRollsOffItsHighlights) {
  constexpr std::array<double, 8> kRampNits{500, 1000, 1500, 2000, 2500, 3000, 3500, 4000};
  const QString media = home.path("media");
  QDir().mkpath(media);
  const QSize size(320, 180);
  const int block = size.width() / int(kRampNits.size());
  QImage ramp(size, QImage::Format_RGBX64);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const double nits = kRampNits[std::size_t(std::min(x / block, int(kRampNits.size()) - 1))];
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = std::uint16_t(std::lround(test::pqInverseEotf(nits) * 65535.0));
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
  ASSERT_EQ(test::writeTestPicture(media + "/ramp.png", ramp, test::TestPictureFormat::png16, 1,
                                   {{}, kBt2020Primaries, kPqTransfer, false, 4000}),
            QString());
  SmallProject made(QStringLiteral("HLG Ramp"), media, {Track::TrackType::video});
  made.add(0, QStringLiteral("ramp.png"), 0, 1.0);
  made.project.assets.last().type = Asset::AssetType::image;
  made.project.assets.last().width = size.width();
  made.project.assets.last().height = size.height();
  made.project.timeline.tracks[0].clips.last().mediaKind = CardKind::image;
  const QString bundle = made.write(home.path("projects"));
  EditorState* editor = openInApplication(bundle, made.project.name);
  ASSERT_NE(editor, nullptr);

  const QString path = home.path("out/hlg.mov");
  const EditorExport::ExportState end = exportedAsHevc(*editor, ExportColorSpace::rec2020HLG, path);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  const test::ProbedFile probed = test::probeFile(path);
  ASSERT_EQ(probed.video.size(), 1u);
  EXPECT_EQ(probed.video[0].transfer, QStringLiteral("arib-std-b67"));
  const std::vector<int> lumas = test::lumaRow(path, 0.5, probed.video[0].height / 2);
  ASSERT_EQ(int(lumas.size()), probed.video[0].width);
  const double scale = double(probed.video[0].width) / size.width();
  QStringList read;
  int previous = -1;
  double top = 0;
  for (int b = 0; b < int(kRampNits.size()); ++b) {
    const int luma = lumas[std::size_t(std::lround((b * block + block / 2) * scale))];
    // HLG's inverse OETF, then its OOTF on a 1000 cd/m² display (a grey's luminance is its channels').
    top = 1000.0 * std::pow(test::hlgInverseOetf(std::clamp((luma - 64) / 876.0, 0.0, 1.0)), 1.2);
    read << QStringLiteral("%1 (%2)").arg(std::lround(top)).arg(luma);
    EXPECT_GT(luma, previous) << "block " << b << " (" << kRampNits[std::size_t(b)] << " cd/m²) is no brighter";
    previous = luma;
  }
  RecordProperty("ramp", read.join(QStringLiteral(", ")).toStdString());
  EXPECT_GT(top, 900.0) << read.join(QStringLiteral(", ")).toStdString();
}

// A person's project of a Display P3 photograph (a PNG with its ICC profile: white, grey, a colour sRGB holds, then
// P3's red, green, blue, yellow and cyan) and a PQ photograph of greys from 5 cd/m² to a highlight of 400, set to "Rec.
// 2020 HLG", exported by the agent, then as "Rec. 2020 PQ (HDR)" and "Display P3" from the editor: each patch the file
// shows, its light in cd/m² in the file's primaries, is the source's within 3 % of white. The HLG export showed the
// greys darker the further below white they lay (5, 25, 44 and 84 cd/m² at 2.4, 16.3, 33.1 and 70.4), and every export
// cut the photograph's colours to sRGB's (P3 red at 129, 14, 3 cd/m² for 153, 9, 0).
TEST_F(ExportApplication, AWideHdrExportKeepsEveryLevelAndColourOfItsPhotographs) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  const QSize size(320, 180);
  constexpr int kBlocks = 8;
  const int block = size.width() / kBlocks;
  const std::array<std::array<int, 3>, kBlocks> p3Codes{{{255, 255, 255},
                                                         {128, 128, 128},
                                                         {153, 115, 89},
                                                         {255, 0, 0},
                                                         {0, 255, 0},
                                                         {0, 0, 255},
                                                         {255, 255, 0},
                                                         {0, 255, 255}}};
  const std::array<double, kBlocks> greyNits{5, 25, 44, 84, 120, 160, 203, 400};
  QImage p3(size, QImage::Format_RGBX64);
  QImage greys(size, QImage::Format_RGBX64);
  for (int y = 0; y < size.height(); ++y) {
    auto* p3Row = reinterpret_cast<std::uint16_t*>(p3.scanLine(y));
    auto* greyRow = reinterpret_cast<std::uint16_t*>(greys.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const auto at = std::size_t(std::min(x / block, kBlocks - 1));
      const auto grey = std::uint16_t(std::lround(test::pqInverseEotf(greyNits[at]) * 65535.0));
      for (int c = 0; c < 3; ++c) {
        p3Row[x * 4 + c] = std::uint16_t(p3Codes[at][std::size_t(c)] * 257);
        greyRow[x * 4 + c] = grey;
      }
      p3Row[x * 4 + 3] = greyRow[x * 4 + 3] = 0xFFFF;
    }
  }
  ASSERT_EQ(test::writeTestPicture(media + "/p3.png", p3, test::TestPictureFormat::png8, 1,
                                   {QColorSpace(QColorSpace::DisplayP3)}),
            QString());
  constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
  ASSERT_EQ(test::writeTestPicture(media + "/greys.png", greys, test::TestPictureFormat::png16, 1,
                                   {{}, kBt2020Primaries, kPqTransfer}),
            QString());
  SmallProject made(QStringLiteral("Wide Photographs"), media, {Track::TrackType::video});
  made.project.timeline.settings.colorSpace = QStringLiteral("Rec. 2020 HLG");
  made.project.timeline.settings.bitDepth = 10;
  for (const QString& file : {QStringLiteral("p3.png"), QStringLiteral("greys.png")}) {
    made.add(0, file, double(made.project.assets.size()), 1.0);
    made.project.assets.last().type = Asset::AssetType::image;
    made.project.assets.last().width = size.width();
    made.project.assets.last().height = size.height();
    made.project.timeline.tracks[0].clips.last().mediaKind = CardKind::image;
  }
  EditorState* editor = openInApplication(made.write(home.path("projects")), made.project.name);
  ASSERT_NE(editor, nullptr);

  // What each photograph's patch holds, in cd/m² in the export's primaries, SDR white at HDR reference white.
  const auto wanted = [&](int photo, int patch, const test::Primaries& primaries) {
    if (photo == 1)
      return test::Light{greyNits[std::size_t(patch)], greyNits[std::size_t(patch)], greyNits[std::size_t(patch)]};
    test::Light light{};
    for (int c = 0; c < 3; ++c)
      light[std::size_t(c)] =
          test::kReferenceWhiteNits * test::srgbToLinear(p3Codes[std::size_t(patch)][std::size_t(c)] / 255.0);
    return test::inPrimaries(light, test::kDisplayP3Primaries, primaries);
  };
  const struct {
    const char* name;
    std::optional<ExportColorSpace> space;
    test::VideoCoding coding;
    test::Primaries primaries;
  } exports[] = {{"Rec. 2020 HLG, by the agent", std::nullopt, test::kBt2020HlgCoding, test::kBt2020Primaries},
                 {"Rec. 2020 PQ", ExportColorSpace::rec2020PQ, test::kBt2020PqCoding, test::kBt2020Primaries},
                 {"Display P3", ExportColorSpace::displayP3, {}, test::kDisplayP3Primaries}};
  QDir().mkpath(home.path("out"));
  for (const auto& output : exports) {
    SCOPED_TRACE(output.name);
    const QString path = home.path(QStringLiteral("out/wide-%1.mov").arg(&output - exports));
    if (!output.space) {
      EXPECT_EQ(call("export_start", {{"path", path}}).value("state").toString(), QStringLiteral("preparing"));
      ASSERT_EQ(agentExportEnd().value("state").toString(), QStringLiteral("finished"));
    } else {
      const EditorExport::ExportState end = exportedAsHevc(*editor, *output.space, path);
      ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
    }
    const test::ProbedFile probed = test::probeFile(path);
    ASSERT_EQ(probed.video.size(), 1u);
    const double scale = double(probed.video[0].width) / size.width();
    // The greys are a PQ photograph's, which a Display P3 export shows as SDR.
    for (int photo = 0; photo < (output.space == ExportColorSpace::displayP3 ? 1 : 2); ++photo) {
      SCOPED_TRACE(photo == 0 ? "the P3 photograph" : "the PQ greys");
      const std::vector<std::array<int, 3>> codes = test::codesRow(path, photo + 0.5, probed.video[0].height / 2);
      ASSERT_EQ(int(codes.size()), probed.video[0].width);
      QStringList read;
      for (int patch = 0; patch < kBlocks; ++patch) {
        const test::Light shown =
            test::shownLight(codes[std::size_t(std::lround((patch * block + block / 2) * scale))], output.coding);
        const test::Light expected = wanted(photo, patch, output.primaries);
        read << QStringLiteral("(%1, %2, %3)")
                    .arg(shown[0], 0, 'f', 1)
                    .arg(shown[1], 0, 'f', 1)
                    .arg(shown[2], 0, 'f', 1);
        for (int c = 0; c < 3; ++c) {
          // A dark grey's light within a few percent of its own, any other within 3 % of white.
          const double tolerance = photo == 1 ? std::max(0.05 * expected[std::size_t(c)], 0.6) : 6.1;
          EXPECT_NEAR(shown[std::size_t(c)], expected[std::size_t(c)], tolerance)
              << "patch " << patch << " channel " << c;
        }
      }
      RecordProperty(std::string(output.name) + (photo == 0 ? ": P3 photograph" : ": PQ greys"),
                     read.join(QStringLiteral(" ")).toStdString());
    }
  }
}

// A person's project of a wide-gamut camera's Display P3 movie, its raw photograph and a Display P3 HEIF naming its
// colours by its nclx box alone (white, grey, a colour sRGB holds, then P3's red, green, blue, yellow and cyan),
// exported as "Display P3" from the editor: each patch the file shows, its light in cd/m² in P3's primaries, is the
// source's within 3 % of white, and the export names no picture it cuts. Its SDR export by the agent shows what
// render_frame draws of each, within a few levels: the two take the colours into sRGB's gamut alike. Every one of
// them was cut to sRGB's gamut in the Display P3 export (P3 red at 167, 7, 4 cd/m² for 203, 0, 0).
TEST_F(ExportApplication, AWideExportKeepsTheColoursOfAMovieARawPhotoAndAHeifAndAnSdrOneShowsWhatRenderFrameDraws) {
  const QString media = home.path("media");
  QDir().mkpath(media);
  const QSize size(320, 180);
  constexpr int kBlocks = 8;
  const int block = size.width() / kBlocks;
  const std::array<std::array<int, 3>, kBlocks> p3Codes{{{255, 255, 255},
                                                         {128, 128, 128},
                                                         {153, 115, 89},
                                                         {255, 0, 0},
                                                         {0, 255, 0},
                                                         {0, 0, 255},
                                                         {255, 255, 0},
                                                         {0, 255, 255}}};
  QImage numbers(size, QImage::Format_RGBX64);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(numbers.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const auto at = std::size_t(std::min(x / block, kBlocks - 1));
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint16_t(p3Codes[at][std::size_t(c)] * 257);
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  ASSERT_EQ(test::writeTestClip(media + "/p3.mkv", test::displayP3ClipOf(numbers, 30, 30)), QString());
  {
    QFile raw(media + "/wide.dng");
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(test::testDng(numbers, 1, {}, true));
  }
  constexpr int kP3Primaries = 12, kSrgbTransfer = 13;
  ASSERT_EQ(test::writeTestPicture(media + "/p3.heic", numbers, test::TestPictureFormat::heic10, 1,
                                   {{}, kP3Primaries, kSrgbTransfer}),
            QString());
  SmallProject made(QStringLiteral("Wide Sources"), media, {Track::TrackType::video});
  const struct {
    const char* name;
    QString file;
    bool picture;
  } sources[] = {{"the Display P3 movie", "p3.mkv", false},
                 {"the raw photograph", "wide.dng", true},
                 {"the nclx-only HEIF", "p3.heic", true}};
  for (const auto& source : sources) {
    made.add(0, source.file, double(made.project.assets.size()), 1.0);
    if (!source.picture) continue;
    made.project.assets.last().type = Asset::AssetType::image;
    made.project.assets.last().width = size.width();
    made.project.assets.last().height = size.height();
    made.project.timeline.tracks[0].clips.last().mediaKind = CardKind::image;
  }
  EditorState* editor = openInApplication(made.write(home.path("projects")), made.project.name);
  ASSERT_NE(editor, nullptr);

  const QString wide = home.path("out/wide.mov");
  const EditorExport::ExportState end = exportedAsHevc(*editor, ExportColorSpace::displayP3, wide);
  ASSERT_EQ(end.kind, EditorExport::ExportState::Kind::finished) << end.message.toStdString();
  EXPECT_EQ(end.narrowedColours, QStringList());
  const test::ProbedFile probed = test::probeFile(wide);
  ASSERT_EQ(probed.video.size(), 1u);
  const double scale = double(probed.video[0].width) / size.width();
  for (std::size_t i = 0; i < std::size(sources); ++i) {
    SCOPED_TRACE(sources[i].name);
    const std::vector<std::array<int, 3>> codes = test::codesRow(wide, double(i) + 0.5, probed.video[0].height / 2);
    ASSERT_EQ(int(codes.size()), probed.video[0].width);
    QStringList read;
    for (int patch = 0; patch < kBlocks; ++patch) {
      const test::Light shown =
          test::shownLight(codes[std::size_t(std::lround((patch * block + block / 2) * scale))], {});
      read << QStringLiteral("(%1, %2, %3)").arg(shown[0], 0, 'f', 1).arg(shown[1], 0, 'f', 1).arg(shown[2], 0, 'f', 1);
      for (int c = 0; c < 3; ++c) {
        const double wanted =
            test::kReferenceWhiteNits * test::srgbToLinear(p3Codes[std::size_t(patch)][std::size_t(c)] / 255.0);
        EXPECT_NEAR(shown[std::size_t(c)], wanted, 0.03 * test::kReferenceWhiteNits)
            << "patch " << patch << " channel " << c;
      }
    }
    RecordProperty(std::string("Display P3: ") + sources[i].name, read.join(QStringLiteral(" ")).toStdString());
  }

  // The SDR export the agent writes, in the timeline's Rec. 709, against render_frame's picture of each.
  const QString sdr = home.path("out/sdr.mov");
  EXPECT_EQ(call("export_start", {{"path", sdr}}).value("state").toString(), QStringLiteral("preparing"));
  const QJsonObject status = agentExportEnd();
  ASSERT_EQ(status.value("state").toString(), QStringLiteral("finished"));
  // No colour is narrowed; the sources hold no sound, so neither does the file, and that is all the agent is warned of.
  EXPECT_EQ(status.value("warning").toString(), kNothingAudible);
  const test::ProbedFile sdrProbed = test::probeFile(sdr);
  EXPECT_TRUE(sdrProbed.audio.empty());
  ASSERT_EQ(sdrProbed.video.size(), 1u);
  const test::VideoCoding coding{0.2126, 0.0722, test::VideoCoding::Transfer::srgb,
                                 sdrProbed.video[0].pixelFormat.contains(QStringLiteral("10")) ? 10 : 8};
  for (std::size_t i = 0; i < std::size(sources); ++i) {
    SCOPED_TRACE(sources[i].name);
    const double time = double(i) + 0.5;
    const QImage frame =
        QImage(call("render_frame", {{"time", time}}).value("path").toString()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    const std::vector<std::array<int, 3>> codes = test::codesRow(sdr, time, sdrProbed.video[0].height / 2);
    ASSERT_EQ(int(codes.size()), sdrProbed.video[0].width);
    for (int patch = 0; patch < kBlocks; ++patch) {
      const double x = (patch * block + block / 2) / double(size.width());
      const test::Light light = test::shownLight(codes[std::size_t(std::lround(x * sdrProbed.video[0].width))], coding);
      const QColor drawn = frame.pixelColor(int(x * frame.width()), frame.height() / 2);
      const int rendered[3] = {drawn.red(), drawn.green(), drawn.blue()};
      for (int c = 0; c < 3; ++c) {
        const double exported = 255.0 * test::srgbFromLinear(light[std::size_t(c)] / test::kReferenceWhiteNits);
        EXPECT_NEAR(exported, rendered[c], 4.0) << "patch " << patch << " channel " << c;
      }
    }
  }
}

}  // namespace
}  // namespace vorn
