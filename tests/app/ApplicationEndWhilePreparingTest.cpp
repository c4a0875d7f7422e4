// Closing the project (Ctrl+W) or quitting (Ctrl+Q, SIGTERM, the display going away) while work that takes seconds
// before anything is shown is under way: the drawing of a long caption clip's words as the project opens and as the
// idle preview sweep caches its frames, and the decoding of a slide show's photos as its export starts. Each stops
// where it is and the end comes at once, however many words or photos are left; an export goes on past its project's
// close, and stops at the quit that follows it (asked and answered Quit Anyway, as a quit from the menu is).

#include "AgentApplicationFixture.h"
#include "VirtualDisplay.h"
#include "app/AppCommands.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorViewObjects.h"
#include "app/OutlivingExports.h"
#include "app/QuitUploadCoordinator.h"
#include "editor/EditorState.h"
#include "mediasupport/TestPicture.h"
#include "model/CaptionTranscript.h"
#include "platform/WorkPools.h"
#include "render/caption/CaptionFrameComposer.h"
#include "render/export/TimelineExport.h"
#include "support/ChildTestRun.h"
#include "timeline/monitor/PlayerController.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/prctl.h>
#include <unistd.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;

enum class Ending { closeProject, quitMenu, quitSignal };

const char* endingName(Ending ending) {
  switch (ending) {
    case Ending::closeProject:
      return "Ctrl+W";
    case Ending::quitMenu:
      return "Ctrl+Q";
    case Ending::quitSignal:
      return "SIGTERM";
  }
  return "";
}

// Long enough for what an end may wait for besides the work under test (the last save, the end of the other
// pools' work, each bounded), so that it trips only when the end waits for the rest of that work.
constexpr qint64 kEndHangsAfterMilliseconds = 30'000;

// Holds cancellable work at one of its steps until that work's own cancel comes, and counts the steps it takes after
// the cancel. The step reports the flag that cancels its work (null when nothing can: that work is left alone). Each
// piece of work (each flag) is held once, at its first step from the `holdAt`-th one counted on; a step taken once
// its flag is set is counted as taken after the cancel.
class HeldSteps {
 public:
  explicit HeldSteps(int holdAt) : m_holdAt(holdAt) {}

  void step(const std::atomic<bool>* cancelled) {
    if (!cancelled) return;
    std::unique_lock guard(m_mutex);
    if (cancelled->load()) {
      ++m_afterCancel;
      return;
    }
    ++m_steps;
    if (!m_holding || m_steps < m_holdAt || m_heldWork.contains(cancelled)) return;
    m_heldWork.insert(cancelled);
    ++m_heldNow;
    m_changed.notify_all();
    // Polled: the flag is an atomic of the work's own. The bound only lets go of work nothing ever cancels.
    for (int i = 0; i < 6000 && !cancelled->load(); ++i) m_changed.wait_for(guard, 10ms);
    --m_heldNow;
    m_changed.notify_all();
  }

  // Whether `count` pieces of work are held now, waiting until they are (the bound only stops work that never comes
  // so far).
  bool waitUntilHeld(int count = 1) {
    std::unique_lock guard(m_mutex);
    return m_changed.wait_for(guard, 60s, [this, count] { return m_heldNow >= count; });
  }
  // No step is held from now on.
  void stopHolding() {
    std::lock_guard guard(m_mutex);
    m_holding = false;
  }
  int steps() {
    std::lock_guard guard(m_mutex);
    return m_steps;
  }
  int stepsAfterCancel() {
    std::lock_guard guard(m_mutex);
    return m_afterCancel;
  }

 private:
  const int m_holdAt;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_holding = true;
  QSet<const std::atomic<bool>*> m_heldWork;
  int m_heldNow = 0;
  int m_steps = 0;
  int m_afterCancel = 0;
};

// Removes a hook however the test ends, before what it holds on to goes.
class HookRemoval {
 public:
  explicit HookRemoval(std::function<void()> remove) : m_remove(std::move(remove)) {}
  ~HookRemoval() { m_remove(); }
  HookRemoval(const HookRemoval&) = delete;
  HookRemoval& operator=(const HookRemoval&) = delete;

 private:
  std::function<void()> m_remove;
};

// Holds each drawing at its first word once it is in place, until that drawing's cancel comes. A drawing that nothing
// can cancel is held for as long as a long talk's words take to draw (the bound), as such a drawing runs on by itself.
class FirstWordsHeld {
 public:
  void step(const std::atomic<bool>* cancelled) {
    std::unique_lock guard(m_mutex);
    if (m_taken.contains(cancelled)) return;
    m_taken.insert(cancelled);
    ++m_held;
    m_changed.notify_all();
    for (int i = 0; i < 2000 && m_holding && !(cancelled && cancelled->load()); ++i) m_changed.wait_for(guard, 10ms);
    --m_held;
    m_changed.notify_all();
  }
  bool isHeld() {
    std::lock_guard guard(m_mutex);
    return m_held > 0;
  }
  void stopHolding() {
    std::lock_guard guard(m_mutex);
    m_holding = false;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  QSet<const std::atomic<bool>*> m_taken;
  int m_held = 0;
  bool m_holding = true;
};

// How the program is ended while the long clip is drawn: the part a child run of the test plays.
enum class ProgramEnding { quitSignal, displayGoesAway };
struct DrawingEnded {
  const char* name;
  ProgramEnding ending;
};
constexpr DrawingEnded kDrawingsEnded[] = {
    {"the display goes away while the project opens", ProgramEnding::displayGoesAway},
};
constexpr char kDrawingEndedVariable[] = "VORN_APP_DRAWING_ENDED_PART";
// What the child says once the drawing is held, the moment the end is to come.
constexpr char kDrawsLine[] = "The long caption clip is being drawn.";
// A process gone later than this after its end began has waited for drawing nobody wants.
constexpr qint64 kGoneWithinMilliseconds = 2000;

class ApplicationEndWhilePreparing : public AgentProjectApplication {
 protected:
  static Project emptyProject(const QString& name) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = name;
    project.shortID = QStringLiteral("EP-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.resolution = {320, 180};
    project.timeline.settings.resolution = {320, 180};
    project.timeline.settings.frameRate = FrameRate::fps24;
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.name = QStringLiteral("VIDEO 1");
    project.timeline.tracks.append(track);
    return project;
  }

  // A project whose one track holds a caption clip of `lines` lines of `wordsPerLine` words->
  static Project lecture(const QString& name, int lines, int wordsPerLine) {
    Project project = emptyProject(name);
    CaptionTranscript transcript;
    transcript.locale = QStringLiteral("en-US");
    const QStringList spoken{QStringLiteral("the"), QStringLiteral("lecture"), QStringLiteral("goes"),
                             QStringLiteral("on")};
    for (int l = 0; l < lines; ++l) {
      CaptionLine line;
      line.id = QUuid::createUuid();
      for (int w = 0; w < wordsPerLine; ++w) {
        const double start = (l * wordsPerLine + w) * 0.4;
        // Each line's words its own, as a talk's are: a line drawn once is not drawn again for another.
        const QString text = w == 2 ? QStringLiteral("%1-%2").arg(name.section(QLatin1Char(' '), -1)).arg(l)
                                    : spoken[w % spoken.size()];
        line.words.append({text, start, start + 0.35, w == 1});
      }
      transcript.lines.append(line);
    }
    Clip captions;
    captions.id = QUuid::createUuid();
    captions.kind = ClipKind::caption;
    captions.name = QStringLiteral("Captions");
    captions.duration = lines * wordsPerLine * 0.4;
    captions.captionTranscript = transcript;
    project.timeline.tracks[0].clips.append(captions);
    return project;
  }

  // The child's part: the long clip's drawing held at its first word as the project opens; then the application runs
  // until the parent ends it.
  void endWhileTheLongClipIsDrawn() {
    const auto word = std::make_shared<FirstWordsHeld>();
    const HookRemoval removal([this, word] {
      word->stopHolding();
      app.reset();
      workpools::waitForDone(kEndHangsAfterMilliseconds);
      CaptionFrameComposer::setWordDrawnHook(nullptr);
    });
    const auto holdWords = [word] {
      CaptionFrameComposer::setWordDrawnHook([word](const std::atomic<bool>* cancelled) { word->step(cancelled); });
    };
    // The monitor draws the line of its first frame as the project opens.
    holdWords();
    ASSERT_NE(launchOn(lecture(QStringLiteral("Opening Talk"), 200, 3)), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return word->isHeld(); }, test::kHangMilliseconds))
        << "no frame of the talk was drawn";
    std::printf("%s\n", kDrawsLine);
    std::fflush(stdout);
    EXPECT_EQ(app->run(), 0);
    // The application's end waits for its work, the drawing held until its cancel among it.
    app.reset();
    word->stopHolding();
    std::printf("The application has gone.\n");
    std::fflush(stdout);
  }

  // Ends the way `ending` says and answers how long the end took: for a quit until the application's run has returned
  // and the application has gone, its end of work with it; Ctrl+W takes as long as the editor takes to go, and then,
  // the export running on past it, the quit that ends that. A quit from the menu asks about the export under way and
  // is answered Quit Anyway.
  qint64 end(Ending ending) {
    QElapsedTimer elapsed;
    qint64 closed = 0;
    if (ending == Ending::closeProject) {
      QPointer<EditorState> closing = editor();
      QAction* close = app->mainWindow()->menuBar()->findChild<QAction*>(QStringLiteral("vorn-menu-closeProject"));
      EXPECT_NE(close, nullptr);
      if (!close) return -1;
      EXPECT_TRUE(close->isEnabled());
      elapsed.start();
      close->trigger();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !closing; }, kEndHangsAfterMilliseconds));
      closed = elapsed.elapsed();
      EXPECT_FALSE(app->appState()->outlivingExports().running().isEmpty()) << "the close stopped the export";
    }
    QTimer::singleShot(0, app->mainWindow(), [this, ending] {
      if (ending == Ending::quitSignal) {
        ::kill(::getpid(), SIGTERM);
        return;
      }
      app->commands()->action(QStringLiteral("quit"))->trigger();
      QuitUploadCoordinator* quit = app->quitCoordinator();
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return quit->stage() && quit->stage()->kind == QuitUploadCoordinator::Stage::Kind::unsaved; },
          kEndHangsAfterMilliseconds))
          << "the quit did not ask about the export under way";
      quit->quitAnyway();
    });
    elapsed.start();
    EXPECT_EQ(app->run(), 0);
    app.reset();
    return std::max(closed, elapsed.elapsed());
  }
};

// A project whose caption clip holds a long talk's 300 lines. The player drew every word of them before its first
// picture, as every build after an edit of the timeline (the agent's captions placed, one line corrected) did again,
// seconds of work for lines nobody was looking at, which an end then waited for. A line is drawn when a frame first
// shows it: the monitor is ready having drawn only the lines around the playhead, an export draws the lines of the
// frames it has reached, and closed or quit while it exports, the end waits for no drawing.
TEST_F(ApplicationEndWhilePreparing, ALongCaptionClipIsDrawnLineByLineAsItsFramesComeAndTheEndWaitsForNone) {
  constexpr int kLines = 300;
  constexpr int kWordsPerLine = 4;
  for (const Ending ending : {Ending::closeProject, Ending::quitMenu, Ending::quitSignal}) {
    SCOPED_TRACE(endingName(ending));
    const Project project = lecture(QStringLiteral("Lecture %1").arg(int(ending)), kLines, kWordsPerLine);
    // Shared with the hook, which a drawing thread may still hold for a moment after it is removed.
    const auto drawn = std::make_shared<std::atomic<int>>(0);
    CaptionFrameComposer::setWordDrawnHook([drawn](const std::atomic<bool>*) { ++*drawn; });
    const HookRemoval removal([this] {
      app.reset();
      workpools::waitForDone(kEndHangsAfterMilliseconds);
      CaptionFrameComposer::setWordDrawnHook(nullptr);
    });
    EditorState* state = launchOn(project);
    ASSERT_NE(state, nullptr);
    PlayerController* player = EditorViewObjects::of(*state)->player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady(); }, kEndHangsAfterMilliseconds))
        << "the monitor never built the timeline";
    EXPECT_LT(drawn->load(), kLines * kWordsPerLine / 10) << "words drawn before the monitor was ready";

    const int beforeExport = drawn->load();
    call("export_start", {{"path", home.path(QStringLiteral("lecture-%1.mp4").arg(int(ending)))}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn->load() > beforeExport; }, kEndHangsAfterMilliseconds))
        << "the export never drew a line";
    const qint64 took = end(ending);
    std::printf("%s while an export drew its captions ended in %lld ms\n", endingName(ending),
                static_cast<long long>(took));
    EXPECT_LT(took, kEndHangsAfterMilliseconds);
    EXPECT_TRUE(workpools::waitForDone(kEndHangsAfterMilliseconds));
    EXPECT_LT(drawn->load(), kLines * kWordsPerLine) << "the whole clip was drawn";
  }
}

// A slide show of 24 distinct photos exported through the agent: before its first frame the export decodes every
// photo, which for camera photos takes seconds, and says how far it has got through the export's progress. Closed or
// quit while that is held at the twelfth photo, the export stops there: no photo is decoded after the end, which
// waits for none of them.
TEST_F(ApplicationEndWhilePreparing, ASlideShowsExportStopsDecodingItsPhotosAtTheEnd) {
  constexpr int kPhotos = 24;
  constexpr int kHeldAt = 12;
  for (const Ending ending : {Ending::closeProject, Ending::quitMenu, Ending::quitSignal}) {
    SCOPED_TRACE(endingName(ending));
    Project project = emptyProject(QStringLiteral("Slide Show %1").arg(int(ending)));
    QDir().mkpath(home.path("photos"));
    for (int p = 0; p < kPhotos; ++p) {
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.type = Asset::AssetType::image;
      asset.name = QStringLiteral("photo-%1").arg(p);
      const QString path = home.path(QStringLiteral("photos/photo-%1-%2.jpg").arg(int(ending)).arg(p));
      QImage picture(640, 480, QImage::Format_RGB32);
      picture.fill(qRgb(10 * p % 256, 200 - 5 * p, 90));
      ASSERT_EQ(test::writeTestPicture(path, picture, test::TestPictureFormat::jpeg), QString());
      asset.url = QUrl::fromLocalFile(path);
      asset.createdAt = project.createdAt;
      asset.fileSize = QFileInfo(path).size();
      asset.width = 640;
      asset.height = 480;
      project.assets.append(asset);
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = asset.id;
      clip.mediaKind = CardKind::image;
      clip.name = asset.name;
      clip.startTime = p * 0.5;
      clip.duration = 0.5;
      project.timeline.tracks[0].clips.append(clip);
    }

    // Shared with the hook, which a drawing thread may still hold for a moment after it is removed.
    const auto photos = std::make_shared<HeldSteps>(kHeldAt);
    TimelineExport::setPicturePreparedHook([photos](const std::atomic<bool>* cancelled) { photos->step(cancelled); });
    const HookRemoval removal([this, photos] {
      photos->stopHolding();
      app.reset();
      workpools::waitForDone(kEndHangsAfterMilliseconds);
      TimelineExport::setPicturePreparedHook(nullptr);
    });
    ASSERT_NE(launchOn(project), nullptr);
    const QJsonObject started =
        call("export_start", {{"path", home.path(QStringLiteral("slides-%1.mp4").arg(int(ending)))}});
    // Answered once the check of its media is back, by when the export may have reported its first photos decoded.
    EXPECT_TRUE(QStringList({QStringLiteral("preparing"), QStringLiteral("exporting")})
                    .contains(started.value("state").toString()))
        << QJsonDocument(started).toJson().toStdString();
    ASSERT_TRUE(photos->waitUntilHeld()) << "the export never decoded its photos";

    // Half the photos decoded: the export says so, as a part of its progress.
    QJsonObject status;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          status = call("export_status");
          return status.value("state").toString() == QStringLiteral("exporting");
        },
        test::kHangMilliseconds))
        << QJsonDocument(status).toJson().toStdString();
    EXPECT_NEAR(status.value("progress").toDouble(), TimelineExport::kPicturesShareOfProgress * kHeldAt / kPhotos,
                1e-6);

    const qint64 took = end(ending);
    photos->stopHolding();
    std::printf("%s while the export's photos were decoded ended in %lld ms\n", endingName(ending),
                static_cast<long long>(took));
    EXPECT_LT(took, kEndHangsAfterMilliseconds);
    EXPECT_TRUE(workpools::waitForDone(kEndHangsAfterMilliseconds));
    EXPECT_EQ(photos->stepsAfterCancel(), 0) << "of " << kPhotos << " photos";
    EXPECT_EQ(photos->steps(), kHeldAt);
  }
}


// As a captioned project opens, its frame's line is drawn (the idle sweep's frames draw theirs the same way, and stop
// at the frame server's end, which the render tests hold to). The drawing is held at its first word, standing in for
// a drawing that takes seconds. The program is ended then, by SIGTERM or by its display going away: the drawing stops where it is and the
// program is gone at once, its end of work run, not after the many seconds the rest of the words take (the sweep's
// drawing could not be stopped, nor anything the editor's close did not stop when the display went, and the end
// waited for them until its bound: "ended with work still running on other threads", with status 1).
TEST_F(ApplicationEndWhilePreparing, ALongCaptionClipsDrawingStopsAtTheEndOfTheProgramWhoeverDrawsIt) {
  if (qEnvironmentVariableIsSet(kDrawingEndedVariable)) {
    return endWhileTheLongClipIsDrawn();
  }
  for (int index = 0; index < int(std::size(kDrawingsEnded)); ++index) {
    const DrawingEnded& drawn = kDrawingsEnded[index];
    const ProgramEnding ending = drawn.ending;
    const char* name = drawn.name;
    SCOPED_TRACE(name);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDrawingEndedVariable), QString::number(index));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("studio.vorn.editor.runtime.info=true"));
    for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
      env.remove(QString::fromLatin1(shard));
    }
    std::optional<test::VirtualDisplay> display;
    if (ending == ProgramEnding::displayGoesAway) {
      if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        std::printf("Xvfb is not installed: the display's end is left out\n");
        continue;
      }
      display.emplace();
      ASSERT_FALSE(display->name().isEmpty()) << display->failure().toStdString();
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.insert(QStringLiteral("DISPLAY"), display->name());
      env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    } else {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(QCoreApplication::applicationFilePath(), {test::currentTestFilter()});
    struct Stop {
      QProcess& process;
      ~Stop() { test::stopProcess(process); }
    } stop{child};
    QByteArray output;
    const bool drawing = QTest::qWaitFor(
        [&] {
          output += child.readAll();
          return output.contains(kDrawsLine) || child.state() == QProcess::NotRunning;
        },
        3 * test::kHangMilliseconds);
    ASSERT_TRUE(drawing && output.contains(kDrawsLine)) << output.toStdString();

    QElapsedTimer sinceTheEnd;
    sinceTheEnd.start();
    if (ending == ProgramEnding::quitSignal) {
      ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
    } else {
      ASSERT_TRUE(display->end());
    }
    const bool gone = QTest::qWaitFor(
        [&] {
          output += child.readAll();
          return child.state() == QProcess::NotRunning;
        },
        test::kHangMilliseconds);
    const qint64 took = sinceTheEnd.elapsed();
    output += child.readAll();
    std::printf("%s: gone in %lld ms\n", name, static_cast<long long>(took));
    ASSERT_TRUE(gone) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_LT(took, kGoneWithinMilliseconds) << output.toStdString();
    EXPECT_FALSE(output.contains("work still running")) << output.toStdString();
    if (ending == ProgramEnding::quitSignal) {
      EXPECT_TRUE(output.contains("The application has gone.") && output.contains("[  PASSED  ] 1 test"))
          << output.toStdString();
    } else {
      EXPECT_TRUE(output.contains("the work ends, the project saves")) << output.toStdString();
    }
  }
}

}  // namespace
}  // namespace vorn
