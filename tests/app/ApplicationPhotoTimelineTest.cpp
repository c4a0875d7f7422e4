// A slide show: many photo clips over a few photos. Whether each photo is whole is judged by walking its file, which
// for a camera's photo takes long; an agent's render_frame and export_start check every clip of the timeline, and
// the window and the endpoint must go on meanwhile.

#include "AgentApplicationFixture.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "mediasupport/TestPicture.h"
#include "platform/MainThread.h"
#include "platform/media/MediaReadability.h"

#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

namespace vorn {
namespace {

constexpr int kSlideShowPhotos = 6;
constexpr int kSlideShowClips = 60;
constexpr double kSlideSeconds = 0.1;

// Each walk of a photo's file, with whether it ran on the main thread, while it lives.
class PhotoWalks {
 public:
  PhotoWalks() {
    MediaReadability::setPictureJudgedHook([this](const QString& path) {
      std::lock_guard guard(m_mutex);
      ++m_walks[QFileInfo(path).fileName()];
      if (isMainThread()) m_onTheMainThread.push_back(QFileInfo(path).fileName());
    });
  }
  ~PhotoWalks() { MediaReadability::setPictureJudgedHook(nullptr); }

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
  // A project of `kSlideShowClips` image clips end to end, the photos shown in turn.
  EditorState* openSlideShow() {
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
    for (int c = 0; c < kSlideShowClips; ++c) {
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
  EXPECT_EQ(started.value("state").toString(), QStringLiteral("preparing"));
  EXPECT_FALSE(started.contains("missingMedia"));
  EXPECT_EQ(exportEnd().value("state").toString(), QStringLiteral("finished"));
  std::map<QString, int> expected;
  for (int p = 0; p < kSlideShowPhotos; ++p) expected[QStringLiteral("photo-%1.jpg").arg(p)] = 1;
  EXPECT_EQ(walks.walks(), expected);

  // A photo replaced by another picture is judged again, once; cut short it is named as missing media.
  const QString changed = home.path("photos/photo-2.jpg");
  ASSERT_EQ(test::writeTestPicture(changed, slidePhoto(9, {800, 600}), test::TestPictureFormat::jpeg), QString());
  ASSERT_TRUE(QFile(changed).resize(QFileInfo(changed).size() / 2));
  const QJsonObject again = call("export_start", {{"path", home.path("again.mp4")}});
  EXPECT_EQ(again.value("missingMedia").toArray(), QJsonArray{QStringLiteral("photo-2")});
  EXPECT_EQ(exportEnd().value("state").toString(), QStringLiteral("finished"));
  call("render_frame", {{"time", 0.05}});
  expected[QStringLiteral("photo-2.jpg")] = 2;
  EXPECT_EQ(walks.walks(), expected);
  EXPECT_EQ(walks.onTheMainThread(), std::vector<QString>());
}

}  // namespace
}  // namespace vorn
