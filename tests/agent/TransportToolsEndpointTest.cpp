#include "EditorEndpointFixture.h"
#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ProjectTools.h"
#include "agent/tools/TimelineTools.h"
#include "agent/tools/TransportTools.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "platform/WorkPools.h"
#include "render/export/ExportEngine.h"
#include "render/export/ExportError.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QSemaphore>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::uuid;

class TransportToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  void SetUp() override { startEndpoint({&meta, &projectTools, &timeline, &transport}); }

  void TearDown() override {
    // Tests that shorten the render time limits leave the next test the real ones.
    TransportTools::setRenderTimeouts(std::chrono::seconds(TransportTools::kRenderTimeoutSeconds),
                                      std::chrono::seconds(TransportTools::kRenderStartTimeoutSeconds));
    EditorEndpointFixture::TearDown();
  }

  // An audio track of one four-second song, muted (and soloed when asked), its ids from `n` on, added to the live
  // timeline: nothing on the timeline sounds.
  void addMutedSong(int n, bool solo) {
    Track music;
    music.id = uuid(n);
    music.name = QStringLiteral("AUDIO 1");
    music.type = Track::TrackType::audio;
    music.isMuted = true;
    music.isSolo = solo;
    Clip song;
    song.id = uuid(n + 1);
    song.assetID = uuid(n + 2);
    song.kind = ClipKind::media;
    song.mediaKind = CardKind::music;
    song.duration = 4;
    song.sourceDuration = 4;
    music.clips = {song};
    Timeline timeline = liveTimeline();
    timeline.tracks.append(music);
    editor->timelineState().commitTimeline(timeline);
  }

  // A media file the asset points at; the integrity check finds it on disk.
  Asset makeAsset(int n, Asset::AssetType type, std::optional<double> duration) {
    const QString path = dir.path(QStringLiteral("media/asset-%1.bin").arg(n));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("media");
    Asset asset;
    asset.id = uuid(n);
    asset.type = type;
    asset.name = QStringLiteral("Asset %1").arg(n);
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = duration;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    return asset;
  }

  // A movie written under media/ and the asset, listed as two seconds long, that points at it.
  Asset makeMovieAsset(int n, Asset::AssetType type, const QString& fileName, const test::TestClipRecipe& clipFormat) {
    const QString path = dir.path(QStringLiteral("media/") + fileName);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_EQ(test::writeTestClip(path, clipFormat), QString());
    Asset asset;
    asset.id = uuid(n);
    asset.type = type;
    asset.name = fileName;
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = 2.0;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    return asset;
  }

  EditorState& open(const QList<Asset>& assets = {}, const QList<CanvasCard>& cards = {}) {
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Cut");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.assets = assets;
    project.canvas.cards = cards;
    bundle = dir.path(QStringLiteral("Cut.vornproj"));
    EditorState::Environment env = editorEnvironment();
    // Exports are recorded, and their progress and end reported by the test.
    env.exporter = [this](EditorExportJob job) { exportJobs.push_back(std::move(job)); };
    env.exportMediaChecker = mediaChecker;
    openServedEditor(project, bundle, env);
    scheduler->advance(400ms);
    EXPECT_FALSE(editor->isLoadingProject());
    // Let the load's follow-up work (integrity check, settling of the save loop) finish.
    scheduler->advance(3000ms);
    return *editor;
  }

  // Sends every call at once, each on a connection of its own, and returns their results in order.
  QList<QJsonObject> callConcurrently(const QList<std::pair<QString, QJsonObject>>& calls) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> received(calls.size());
    for (const auto& [name, arguments] : calls) {
      const QByteArray body =
          QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                    {"id", ++nextID},
                                    {"method", "tools/call"},
                                    {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}})
              .toJson(QJsonDocument::Compact);
      auto socket = std::make_unique<QTcpSocket>();
      socket->connectToHost(QHostAddress::LocalHost, *server->port());
      socket->write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server->token().toUtf8() +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      sockets.push_back(std::move(socket));
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          bool all = true;
          for (std::size_t i = 0; i < sockets.size(); ++i) {
            received[i] += sockets[i]->readAll();
            all = all && test::isWholeAnswer(received[i]);
          }
          return all;
        },
        60000));
    QList<QJsonObject> results;
    for (const QByteArray& response : received) results.append(test::mcpResultOf(response));
    return results;
  }

  // Keeps every worker of the application's shared pool busy until `release` is released that many
  // times; answers how many.
  static int occupySharedPool(QSemaphore& release) {
    QThreadPool* shared = &vorn::workpools::quickJobs();
    QSemaphore started;
    const int busy = shared->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
      shared->start([&release, &started] {
        started.release();
        release.acquire();
      });
    }
    started.acquire(busy);
    return busy;
  }

  // Lets the check of the last started export's media come back to the editor.
  void waitForTheMediaCheck() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->exports().isCheckingExportMedia(); }, test::kHangMilliseconds));
  }

  // A sound file of `seconds` of a quiet tone under media/, and the music asset that points at it.
  Asset makeSongAsset(int n, const QString& fileName, double seconds) {
    const QString path = dir.path(QStringLiteral("media/") + fileName);
    QDir().mkpath(QFileInfo(path).path());
    std::vector<float> samples(static_cast<std::size_t>(seconds * 48000) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * float(std::sin(double(i / 2) * 0.05));
    EXPECT_EQ(test::writeTestAudio(path, samples, 2, 48000), QString());
    Asset asset;
    asset.id = uuid(n);
    asset.type = Asset::AssetType::audio;
    asset.name = fileName;
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = seconds;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 45), Qt::UTC);
    return asset;
  }

  // Ends the last recorded export and lets its report reach the editor.
  void endExport(std::optional<QUrl> file, std::exception_ptr error = nullptr) {
    exportJobs.back().onFinished(std::move(file), error);
    QCoreApplication::processEvents();
  }

  MetaTools meta;
  ProjectTools projectTools;
  TimelineTools timeline;
  TransportTools transport;
  std::vector<EditorExportJob> exportJobs;
  // How the editor opened next runs its exports' checks of their media; none: on the quick jobs' pool.
  ExportMediaChecker mediaChecker;
};

// What export_start and export_status say of an export whose file gets no sound stream.
const QString kNothingAudible = QStringLiteral(
    "Nothing on the timeline is audible (it holds no clip with sound, or every clip with sound is muted, disabled, on a "
    "muted track or left out by a solo, or its file holds no sound or is missing), so the exported file has no sound "
    "stream.");

TEST_F(TransportToolsEndpoint, MovesThePlayheadAndRunsTheTransport) {
  open();
  EXPECT_EQ(call("playhead_set", {{"time", 5}}).value("playheadTime").toDouble(), 0) << "an empty timeline has no room";
  EXPECT_EQ(failure("playhead_set", {{"time", "5"}}), QStringLiteral("Invalid parameters: 'time' must be a number"));
  EXPECT_EQ(failure("playback_control", {{"action", "Play"}}),
            QStringLiteral("Invalid parameters: action must be one of play, pause, stop"));
  const QJsonObject stopped = call("playback_control", {{"action", "stop"}});
  EXPECT_FALSE(stopped.value("isPlaying").toBool());
  EXPECT_EQ(stopped.value("playheadTime").toDouble(), 0);
  EXPECT_TRUE(undoLabels().isEmpty()) << "transport changes are not project edits";
}

// A timeline with nothing to see shows black, as its movie would: the frame is that, at the project's size.
TEST_F(TransportToolsEndpoint, RenderFrameOfATimelineWithoutPicturesIsBlack) {
  EXPECT_FALSE(rpc("tools/call", {{"name", "render_frame"}, {"arguments", QJsonObject{}}}).isEmpty());
  test::TestClipRecipe desc;
  desc.withAudio = true;
  const Asset sound = makeMovieAsset(41, Asset::AssetType::audio, QStringLiteral("sound.mov"), desc);
  ASSERT_FALSE(HasFailure());
  open({sound});
  EXPECT_EQ(failure("render_frame", {{"max_dimension", "512"}}),
            QStringLiteral("Invalid parameters: 'max_dimension' must be a number"));

  const auto expectBlack = [&](const char* what) {
    SCOPED_TRACE(what);
    const QJsonObject result = rpc("tools/call", {{"name", "render_frame"}, {"arguments", QJsonObject{{"time", 1}}}});
    ASSERT_FALSE(result.value("isError").toBool()) << test::toolErrorOf(result).toStdString();
    const QImage frame(result.value("structuredContent").toObject().value("path").toString());
    EXPECT_EQ(frame.size(), QSize(1920, 1080));
    EXPECT_EQ(frame.pixelColor(960, 540), QColor(Qt::black));
    const QImage shown = QImage::fromData(
        QByteArray::fromBase64(result.value("content").toArray().at(1).toObject().value("data").toString().toLatin1()),
        "JPEG");
    EXPECT_EQ(shown.size(), QSize(1024, 576));
  };
  expectBlack("empty timeline");
  call("timeline_add_clip", {{"source", "asset"}, {"id", sound.id.toString(QUuid::WithoutBraces)}, {"startTime", 0}});
  ASSERT_EQ(liveTimeline().tracks.size(), 1);
  ASSERT_EQ(liveTimeline().tracks[0].type, Track::TrackType::audio);
  expectBlack("sound only");
}

// A frame the clip of a missing or unreadable file would draw is not answered with black as if all were well:
// the render fails, names the clip as the timeline shows it, and files it as something not found rather than a
// fault of the tool.
TEST_F(TransportToolsEndpoint, RenderFrameInsideAClipWhoseFileIsMissingNamesTheClip) {
  const Asset shot = makeMovieAsset(42, Asset::AssetType::video, QStringLiteral("shot.mov"), test::TestClipRecipe());
  const Asset cut = makeMovieAsset(43, Asset::AssetType::video, QStringLiteral("cut.mov"), test::TestClipRecipe());
  ASSERT_FALSE(HasFailure());
  open({shot, cut});
  call("timeline_add_clip", {{"source", "asset"}, {"id", shot.id.toString(QUuid::WithoutBraces)}, {"startTime", 0}});
  call("timeline_add_clip", {{"source", "asset"}, {"id", cut.id.toString(QUuid::WithoutBraces)}, {"startTime", 2}});
  ASSERT_EQ(liveTimeline().tracks.size(), 1);
  ASSERT_EQ(liveTimeline().tracks[0].clips.size(), 2);
  QStringList names;
  for (const Clip& clip : liveTimeline().tracks[0].clips) names.append(clip.name);
  ASSERT_EQ(names, (QStringList{"shot.mov", "cut.mov"}));
  // One file gone, the other there but cut to a quarter, before the index that makes it a movie.
  ASSERT_TRUE(QFile::remove(shot.url->toLocalFile()));
  QFile damaged(cut.url->toLocalFile());
  ASSERT_TRUE(damaged.resize(damaged.size() / 4));
  // The file that is there is named with why it does not read.
  for (const auto& [time, name] :
       {std::pair{1.0, QStringLiteral("shot.mov")}, {3.0, QStringLiteral("cut.mov (not media this build can read)")}}) {
    SCOPED_TRACE(time);
    EXPECT_EQ(failure("render_frame", {{"time", time}}),
              QStringLiteral("Not found: Missing media: %1. Locate the file or remove its clip, then export again.")
                  .arg(name));
  }
}

TEST_F(TransportToolsEndpoint, ExportToolsArePublishedBetweenTheTransportAndTheFrameRender) {
  const QJsonArray tools = rpc("tools/list").value("tools").toArray();
  QStringList names;
  QJsonObject start;
  QJsonObject status;
  for (const QJsonValue& tool : tools) {
    names.append(tool.toObject().value("name").toString());
    if (names.last() == "export_start") start = tool.toObject();
    if (names.last() == "export_status") status = tool.toObject();
  }
  EXPECT_EQ(names.mid(names.size() - 5),
            (QStringList{"playhead_set", "playback_control", "export_start", "export_status", "render_frame"}));
  EXPECT_EQ(start.value("title").toString(), QStringLiteral("Export the timeline"));
  EXPECT_TRUE(
      start.value("description")
          .toString()
          .startsWith(
              "Start exporting the full current timeline as a video to an absolute filesystem destination path."));
  EXPECT_TRUE(
      start.value("description")
          .toString()
          .endsWith("`format` selects the container (defaults from the path's extension, or mp4). A path ending in "
                    ".wav, .m4a or .flac exports the timeline's sound only, as PCM, AAC or FLAC. Refused while the "
                    "open project is read-only (another computer holds its edit lease); take back editing in Vorn "
                    "Studio first."));
  const QJsonObject schema = start.value("inputSchema").toObject();
  EXPECT_EQ(schema.value("required").toArray(), QJsonArray{"path"});
  EXPECT_EQ(schema.value("additionalProperties"), QJsonValue(false));
  const QJsonObject properties = schema.value("properties").toObject();
  EXPECT_EQ(properties.value("format").toObject().value("enum").toArray(), (QJsonArray{"mp4", "mov", "m4v"}));
  EXPECT_EQ(properties.value("overwrite").toObject().value("type").toString(), QStringLiteral("boolean"));
  EXPECT_EQ(properties.value("path").toObject().value("description").toString(),
            QStringLiteral("Absolute destination file path"));
  const QJsonObject startHints = start.value("annotations").toObject();
  EXPECT_FALSE(startHints.value("readOnlyHint").toBool());
  EXPECT_FALSE(startHints.value("idempotentHint").toBool());
  EXPECT_EQ(status.value("description").toString(),
            QStringLiteral("Current export state: idle, preparing, exporting (with progress), finished (with the "
                           "written path), or failed (with a message). Once an export has started: `checkingMedia` "
                           "is true while its check of the timeline's media is under way; `missingMedia` lists the "
                           "files of the clips it leaves as gaps (black and silent), from the moment that check is "
                           "back; `mixIsEmpty` is true when nothing on the timeline was audible as the export started "
                           "(no clip with sound, all of it switched off, or, once the check is back, no clip's file "
                           "holding sound that is heard), so the file has no sound stream; and `warning` says either "
                           "in words, and names "
                           "the pictures the export takes into sRGB's colours though it holds wider ones (those too "
                           "large to keep them in memory at the size they are drawn); a failed export's missing files "
                           "are named in `missingMedia` only. The last export started with export_start is reported "
                           "until it ends and after, also once its progress is put away in Vorn Studio or its project "
                           "has closed."));
  EXPECT_TRUE(status.value("annotations").toObject().value("readOnlyHint").toBool());
  EXPECT_TRUE(status.value("inputSchema").toObject().value("properties").toObject().isEmpty());
}

TEST_F(TransportToolsEndpoint, ExportStartRefusesBadArgumentsAndDestinationsBeforeTouchingAnything) {
  open();
  editor->exports().setPendingExportScope(ExportScope::frameAtPlayhead(MediaTime::fromSeconds(1)));
  const QString existing = dir.write(QStringLiteral("out/taken.mp4"), "old");
  const QString folder = QFileInfo(existing).path();
  QString locked = dir.path(QStringLiteral("locked"));
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Running with every permission (as root) no folder of ours is unwritable; a system one stands in.
  if (QFileInfo(locked).isWritable()) locked = QStringLiteral("/proc/1");

  struct Case {
    QJsonObject arguments;
    QString message;
  };
  std::vector<Case> cases = {
      {{}, "missing string 'path'"},
      {{{"path", QJsonValue::Null}}, "missing string 'path'"},
      {{{"path", 5}}, "'path' must be a string"},
      {{{"path", "   "}}, "path must not be empty"},
      {{{"path", folder + "/nowhere/cut.mp4"}}, "parent directory does not exist: " + folder + "/nowhere"},
      {{{"path", existing + "/cut.mp4"}}, "parent directory does not exist: " + existing},
      {{{"path", folder}}, "path is a directory, not a file: " + folder},
      {{{"path", existing}}, "a file already exists at " + existing + " — pass overwrite:true to replace it"},
      {{{"path", existing}, {"overwrite", false}},
       "a file already exists at " + existing + " — pass overwrite:true to replace it"},
      {{{"path", folder + "/new.mp4"}, {"overwrite", "yes"}}, "'overwrite' must be a boolean"},
      {{{"path", folder + "/new.mp4"}, {"format", "MP4"}}, "format must be one of mp4, mov, m4v"},
      {{{"path", folder + "/new.mp4"}, {"format", 4}}, "'format' must be a string"},
  };
  if (QFileInfo(locked).isDir() && !QFileInfo(locked).isWritable()) {
    cases.push_back({{{"path", locked + "/cut.mp4"}}, "parent directory is not writable: " + locked});
  } else {
    ADD_FAILURE() << "no unwritable folder to test with";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(failure("export_start", c.arguments), QStringLiteral("Invalid parameters: ") + c.message);
  }
  EXPECT_TRUE(exportJobs.empty());
  EXPECT_EQ(editor->exports().exportState().kind, EditorExport::ExportState::Kind::idle);
  EXPECT_EQ(editor->exports().pendingExportScope(), ExportScope::frameAtPlayhead(MediaTime::fromSeconds(1)));
  QFile::setPermissions(dir.path(QStringLiteral("locked")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // With overwrite the existing file is accepted; while that export runs every call is busy, even one
  // whose path or format the tool would refuse.
  EXPECT_EQ(call("export_start", {{"path", existing}, {"overwrite", true}}).value("state").toString(),
            QStringLiteral("preparing"));
  EXPECT_EQ(failure("export_start", {{"path", "   "}}), QStringLiteral("Busy: an export is already in progress"));
  exportJobs.back().onProgress(0.3);
  QCoreApplication::processEvents();
  EXPECT_EQ(failure("export_start", {{"path", existing}, {"format", "MP4"}}),
            QStringLiteral("Busy: an export is already in progress"));
  // Arguments that do not fit the tool's schema at all are refused before the tool runs, busy or not.
  EXPECT_EQ(failure("export_start", {}), QStringLiteral("Invalid parameters: missing string 'path'"));
  EXPECT_EQ(failure("export_start", {{"path", 5}}), QStringLiteral("Invalid parameters: 'path' must be a string"));
  EXPECT_EQ(exportJobs.size(), 1u);
}

TEST_F(TransportToolsEndpoint, ExportStartPicksTheContainerFromTheFormatOrTheExtension) {
  open();
  const QString home = dir.path(QStringLiteral("home"));
  QDir().mkpath(home + "/Movies");
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.toUtf8());
  struct Case {
    QJsonObject arguments;
    QString writtenTo;
    ExportContainer container;
  };
  const Case cases[] = {
      {{{"path", "~/Movies/cut.mov"}}, home + "/Movies/cut.mov", ExportContainer::mov},
      {{{"path", dir.path("upper.MOV")}}, dir.path("upper.MOV"), ExportContainer::mov},
      {{{"path", dir.path("clip.m4v")}}, dir.path("clip.m4v"), ExportContainer::m4v},
      {{{"path", dir.path("old.avi")}}, dir.path("old.avi"), ExportContainer::mp4},
      {{{"path", dir.path("bare")}}, dir.path("bare"), ExportContainer::mp4},
      {{{"path", dir.path("named.mp4")}, {"format", "mov"}}, dir.path("named.mp4"), ExportContainer::mov},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writtenTo.toStdString());
    call("export_start", c.arguments);
    ASSERT_FALSE(exportJobs.empty());
    EXPECT_EQ(exportJobs.back().destination, QUrl::fromLocalFile(c.writtenTo));
    EXPECT_EQ(exportJobs.back().options.container, c.container);
    endExport(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  }
  qputenv("HOME", oldHome);
  EXPECT_EQ(exportJobs.size(), std::size(cases));

  // The options are the project's defaults for its size and its timeline's colour and rate.
  const ExportOptions& options = exportJobs.back().options;
  EXPECT_EQ(options.outputDimensions(), QSize(1920, 1080));
  EXPECT_EQ(options.encoding, ExportEncoding::hevc) << "the timeline is 10-bit";
  EXPECT_EQ(options.bitDepth, ExportBitDepth::ten);
  EXPECT_EQ(options.projectFrameRate, 24.0);
  EXPECT_EQ(options.outputType, ExportOutputType::video);
}

// A path ending in .wav, .m4a or .flac exports the sound only, in that format. A format that asks for a
// movie under such a name, or a name of a picture or of a sound format that is not written, is refused
// before anything starts, instead of a movie being written under a name that says otherwise.
TEST_F(TransportToolsEndpoint, ExportStartWritesSoundFilesUnderSoundNamesAndRefusesMismatches) {
  open();
  struct Sound {
    QString name;
    ExportAudioCodec codec;
  };
  const Sound sounds[] = {
      {"mix.wav", ExportAudioCodec::lpcm}, {"MIX.M4A", ExportAudioCodec::aac}, {"mix.flac", ExportAudioCodec::flac}};
  for (const Sound& sound : sounds) {
    SCOPED_TRACE(sound.name.toStdString());
    EXPECT_EQ(call("export_start", {{"path", dir.path(sound.name)}}).value("state").toString(),
              QStringLiteral("preparing"));
    ASSERT_FALSE(exportJobs.empty());
    EXPECT_EQ(exportJobs.back().destination, QUrl::fromLocalFile(dir.path(sound.name)));
    EXPECT_EQ(exportJobs.back().options.outputType, ExportOutputType::audio);
    EXPECT_EQ(exportJobs.back().options.audio.codec, sound.codec);
    endExport(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  }

  struct Refusal {
    QJsonObject arguments;
    QString message;
  };
  const Refusal refusals[] = {
      {{{"path", dir.path("mix.wav")}, {"format", "mp4"}},
       "format mp4 writes a movie, but path ends in .wav — leave out format to export the sound only, or give a path "
       "ending in .mp4"},
      {{{"path", dir.path("frame.png")}},
       "path ends in .png, but export_start writes movies (.mp4, .mov, .m4v) and sound files (.wav, .m4a, .flac)"},
      {{{"path", dir.path("song.mp3")}, {"format", "mov"}},
       "path ends in .mp3, but export_start writes movies (.mp4, .mov, .m4v) and sound files (.wav, .m4a, .flac)"},
      // A camera's raw name the system's types do not know is a picture's all the same.
      {{{"path", dir.path("shot.3fr")}},
       "path ends in .3fr, but export_start writes movies (.mp4, .mov, .m4v) and sound files (.wav, .m4a, .flac)"},
  };
  const std::size_t started = exportJobs.size();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(QJsonDocument(refusal.arguments).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(failure("export_start", refusal.arguments), QStringLiteral("Invalid parameters: ") + refusal.message);
  }
  EXPECT_EQ(exportJobs.size(), started);
}

TEST_F(TransportToolsEndpoint, ExportStatusFollowsTheExportOfTheWholeTimeline) {
  CanvasCard card;
  card.id = uuid(30);
  card.kind = CardKind::image;
  card.worldSize = {100, 100};
  open({}, {card});
  EXPECT_EQ(call("export_status"), QJsonObject({{"state", "idle"}}));

  // The timeline is empty, so the file has no sound, which every answer says from the start.
  const auto silent = [](QJsonObject status) {
    status.insert("mixIsEmpty", true);
    status.insert("warning", kNothingAudible);
    return status;
  };
  editor->exports().setPendingExportScope(ExportScope::canvasCard(card.id));
  const QString target = dir.path("cut.mp4");
  EXPECT_EQ(call("export_start", {{"path", target}}), silent({{"state", "preparing"}, {"checkingMedia", true}}));
  EXPECT_EQ(editor->exports().pendingExportScope(), ExportScope::canvasCard(card.id)) << "the dialog's scope is kept";
  ASSERT_EQ(exportJobs.size(), 1u);
  EXPECT_EQ(exportJobs[0].timeline, liveTimeline()) << "the whole timeline, not the card";
  waitForTheMediaCheck();
  EXPECT_EQ(call("export_status"), silent({{"state", "preparing"}}));

  exportJobs[0].onProgress(0.5);
  QCoreApplication::processEvents();
  EXPECT_EQ(call("export_status"), silent({{"state", "exporting"}, {"progress", 0.5}}));
  endExport(QUrl::fromLocalFile(target));
  EXPECT_EQ(call("export_status"), silent({{"state", "finished"}, {"path", target}}));
  EXPECT_EQ(call("export_status"), silent({{"state", "finished"}, {"path", target}})) << "it stays finished";

  // A finished export does not block the next one; a failure shows its message.
  EXPECT_EQ(call("export_start", {{"path", target}, {"overwrite", true}}).value("state").toString(),
            QStringLiteral("preparing"));
  waitForTheMediaCheck();
  endExport(std::nullopt, std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("disk full"))));
  QJsonObject failed = silent({{"state", "failed"}, {"message", "Export failed: disk full"}});
  EXPECT_EQ(call("export_status"), failed);
  EXPECT_TRUE(undoLabels().isEmpty()) << "an export is no project edit";
}

// A timeline whose only sound is switched off exports without a sound stream; the agent is told, of the file as it
// was written: an unmute on the timeline afterwards changes nothing of it, and the next export sounds. The song's
// file is there, so nothing else is said.
TEST_F(TransportToolsEndpoint, ExportStatusSaysWhenNothingOnTheTimelineIsAudible) {
  const Asset song = makeSongAsset(62, QStringLiteral("song.wav"), 4);
  ASSERT_FALSE(HasFailure());
  open({song});
  addMutedSong(60, true);

  EXPECT_EQ(call("export_start", {{"path", dir.path("silent.mp4")}}),
            QJsonObject({{"state", "preparing"}, {"checkingMedia", true}, {"mixIsEmpty", true},
                         {"warning", kNothingAudible}}));
  waitForTheMediaCheck();
  endExport(QUrl::fromLocalFile(dir.path("silent.mp4")));
  EXPECT_EQ(call("export_status"), QJsonObject({{"state", "finished"},
                                                {"path", dir.path("silent.mp4")},
                                                {"mixIsEmpty", true},
                                                {"warning", kNothingAudible}}));

  // Unmuted, the solo track sounds: the file written stays silent, and the next export's mix is not empty.
  Timeline timeline = liveTimeline();
  timeline.tracks.last().isMuted = false;
  editor->timelineState().commitTimeline(timeline);
  EXPECT_EQ(call("export_status").value("mixIsEmpty"), true) << "the silent file is said to have sound";
  EXPECT_EQ(call("export_start", {{"path", dir.path("sound.mp4")}}),
            QJsonObject({{"state", "preparing"}, {"checkingMedia", true}}));
  waitForTheMediaCheck();
  endExport(QUrl::fromLocalFile(dir.path("sound.mp4")));
  EXPECT_EQ(call("export_status"), QJsonObject({{"state", "finished"}, {"path", dir.path("sound.mp4")}}));
}

// export_start answers as the export starts, before the check of its media is back, whether that check is back
// before the answer is made (as on an idle machine) or only long after (a loaded one): one project, one answer.
// export_status names the clip whose file is gone once the check is back.
TEST_F(TransportToolsEndpoint, ExportStartAnswersTheSameHoweverSoonTheCheckOfItsMediaIsBack) {
  test::TestClipRecipe sounding;
  sounding.withAudio = true;
  const Asset here = makeMovieAsset(40, Asset::AssetType::video, QStringLiteral("here.mov"), sounding);
  const Asset gone = makeMovieAsset(41, Asset::AssetType::video, QStringLiteral("gone.mov"), sounding);
  ASSERT_FALSE(HasFailure());
  // Each check runs when the test says: at once, inside the call that starts the export, or once it has answered.
  bool holding = false;
  std::function<ExportMediaFindings()> heldCheck;
  auto held = std::make_shared<QPromise<ExportMediaFindings>>();
  mediaChecker = [&](std::function<ExportMediaFindings()> check) {
    if (!holding) return QtFuture::makeReadyFuture(check());
    heldCheck = std::move(check);
    held->start();
    return held->future();
  };
  open({here, gone});
  call("timeline_add_clip", {{"source", "asset"}, {"id", here.id.toString(QUuid::WithoutBraces)}, {"startTime", 0}});
  call("timeline_add_clip", {{"source", "asset"}, {"id", gone.id.toString(QUuid::WithoutBraces)}, {"startTime", 2}});
  ASSERT_TRUE(QFile::remove(gone.url->toLocalFile()));

  const QJsonObject answered{{"state", "preparing"}, {"checkingMedia", true}};
  const QJsonObject checked{{"state", "preparing"},
                            {"missingMedia", QJsonArray{"gone.mov"}},
                            {"warning", ExportEngine::missingMediaWarning({QStringLiteral("gone.mov")})}};
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "the check back after the answer" : "the check back before the answer");
    holding = slow;
    EXPECT_EQ(call("export_start", {{"path", dir.path(slow ? "slow.mp4" : "quick.mp4")}}), answered);
    if (slow) {
      ASSERT_TRUE(heldCheck);
      EXPECT_EQ(call("export_status"), answered) << "named before the check was back";
      held->addResult(heldCheck());
      held->finish();
    }
    waitForTheMediaCheck();
    EXPECT_EQ(call("export_status"), checked);
    endExport(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  }
}

// An export whose file gets no sound stream says so however the timeline comes to be silent: with a title or a picture
// alone at once, with a movie whose file holds no sound once the check of its media is back. A movie with sound beside
// that one is heard.
TEST_F(TransportToolsEndpoint, ExportSaysWhenItsFileGetsNoSoundStream) {
  test::TestClipRecipe withSound;
  withSound.withAudio = true;
  const Asset mute = makeMovieAsset(40, Asset::AssetType::video, QStringLiteral("mute.mov"), {});
  const Asset loud = makeMovieAsset(41, Asset::AssetType::video, QStringLiteral("loud.mov"), withSound);
  Asset still = makeAsset(42, Asset::AssetType::image, std::nullopt);
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(still.url->toLocalFile(), "PNG"));
  ASSERT_FALSE(HasFailure());
  open({mute, loud, still});
  const auto added = [](const Asset& asset, double at) {
    return std::pair<QString, QJsonObject>{
        "timeline_add_clip", {{"source", "asset"}, {"id", asset.id.toString(QUuid::WithoutBraces)}, {"startTime", at}}};
  };
  struct Case {
    const char* timeline;
    QList<std::pair<QString, QJsonObject>> adds;
    bool silentAtOnce;
    bool silent;
  };
  const Case cases[] = {
      {"a title alone", {{"timeline_add_text_clip", {{"text", "Hello"}, {"atTime", 0}}}}, true, true},
      {"a picture alone", {added(still, 0)}, true, true},
      {"a movie without sound", {added(mute, 0)}, false, true},
      {"a movie without sound and one with", {added(mute, 0), added(loud, 2)}, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeline);
    Timeline cleared = liveTimeline();
    for (Track& track : cleared.tracks) track.clips.clear();
    editor->timelineState().commitTimeline(cleared);
    for (const auto& [tool, arguments] : c.adds) call(tool, arguments);
    const QJsonObject started = call("export_start", {{"path", dir.path(QStringLiteral("out-%1.mp4").arg(++n))}});
    EXPECT_EQ(started.value("mixIsEmpty").toBool(), c.silentAtOnce) << QJsonDocument(started).toJson().toStdString();
    EXPECT_EQ(started.value("warning").toString(), c.silentAtOnce ? kNothingAudible : QString());
    waitForTheMediaCheck();
    const QJsonObject checked = call("export_status");
    EXPECT_EQ(checked.value("mixIsEmpty").toBool(), c.silent) << QJsonDocument(checked).toJson().toStdString();
    EXPECT_EQ(checked.value("warning").toString(), c.silent ? kNothingAudible : QString());
    EXPECT_FALSE(checked.contains("missingMedia"));
    endExport(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  }
}

// What tools/list tells an agent of export_start and export_status names every key their answers carry, through
// every state an export goes through, with the gaps of a missing file and a mix in which nothing sounds.
TEST_F(TransportToolsEndpoint, TheExportToolsDescriptionsNameEveryKeyOfTheirAnswers) {
  // Each check of the media is back once the export's first status has been asked for, which then says it runs.
  std::vector<std::shared_ptr<QPromise<ExportMediaFindings>>> checks;
  mediaChecker = [&](std::function<ExportMediaFindings()>) {
    checks.push_back(std::make_shared<QPromise<ExportMediaFindings>>());
    checks.back()->start();
    return checks.back()->future();
  };
  open();
  // A muted song: the export writes no sound stream, and leaves the song's clip as a gap once its file is gone.
  addMutedSong(70, false);

  // Every key of every answer, by tool; a key two answers carry counts once.
  std::map<QString, QJsonObject> keys;
  const auto answer = [&](const QString& tool, const QJsonObject& arguments = {}) {
    const QJsonObject result = call(tool, arguments);
    for (auto it = result.begin(); it != result.end(); ++it) keys[tool].insert(it.key(), it.value());
    return result;
  };
  const auto exportTo = [&](const QString& name) {
    EXPECT_EQ(answer("export_start", {{"path", dir.path(name)}, {"overwrite", true}}).value("state"), "preparing");
    EXPECT_EQ(answer("export_status").value("state"), "preparing");
    ASSERT_FALSE(checks.empty());
    checks.back()->addResult(ExportMediaFindings{});
    checks.back()->finish();
    ASSERT_FALSE(exportJobs.empty());
    exportJobs.back().onMissingMedia({QStringLiteral("song.m4a")});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return answer("export_status").contains("missingMedia"); }, test::kHangMilliseconds));
  };
  answer("export_status");
  exportTo(QStringLiteral("gaps.mp4"));
  exportJobs.back().onProgress(0.5);
  QCoreApplication::processEvents();
  EXPECT_EQ(answer("export_status").value("state"), "exporting");
  endExport(QUrl::fromLocalFile(dir.path(QStringLiteral("gaps.mp4"))));
  EXPECT_EQ(answer("export_status").value("state"), "finished");
  exportTo(QStringLiteral("failing.mp4"));
  endExport(std::nullopt, std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("disk full"))));
  EXPECT_EQ(answer("export_status").value("state"), "failed");
  // Every key the status can carry came in some answer.
  EXPECT_EQ(keys["export_status"].keys(),
            (QStringList{"checkingMedia", "message", "missingMedia", "mixIsEmpty", "path", "progress", "state",
                         "warning"}));

  for (const auto& [tool, carried] : keys) {
    EXPECT_EQ(keysNotNamedByDescription(tool, carried), QStringList{}) << qPrintable(tool);
  }
}

// An export that takes a picture into sRGB's colours though it holds wider ones (one too large to keep them in memory
// at the size it is drawn) says so in export_status's `warning` while it runs and once it has finished, beside its
// other warnings.
TEST_F(TransportToolsEndpoint, ExportStatusSaysWhichPicturesTheExportTakesIntoSrgbsColours) {
  open();
  EXPECT_EQ(call("export_start", {{"path", dir.path("wide.mov")}}).value("state"), "preparing");
  ASSERT_FALSE(exportJobs.empty());
  exportJobs.back().onNarrowedColours({QStringLiteral("panorama.jpg"), QStringLiteral("pano.heic")});
  exportJobs.back().onProgress(0.5);
  const QString said = QStringLiteral(
      "Colours cut to sRGB's: panorama.jpg, pano.heic. The pictures are too large to keep their wide colours and HDR "
      "light in memory at the size the export draws them, so they are taken as SDR.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return call("export_status").value("warning").toString().contains(said); },
                              test::kHangMilliseconds))
      << QJsonDocument(call("export_status")).toJson().toStdString();
  endExport(QUrl::fromLocalFile(dir.path(QStringLiteral("wide.mov"))));
  const QJsonObject finished = call("export_status");
  EXPECT_EQ(finished.value("state"), "finished");
  EXPECT_TRUE(finished.value("warning").toString().contains(said))
      << finished.value("warning").toString().toStdString();
}

// Renders asked for all at once, with edits of the same timeline among them, each get their frame: the
// calls queue on the main thread while every render reads its own copy of the timeline off it.
TEST_F(TransportToolsEndpoint, RenderFrameAnswersRendersSentTogetherWithEdits) {
  test::TestClipRecipe desc;
  desc.size = QSize(128, 96);
  desc.frameCount = 48;
  desc.framesPerSecond = 24;
  const Asset movie = makeMovieAsset(40, Asset::AssetType::video, QStringLiteral("shot.mp4"), desc);
  ASSERT_FALSE(HasFailure());
  open({movie});
  const QString movieID = movie.id.toString(QUuid::WithoutBraces);
  call("timeline_add_clip", {{"source", "asset"}, {"id", movieID}, {"startTime", 0}});
  const QJsonObject second = call("timeline_add_clip", {{"source", "asset"}, {"id", movieID}, {"startTime", 2}});
  call("timeline_add_text_clip", {{"text", "Hello"}, {"atTime", 0.5}});
  for (int round = 0; round < 2; ++round) {
    QList<std::pair<QString, QJsonObject>> calls;
    for (int i = 0; i < 4; ++i) calls.append({"render_frame", QJsonObject{{"time", round + i}, {"max_dimension", 64}}});
    calls.insert(2, {"timeline_move_clip", QJsonObject{{"clipID", second.value("id")}, {"startTime", 2.5 + round}}});
    calls.insert(4, {"timeline_add_text_clip", QJsonObject{{"text", QStringLiteral("T%1").arg(round)}, {"atTime", 1}}});
    const QList<QJsonObject> results = callConcurrently(calls);
    ASSERT_EQ(results.size(), calls.size());
    for (int i = 0; i < results.size(); ++i) {
      EXPECT_FALSE(results[i].value("isError").toBool())
          << calls[i].first.toStdString() << ": " << test::toolErrorOf(results[i]).toStdString();
    }
    scheduler->advance(0ms);
  }
}

// A render's time limit runs from when a worker takes it up, so work that fills the application's shared pool
// (previews, saves, sweeps) only delays it; the wait for a worker has a bound of its own.
TEST_F(TransportToolsEndpoint, RenderFrameTimesItsRenderNotItsWaitForAWorker) {
  open();
  call("timeline_add_text_clip", {{"text", "Hello"}, {"atTime", 0}});
  QThreadPool* shared = &vorn::workpools::quickJobs();
  QSemaphore release;
  const auto fillPool = [&] { return occupySharedPool(release); };
  const auto send = [&](QTcpSocket& socket) {
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{"jsonrpc", "2.0"},
                        {"id", ++nextID},
                        {"method", "tools/call"},
                        {"params", QJsonObject{{"name", "render_frame"}, {"arguments", QJsonObject{{"time", 0.5}}}}}})
            .toJson(QJsonDocument::Compact);
    socket.connectToHost(QHostAddress::LocalHost, *server->port());
    socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server->token().toUtf8() +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  };
  const auto resultOf = [](QTcpSocket& socket, QByteArray& received, int waitMs) {
    (void)QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          return test::isWholeAnswer(received);
        },
        waitMs);
    return test::mcpResultOf(received);
  };

  // Queued past its render limit behind a full pool, the render is still waiting, not timed out; it runs
  // once a worker frees up.
  TransportTools::setRenderTimeouts(std::chrono::milliseconds(1500), std::chrono::seconds(60));
  int busy = fillPool();
  QTcpSocket waiting;
  QByteArray received;
  send(waiting);
  EXPECT_TRUE(resultOf(waiting, received, 2500).isEmpty())
      << "answered while every worker was busy: " << received.toStdString();
  // The render itself may take long on a loaded machine; only the wait was under test.
  TransportTools::setRenderTimeouts(std::chrono::seconds(60), std::chrono::seconds(60));
  release.release(busy);
  QJsonObject result = resultOf(waiting, received, 60000);
  EXPECT_FALSE(result.value("isError").toBool()) << test::toolErrorOf(result).toStdString();
  EXPECT_TRUE(result.value("structuredContent").toObject().contains("path"));
  shared->waitForDone();

  // A pool that never frees up ends the call with a clear error rather than holding every later call.
  TransportTools::setRenderTimeouts(std::chrono::seconds(20), std::chrono::milliseconds(300));
  busy = fillPool();
  QTcpSocket stuck;
  received.clear();
  send(stuck);
  result = resultOf(stuck, received, 10000);
  release.release(busy);
  shared->waitForDone();
  EXPECT_TRUE(result.value("isError").toBool());
  EXPECT_EQ(test::toolErrorOf(result).toStdString(),
            "Internal error: render_frame found no free worker within 0.3s rendering time=0.5s");
}

// While a frame renders, reads answer at once: the render waits on its worker, not in front of them.
TEST_F(TransportToolsEndpoint, ReadsAnswerWhileAFrameRenders) {
  open();
  call("timeline_add_text_clip", {{"text", "Hello"}, {"atTime", 0}});
  // Every worker of the shared pool busy, so the render waits for one for as long as the test likes.
  QSemaphore release;
  const int busy = occupySharedPool(release);
  QTcpSocket rendering;
  rendering.connectToHost(QHostAddress::LocalHost, *server->port());
  rendering.write(test::mcpRequest(server->token(), ++nextID, "tools/call",
                                   {{"name", "render_frame"}, {"arguments", QJsonObject{{"time", 0.5}}}}));
  ASSERT_TRUE(rendering.waitForBytesWritten(test::kHangMilliseconds));

  // The render answers only once a worker is free, or when it gives up waiting for one: a read answered before it
  // did not wait behind it. How soon it answers is measured by bench_agent (BM_ObserveThroughTheAgentEndpoint).
  const QJsonObject observed = call("observe");
  EXPECT_EQ(observed.value("clipCount").toInt(), 1);
  rendering.waitForReadyRead(0);
  EXPECT_EQ(rendering.bytesAvailable(), 0) << "the render was still waiting for a worker";

  release.release(busy);
  QByteArray received;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += rendering.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        return headEnd >= 0 && QJsonDocument::fromJson(received.mid(headEnd + 4)).isObject();
      },
      60000));
  const QJsonObject rendered = test::mcpResultOf(received);
  EXPECT_FALSE(rendered.value("isError").toBool()) << test::toolErrorOf(rendered).toStdString();
  vorn::workpools::waitForDone();
}

// A quit stops a frame render rather than wait for it: the render's end is heard through the application, whose quit
// it hears too, and a render that has not begun when the application quits never begins.
TEST_F(TransportToolsEndpoint, ARenderTheApplicationQuitsDuringNeverBegins) {
  open();
  call("timeline_add_text_clip", {{"text", "Hello"}, {"atTime", 0}});
  QSemaphore release;
  const int busy = occupySharedPool(release);
  QTcpSocket rendering;
  rendering.connectToHost(QHostAddress::LocalHost, *server->port());
  rendering.write(test::mcpRequest(server->token(), ++nextID, "tools/call",
                                   {{"name", "render_frame"}, {"arguments", QJsonObject{{"time", 0.5}}}}));
  ASSERT_TRUE(rendering.waitForBytesWritten(test::kHangMilliseconds));
  // Calls start in arrival order: once a later read has answered, the render has been taken up.
  EXPECT_EQ(call("observe").value("clipCount").toInt(), 1);

  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
  QCoreApplication::exec();
  release.release(busy);
  QByteArray received;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += rendering.readAll();
        return test::isWholeAnswer(received);
      },
      60000));
  const QJsonObject rendered = test::mcpResultOf(received);
  EXPECT_TRUE(rendered.value("isError").toBool());
  EXPECT_EQ(test::toolErrorOf(rendered).toStdString(),
            "Internal error: render_frame failed: cancelled before it started");
  vorn::workpools::waitForDone();
}

// The frames of this process in the temporary folder.
QStringList renderedFrameFiles() {
  return QDir(QDir::tempPath())
      .entryList({QStringLiteral("vorn-agent-render-frame-%1-*.png").arg(QCoreApplication::applicationPid())},
                 QDir::Files);
}

// Only the last answered frame stays in the temporary folder: a successful call removes the one before, and
// a render that failed or outran its time limit leaves nothing behind, also when it finishes late.
TEST_F(TransportToolsEndpoint, RenderFrameLeavesOnlyTheLastAnsweredFrame) {
  open();
  call("timeline_add_text_clip", {{"text", "Hello"}, {"atTime", 0}});
  const QString first = call("render_frame", {{"time", 0.5}, {"max_dimension", 64}}).value("path").toString();
  const QString last = call("render_frame", {{"time", 0.5}, {"max_dimension", 64}}).value("path").toString();
  EXPECT_FALSE(QFile::exists(first));
  ASSERT_TRUE(QFile::exists(last));

  TransportTools::setRenderTimeouts(std::chrono::milliseconds(1), std::chrono::seconds(60));
  const QString timedOut = failure("render_frame", {{"time", 0.5}});
  EXPECT_TRUE(timedOut.contains("timed out")) << timedOut.toStdString();
  // The late render finishes on its worker and reports back to the main thread.
  vorn::workpools::waitForDone();
  const QStringList kept{QFileInfo(last).fileName()};
  EXPECT_TRUE(QTest::qWaitFor([&] { return renderedFrameFiles() == kept; }, test::kHangMilliseconds))
      << renderedFrameFiles().join(' ').toStdString();
}

}  // namespace
}  // namespace vorn
