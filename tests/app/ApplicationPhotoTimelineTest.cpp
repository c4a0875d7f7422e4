// A slide show: many photo clips over a few photos. Whether each photo is whole is judged by walking its file, which
// for a camera's photo takes long; an agent's render_frame and export_start check every clip of the timeline, and
// the window and the endpoint must go on meanwhile.

#include "AgentApplicationFixture.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "export/options/ExportOptionsScreen.h"
#include "mediasupport/TestPicture.h"
#include "platform/MainThread.h"
#include "platform/media/MediaReadability.h"
#include "render/export/ExportEngine.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace vorn {
namespace {

constexpr int kSlideShowPhotos = 6;
constexpr int kSlideShowClips = 60;
constexpr double kSlideSeconds = 0.1;

// Each walk of a photo's file, with whether it ran on the main thread, while it lives. Held, the walks off the main
// thread wait until they are let go (one on the main thread is only counted: nothing would let it go).
class PhotoWalks {
 public:
  PhotoWalks() {
    MediaReadability::setPictureJudgedHook([this](const QString& path) {
      std::unique_lock guard(m_mutex);
      ++m_walks[QFileInfo(path).fileName()];
      if (isMainThread()) {
        m_onTheMainThread.push_back(QFileInfo(path).fileName());
        return;
      }
      ++m_waiting;
      m_changed.notify_all();
      m_changed.wait(guard, [this] { return !m_held; });
      --m_waiting;
    });
  }
  ~PhotoWalks() {
    letGo();
    MediaReadability::setPictureJudgedHook(nullptr);
  }

  void hold() {
    std::lock_guard guard(m_mutex);
    m_held = true;
  }
  void letGo() {
    std::lock_guard guard(m_mutex);
    m_held = false;
    m_changed.notify_all();
  }
  bool isWalkHeld() {
    std::lock_guard guard(m_mutex);
    return m_waiting > 0;
  }
  // Whether a walk off the main thread waits, held, within the bound (which only stops a walk that never comes).
  bool waitForHeldWalk() {
    std::unique_lock guard(m_mutex);
    return m_changed.wait_for(guard, std::chrono::seconds(60), [this] { return m_waiting > 0; });
  }

  std::map<QString, int> walks() {
    std::lock_guard guard(m_mutex);
    return m_walks;
  }
  std::vector<QString> onTheMainThread() {
    std::lock_guard guard(m_mutex);
    return m_onTheMainThread;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  int m_waiting = 0;
  std::map<QString, int> m_walks;
  std::vector<QString> m_onTheMainThread;
};

QImage slidePhoto(int n, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(qRgb(40 * n % 256, 200 - 20 * n, 90));
  return image;
}

class ApplicationPhotoTimeline : public AgentProjectApplication {
 protected:
  // A project of `clips` image clips end to end, the photos shown in turn.
  EditorState* openSlideShow(int clips = kSlideShowClips) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Slide Show");
    project.shortID = QStringLiteral("SS-0001");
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
    QDir().mkpath(home.path("photos"));
    for (int p = 0; p < kSlideShowPhotos; ++p) {
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.type = Asset::AssetType::image;
      asset.name = QStringLiteral("photo-%1").arg(p);
      const QString path = home.path(QStringLiteral("photos/photo-%1.jpg").arg(p));
      EXPECT_EQ(test::writeTestPicture(path, slidePhoto(p, {640, 480}), test::TestPictureFormat::jpeg, 6), QString());
      asset.url = QUrl::fromLocalFile(path);
      asset.createdAt = project.createdAt;
      asset.fileSize = QFileInfo(path).size();
      asset.width = 480;
      asset.height = 640;
      project.assets.append(asset);
    }
    for (int c = 0; c < clips; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = project.assets[c % kSlideShowPhotos].id;
      clip.mediaKind = CardKind::image;
      clip.name = project.assets[c % kSlideShowPhotos].name;
      clip.startTime = c * kSlideSeconds;
      clip.duration = kSlideSeconds;
      project.timeline.tracks[0].clips.append(clip);
    }
    return launchOn(project);
  }

  QJsonObject exportEnd() {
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
};

// Each photo is walked once for every render_frame and export of the session (once more after it changes), never on
// the main thread, whichever call comes first.
TEST_F(ApplicationPhotoTimeline, AnAgentsRendersAndExportsJudgeEachPhotoOnceAndNeverOnTheMainThread) {
  PhotoWalks walks;
  EditorState* editor = openSlideShow();
  ASSERT_NE(editor, nullptr);

  const QJsonObject first = call("render_frame", {{"time", 0.05}});
  EXPECT_FALSE(first.value("path").toString().isEmpty());
  call("render_frame", {{"time", 2.55}});
  const QJsonObject started = call("export_start", {{"path", home.path("slides.mp4")}});
  EXPECT_EQ(started.value("state").toString(), QStringLiteral("preparing"))
      << QJsonDocument(started).toJson().toStdString();
  EXPECT_FALSE(started.contains("missingMedia"));
  const QJsonObject ended = exportEnd();
  EXPECT_EQ(ended.value("state").toString(), QStringLiteral("finished"));
  EXPECT_FALSE(ended.contains("missingMedia"));
  std::map<QString, int> expected;
  for (int p = 0; p < kSlideShowPhotos; ++p) expected[QStringLiteral("photo-%1.jpg").arg(p)] = 1;
  EXPECT_EQ(walks.walks(), expected);

  // A photo replaced by another picture is judged again, once; cut short it is named as missing media.
  const QString changed = home.path("photos/photo-2.jpg");
  ASSERT_EQ(test::writeTestPicture(changed, slidePhoto(9, {800, 600}), test::TestPictureFormat::jpeg), QString());
  ASSERT_TRUE(QFile(changed).resize(QFileInfo(changed).size() / 2));
  call("export_start", {{"path", home.path("again.mp4")}});
  const QJsonObject again = exportEnd();
  EXPECT_EQ(again.value("state").toString(), QStringLiteral("finished"));
  EXPECT_EQ(again.value("missingMedia").toArray(), QJsonArray{QStringLiteral("photo-2")});
  call("render_frame", {{"time", 0.05}});
  expected[QStringLiteral("photo-2.jpg")] = 2;
  EXPECT_EQ(walks.walks(), expected);
  EXPECT_EQ(walks.onTheMainThread(), std::vector<QString>());
}

// An agent exports a slide show just opened: export_start answers at once, while the export's check of its photos is
// still walking them (a long slide show of camera photos takes seconds), and a call of the agent's own made right
// after it is answered meanwhile too, instead of waiting behind the unanswered export_start. The clips the check
// finds gone are for export_status to name.
TEST_F(ApplicationPhotoTimeline, AnExportStartsAtOnceAndNoOtherCallWaitsForTheCheckOfItsPhotos) {
  PhotoWalks walks;
  EditorState* editor = openSlideShow();
  ASSERT_NE(editor, nullptr);
  walks.hold();
  QElapsedTimer sinceTheCall;
  sinceTheCall.start();
  const std::unique_ptr<QTcpSocket> starting =
      send("tools/call", {{"name", "export_start"}, {"arguments", QJsonObject{{"path", home.path("slides.mp4")}}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return walks.isWalkHeld(); }, test::kHangMilliseconds))
      << "the export's check never walked a photo";
  const std::unique_ptr<QTcpSocket> observing = send("tools/call", {{"name", "observe"}, {"arguments", QJsonObject{}}});
  const QJsonObject started = answerOf(*starting, test::kHangMilliseconds).value("structuredContent").toObject();
  const qint64 startAnswered = sinceTheCall.elapsed();
  const QJsonObject observed = answerOf(*observing, test::kHangMilliseconds).value("structuredContent").toObject();
  std::printf("export_start answered after %lld ms and observe after %lld ms, the check still walking the photos\n",
              static_cast<long long>(startAnswered), static_cast<long long>(sinceTheCall.elapsed()));
  EXPECT_TRUE(editor->exports().isCheckingExportMedia()) << "the calls were answered once the check was back";
  EXPECT_EQ(started.value("state").toString(), QStringLiteral("preparing"))
      << QJsonDocument(started).toJson().toStdString();
  EXPECT_TRUE(observed.value("projectOpen").toBool()) << QJsonDocument(observed).toJson().toStdString();

  walks.letGo();
  const QJsonObject ended = exportEnd();
  EXPECT_EQ(ended.value("state").toString(), QStringLiteral("finished"));
  EXPECT_FALSE(ended.contains("missingMedia"));
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// A person opens the export screen of a slide show of 600 photo clips. Which of them the export would leave out is
// judged off the main thread: while that judgement is held, the window and the agent go on, and the screen says
// nothing of missing media; once it answers, the screen names the photo cut short.
TEST_F(ApplicationPhotoTimeline, TheExportScreenJudgesItsPhotosOffTheMainThreadAndWarnsOnceJudged) {
  PhotoWalks walks;
  EditorState* editor = openSlideShow(600);
  ASSERT_NE(editor, nullptr);
  const QString cut = home.path("photos/photo-2.jpg");
  ASSERT_TRUE(QFile(cut).resize(QFileInfo(cut).size() / 2));
  auto* view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);

  walks.hold();
  auto* exportButton = view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.export"));
  ASSERT_NE(exportButton, nullptr);
  QTest::mouseClick(exportButton, Qt::LeftButton, {}, exportButton->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; }, 20000));
  auto* screen = view->findChild<ExportOptionsScreen*>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(walks.waitForHeldWalk()) << "no photo was judged off the main thread";
  auto* told = screen->findChild<QLabel*>(QStringLiteral("editor.export.missingMedia"));
  ASSERT_NE(told, nullptr);

  // The judgement waits on a worker; the main thread answers the agent meanwhile.
  QElapsedTimer roundTrip;
  roundTrip.start();
  const QJsonObject observed = call("observe");
  std::printf("observe answered in %lld ms while the export screen's photos were judged\n",
              static_cast<long long>(roundTrip.elapsed()));
  EXPECT_FALSE(observed.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->isCheckingMissingMedia());
  EXPECT_FALSE(told->isVisible()) << told->text().toStdString();
  EXPECT_EQ(screen->missingMediaWarning(), QString());

  walks.letGo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return told->isVisible() && !told->text().isEmpty(); }, 120000));
  EXPECT_EQ(told->text(), ExportEngine::missingMediaWarning({QStringLiteral("photo-2")}));
  EXPECT_FALSE(screen->isCheckingMissingMedia());
  EXPECT_EQ(walks.onTheMainThread(), std::vector<QString>());
  screen->inputs().onCancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; }, 20000));
}

}  // namespace
}  // namespace vorn
