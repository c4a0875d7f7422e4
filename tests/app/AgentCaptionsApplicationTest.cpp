// An agent's captions run while the person goes on editing in the window.

#include "AgentApplicationFixture.h"
#include "app/ApplicationEditorScreen.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "mediasupport/MediaProbe.h"
#include "model/Project.h"
#include "platform/WorkActivityRegistry.h"
#include "storage/HistoryStore.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QKeySequence>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

namespace vorn {
namespace {

// Notes, from whichever thread logs it, that a captions run has begun its recognition, and passes every line on.
class RecognitionStartWatch {
 public:
  RecognitionStartWatch() {
    seen = false;
    s_previous = qInstallMessageHandler(&RecognitionStartWatch::handle);
  }
  ~RecognitionStartWatch() { qInstallMessageHandler(s_previous); }
  RecognitionStartWatch(const RecognitionStartWatch&) = delete;
  RecognitionStartWatch& operator=(const RecognitionStartWatch&) = delete;

  static inline std::atomic<bool> seen = false;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("Caption transcription started"))) seen = true;
    if (s_previous) s_previous(type, context, text);
  }
  static inline QtMessageHandler s_previous = nullptr;
};

class AgentCaptionsApplication : public AgentToolsApplication {
 protected:
  EditorState* editorState() const { return editorStateOfActiveEditor(app->appState()->activeEditorState()); }

  QAction* menuAction(const QString& key) const {
    return app->mainWindow()->menuBar()->findChild<QAction*>(QStringLiteral("vorn-menu-") + key);
  }

  QList<Clip> timelineClips(ClipKind kind) const {
    QList<Clip> found;
    for (const Track& track : editorState()->timelineState().timeline().tracks)
      for (const Clip& clip : track.clips)
        if (clip.kind == kind) found.append(clip);
    return found;
  }

  // About a minute of speech in media/speech.wav, far longer to recognise than a test waits for anything else; its
  // length in seconds, or none without flite.
  std::optional<double> writeLongSpeech() {
    const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
    if (flite.isEmpty()) return std::nullopt;
    QStringList sentences;
    for (int i = 0; i < 12; ++i) {
      sentences.append(
          QStringLiteral("The quick brown fox jumps over the lazy dog while the morning light comes over the hills."));
    }
    QDir().mkpath(home.path("media"));
    QProcess speaking;
    speaking.start(flite, {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                           sentences.join(QLatin1Char(' ')), QStringLiteral("-o"), home.path("media/speech.wav")});
    if (!speaking.waitForFinished(60000)) return std::nullopt;
    return test::probeFile(home.path("media/speech.wav")).duration;
  }

  // A project whose audio track holds one clip of all of `speech`; its bundle.
  QString writeSpokenProject(double seconds, QUuid* clipID) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Speech");
    project.shortID = QStringLiteral("SP-0004");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::audio;
    asset.name = QStringLiteral("speech.wav");
    asset.url = QUrl::fromLocalFile(home.path("media/speech.wav"));
    asset.duration = seconds;
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::audio;
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.assetID = asset.id;
    clip.kind = ClipKind::media;
    clip.mediaKind = CardKind::audio;
    clip.duration = seconds;
    clip.sourceDuration = seconds;
    clip.name = asset.name;
    track.clips.append(clip);
    project.timeline.tracks.append(track);
    *clipID = clip.id;
    QDir().mkpath(home.path("projects"));
    const QString bundle = home.path("projects/Speech.vornproj");
    ProjectDocumentIO::writeNewBundle(project, bundle);
    return bundle;
  }

  // The captions run's item in the editor's work activity, while there is one.
  std::optional<WorkActivityRegistry::Item> captionsWork() const {
    EditorState* state = editorState();
    if (!state) return std::nullopt;
    for (const WorkActivityRegistry::Item& item : state->workActivity().items()) {
      if (item.label == QStringLiteral("Generating Captions")) return item;
    }
    return std::nullopt;
  }

  std::unique_ptr<Application> app;
};

// Close Project (Ctrl+W) while an agent's captions are being made, as their audio is prepared and while the speech is
// recognised: the call is answered at once as cancelled, and the endpoint serves the agent's later calls, reads and
// edits, instead of holding them behind the unfinished run.
TEST_F(AgentCaptionsApplication, CtrlWDuringAnAgentsCaptionsAnswersTheCallAndFreesTheEndpoint) {
  const std::optional<double> seconds = writeLongSpeech();
  if (!seconds) GTEST_SKIP() << "flite is not installed";
  ASSERT_GT(*seconds, 40.0);
  QUuid clipID;
  const QString bundle = writeSpokenProject(*seconds, &clipID);
  discovery::setDiscoveryBaseOverride(home.path("data"));
  // The run's own word that its recognition has begun: the moment the second round needs, whatever the machine's
  // speed (its first words, which the progress reports, come seconds later, many more on a busy machine).
  const RecognitionStartWatch recognitionStart;
  const auto recognising = [] { return RecognitionStartWatch::seen.load(); };
  struct Moment {
    const char* name;
    // Whether the run has come as far as this moment.
    std::function<bool()> reached;
  };
  const QList<Moment> moments{
      {"as its audio is prepared", [] { return true; }},
      {"while the speech is recognised", recognising},
  };
  for (const Moment& moment : moments) {
    RecognitionStartWatch::seen = false;
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
        {},
        home.path("settings.ini")});
    attachTo(*app);
    ASSERT_TRUE(port);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          EditorState* state = editorState();
          return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Speech");
        },
        120000))
        << moment.name;

    const std::unique_ptr<QTcpSocket> captions =
        send("tools/call", {{"name", "captions_generate"},
                            {"arguments", QJsonObject{{"clipIDs", QJsonArray{clipID.toString(QUuid::WithoutBraces)}},
                                                      {"locale", "en-US"}}}});
    // The bound only stops a run that never comes so far.
    ASSERT_TRUE(QTest::qWaitFor([&] { return captionsWork() && moment.reached(); }, 120000)) << moment.name;

    QAction* close = menuAction(QStringLiteral("closeProject"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    ASSERT_TRUE(close->isEnabled());
    close->trigger();

    // The recognition alone would take tens of seconds more; an answer that waits for it, or never comes, trips this.
    const QJsonObject answer = answerOf(*captions, 10000);
    EXPECT_TRUE(answer.value("isError").toBool())
        << moment.name << ": " << QJsonDocument(answer).toJson().toStdString();
    const QString text = answer.value("content").toArray().at(0).toObject().value("text").toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Cancelled: The project was closed before the captions were made.")))
        << moment.name << ": " << text.toStdString();

    const QJsonObject observed = rpc("tools/call", {{"name", "observe"}, {"arguments", QJsonObject{}}});
    EXPECT_FALSE(observed.value("isError").toBool()) << moment.name;
    EXPECT_FALSE(observed.value("structuredContent").toObject().value("projectOpen").toBool()) << moment.name;
    const QJsonObject edit = rpc(
        "tools/call", {{"name", "timeline_add_text_clip"}, {"arguments", QJsonObject{{"text", "Hi"}, {"atTime", 0}}}});
    EXPECT_TRUE(edit.value("isError").toBool()) << moment.name << ": an edit answers, here that no project is open";
    EXPECT_FALSE(edit.isEmpty()) << moment.name;
    app.reset();
  }
}

// Qt's global pool with the one thread it has on a one-core machine, for one test: Qt's raster engine hands parts of
// a large fill to that pool and waits for them on the painting thread.
class GlobalPoolOfOneThread {
 public:
  GlobalPoolOfOneThread() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
  }
  ~GlobalPoolOfOneThread() { QThreadPool::globalInstance()->setMaxThreadCount(m_threads); }

 private:
  const int m_threads;
};

// Ctrl+W during an agent's captions on a one-core machine: the captions' extraction and recognition held the one
// thread of Qt's global pool, so the window's painting, which waits on that pool, held the main thread until the
// recognition ended; the close came only then, after the captions call had answered as made and had written its
// caption clip into the project being closed. Long work runs on pools of its own: the close is handled at once, the
// call answered as cancelled, the agent's next call served, and the project on disk holds no caption.
TEST_F(AgentCaptionsApplication, CtrlWDuringCaptionsWithAGlobalPoolOfOneThreadIsHandledAtOnce) {
  const std::optional<double> seconds = writeLongSpeech();
  if (!seconds) GTEST_SKIP() << "flite is not installed";
  QUuid clipID;
  const QString bundle = writeSpokenProject(*seconds, &clipID);
  discovery::setDiscoveryBaseOverride(home.path("data"));
  const GlobalPoolOfOneThread oneCore;
  app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.path("settings.ini")});
  attachTo(*app);
  ASSERT_TRUE(port);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorState* state = editorState();
        return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Speech");
      },
      120000));
  const std::unique_ptr<QTcpSocket> captions =
      send("tools/call", {{"name", "captions_generate"},
                          {"arguments", QJsonObject{{"clipIDs", QJsonArray{clipID.toString(QUuid::WithoutBraces)}},
                                                    {"locale", "en-US"}}}});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::optional<WorkActivityRegistry::Item> work = captionsWork();
        return work && work->fraction.value_or(0) > 0;
      },
      120000));
  // The window paints meanwhile, as it does while a person watches the progress, and Qt's pool is free for it.
  app->mainWindow()->repaint();
  QTest::qWait(50);
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "long work on the pool Qt's painting borrows";
  QAction* close = menuAction(QStringLiteral("closeProject"));
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->isEnabled());
  close->trigger();

  const QJsonObject answer = answerOf(*captions, 10000);
  const QString text = answer.value("content").toArray().at(0).toObject().value("text").toString();
  EXPECT_TRUE(text.contains(QStringLiteral("Cancelled: The project was closed before the captions were made.")))
      << QJsonDocument(answer).toJson().toStdString();
  QElapsedTimer serving;
  serving.start();
  const QJsonObject observed = rpc("tools/call", {{"name", "observe"}, {"arguments", QJsonObject{}}});
  EXPECT_FALSE(observed.value("structuredContent").toObject().value("projectOpen").toBool());
  EXPECT_LT(serving.elapsed(), 10000);
  app.reset();
  const Project saved = ProjectDocumentIO::readProject(bundle);
  for (const Track& track : saved.timeline.tracks) {
    for (const Clip& clip : track.clips) EXPECT_NE(clip.kind, ClipKind::caption) << "a caption written after the close";
  }
}

// Close Project (Ctrl+W) or a quit at every moment of an agent's captions, from before the endpoint has read the call
// to well into the recognition, over and over: the call is answered every time, as cancelled (or, before its run
// began, refused), and after Ctrl+W the endpoint goes on serving the agent's reads.
TEST_F(AgentCaptionsApplication, CtrlWOrAQuitAtAnyMomentOfAnAgentsCaptionsAnswersTheCall) {
  const std::optional<double> seconds = writeLongSpeech();
  if (!seconds) GTEST_SKIP() << "flite is not installed";
  QUuid clipID;
  const QString bundle = writeSpokenProject(*seconds, &clipID);
  discovery::setDiscoveryBaseOverride(home.path("data"));
  // How long each round lets the captions run before the end comes, in milliseconds.
  const QList<int> moments{0, 0, 1, 2, 4, 8, 16, 32, 64, 150};
  for (const bool quitting : {false, true}) {
    for (const int moment : moments) {
      const std::string name = std::string(quitting ? "quit" : "Ctrl+W") + " after " + std::to_string(moment) + " ms";
      app = std::make_unique<Application>(Application::LaunchInputs{
          {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
          {},
          home.path("settings.ini")});
      attachTo(*app);
      ASSERT_TRUE(port);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            EditorState* state = editorState();
            return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Speech");
          },
          120000))
          << name;
      const std::unique_ptr<QTcpSocket> captions =
          send("tools/call", {{"name", "captions_generate"},
                              {"arguments", QJsonObject{{"clipIDs", QJsonArray{clipID.toString(QUuid::WithoutBraces)}},
                                                        {"locale", "en-US"}}}});
      captions->flush();
      if (moment > 0) QTest::qWait(moment);
      if (quitting) {
        app.reset();
      } else {
        QAction* close = menuAction(QStringLiteral("closeProject"));
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(close->isEnabled()) << name;
        close->trigger();
      }
      // The recognition alone would take tens of seconds; an answer that waits for it, or never comes, trips this.
      const QJsonObject answer = answerOf(*captions, 20000);
      ASSERT_FALSE(answer.isEmpty()) << name << ": the call was not answered";
      EXPECT_TRUE(answer.value("isError").toBool()) << name << ": " << QJsonDocument(answer).toJson().toStdString();
      if (!quitting) {
        const QJsonObject observed = rpc("tools/call", {{"name", "observe"}, {"arguments", QJsonObject{}}});
        EXPECT_FALSE(observed.isEmpty()) << name << ": the endpoint no longer answers";
        EXPECT_FALSE(observed.value("structuredContent").toObject().value("projectOpen").toBool()) << name;
        app.reset();
      }
    }
  }
}

// The agent puts a spoken clip on the timeline and starts captioning it; the person presses Ctrl+Z meanwhile,
// undoing the agent's clip. When the captions are ready the clip is gone: none are placed, the call says why,
// and the history is as the person left it, so Redo brings the clip back (without captions).
TEST_F(AgentCaptionsApplication, CtrlZDuringAnAgentsCaptionsLeavesTheHistoryAsThePersonLeftIt) {
  const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
  if (flite.isEmpty()) GTEST_SKIP() << "flite is not installed";
  test::ScopedEnvironmentVariable library("VORN_LIBRARY_ROOT_FOR_TESTS", home.path("library"));
  QDir().mkpath(home.path("media"));
  const QString speech = home.path("media/speech.wav");
  QProcess speaking;
  speaking.start(flite, {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                         QStringLiteral("The quick brown fox jumps over the lazy dog while the morning light comes "
                                        "over the hills."),
                         QStringLiteral("-o"), speech});
  ASSERT_TRUE(speaking.waitForFinished(60000));
  ASSERT_GT(test::probeFile(speech).duration, 2.0);

  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Spoken");
  project.shortID = QStringLiteral("SP-0003");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  Track track;
  track.id = QUuid::createUuid();
  track.type = Track::TrackType::audio;
  project.timeline.tracks.append(track);
  QDir().mkpath(home.path("projects"));
  const QString bundle = home.path("projects/Spoken.vornproj");
  ProjectDocumentIO::writeNewBundle(project, bundle);

  discovery::setDiscoveryBaseOverride(home.path("data"));
  app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.path("settings.ini")});
  attachTo(*app);
  ASSERT_TRUE(port);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorState* state = editorState();
        return state && !state->isLoadingProject() && state->fullProject().name == project.name;
      },
      120000));

  const QString itemID = call("library_import_file", {{"path", speech}}).value("id").toString();
  ASSERT_FALSE(itemID.isEmpty());
  const QString clipID = call("library_add_to_timeline", {{"itemID", itemID}, {"atTime", 0}}).value("id").toString();
  ASSERT_FALSE(clipID.isEmpty());
  ASSERT_EQ(timelineClips(ClipKind::media).size(), 1);
  const qsizetype stepsBefore = editorState()->historyStore().undoCount();

  // The call is sent and left to run; its answer is read once the person has pressed Ctrl+Z.
  const std::unique_ptr<QTcpSocket> captions =
      send("tools/call", {{"name", "captions_generate"},
                          {"arguments", QJsonObject{{"clipIDs", QJsonArray{clipID}}, {"locale", "en-US"}}}});
  const auto captioning = [&] {
    const QList<WorkActivityRegistry::Item> items = editorState()->workActivity().items();
    return std::any_of(items.cbegin(), items.cend(), [](const WorkActivityRegistry::Item& item) {
      return item.label == QStringLiteral("Generating Captions");
    });
  };
  ASSERT_TRUE(QTest::qWaitFor(captioning, test::kHangMilliseconds)) << "the captions run began";

  QAction* undo = menuAction(QStringLiteral("undo"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_TRUE(timelineClips(ClipKind::media).isEmpty()) << "the person's Ctrl+Z took the agent's clip away";

  // The recognition of a few seconds of speech; generous for the sanitizers' builds.
  const QJsonObject result = answerOf(*captions, 300000);
  ASSERT_TRUE(result.value("isError").toBool()) << QJsonDocument(result).toJson().toStdString();
  const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
  EXPECT_TRUE(
      text.contains(QStringLiteral("the clip was removed from the timeline or changed while its captions were "
                                   "being made, so they were not placed.")))
      << text.toStdString();
  EXPECT_TRUE(timelineClips(ClipKind::caption).isEmpty());
  EXPECT_EQ(editorState()->historyStore().undoCount(), stepsBefore - 1);
  ASSERT_EQ(editorState()->historyStore().redoCount(), 1);
  QAction* redo = menuAction(QStringLiteral("redo"));
  ASSERT_NE(redo, nullptr);
  ASSERT_TRUE(redo->isEnabled());
  redo->trigger();
  ASSERT_EQ(timelineClips(ClipKind::media).size(), 1);
  EXPECT_EQ(timelineClips(ClipKind::media).first().id.toString(QUuid::WithoutBraces).toUpper(), clipID.toUpper());
  EXPECT_TRUE(timelineClips(ClipKind::caption).isEmpty());
}

}  // namespace
}  // namespace vorn
