/*
 * Drives the editor's export from request to end: options and scope, the checks on destination and
 * media, the run, its cancel, dismissal or hand-over, and the options prepared for the dialog.
 * With the recording exporter, beginExport queues a job, settling the scheduler puts it into
 * `jobs`, and the test then plays the engine by calling the job's callbacks; `deliver` lets those
 * reports reach the editor. The job's `cancelled` flag is the way back, set when the export is to
 * stop. Tests that skip the settle step look at an export accepted but not yet started.
 */
#include "EditorStateFixture.h"
#include "editor/EditorExport.h"
#include "editor/OutlivingExport.h"
#include "mediasupport/TestClip.h"
#include "platform/CrashReporter.h"
#include "platform/MainThread.h"
#include "platform/media/MediaFile.h"
#include "render/export/ExportError.h"
#include "storage/ProjectDocumentIO.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::uuid;
using Kind = EditorExport::ExportState::Kind;

// The editor's exports driven through a recording exporter, so that every state change is the test's
// own doing; one test runs the real export engine to prove the wiring.
class EditorStateExportTest : public test::EditorStateFixture {
 protected:
  // The sample clip's file is a movie that decodes: one that does not is missing media to an export.
  void SetUp() override {
    test::EditorStateFixture::SetUp();
    test::TestClipRecipe movie;
    movie.frameCount = 48;
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a movie
    // that was not written.
    ASSERT_EQ(test::writeTestClip(mediaPath, movie), QString());
  }

  EditorState& open(const Project& project, bool realEngine = false, bool handsOn = false) {
    writeBundle(project);
    EditorState::Environment env = environment();
    // The recording exporter keeps the job and returns at once. Nothing progresses or ends until a
    // test calls the job's own callbacks.
    if (!realEngine) env.exporter = [this](EditorExportJob job) { jobs.push_back(std::move(job)); };
    // Without a receiver the editor stops its exports as it closes; with one it hands them on.
    // Tests choose the behaviour through this flag, and it has to be set before the editor is
    // built from `env`.
    if (handsOn) {
      env.receiveOutlivingExport = [this](std::shared_ptr<OutlivingExport> run) { outliving.push_back(run); };
    }
    editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    // Loading runs on the fixture's scheduler, so these steps are simulated time and cost no real
    // waiting.
    scheduler->advance(400ms);
    scheduler->advance(3000ms);
    // EXPECT rather than ASSERT: gtest's fatal checks return without a value, which a function
    // returning a reference cannot do.
    EXPECT_FALSE(editor->isLoadingProject());
    // Connected after loading, so `kinds` starts with the first change a test causes. It gets one
    // entry per signal, and the same kind can therefore stand twice in a row.
    QObject::connect(&editor->exports(), &EditorExport::exportStateChanged,
                     [this] { kinds.push_back(editor->exports().exportState().kind); });
    return *editor;
  }

  // Reports from the exporter reach the editor through the event loop.
  static void deliver() { QCoreApplication::processEvents(); }

  // Codec and container stay at their defaults, which the breadcrumbs report as H.264 and MP4.
  // Tests that need something else change their own copy.
  static ExportOptions videoOptions() {
    ExportOptions options(ProjectResolution{1920, 1080}, QStringLiteral("Rec. 709"), 8, ExportRange{});
    options.projectFrameRate = 24;
    return options;
  }

  // Only names a place in the test's folder; no file is made there. With the recording exporter, a
  // finished export therefore reports a file that nobody wrote.
  QUrl destination(const QString& name = QStringLiteral("cut.mp4")) const {
    return QUrl::fromLocalFile(dir.path(name));
  }

  // Jobs in the order they started. A reference into the vector is good only until the next export
  // is recorded, because push_back may move the elements.
  std::vector<EditorExportJob> jobs;
  std::vector<Kind> kinds;
  // Shared ownership: a run handed on stays alive here even after the editor is gone.
  std::vector<std::shared_ptr<OutlivingExport>> outliving;
};

TEST_F(EditorStateExportTest, IncompatibleOptionsFailWithTheCompatibilityMessageAndChangeNothingElse) {
  EditorState& state = open(sampleProject());
  state.timelineState().setPlaying(true);
  const int pausesBefore = player->pauses;
  // Set so that the refused export has something it could disturb; the scope must still be there
  // at the end, as playback must still be running.
  state.exports().setPendingExportScope(ExportScope::timelineClip(uuid(kClipID)));

  ExportOptions proResInMP4 = videoOptions();
  proResInMP4.encoding = ExportEncoding::proRes422;
  state.exports().beginExport(destination(), proResInMP4);
  // Settling gives a wrongly queued job the chance to appear, without which the check for no jobs
  // would prove little.
  scheduler->settle();
  EXPECT_EQ(state.exports().exportState(),
            EditorExport::ExportState::failed(
                QStringLiteral("These settings aren't compatible. Tap “Use compatible settings” "
                               "to adjust, then export again."),
                proResInMP4));
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(state.timelineState().isPlaying()) << "playback is not touched";
  EXPECT_EQ(player->pauses, pausesBefore);
  EXPECT_EQ(state.exports().pendingExportScope(), ExportScope::timelineClip(uuid(kClipID)));

  // FLAC counts as compatible: its only change is one the export makes by itself.
  ExportOptions flac = videoOptions();
  flac.outputType = ExportOutputType::audio;
  flac.audio.codec = ExportAudioCodec::flac;
  flac.audio.sampleRate = ExportAudioSampleRate::k96;
  // The earlier failed state does not block a new export: the state goes straight from failed to
  // preparing.
  state.exports().beginExport(destination(QStringLiteral("mix.flac")), flac);
  EXPECT_EQ(state.exports().exportState().kind, Kind::preparing);
}

TEST_F(EditorStateExportTest, AnAcceptedExportStopsPlaybackAndReportsProgressThenTheFile) {
  CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
  // The crash reporter is shared by the whole process. Resetting it in a destructor also covers an
  // ASSERT that leaves the test early, so no breadcrumbs leak into later tests.
  struct ReporterReset {
    ~ReporterReset() { CrashReporter::shared().resetForTesting(); }
  } reporterReset;
  EditorState& state = open(sampleProject());
  state.timelineState().setPlaying(true);
  const int pausesBefore = player->pauses;
  const ExportOptions options = videoOptions();
  state.exports().beginExport(destination(), options);

  // The start is stamped from the fixture's clock, not the real one, which lets whole states be
  // compared for equality.
  const QDateTime startedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
  EXPECT_EQ(state.exports().exportState(), EditorExport::ExportState::preparing(options, startedAt));
  EXPECT_FALSE(state.timelineState().isPlaying());
  // Compared with the count from before, so pauses made while the project was opened do not
  // matter; accepting the export adds exactly one.
  EXPECT_EQ(player->pauses, pausesBefore + 1);
  EXPECT_TRUE(jobs.empty()) << "the export starts after beginExport has returned";
  ASSERT_FALSE(CrashReporter::shared().breadcrumbs().isEmpty());
  EXPECT_EQ(CrashReporter::shared().breadcrumbs().last().message, QStringLiteral("export_started"));
  EXPECT_EQ(CrashReporter::shared().breadcrumbs().last().data.value(QStringLiteral("codec")), QStringLiteral("H.264"));

  scheduler->settle();
  // The sample's file holds no sound: the check of the media, once back, says the file gets no sound stream.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.exports().isCheckingExportMedia(); }, 60000));
  // Still preparing, but with the result of the media check added. That update is a state change
  // of its own, and the reason why preparing stands twice in the list of kinds at the end.
  EXPECT_EQ(state.exports().exportState(),
            EditorExport::ExportState::preparing(options, startedAt).withMixIsEmpty(true));
  ASSERT_EQ(jobs.size(), 1u);
  // A reference is enough here, because the second export asked for below is ignored and so
  // nothing is added to `jobs`.
  EditorExportJob& job = jobs[0];
  EXPECT_EQ(job.destination, destination());
  EXPECT_EQ(job.options, options);
  EXPECT_EQ(job.timeline, state.timelineState().timeline()) << "no pending scope: the whole live timeline";
  EXPECT_FALSE(job.cancelled->load());

  // Another export while this one runs is ignored without a message.
  state.exports().beginExport(destination(QStringLiteral("other.mp4")), options);
  // The ignored request would show up as a second job once the scheduler has run.
  scheduler->settle();
  EXPECT_EQ(jobs.size(), 1u);

  job.onProgress(0.25);
  deliver();
  EXPECT_EQ(state.exports().exportState(),
            EditorExport::ExportState::exporting(0.25, options, startedAt).withMixIsEmpty(true));
  job.onProgress(0.5);
  deliver();
  EXPECT_DOUBLE_EQ(state.exports().exportState().progress, 0.5);

  // The clock moves only by hand: 2.5 seconds between start and end become the 2500 in the
  // breadcrumb's elapsed_ms.
  clockSeconds += 2.5;
  job.onFinished(destination(), nullptr);
  deliver();
  EXPECT_EQ(state.exports().exportState(),
            EditorExport::ExportState::finished(destination(), options).withMixIsEmpty(true));
  const CrashReporter::Breadcrumb completed = CrashReporter::shared().breadcrumbs().last();
  EXPECT_EQ(completed.message, QStringLiteral("export_completed"));
  EXPECT_EQ(completed.data.value(QStringLiteral("elapsed_ms")), QStringLiteral("2500"));
  EXPECT_EQ(completed.data.value(QStringLiteral("container")), QStringLiteral("MP4"));

  // A late report never revives a finished export.
  job.onProgress(0.9);
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::finished);
  // In order: accepted, media check back, progress 0.25, progress 0.5, finished. The late 0.9 adds
  // no sixth entry, so it is dropped without even a signal.
  EXPECT_EQ(kinds,
            (std::vector<Kind>{Kind::preparing, Kind::preparing, Kind::exporting, Kind::exporting, Kind::finished}));
  EXPECT_FALSE(events.contains(QStringLiteral("export_failed")));
}

// One of two clips has lost its file: the export goes ahead with a gap where it is, and says so from the
// moment it starts to its end, not only in the log. A range that leaves the clip out has nothing to say.
TEST_F(EditorStateExportTest, AnExportWithAClipWhoseFileIsGoneNamesItFromStartToEnd) {
  Project project = sampleProject();
  Asset gone = project.assets[0];
  gone.id = uuid(kAssetID + 1);
  gone.name = QStringLiteral("gone");
  // No file is ever written at this path, which is what makes the clip's media missing.
  gone.url = QUrl::fromLocalFile(dir.path(QStringLiteral("media/gone.mov")));
  project.assets.append(gone);
  Clip second = project.timeline.tracks[0].clips[0];
  second.id = uuid(kClipID + 1);
  second.assetID = gone.id;
  // The first clip covers 0 to 4, so the second follows it directly and a range of 0 to 4 leaves
  // it out.
  second.startTime = 4;
  second.name = QStringLiteral("Gone Take");
  project.timeline.tracks[0].clips.append(second);
  EditorState& state = open(project);
  // Named as the timeline shows the clip, not by its file.
  const QStringList named{QStringLiteral("Gone Take")};

  ExportOptions options = videoOptions();
  // The answer comes through a future, and qWaitFor keeps the event loop running until it is
  // there. The options are passed in, so the same question can be asked for a range or for sound
  // alone without beginning an export.
  const auto missing = [&](const ExportOptions& asked) {
    const QFuture<QStringList> judged = state.exports().exportMissingMedia(asked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return judged.isFinished(); }, 60000));
    // A future that ended without a result gives a text no expectation matches. An empty list
    // would instead read as nothing missing.
    return judged.resultCount() > 0 ? judged.result() : QStringList{QStringLiteral("no answer")};
  };
  EXPECT_EQ(missing(options), named) << "the export screen's warning";
  ExportOptions firstOnly = options;
  // The range ends at 4, exactly where the clip without a file starts. Touching at that instant
  // does not count as using it.
  firstOnly.range = ExportRange{ExportRangeKind::custom, 0, 4};
  EXPECT_TRUE(missing(firstOnly).isEmpty());
  ExportOptions sound = options;
  sound.outputType = ExportOutputType::audio;
  EXPECT_EQ(missing(sound), named) << "its sound is a silent gap";

  state.exports().beginExport(destination(), options);
  EXPECT_EQ(state.exports().exportState().kind, Kind::preparing);
  // The check of the export's media runs off the main thread; the export is still preparing when it is back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.exports().isCheckingExportMedia(); }, 60000));
  EXPECT_EQ(state.exports().exportState().kind, Kind::preparing);
  EXPECT_EQ(state.exports().exportState().missingMedia, named);
  // From here the list has to survive each change of state: progress and the end report carry no
  // names, so the editor must bring them along itself.
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0].onProgress(0.5);
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::exporting);
  EXPECT_EQ(state.exports().exportState().missingMedia, named);
  jobs[0].onFinished(destination(), nullptr);
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::finished);
  EXPECT_EQ(state.exports().exportState().missingMedia, named) << "a finished export with a gap is no plain success";
  state.exports().dismissExport();
  EXPECT_TRUE(state.exports().exportState().missingMedia.isEmpty());
}

TEST_F(EditorStateExportTest, FailuresBecomeSentencesForTheUserAndOneFailureEvent) {
  // Pairs what the exporter throws with what the user gets to see. The error travels as an
  // exception_ptr, the form in which onFinished takes it.
  struct FailureCase {
    const char* name;
    std::exception_ptr error;
    Kind kind;
    QString message;
  };
  // An ExportError brings its own sentence, while the runtime_error's technical text is replaced
  // by a general one. Cancelling ends in idle with no message at all.
  const FailureCase cases[] = {
      {"engine failure", std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("disk full"))), Kind::failed,
       QStringLiteral("Export failed: disk full")},
      {"no video", std::make_exception_ptr(ExportError(ExportError::Kind::noVideoComposition)), Kind::failed,
       QStringLiteral("The timeline has no video to render. Add a video clip to the timeline before exporting.")},
      {"technical text", std::make_exception_ptr(std::runtime_error("Error Domain=NSOSStatusErrorDomain Code=-12")),
       Kind::failed, QStringLiteral("Export failed. Please try again.")},
      {"cancelled", std::make_exception_ptr(ExportError::cancelled()), Kind::idle, QString()},
  };
  EditorState& state = open(sampleProject());
  ExportOptions options = videoOptions();
  options.container = ExportContainer::mov;
  // The cases share one editor, so each one after the first also starts from the state the case
  // before it left behind.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, or the event of an earlier failure would still be found when the
    // cancelled case checks that there is none.
    events.clear();
    state.exports().beginExport(destination(QStringLiteral("cut.mov")), options);
    scheduler->settle();
    // The last job is the one this pass has just started; the ended jobs of earlier passes stay in
    // front of it.
    jobs.back().onFinished(std::nullopt, c.error);
    deliver();
    EXPECT_EQ(state.exports().exportState().kind, c.kind);
    EXPECT_EQ(state.exports().exportState().message, c.message);
    if (c.kind == Kind::idle) {
      EXPECT_FALSE(events.contains(QStringLiteral("export_failed"))) << "a cancellation is no failure";
      continue;
    }
    // The failed state keeps the options it was asked for, not just the message.
    EXPECT_EQ(state.exports().exportState().options, options);
    const QVariantMap event = events.value(QStringLiteral("export_failed"));
    EXPECT_EQ(event.value(QStringLiteral("output_type")), QStringLiteral("video"));
    EXPECT_EQ(event.value(QStringLiteral("codec")), QStringLiteral("H.264"));
    EXPECT_EQ(event.value(QStringLiteral("container")), QStringLiteral("MOV"));
    EXPECT_EQ(event.value(QStringLiteral("resolution")), QStringLiteral("1920x1080"));
    EXPECT_EQ(event.value(QStringLiteral("backend")), QStringLiteral("local"));
  }
  EXPECT_EQ(jobs.size(), 4u) << "a failed export does not block the next";
}

// The editor on its own, with nobody to hand its exports to as it closes: the close stops them.
TEST_F(EditorStateExportTest, ClosingStopsTheExportWhichThenEndsIdle) {
  EditorState& state = open(sampleProject());
  state.exports().beginExport(destination(), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  // Closing only raises the job's flag. The exporter still has to report its end, which the test
  // does by hand below.
  state.close();
  EXPECT_TRUE(jobs[0].cancelled->load());
  jobs[0].onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
}

TEST_F(EditorStateExportTest, ClosingBeforeTheExportBeganNeverStartsIt) {
  EditorState& state = open(sampleProject());
  state.exports().beginExport(destination(), videoOptions());
  // Comes before the scheduler has settled, so the export is accepted but its job was not made
  // yet. With no exporter to report an end, the state has to become idle by itself.
  state.close();
  scheduler->settle();
  deliver();
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
}

TEST_F(EditorStateExportTest, ReleasingTheEditorStopsItsExport) {
  open(sampleProject()).exports().beginExport(destination(), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  // Reports are sent through this job after the editor is destroyed, so its callbacks must not
  // depend on the editor being there.
  EditorExportJob job = jobs[0];
  editor.reset();
  EXPECT_TRUE(job.cancelled->load());
  // Its late reports find no editor and are dropped.
  job.onProgress(0.5);
  job.onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  deliver();
}

TEST_F(EditorStateExportTest, TheEndOfAReplacedExportNeverReachesTheNextOne) {
  EditorState& state = open(sampleProject());
  const ExportOptions first = videoOptions();
  state.exports().beginExport(destination(), first);
  scheduler->settle();
  jobs[0].onFinished(destination(), nullptr);
  deliver();
  ASSERT_EQ(state.exports().exportState().kind, Kind::finished);

  // A different container tells the two exports apart, so the options checked at the end show
  // whose state is being held.
  ExportOptions second = videoOptions();
  second.container = ExportContainer::mov;
  state.exports().beginExport(destination(QStringLiteral("again.mov")), second);
  EXPECT_TRUE(jobs[0].cancelled->load()) << "starting anew lets go of the last task";
  // Whatever the first exporter still reports belongs to an export that is over.
  jobs[0].onProgress(0.9);
  // A cancelled end would turn a running export into idle. Were it taken for the second export's
  // own, the preparing state below would be lost.
  jobs[0].onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::preparing);
  EXPECT_EQ(state.exports().exportState().options, second);
}

TEST_F(EditorStateExportTest, PendingScopeDecidesWhatIsRendered) {
  Project project = sampleProject();
  // The track now holds one clip from 0 to 4 and another from 4 to 6; the numbers expected below
  // follow from these two spans.
  Clip second = project.timeline.tracks[0].clips[0];
  second.id = uuid(21);
  second.startTime = 4;
  second.duration = 2;
  project.timeline.tracks[0].clips.append(second);
  Asset music;
  music.id = uuid(41);
  music.type = Asset::AssetType::audio;
  music.name = QStringLiteral("Song");
  music.duration = 10;
  music.createdAt = project.createdAt;
  project.assets.append(music);
  CanvasCard song;
  song.id = uuid(11);
  song.assetID = music.id;
  song.kind = CardKind::music;
  song.worldSize = {200, 100};
  Modifier speed;
  speed.id = uuid(60);
  speed.kindID = QStringLiteral("audio.speed");
  speed.parameters.setValue(QStringLiteral("speed"), ModifierValue::makeDouble(2));
  // Both modifiers carry speed 2 and only the second is enabled. Applying the two together would
  // play the song at 4 times its speed and give 2.5 seconds instead of the 5 expected below.
  Modifier off = speed;
  off.id = uuid(61);
  off.isEnabled = false;
  song.modifiers = {off, speed};
  project.canvas.cards.append(song);
  EditorState& state = open(project);
  // The reference for the fallbacks: wherever a scope cannot be narrowed, the answer must equal
  // this whole timeline.
  const Timeline live = state.timelineState().timeline();

  // A clip scope renders every track within the clip's span, moved to 0; the range is reset.
  state.exports().setPendingExportScope(ExportScope::timelineClip(uuid(21)));
  // The clip scope and the custom range compete here. The clip wins: its span 4 to 6 becomes a
  // timeline of 2 seconds, where the range would have left 1.
  ExportOptions options = videoOptions();
  options.range = {ExportRangeKind::custom, 1, 2};
  state.exports().beginExport(destination(), options);
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_DOUBLE_EQ(jobs[0].timeline.duration(), 2);
  EXPECT_EQ(jobs[0].timeline.tracks[0].clips.size(), 1);
  // The cut timeline already begins at 0, so a range kept from the uncut one would cut it a second
  // time. It is reset in the job and in the state alike.
  EXPECT_EQ(jobs[0].options.range, ExportRange{});
  EXPECT_EQ(state.exports().exportState().options->range, ExportRange{});
  EXPECT_EQ(state.exports().pendingExportScope(), ExportScope::timelineClip(uuid(21))) << "the scope is kept";

  // The options are passed in and changed: resolveExportTimeline resets their range once it has
  // cut the timeline, and leaves it alone when it falls back to the whole.
  ExportOptions resolved = options;
  EXPECT_EQ(state.exports().resolveExportTimeline(ExportScope::timelineClip(uuid(99)), resolved), live)
      << "a vanished clip falls back to the whole timeline";
  // Still the custom range 1 to 2, which the next call then applies to the project: 2 - 1 = 1
  // second.
  EXPECT_EQ(resolved.range, options.range);
  EXPECT_DOUBLE_EQ(state.exports().resolveExportTimeline(ExportScope::project(), resolved).duration(), 1)
      << "a custom range cuts the project";
  EXPECT_EQ(resolved.range, ExportRange{});
  // A selection range has no times of its own; they come from the selected clips. With none
  // selected the whole timeline is returned, and the range keeps its kind.
  resolved.range = {ExportRangeKind::currentSelection, 0, 0};
  EXPECT_EQ(state.exports().resolveExportTimeline(ExportScope::project(), resolved), live) << "nothing selected";
  EXPECT_EQ(resolved.range.kind, ExportRangeKind::currentSelection);
  // The selected clip runs from 4 to 6, so the same range now gives 2 seconds.
  state.timelineState().setSelectedClipIDs({uuid(21)});
  EXPECT_DOUBLE_EQ(state.exports().resolveExportTimeline(ExportScope::project(), resolved).duration(), 2);
  EXPECT_EQ(state.exports().resolveExportTimeline(ExportScope::frameAtPlayhead(MediaTime::fromSeconds(1)), resolved),
            live);

  // A card renders on its own; a music card plays at its first enabled speed.
  resolved.range = {ExportRangeKind::custom, 1, 2};
  const Timeline card = state.exports().resolveExportTimeline(ExportScope::canvasCard(uuid(11)), resolved);
  ASSERT_EQ(card.tracks.size(), 1);
  EXPECT_EQ(card.tracks[0].name, QStringLiteral("Card Audio"));
  EXPECT_EQ(card.tracks[0].type, Track::TrackType::audio);
  ASSERT_EQ(card.tracks[0].clips.size(), 1);
  const Clip& clip = card.tracks[0].clips[0];
  // The song's 10 seconds at speed 2 take up 5 on the timeline, while sourceDuration still counts
  // the 10 seconds of media that are played.
  EXPECT_DOUBLE_EQ(clip.duration, 5);
  EXPECT_DOUBLE_EQ(clip.sourceDuration, 10);
  EXPECT_EQ(clip.name, QStringLiteral("Song"));
  EXPECT_EQ(clip.mediaKind, CardKind::music);
  EXPECT_EQ(card.settings, live.settings);
  EXPECT_EQ(resolved.range, ExportRange{});

  // A video card whose media was never probed still exports, for a moment.
  const Timeline unprobed =
      state.exports().resolveExportTimeline(ExportScope::canvasCard(uuid(kCardID)), resolved);
  ASSERT_EQ(unprobed.tracks.size(), 1);
  EXPECT_EQ(unprobed.tracks[0].name, QStringLiteral("Card Video"));
  // The sample's asset has no known duration. A clip of length 0 would leave nothing to render, so
  // a thousandth of a second stands in.
  EXPECT_DOUBLE_EQ(unprobed.tracks[0].clips[0].duration, 0.001);
  EXPECT_EQ(unprobed.tracks[0].clips[0].name, QStringLiteral("Card"));
}

TEST_F(EditorStateExportTest, PendingScopeSignalsOnlyRealChanges) {
  EditorState& state = open(sampleProject());
  int changes = 0;
  QObject::connect(&state.exports(), &EditorExport::pendingExportScopeChanged, [&] { ++changes; });
  // 1/2 and 300/600 are both half a second. The comparison is of instants, so the second call
  // sends no signal.
  state.exports().setPendingExportScope(ExportScope::frameAtPlayhead(MediaTime(1, 2)));
  state.exports().setPendingExportScope(ExportScope::frameAtPlayhead(MediaTime(300, 600)));
  EXPECT_EQ(changes, 1) << "the same instant at another timescale is the same scope";
  state.exports().setPendingExportScope(std::nullopt);
  // Clearing what is already clear is no change either, which leaves the total at 2: one for
  // setting, one for clearing.
  state.exports().setPendingExportScope(std::nullopt);
  EXPECT_EQ(changes, 2);
}

TEST_F(EditorStateExportTest, CancelStopsTheExportAndDismissForgetsItWithoutStopping) {
  EditorState& state = open(sampleProject());
  state.exports().beginExport(destination(), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  // Cancelling only asks: the flag goes up and the state stays until the exporter reports back.
  // Until then the export is still one that runs.
  state.exports().cancelExport();
  EXPECT_TRUE(jobs[0].cancelled->load());
  EXPECT_EQ(state.exports().exportState().kind, Kind::preparing) << "the export's own end reports the cancel";
  jobs[0].onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);

  // Closing the card of a running export lets it run on, and its later reports stay unseen.
  state.exports().beginExport(destination(QStringLiteral("second.mp4")), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 2u);
  state.exports().dismissExport();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  // This is what separates dismissing from cancelling: the state is idle in both cases in the end,
  // but here the job's flag stays down and the file is still written.
  EXPECT_FALSE(jobs[1].cancelled->load());
  jobs[1].onProgress(0.5);
  jobs[1].onFinished(destination(QStringLiteral("second.mp4")), nullptr);
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);

  // Cancelling when nothing runs changes nothing.
  state.exports().cancelExport();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
}

TEST_F(EditorStateExportTest, ADismissedExportRunsToItsLoggedEndAndTheEditorsCloseStopsIt) {
  EditorState& state = open(sampleProject());

  // A finished export's status dismissed has nothing left to hold or stop.
  state.exports().beginExport(destination(QStringLiteral("done.mp4")), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0].onFinished(destination(QStringLiteral("done.mp4")), nullptr);
  deliver();
  state.exports().dismissExport();
  EXPECT_FALSE(jobs[0].cancelled->load());
  EXPECT_FALSE(state.exports().hasExportTask());
  // Emptied so that the indexes below start anew: 0 is the early export, 1 is a.mp4 and 2 is
  // b.mp4.
  jobs.clear();

  // Dismissed before the engine took it up: the export still starts and its end is logged.
  state.exports().beginExport(destination(QStringLiteral("early.mp4")), videoOptions());
  // Between accepting and starting there is no job yet, just a queued start. Dismissing must move
  // that start out of the editor's current state without dropping it.
  state.exports().dismissExport();
  EXPECT_FALSE(state.exports().hasExportTask());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u) << "dismissing the status must not drop the export";
  EXPECT_FALSE(jobs[0].cancelled->load());
  {
    // In a block of its own, so that this capture has ended before the next one is made further
    // down.
    test::LogCapture log;
    jobs[0].onProgress(0.5);
    jobs[0].onFinished(destination(QStringLiteral("early.mp4")), nullptr);
    deliver();
    EXPECT_EQ(state.exports().exportState().kind, Kind::idle) << "a held export's reports never bring its card back";
    EXPECT_TRUE(
        log.contains(QStringLiteral("Dismissed export finished → %1").arg(dir.path(QStringLiteral("early.mp4")))))
        << log.messages().join(u'\n').toStdString();
  }

  // Two dismissed exports run at once; a failure is logged; the editor's close stops the one still running.
  state.exports().beginExport(destination(QStringLiteral("a.mp4")), videoOptions());
  scheduler->settle();
  state.exports().dismissExport();
  state.exports().beginExport(destination(QStringLiteral("b.mp4")), videoOptions());
  scheduler->settle();
  state.exports().dismissExport();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_FALSE(jobs[1].cancelled->load());
  EXPECT_FALSE(jobs[2].cancelled->load()) << "a new export does not stop a held one";
  {
    test::LogCapture log;
    // The log gets the error's own text, unlike the state's message, which replaces the text of a
    // plain runtime_error by a general sentence.
    jobs[1].onFinished(std::nullopt, std::make_exception_ptr(std::runtime_error("disk full")));
    deliver();
    EXPECT_TRUE(log.contains(QStringLiteral("Dismissed export failed — disk full")))
        << log.messages().join(u'\n').toStdString();
  }
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  // The held export is out of the state but not forgotten: closing still finds it and raises its
  // flag. Ended exports have nothing left to stop.
  state.close();
  EXPECT_TRUE(jobs[2].cancelled->load());
  jobs[2].onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
}

// With someone to take them (the application), neither putting a running export's status away nor closing the editor
// stops it: the one put away is handed on at once, told that its editor is still open and then that it closed, and the
// running one goes on at the close; their reports reach the receiver, the editor's own state is idle, and neither
// letting the editor go nor a late report of its own stops or revives anything; the receiver's cancel stops each.
TEST_F(EditorStateExportTest, ClosingHandsTheRunningExportsOnAndTheyRunToTheirEnds) {
  // The last argument installs the receiver, and with it the whole test takes the other path from
  // the tests above, where closing stops the export.
  EditorState& state = open(sampleProject(), false, true);
  // Who started the export is fixed at this call and kept in the run's origin. The second export
  // leaves the argument out and counts as not started by the agent.
  state.exports().beginExport(destination(QStringLiteral("held.mp4")), videoOptions(),
                              EditorExport::Starter::agent);
  scheduler->settle();
  state.exports().dismissExport();
  ASSERT_EQ(outliving.size(), 1u) << "an export put away is not handed on";
  // A copy of the shared pointer, because the vector grows at the close and a reference to its
  // element might not outlast that.
  std::shared_ptr<OutlivingExport> held = outliving[0];
  EXPECT_TRUE(held->isEditorOpen());
  EXPECT_TRUE(held->isPreparing()) << "an export put away before its first progress is said to have begun";
  EXPECT_TRUE(held->origin().startedByAgent);
  EXPECT_EQ(held->origin().projectID, state.fullProject().id);
  int editorClosed = 0;
  // The receiver hooks itself up after the hand-on. The counter shows that the close is told once,
  // not again for each run.
  held->onEditorClosed = [&] { ++editorClosed; };
  state.exports().beginExport(destination(QStringLiteral("current.mp4")), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 2u);
  // Reported while the editor still owns this export, so that the run handed on later has a
  // progress to take over.
  jobs[1].onProgress(0.4);
  deliver();
  ASSERT_EQ(state.exports().exportState().kind, Kind::exporting);

  // One call does two things: the run handed on earlier learns that its editor has closed, and the
  // current export is turned into a second run.
  state.close();
  ASSERT_EQ(outliving.size(), 2u) << "every running export is handed on";
  EXPECT_EQ(editorClosed, 1);
  EXPECT_FALSE(held->isEditorOpen());
  EXPECT_FALSE(jobs[0].cancelled->load());
  EXPECT_FALSE(jobs[1].cancelled->load());
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  std::shared_ptr<OutlivingExport> current = outliving[1];
  EXPECT_FALSE(current->isEditorOpen());
  EXPECT_FALSE(current->origin().startedByAgent);
  EXPECT_EQ(current->destination(), destination(QStringLiteral("current.mp4")));
  // The 0.4 was reported before this run existed and was copied into it at the hand-on. Having
  // made progress, it no longer counts as preparing, unlike the one put away earlier.
  EXPECT_DOUBLE_EQ(current->progress(), 0.4);
  EXPECT_FALSE(current->isPreparing());
  EXPECT_EQ(held->destination(), destination(QStringLiteral("held.mp4")));
  EXPECT_EQ(current->projectName(), state.fullProject().name);

  std::vector<double> progress;
  std::optional<QUrl> written;
  // Set after the editor has closed. The reports sent below must reach these functions without
  // passing through the editor, which is destroyed first.
  current->onProgress = [&](double value) { progress.push_back(value); };
  current->onFinished = [&](const std::optional<QUrl>& file, std::exception_ptr error) {
    EXPECT_FALSE(error);
    written = file;
  };
  editor.reset();
  EXPECT_FALSE(jobs[1].cancelled->load()) << "letting the closed editor go stopped its export";
  jobs[1].onProgress(0.7);
  jobs[1].onFinished(destination(QStringLiteral("current.mp4")), nullptr);
  // Sent after the end but queued with the other two, so a single deliver brings 0.7, the end and
  // this one in that order. The run has ended by then and ignores it.
  jobs[1].onProgress(0.9);
  deliver();
  EXPECT_EQ(progress, std::vector<double>{0.7}) << "a report after the end revived the export";
  EXPECT_EQ(written, destination(QStringLiteral("current.mp4")));
  EXPECT_TRUE(current->hasEnded());

  // The run shares the job's flag, so its cancel reaches the exporter directly although no editor
  // is left.
  held->cancel();
  EXPECT_TRUE(jobs[0].cancelled->load()) << "the receiver cannot stop the export it took";
}

// What an export found of the file it writes goes with it when it is handed on, put away or at the close: the
// pictures it takes into sRGB's colours, found before or after, and a timeline on which nothing sounds, judged as it
// started (a later unmute on the timeline changes nothing of the file it writes).
TEST_F(EditorStateExportTest, AnExportHandedOnCarriesWhatItFoundOfItsFile) {
  // Muting the one track that could sound makes the mix empty by the timeline alone, without the
  // media having to be judged.
  Project silent = sampleProject();
  silent.timeline.tracks[0].isMuted = true;
  EditorState& state = open(silent, false, true);
  // Putting away comes first, because the second pass closes the editor and nothing can be begun
  // on it afterwards.
  for (const bool putAway : {true, false}) {
    SCOPED_TRACE(putAway ? "put away" : "the editor closed");
    // The job is found by its index, since the second pass adds to the vector and its own job is
    // not at 0.
    const size_t job = jobs.size();
    state.exports().beginExport(destination(putAway ? QStringLiteral("away.mp4") : QStringLiteral("closed.mp4")),
                                videoOptions());
    scheduler->settle();
    ASSERT_EQ(jobs.size(), job + 1);
    EXPECT_TRUE(state.exports().exportState().mixIsEmpty);
    // Unmuted while it runs: the file it writes has no sound still.
    Timeline unmuted = state.timelineState().timeline();
    unmuted.tracks[0].isMuted = false;
    state.timelineState().commitTimeline(unmuted);
    // Reported before the hand-on: the names go into the editor's state first and have to be
    // copied from there into the run.
    jobs[job].onNarrowedColours({QStringLiteral("wide.jpg")});
    deliver();
    EXPECT_EQ(state.exports().exportState().narrowedColours, QStringList{QStringLiteral("wide.jpg")});
    EXPECT_TRUE(state.exports().exportState().mixIsEmpty) << "judged again from the timeline as it is now";
    // Counted just before, so the check below holds in both passes: each adds exactly one run,
    // whichever way it was handed on.
    const size_t handedOn = outliving.size();
    if (putAway) {
      state.exports().dismissExport();
    } else {
      state.close();
    }
    ASSERT_EQ(outliving.size(), handedOn + 1);
    const std::shared_ptr<OutlivingExport> run = outliving.back();
    EXPECT_EQ(run->narrowedColours(), QStringList{QStringLiteral("wide.jpg")});
    EXPECT_TRUE(run->mixIsEmpty());
    QStringList told;
    run->onNarrowedColours = [&](const QStringList& names) { told = names; };
    // Carries the earlier name along with the new one. The run must end up with each name once, so
    // a report may not simply be added to the end of the list.
    jobs[job].onNarrowedColours({QStringLiteral("wide.jpg"), QStringLiteral("pano.heic")});
    deliver();
    EXPECT_EQ(run->narrowedColours(), (QStringList{QStringLiteral("wide.jpg"), QStringLiteral("pano.heic")}))
        << "a report after the hand-on did not reach the export";
    EXPECT_EQ(told, run->narrowedColours());
    // Ends the first pass's export, so that the second pass hands on just its own when the editor
    // closes.
    jobs[job].onFinished(destination(), nullptr);
    deliver();
    if (putAway) {
      // Muted again for the next export, which judges the timeline anew.
      Timeline muted = state.timelineState().timeline();
      muted.tracks[0].isMuted = true;
      state.timelineState().commitTimeline(muted);
    }
  }
}

// An export the exporter has not taken up yet as the editor closes starts then, and is handed on like any other.
TEST_F(EditorStateExportTest, AnExportNotYetBegunAsTheEditorClosesStartsAndGoesOn) {
  EditorState& state = open(sampleProject(), false, true);
  state.exports().beginExport(destination(), videoOptions());
  // The scheduler has not been settled, so the start is still waiting in its queue. Closing
  // therefore has to start the job itself, at once, before it hands the run on; the job is
  // expected right after this call.
  state.close();
  ASSERT_EQ(jobs.size(), 1u) << "the export never started";
  EXPECT_FALSE(jobs[0].cancelled->load());
  ASSERT_EQ(outliving.size(), 1u);
  // Lets the start that was queued by beginExport come up as well. It must notice that the close
  // has already done its work.
  scheduler->settle();
  EXPECT_EQ(jobs.size(), 1u) << "the export started twice";
  outliving[0]->cancel();
  EXPECT_TRUE(jobs[0].cancelled->load());
}

// Where an export may not go, as the export screen and the agent both ask: into any project's folder wherever it
// is (named as a bundle, or holding a document the application would open it by), reached by any name, and among
// the application's own configuration. Every refused place says why; the places beside them stay open.
TEST_F(EditorStateExportTest, ADestinationInsideAnyProjectOrTheConfigurationFolderIsRefusedAndOthersAreNot) {
  EditorState& state = open(sampleProject());
  // A bundle by its name, outside the folder of the open project. That project is not open in this
  // editor, so the refusal cannot rest on knowing which projects are loaded.
  const QString other = dir.path(QStringLiteral("elsewhere/Other.vornproj"));
  ProjectDocumentIO::writeNewBundle(sampleProject(), other);
  dir.write(QStringLiteral("elsewhere/Other.vornproj/history.journal"), "journal");
  // The same kind of content in a folder without the bundle's extension: here the document inside
  // is the only sign of a project.
  const QString plain = dir.path(QStringLiteral("plain"));
  ProjectDocumentIO::writeNewBundle(sampleProject(), plain);
  // These checks fix the ground the cases stand on: without the files in place, a path might be
  // allowed or refused for another reason than the one named.
  ASSERT_TRUE(QFileInfo(other + QStringLiteral("/metadata.json")).isFile());
  ASSERT_TRUE(QFileInfo(plain + QStringLiteral("/project.json")).isFile());
  QDir().mkpath(dir.path(QStringLiteral("links")));
  // One link leads to the document itself, the other to the whole bundle. Neither path shows by
  // its text that it ends inside a project, so the links have to be followed before judging.
  ASSERT_TRUE(QFile::link(other + QStringLiteral("/project.json"), dir.path(QStringLiteral("links/cut.mp4"))));
  ASSERT_TRUE(QFile::link(other, dir.path(QStringLiteral("links/into"))));
  // Taken from where QSettings keeps its file, so the test asks about the same folder as the
  // application on any platform.
  const QString configuration = QFileInfo(QSettings().fileName()).absolutePath();
  QDir().mkpath(configuration);
  // A folder only named like a bundle's document, and one holding a project.json that is no file, are no bundles.
  QDir().mkpath(dir.path(QStringLiteral("odd/project.json")));
  QDir().mkpath(dir.path(QStringLiteral("vornproj")));
  QDir().mkpath(dir.path(QStringLiteral("fresh")));

  // The first place takes the file's name as it was asked for, the second the project's folder
  // after links are followed. For links/cut.mp4 that is "cut.mp4" with the folder of the other
  // project, not the name of the linked document.
  const QString intoOther =
      QStringLiteral("Can\u2019t export to \u201c%1\u201d: it is inside the project folder \u201c%2\u201d, which holds that "
                     "project\u2019s document, history and media. Choose a folder outside every project.");
  // Each refusal is compared in full, so the text has to name the right file and folder too. The
  // path with the climb goes through a folder x that the test never makes; its steps still have to
  // be worked out. The last four rows lie close to a refused place and must stay allowed.
  const struct {
    const char* what;
    QString path;
    QString refusal;  // empty: allowed
  } cases[] = {
      {"another project's document", other + "/project.json", intoOther.arg("project.json", other)},
      {"its history", other + "/history.journal", intoOther.arg("history.journal", other)},
      {"its listing", other + "/metadata.json", intoOther.arg("metadata.json", other)},
      {"a new file in a bundle outside the Projects folder", other + "/cut.mp4", intoOther.arg("cut.mp4", other)},
      {"a new file in its media folder", other + "/assets/cut.mp4", intoOther.arg("cut.mp4", other)},
      {"a folder holding a document without the bundle's name", plain + "/cut.mp4", intoOther.arg("cut.mp4", plain)},
      {"a link to another project's document", dir.path("links/cut.mp4"), intoOther.arg("cut.mp4", other)},
      {"through a link to a bundle", dir.path("links/into/cut.mp4"), intoOther.arg("cut.mp4", other)},
      {"through a climb back into a bundle", dir.path("links/../elsewhere/x/../Other.vornproj/cut.mp4"),
       intoOther.arg("cut.mp4", other)},
      {"a new file in the configuration folder", configuration + "/cut.mp4",
       QStringLiteral("Can\u2019t export to \u201ccut.mp4\u201d: it is among Vorn Studio\u2019s own files (in %1), which "
                      "keep its settings, its Library and its caches. Choose a folder of your own.")
           .arg(configuration)},
      {"beside the bundles", dir.path("elsewhere/cut.mp4"), {}},
      {"a folder named like a document", dir.path("odd/project.json/cut.mp4"), {}},
      {"a folder named after the extension alone", dir.path("vornproj/cut.mp4"), {}},
      {"a document's name where there is none", dir.path("fresh/project.json"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QString> problem = state.exports().exportDestinationProblem(QUrl::fromLocalFile(c.path));
    EXPECT_EQ(problem.value_or(QString()), c.refusal);
  }
  // A refused export starts nothing and leaves the other project as it was.
  const QByteArray document = [&] {
    QFile file(other + QStringLiteral("/project.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  // Goes through the same judgement as the question above, and the failed state is there at once,
  // without settling the scheduler.
  state.exports().beginExport(QUrl::fromLocalFile(other + QStringLiteral("/project.json")), videoOptions());
  EXPECT_EQ(state.exports().exportState().kind, Kind::failed);
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(ProjectDocumentIO::readProject(other).id, sampleProject().id);
  QFile file(other + QStringLiteral("/project.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Stricter than the id check above: a document written anew with the same content but in other
  // bytes would pass that one and fail here.
  EXPECT_EQ(file.readAll(), document);
}

TEST_F(EditorStateExportTest, TheExportEngineWritesTheTimelineAtTheExportSize) {
  test::TestClipRecipe desc;
  desc.size = {64, 48};
  desc.frameCount = 12;
  // Replaces the movie from SetUp at the same path, before the project is opened, so the editor
  // never sees the earlier one.
  ASSERT_TRUE(test::writeTestClip(mediaPath, desc).isEmpty());
  Project project = sampleProject();
  // Both durations change together, so the clip plays one second of media in one second of
  // timeline, at normal speed.
  project.timeline.tracks[0].clips[0].duration = 1;
  project.timeline.tracks[0].clips[0].sourceDuration = 1;
  // The second argument leaves the environment's exporter as it is: `jobs` stays empty, and
  // progress and end come from the engine.
  EditorState& state = open(project, true);

  ExportOptions options = videoOptions();
  // The native size takes the place of the 1920 by 1080 in the options. The stream checked below
  // must measure 64 by 48, the size of the clip.
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 48);
  std::vector<double> progress;
  // Listens to the state rather than to the engine, so what is gathered is the progress after its
  // way through the event loop.
  QObject::connect(&state.exports(), &EditorExport::exportStateChanged, [&] {
    if (state.exports().exportState().kind == Kind::exporting)
      progress.push_back(state.exports().exportState().progress);
  });
  state.exports().beginExport(destination(), options);
  scheduler->settle();
  // Real work on real time: the wait keeps the event loop running, through which the engine's
  // reports arrive, and gives up after 30 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.exports().exportState().isRunning(); }, 30000));
  ASSERT_EQ(state.exports().exportState().kind, Kind::finished) << state.exports().exportState().message.toStdString();
  EXPECT_EQ(state.exports().exportState().file, destination());
  const MediaResult<MediaFile> movie = MediaFile::open(dir.path(QStringLiteral("cut.mp4")));
  ASSERT_TRUE(movie.ok());
  ASSERT_TRUE(movie.value().bestVideoStream());
  EXPECT_EQ(movie.value().bestVideoStream()->size, QSize(64, 48));
  EXPECT_EQ(movie.value().bestVideoStream()->codecName, QStringLiteral("h264"));
  ASSERT_FALSE(progress.empty());
  // Sorted allows equal neighbours, so a progress reported twice is fine and only a step back
  // fails.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// A project with one clip or card of every kind the export dialog tells apart.
class EditorExportDialogTest : public EditorStateExportTest {
 protected:
  // Numbers from which uuid builds the ids. They have to differ within their own kind of object,
  // and the rows of the tests below find their clip or card through them.
  static constexpr int kImageAssetID = 41;
  static constexpr int kTextClipID = 21;
  static constexpr int kEarlyClipID = 22;
  static constexpr int kImageClipID = 23;
  static constexpr int kImageCardID = 11;
  static constexpr int kTextCardID = 12;

  // Builds on the sample, whose clip from 0 to 4 stays first. An image clip follows it on the same
  // track from 5 to 7; a text clip from 8 to 9 and a video clip from 1 to 4 get tracks of their
  // own. An image card and a text card join the sample's card on the canvas.
  Project dialogProject(bool withAudioTrack = false) const {
    Project project = sampleProject();
    project.resolution = ProjectResolution{1280, 720};
    project.timeline.settings.frameRate = FrameRate::fps30;
    project.assets[0].width = 1280;
    project.assets[0].height = 720;
    // Copied from the sample's video asset, so its id, type and size must be changed; what is not
    // set here, such as the file, stays that of the movie.
    Asset image = project.assets[0];
    image.id = uuid(kImageAssetID);
    image.type = Asset::AssetType::image;
    image.width = 640;
    image.height = 480;
    project.assets.append(image);

    Clip text;
    text.id = uuid(kTextClipID);
    text.mediaKind = CardKind::text;
    text.startTime = 8;
    text.duration = 1;
    Clip early = project.timeline.tracks[0].clips[0];
    early.id = uuid(kEarlyClipID);
    // Set outright here, while the clip it was copied from is left as the sample has it. That
    // gives the tests one clip with a media kind and one without.
    early.mediaKind = CardKind::video;
    early.startTime = 1;
    early.duration = 3;
    // A copy of the copy: a field not changed below comes from the early clip, not from the
    // sample's.
    Clip still = early;
    still.id = uuid(kImageClipID);
    still.assetID = image.id;
    still.mediaKind = CardKind::image;
    still.startTime = 5;
    still.duration = 2;
    project.timeline.tracks[0].clips.append(still);
    // The order decides the indexes: after the sample's track, the text clip's is 1 and the early
    // clip's is 2, and a test below reaches for tracks[2].
    for (const auto& [id, clip] : {std::pair{31, text}, std::pair{32, early}}) {
      Track track;
      track.id = uuid(id);
      track.name = QStringLiteral("VIDEO %1").arg(id);
      track.clips = {clip};
      project.timeline.tracks.append(track);
    }
    // The track holds no clip. That there is an audio track at all is what makes the dialog ask
    // for the channel count.
    if (withAudioTrack) {
      Track audio;
      audio.id = uuid(33);
      audio.name = QStringLiteral("AUDIO 1");
      audio.type = Track::TrackType::audio;
      project.timeline.tracks.append(audio);
    }

    CanvasCard imageCard = project.canvas.cards[0];
    imageCard.id = uuid(kImageCardID);
    imageCard.kind = CardKind::image;
    imageCard.assetID = image.id;
    CanvasCard textCard = project.canvas.cards[0];
    textCard.id = uuid(kTextCardID);
    textCard.kind = CardKind::text;
    // A null id: a text card has no asset behind it.
    textCard.assetID = QUuid();
    project.canvas.cards.append(imageCard);
    project.canvas.cards.append(textCard);
    return project;
  }

  // The options every request starts from: the project's size and the timeline's colour, depth and
  // rate, the playhead in seconds.
  static ExportOptions baseOptions(double playhead) {
    // Built separately from the editor's own code, so that a change in the defaults there shows up
    // as a difference instead of changing both sides.
    ExportOptions options(ProjectResolution{1280, 720}, QStringLiteral("Rec. 709"), 10, ExportRange{});
    options.projectFrameRate = 30;
    options.playheadTime = playhead;
    return options;
  }

  // What a scope that renders a single picture changes in the base options. The frame, clip and
  // card rows share it and then set their own playhead.
  static void useStill(ExportOptions& options) {
    options.outputType = ExportOutputType::image;
    options.image = ExportImageSettings{ExportImageFormat::png, ExportImageColorProfile::sRGB, true};
  }
};

TEST_F(EditorExportDialogTest, EachScopeGetsOptionsThatFitIt) {
  EditorState& state = open(dialogProject());
  // A stored clip never starts before 0; a live edit can still leave one there.
  Timeline live = state.timelineState().timeline();
  // Clip and track are found by index: this is the early clip. With a start of -1 and a duration
  // of 3 it ends at 2, so its range must come out as 0 to 2, cut at zero rather than moved.
  live.tracks[2].clips[0].startTime = -1;
  // Put in place without being committed or stored, which is how a start below 0 can get in.
  state.timelineState().replaceTimeline(live);
  state.timelineState().setPlayheadTime(1.5);
  const auto custom = [](double from, double to) { return ExportRange{ExportRangeKind::custom, from, to}; };
  // One scope and the way its options differ from the base. An empty function marks a scope for
  // which the dialog must not open.
  struct Row {
    const char* name;
    ExportScope scope;
    // None: refused.
    std::function<void(ExportOptions&)> adjust;
  };
  // The picture rows set the playhead to the frame to be rendered: 2.5 for the frame scope, 5 for
  // the image clip that starts there, 0 for a card, which has no place on the timeline. The others
  // keep 1.5. A clip that no track holds is not refused but gets the project's options, whereas a
  // deleted card is refused.
  const std::vector<Row> rows = {
      {"project", ExportScope::project(), [](ExportOptions&) {}},
      {"frame at playhead", ExportScope::frameAtPlayhead(MediaTime::fromSeconds(2.5, 600)),
       [](ExportOptions& o) {
         useStill(o);
         o.playheadTime = 2.5;
       }},
      {"clip no track holds", ExportScope::timelineClip(uuid(99)), [](ExportOptions&) {}},
      {"clip of a video asset without a media kind", ExportScope::timelineClip(uuid(kClipID)),
       [&](ExportOptions& o) { o.range = custom(0, 4); }},
      {"clip starting before zero", ExportScope::timelineClip(uuid(kEarlyClipID)),
       [&](ExportOptions& o) { o.range = custom(0, 2); }},
      {"image clip", ExportScope::timelineClip(uuid(kImageClipID)),
       [&](ExportOptions& o) {
         useStill(o);
         o.range = custom(5, 7);
         o.playheadTime = 5;
       }},
      {"text clip", ExportScope::timelineClip(uuid(kTextClipID)), nullptr},
      {"video card without duration", ExportScope::canvasCard(uuid(kCardID)),
       [](ExportOptions& o) { o.nativeAssetSize = QSizeF(1280, 720); }},
      {"image card", ExportScope::canvasCard(uuid(kImageCardID)),
       [](ExportOptions& o) {
         useStill(o);
         o.playheadTime = 0;
         o.nativeAssetSize = QSizeF(640, 480);
       }},
      {"text card", ExportScope::canvasCard(uuid(kTextCardID)), nullptr},
      {"deleted card", ExportScope::canvasCard(uuid(98)), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from a prepared request, so that a refusal visibly clears it.
    state.exports().requestExportDialog(ExportScope::project());
    ASSERT_TRUE(state.exports().pendingExportOptions());
    std::vector<std::optional<ExportScope>> scopes;
    // Connected after the prepared request, so its signal is not among the recorded scopes, and
    // disconnected in the same pass because `scopes` ends with it.
    const QMetaObject::Connection watch =
        QObject::connect(&state.exports(), &EditorExport::pendingExportScopeChanged,
                         [&] { scopes.push_back(state.exports().pendingExportScope()); });
    test::LogCapture log;
    state.exports().requestExportDialog(row.scope);
    QObject::disconnect(watch);
    // A std::function made from nullptr is empty and tests as false, which sends the row down the
    // refused path.
    if (!row.adjust) {
      EXPECT_EQ(state.exports().pendingExportScope(), std::nullopt);
      EXPECT_EQ(state.exports().pendingExportOptions(), std::nullopt);
      EXPECT_FALSE(state.exports().isExportDialogRequested());
      const QString line = row.scope.kind == ExportScope::Kind::canvasCard
                               ? QStringLiteral("Export dialog refused unsupported or missing canvas-card scope → ")
                               : QStringLiteral("Export dialog refused unsupported timeline clip kind → ");
      EXPECT_TRUE(log.contains(line + row.scope.logLabel()));
      if (row.scope.kind == ExportScope::Kind::timelineClip) {
        EXPECT_EQ(scopes, (std::vector<std::optional<ExportScope>>{row.scope, std::nullopt}))
            << "the clip scope is stored before its kind is read";
      }
      continue;
    }
    // Each row starts again from fresh base options, so a row's changes cannot carry over into the
    // next.
    ExportOptions expected = baseOptions(1.5);
    row.adjust(expected);
    EXPECT_EQ(state.exports().pendingExportScope(), row.scope);
    EXPECT_EQ(state.exports().pendingExportOptions(), expected);
    EXPECT_TRUE(state.exports().isExportDialogRequested());
  }
}

TEST_F(EditorExportDialogTest, ThePlayheadHintIsNeverNegativeOrUndefined) {
  EditorState& state = open(dialogProject());
  // NaN needs its own case: a comparison such as "less than 0" is false for it, so a plain lower
  // bound may let it through.
  for (const double playhead : {-2.0, std::nan("")}) {
    state.timelineState().setPlayheadTime(playhead);
    state.exports().requestExportDialog(ExportScope::project());
    ASSERT_TRUE(state.exports().pendingExportOptions());
    EXPECT_EQ(state.exports().pendingExportOptions()->playheadTime, 0.0) << playhead;
  }
}

// The mix that counts the channels opens every sound file of the timeline: it is built on a worker, never on the
// main thread.
TEST_F(EditorExportDialogTest, TheChannelCountHintFillsThePendingOptionsUnlessTheRequestWasRefused) {
  // The counter runs on a worker while the test reads the list from the main thread, so both take
  // this lock.
  std::mutex countedMutex;
  std::vector<Timeline> counted;
  int countedOnTheMainThread = 0;
  // Atomic because the test sets it on the main thread and the counter reads it on the worker,
  // outside the lock.
  std::atomic<bool> mixFails = false;
  // Stands in for building the mix: it notes which timeline it was given and on which thread, then
  // answers 6 channels or throws. The lock is released before either, so a failing mix does not
  // hold it.
  const auto counting = [&](const Timeline& timeline, const AssetURLResolver&) {
    {
      std::lock_guard lock(countedMutex);
      counted.push_back(timeline);
      if (isMainThread()) ++countedOnTheMainThread;
    }
    if (mixFails) throw std::runtime_error("no mix");
    return 6;
  };
  const auto countedSize = [&] {
    std::lock_guard lock(countedMutex);
    return counted.size();
  };
  // The hints counted so far: each ends with the signal, on the main thread.
  int hintsEnded = 0;
  // `ended` is the total since the start of the test, not the number still to come. Settling lets
  // the queued request go to the worker; the wait then runs the event loop until the signal is in.
  const auto settleHints = [&](int ended) {
    scheduler->settle();
    return QTest::qWaitFor([&] { return hintsEnded >= ended; }, 60000);
  };

  // Without an audio track no mix is built.
  {
    // Declared before the editor that uses it, so it is destroyed after it and the folder outlives
    // the bundle's user.
    test::TempDir otherDir;
    const QString otherBundle = otherDir.path(QStringLiteral("Other.vorn"));
    ProjectDocumentIO::writeNewBundle(dialogProject(), otherBundle);
    ProjectStub stub = stubFor(dialogProject());
    // The stub made by the fixture has to be pointed at this second bundle, or the editor would
    // load the fixture's.
    stub.url = QUrl::fromLocalFile(otherBundle);
    EditorState::Environment env = environment();
    env.exporter = [this](EditorExportJob job) { jobs.push_back(std::move(job)); };
    env.exportChannelCounter = counting;
    EditorState other(stub, EditorWorkspaceSectionStore{settings}, env);
    other.startInitialLoad();
    scheduler->advance(400ms);
    other.exports().requestExportDialog(ExportScope::project());
    scheduler->settle();
    EXPECT_EQ(countedSize(), 0u);
    ASSERT_TRUE(other.exports().pendingExportOptions());
    EXPECT_EQ(other.exports().pendingExportOptions()->projectAudioChannelCount, std::nullopt);
  }

  const Project project = dialogProject(true);
  writeBundle(project);
  EditorState::Environment env = environment();
  env.exportChannelCounter = counting;
  // Built by hand instead of through open, because the channel counter has to be in the
  // environment before the editor is made.
  editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
  editor->startInitialLoad();
  scheduler->advance(400ms);
  EditorState& state = *editor;
  QObject::connect(&state.exports(), &EditorExport::exportChannelCountHintEnded, [&] { ++hintsEnded; });

  state.exports().requestExportDialog(ExportScope::project());
  EXPECT_EQ(state.exports().pendingExportOptions()->projectAudioChannelCount, std::nullopt) << "the mix is built later";
  ASSERT_TRUE(settleHints(1));
  ASSERT_EQ(countedSize(), 1u);
  // The hint has ended, so the worker is done with the list and it is read here without the lock.
  EXPECT_EQ(counted[0], state.timelineState().timeline());
  EXPECT_EQ(state.exports().pendingExportOptions()->projectAudioChannelCount, 6);

  // A refusal before the mix is built leaves nothing for the hint to write into.
  state.exports().requestExportDialog(ExportScope::project());
  // Refused after the first request has queued its count but before the scheduler settles. The
  // count still runs and ends, as the size of 2 shows, yet its answer of 6 must not bring back the
  // options that the refusal cleared.
  state.exports().requestExportDialog(ExportScope::canvasCard(uuid(kTextCardID)));
  ASSERT_TRUE(settleHints(2));
  EXPECT_EQ(countedSize(), 2u);
  EXPECT_EQ(state.exports().pendingExportOptions(), std::nullopt);

  // A mix that cannot be built costs only the hint, and says so.
  mixFails = true;
  test::LogCapture log;
  state.exports().requestExportDialog(ExportScope::project());
  ASSERT_TRUE(settleHints(3));
  EXPECT_EQ(countedSize(), 3u);
  // The dialog's request survives the failed mix: its options are there, just without a channel
  // count.
  ASSERT_TRUE(state.exports().pendingExportOptions());
  EXPECT_EQ(state.exports().pendingExportOptions()->projectAudioChannelCount, std::nullopt);
  EXPECT_TRUE(
      log.contains(QStringLiteral("MasterAudioMix.make failed during beginExport — skipping channel-count hint.")));
  // Asked at the end, so it covers the three counts made for this editor, the failing one
  // included.
  EXPECT_EQ(countedOnTheMainThread, 0);
}

TEST_F(EditorStateExportTest, CancellingRecordsWhichOutputWasCancelled) {
  CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
  struct ReporterReset {
    ~ReporterReset() { CrashReporter::shared().resetForTesting(); }
  } reporterReset;
  EditorState& state = open(sampleProject());
  // Reads the newest breadcrumb, so it has to be called right after a cancel. It uses EXPECT
  // because a fatal gtest check cannot be used in a lambda that returns a value.
  const auto lastCancel = [] {
    const CrashReporter::Breadcrumb crumb = CrashReporter::shared().breadcrumbs().last();
    EXPECT_EQ(crumb.message, QStringLiteral("export_cancelled"));
    return crumb.data.value(QStringLiteral("output_type"));
  };

  // Cancelling with nothing running still leaves a breadcrumb, and that has no output type to
  // name.
  state.exports().cancelExport();
  EXPECT_EQ(lastCancel(), QString()) << "nothing running: no output type";
  EXPECT_FALSE(state.exports().hasExportTask());

  ExportOptions audio = videoOptions();
  audio.outputType = ExportOutputType::audio;
  state.exports().beginExport(destination(QStringLiteral("mix.m4a")), audio);
  // Cancelled before the scheduler settles, so no job exists yet. The output type must therefore
  // come from the options of the accepted export.
  state.exports().cancelExport();
  EXPECT_EQ(lastCancel(), QStringLiteral("audio"));
}

}  // namespace
}  // namespace vorn
