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

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace vorn {
namespace {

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

  std::unique_ptr<Application> app;
};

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
  ASSERT_TRUE(QTest::qWaitFor(captioning, 20000)) << "the captions run began";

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
