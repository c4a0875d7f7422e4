#include "EditorStateFixture.h"
#include "editor/EditorPlayback.h"
#include "editor/FrameEnginePreviewService.h"
#include "platform/WorkPools.h"
#include "render/FrameServerFakes.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>

namespace vorn::test {
namespace {

// An editor over the real frame engine with a fake renderer and caches, so the idle sweep's frames can
// be followed; time passes on the fixture's manual clock in small steps with the event loop run between
// them, as it would in the application.
class EditorIdleSweepTest : public EditorStateFixture {
 protected:
  EditorState& openWithEngine() {
    writeBundle(sampleProject());
    auto engine = std::make_unique<PreviewFrameService>(
        FrameServer::Parts{server.renderer, server.memory, server.disk, testPersistableKeys(), nullptr}, QSizeF(16, 8),
        0);
    engineService = std::make_shared<FrameEnginePreviewService>(std::move(engine));
    EditorState::Environment env = environment();
    env.previewFrameService = engineService;
    editor = std::make_unique<EditorState>(stubFor(sampleProject()), EditorWorkspaceSectionStore{settings}, env);
    // Start-up (load, hydration, rebuilds, first pictures) runs to its end with a full disk cache, so no
    // sweep starts before the test sets the scene.
    server.disk->setBudget({1'000'000'000, 1'000'000'000, true});
    editor->startInitialLoad();
    runFor(6s);
    server.disk->setBudget({1'000'000'000, 0, true});
    return *editor;
  }

  void pumpEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }

  void TearDown() override {
    // Renders still held, or yet to start, must not outlive the gate.
    if (engineService) engineService->engine().server()->setRenderBarrierForTesting({});
    m_gate.open();
    vorn::workpools::waitForDone(10'000);
  }

  // Lets `duration` pass in 50 ms steps, finishing the preview work each step started: the engine's
  // requests and the paused picture's drawing and delivery.
  void runFor(std::chrono::milliseconds duration) {
    for (auto elapsed = 0ms; elapsed < duration; elapsed += 50ms) {
      scheduler->advance(50ms);
      pumpEvents();
      waitUntil([&] {
        PausedPreviewFramePipeline* pipeline = editor->playback().pausedFramePipeline();
        return !engineService->engine().hasWorkInFlight() && !(pipeline && pipeline->isDriving());
      });
    }
  }

  // Holds the next render to start, whoever asks for it, until releaseHeldRender(); later ones run.
  void holdNextRender() {
    m_holdNext = true;
    engineService->engine().server()->setRenderBarrierForTesting([this] {
      if (m_holdNext.exchange(false)) m_gate.wait();
    });
  }
  void waitForHeldRender() { m_gate.waitForArrivals(1); }
  void releaseHeldRender() { m_gate.open(); }

  template <typename Condition>
  // The bound only ends a hung wait: a full sweep is 96 real renders, which on a loaded machine running many
  // test processes at once can take well over ten seconds.
  bool waitUntil(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 120'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
  }

  IdleSweepCoordinator& sweep() { return editor->idleSweepDriver()->coordinator(); }

  bool hasSweepItem() {
    for (const WorkActivityRegistry::Item& item : editor->workActivity().items())
      if (item.label == QStringLiteral("Caching preview…")) return true;
    return false;
  }

  QList<std::int64_t> renderedSince(qsizetype start) { return server.renderer->renderedFrames().mid(start); }

  FrameServerFixture server;
  std::shared_ptr<FrameEnginePreviewService> engineService;

 private:
  TestGate m_gate;
  std::atomic<bool> m_holdNext = false;
};

TEST_F(EditorIdleSweepTest, IdleEditorFillsTheDiskCacheAroundThePlayheadAndReportsIt) {
  EditorState& editor = openWithEngine();
  ASSERT_NE(editor.idleSweepDriver(), nullptr);
  ASSERT_EQ(engineService->engine().plan().frameCount, 96);  // 4 s at 24 fps
  EXPECT_EQ(sweep().phase(), IdleSweepCoordinator::Phase::idle);
  const qsizetype before = server.renderer->renderedFrames().size();

  editor.timelineState().seek(2.0, false);  // frame 48
  runFor(1900ms);
  EXPECT_EQ(sweep().phase(), IdleSweepCoordinator::Phase::idle);
  EXPECT_FALSE(hasSweepItem());
  runFor(200ms);
  ASSERT_TRUE(waitUntil([&] { return sweep().phase() == IdleSweepCoordinator::Phase::running; }));
  EXPECT_TRUE(hasSweepItem());

  ASSERT_TRUE(waitUntil([&] { return sweep().phase() == IdleSweepCoordinator::Phase::idle; }));
  // The paused picture drew frame 48; the sweep then went outwards, two ahead for one behind.
  const QList<std::int64_t> rendered = renderedSince(before);
  ASSERT_GE(rendered.size(), 6);
  EXPECT_EQ(rendered.mid(0, 6), QList<std::int64_t>({48, 49, 47, 50, 51, 46}));
  EXPECT_EQ(server.disk->stores(), 96);
  EXPECT_FALSE(hasSweepItem());
}

// The sweep's frame that was drawing when the user acted may still be stored, but the sweep draws no
// other until that one is back: not while the user is busy, nor once the pass resumes.
TEST_F(EditorIdleSweepTest, ActivityPausesTheSweepAndItResumesAroundTheNewPlayhead) {
  EditorState& editor = openWithEngine();
  editor.timelineState().seek(3.0, false);  // frame 72
  runFor(100ms);
  holdNextRender();
  runFor(2000ms);
  ASSERT_TRUE(waitUntil([&] { return sweep().phase() == IdleSweepCoordinator::Phase::running; }));
  waitForHeldRender();  // the sweep's first frame, 73 (72 is cached), is being drawn
  const qsizetype before = server.renderer->renderedFrames().size();

  editor.timelineState().seek(1.0, false);  // frame 24
  EXPECT_EQ(sweep().phase(), IdleSweepCoordinator::Phase::paused);
  EXPECT_FALSE(hasSweepItem());

  // Playing holds the paused pass back however long it lasts.
  editor.timelineState().setPlaying(true);
  runFor(3s);
  EXPECT_EQ(sweep().phase(), IdleSweepCoordinator::Phase::paused);
  editor.timelineState().setPlaying(false);

  // Idle again with 73 still drawing: the pass resumes but waits for it.
  runFor(2100ms);
  EXPECT_EQ(sweep().phase(), IdleSweepCoordinator::Phase::running);
  EXPECT_TRUE(hasSweepItem());
  EXPECT_TRUE(sweep().isRenderInFlight());
  EXPECT_EQ(renderedSince(before), QList<std::int64_t>({24}));  // the paused picture

  releaseHeldRender();
  ASSERT_TRUE(waitUntil([&] { return sweep().phase() == IdleSweepCoordinator::Phase::idle; }));
  // 73 is stored; the resumed pass starts at the new playhead (24 is cached by then and skipped) and
  // later finds 73 cached too, so every frame is drawn and stored once.
  const QList<std::int64_t> rendered = renderedSince(before);
  ASSERT_GE(rendered.size(), 7);
  EXPECT_EQ(rendered.mid(0, 7), QList<std::int64_t>({24, 73, 25, 23, 26, 27, 22}));
  EXPECT_EQ(rendered.count(73), 1);
  EXPECT_EQ(server.disk->stores(), 96);
}

TEST_F(EditorIdleSweepTest, APlanChangeDropsThePassAndClosingStopsTheSweep) {
  EditorState& editor = openWithEngine();
  editor.timelineState().seek(3.0, false);
  runFor(100ms);
  holdNextRender();
  runFor(2000ms);
  ASSERT_TRUE(waitUntil([&] { return sweep().phase() == IdleSweepCoordinator::Phase::running; }));
  waitForHeldRender();

  // An edit changes the plan: the pass planned for the old one is dropped with its progress entry.
  EXPECT_TRUE(hasSweepItem());
  editor.timelineState().updateClip(uuid(kClipID), [](Clip& clip) { clip.duration = 3; });
  scheduler->settle();
  EXPECT_EQ(sweep().phase(), IdleSweepCoordinator::Phase::idle);
  EXPECT_FALSE(sweep().pass());
  EXPECT_FALSE(hasSweepItem());
  releaseHeldRender();

  editor.close();
  EXPECT_EQ(editor.idleSweepDriver(), nullptr);
  runFor(3s);
  EXPECT_FALSE(hasSweepItem());
}

}  // namespace
}  // namespace vorn::test
