/*
 * Drives the project settings' thumbnail section through its widgets, with the player's frame, its
 * readiness and the picture loads supplied by the test. A click on the use-frame button writes
 * thumbnail.jpg into the bundle and gives the editor a new token, and the section then asks its
 * loader for a picture under that token. The fixture's loader records each request and leaves it
 * open until answer() completes it, so a test can choose when loads end and in which order. Two
 * tests use the real cache instead and wait for files to be decoded. A project must be open before
 * a section is shown, and posted events must run before a finished load reaches it.
 */
#include "ProjectSettingsTestSupport.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "inspector/editors/ProjectSettingsView.h"
#include "inspector/editors/ProjectThumbnailSettingsSection.h"
#include "mediasupport/ChangingPicture.h"
#include "platform/MediaFileWatch.h"
#include "support/FileChange.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QPromise>
#include <QTest>

#include <vector>

namespace vorn::inspector::testing {
namespace {

// A player whose live frame render waits until the test hands out the picture.
class HeldFramePlayer final : public vorn::test::FakePlayer {
 public:
  // The callback is moved into the list, so it outlives this call and can still be run after the
  // editor that asked has gone.
  void renderLiveFrame(const Timeline&, std::function<void(std::optional<QImage>)> done) override {
    held.push_back(std::move(done));
  }
  std::vector<std::function<void(std::optional<QImage>)>> held;
};

// A new QImage has uninitialised pixels, so the fill is what gives it a known content. One flat
// colour lets a test tell pictures apart by a single pixel.
QImage filled(Qt::GlobalColor color) {
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

class ProjectThumbnailSectionTest : public ProjectSettingsFixture {
 protected:
  struct Request {
    QUrl url;
    QUuid assetID;
    QString version;
    int maxPixels;
    // QPromise cannot be copied; sharing it keeps Request copyable and the promise alive, since a
    // promise destroyed unfinished would cancel its future.
    std::shared_ptr<QPromise<std::optional<QImage>>> promise;
  };

  // The returned callable writes to this fixture's requests, so it must not be called once the
  // fixture is gone. Each call gives back a running future with no result yet.
  ProjectThumbnailSettingsSection::Loader loader() {
    return [this](const QUrl& url, const QUuid& assetID, const QString& version, int maxPixels) {
      auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
      promise->start();
      requests.push_back({url, assetID, version, maxPixels, promise});
      return promise->future();
    };
  }

  // Needs an open editor. The readiness is captured by value and stays fixed for this section; a
  // test that changes it midway has to pass its own function.
  ProjectThumbnailSettingsSection* showSection(bool playerReady = true) {
    auto* section = show<ProjectThumbnailSettingsSection>(*editor, loader(), [playerReady] { return playerReady; });
    // The pointer rests below the section, wherever an earlier test left it, so no picture starts hovered.
    QTest::mouseMove(window.get(), QPoint(window->width() - 1, window->height() - 1));
    return section;
  }

  // Answers a load and lets its continuation reach the section.
  static void answer(const Request& request, std::optional<QImage> image) {
    // The result has to be added before finish(), because a finished promise ignores further
    // results. For the same reason a request can be answered just once.
    request.promise->addResult(std::move(image));
    request.promise->finish();
    // A continuation bound to an object in this thread arrives as a queued event, so finishing the
    // promise alone would leave the section unchanged.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

  // Kept in the order the section asked, so index 0 is the oldest load and the size tells how many
  // were started.
  std::vector<Request> requests;
};

TEST_F(ProjectThumbnailSectionTest, WithoutThumbnailShowsThePlaceholderAndTheLargeButton) {
  open(sampleProject());
  auto* section = showSection(false);
  // No load is started at all: the section has nothing to ask for, rather than asking and getting
  // an empty answer.
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(section->thumbnailImage());
  EXPECT_TRUE(section->emptyState()->isVisible());
  EXPECT_FALSE(section->thumbnailView()->isVisible());
  // The large button does not wait for the player; the hover button does.
  EXPECT_TRUE(section->useFrameButton()->isEnabled());
  EXPECT_FALSE(section->useFrameHoverButton()->isEnabled());
  EXPECT_TRUE(section->clearHoverButton()->isEnabled());
}

TEST_F(ProjectThumbnailSectionTest, UseFrameShowsTheNewImageUnderTheNewToken) {
  open(sampleProject());
  player->liveFrame = filled(Qt::red);
  auto* section = showSection();
  const QUuid before = editor->thumbnailToken();

  click(section->useFrameButton());
  ASSERT_TRUE(QFile::exists(bundlePath + QStringLiteral("/thumbnail.jpg")));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(editor->thumbnailToken(), before);
  // The file keeps its path from one capture to the next, so the version is what marks the new
  // picture as different from the old one.
  EXPECT_EQ(requests[0].version, editor->thumbnailToken().toString(QUuid::WithoutBraces));
  EXPECT_EQ(requests[0].assetID, editor->project().id);
  EXPECT_EQ(requests[0].maxPixels, 768);
  answer(requests[0], filled(Qt::red));
  ASSERT_TRUE(section->thumbnailImage());
  EXPECT_TRUE(section->thumbnailView()->isVisible());
  EXPECT_FALSE(section->emptyState()->isVisible());

  // The hover buttons appear only while the pointer is over the picture; Clear brings the empty state back. The
  // pointer is wherever an earlier test left it (over the picture, when one clicked there), so it leaves first.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(section->thumbnailView(), &leave);
  EXPECT_FALSE(section->isThumbnailHovered());
  // The events are sent straight to the view, so the hover state does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(section->thumbnailView(), &enter);
  EXPECT_TRUE(section->isThumbnailHovered());
  click(section->clearHoverButton());
  EXPECT_FALSE(QFile::exists(bundlePath + QStringLiteral("/thumbnail.jpg")));
  EXPECT_FALSE(section->thumbnailImage());
  EXPECT_TRUE(section->emptyState()->isVisible());
  // Clearing needs no picture, so the count stays at the one load the capture started.
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ProjectThumbnailSectionTest, SupersededLoadIsDropped) {
  open(sampleProject());
  player->liveFrame = filled(Qt::blue);
  auto* section = showSection();
  click(section->useFrameButton());
  // The second click comes before any answer, so two loads are open at once.
  click(section->useFrameButton());
  ASSERT_EQ(requests.size(), 2u);

  // The older load ends with a valid picture and is still ignored. Green for the newer one, a
  // colour the player did not supply, shows that the picture comes from the load and not from the
  // captured frame.
  answer(requests[0], filled(Qt::blue));
  EXPECT_FALSE(section->thumbnailImage());
  answer(requests[1], filled(Qt::green));
  ASSERT_TRUE(section->thumbnailImage());
  EXPECT_EQ(section->thumbnailImage()->pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(ProjectThumbnailSectionTest, ThumbnailFileIsDecodedThroughTheCacheAndADeletedOneShowsTheEmptyState) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "present");
    // Both rounds use the same bundle path, so whatever the first left behind has to go.
    QDir(bundlePath).removeRecursively();
    Project project = sampleProject();
    writeBundle(project);
    const QString thumbnail = bundlePath + QStringLiteral("/thumbnail.jpg");
    ASSERT_TRUE(filled(Qt::yellow).save(thumbnail, "JPG"));
    openEditor(project);
    ASSERT_TRUE(editor->projectThumbnailURL());
    if (deleted) {
      // The file goes only after the editor has found it, so the section still starts a load and
      // it is the decoding that comes back empty.
      ASSERT_TRUE(QFile::remove(thumbnail));
    }

    auto cache =
        ImageThumbnailCache::create({2, [] { return std::int64_t(64) << 20; }, &ImageThumbnailCache::decodeThumbnail});
    std::vector<QFuture<std::optional<QImage>>> loads;
    const auto cachedLoader = [cache, &loads](const QUrl& url, const QUuid& assetID, const QString& version,
                                              int maxPixels) {
      // Copies of a QFuture share one state, so the test can wait on the very load the section is
      // waiting on.
      loads.push_back(cache->thumbnail(url, assetID, version, maxPixels));
      return loads.back();
    };
    auto* section = show<ProjectThumbnailSettingsSection>(*editor, cachedLoader, [] { return true; });
    ASSERT_EQ(loads.size(), 1u);
    // This blocks without running events; the two calls after it deliver the result to the
    // section.
    loads[0].waitForFinished();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(section->thumbnailImage().has_value(), !deleted);
    EXPECT_EQ(section->emptyState()->isVisible(), deleted);
    // The section was built on *editor, so the window goes first.
    window.reset();
    editor.reset();
  }
}

// The thumbnail shows its file as it is now: once another program has written the project's thumbnail file anew,
// the section loads it again through the cache by itself, the earlier picture shown until the new one is there. It
// kept the picture it first loaded.
TEST_F(ProjectThumbnailSectionTest, AThumbnailFileChangedOnDiskIsShownAnew) {
  const QSize size(64, 48);
  Project project = sampleProject();
  writeBundle(project);
  const QString thumbnail = bundlePath + QStringLiteral("/thumbnail.jpg");
  {
    // The inner scope closes the file, and so flushes it, before the editor opens the bundle.
    QFile file(thumbnail);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(vorn::test::changingPictureBytes(vorn::test::ChangingPictureKind::jpeg, size, 0));
  }
  openEditor(project);
  ASSERT_TRUE(editor->projectThumbnailURL());
  auto cache =
      ImageThumbnailCache::create({2, [] { return std::int64_t(64) << 20; }, &ImageThumbnailCache::decodeThumbnail});
  const auto cachedLoader = [cache](const QUrl& url, const QUuid& assetID, const QString& version, int maxPixels) {
    return cache->thumbnail(url, assetID, version, maxPixels);
  };
  auto* section = show<ProjectThumbnailSettingsSection>(*editor, cachedLoader, [] { return true; });
  // Gives -1 while no picture is shown, which keeps an empty section apart from picture 0.
  const auto shown = [&] {
    return section->thumbnailImage() ? vorn::test::shownPictureVersion(*section->thumbnailImage()) : -1;
  };
  // The first picture must be up before the file changes, or the first load could already read the
  // new bytes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == 0; }, vorn::test::kHangMilliseconds));
  const QString path = editor->projectThumbnailURL()->toLocalFile();
  std::optional<int> shownAtTheTell;
  // The context object of the connection. Declared after the locals the lambda refers to, it is
  // destroyed before them and ends the connection in time, as the shared watch outlives this test.
  QObject hearing;
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing, [&](const QString& changed) {
    if (changed == path && !shownAtTheTell) shownAtTheTell = shown();
  });
  ASSERT_EQ(
      vorn::test::changeFile(path, vorn::test::FileChange::renamedOver,
                             vorn::test::changingPictureBytes(vorn::test::ChangingPictureKind::jpeg, size, 1), 10),
      QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownAtTheTell.has_value(); }, vorn::test::kHangMilliseconds))
      << "the change was not found";
  // A -1 would mean the section had dropped its picture on hearing of the change, before the new
  // one was ready.
  EXPECT_EQ(*shownAtTheTell, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == 1; }, vorn::test::kHangMilliseconds)) << "shows " << shown();
  EXPECT_TRUE(section->thumbnailView()->isVisible());
}

TEST_F(ProjectThumbnailSectionTest, HoverUseFrameFollowsThePlayerReadiness) {
  open(sampleProject());
  auto ready = std::make_shared<bool>(false);
  ProjectSettingsServices services;
  services.loadThumbnail = loader();
  services.isPlayerReady = [ready] { return *ready; };
  auto* page = show<ProjectSettingsView>(*editor, services);
  QAbstractButton* useFrame = page->thumbnail()->useFrameHoverButton();
  EXPECT_FALSE(useFrame->isEnabled());
  *ready = true;
  // A changed flag tells nobody; this call is what makes the page ask the function again.
  page->playerReadinessChanged();
  EXPECT_TRUE(useFrame->isEnabled());
  EXPECT_TRUE(page->thumbnail()->useFrameButton()->isEnabled());
}

TEST_F(ProjectThumbnailSectionTest, EditorClosingWhileTheFrameRendersWritesNothing) {
  struct Case {
    const char* name;
    bool destroyEditor;
  };
  for (const Case& c : {Case{"closed", false}, Case{"closed and destroyed", true}}) {
    SCOPED_TRACE(c.name);
    auto held = std::make_shared<HeldFramePlayer>();
    // The holding player has to be in place before the project is opened.
    player = held;
    open(sampleProject());
    auto* section = showSection();
    // The paused preview may ask for live frames of its own; the capture's request is the one the click adds.
    const std::size_t before = held->held.size();
    click(section->useFrameButton());
    ASSERT_EQ(held->held.size(), before + 1);

    window.reset();
    editor->close();
    // In the first round the callback meets a closed editor, in the second one that no longer
    // exists, so it may not rely on the editor being alive.
    if (c.destroyEditor) editor.reset();
    held->held.back()(filled(Qt::red));
    // Work the callback may have scheduled gets its turn before the check; otherwise a late write
    // could go unnoticed.
    scheduler->settle();
    EXPECT_FALSE(QFile::exists(bundlePath + QStringLiteral("/thumbnail.jpg")));
    editor.reset();
  }
}

}  // namespace
}  // namespace vorn::inspector::testing
