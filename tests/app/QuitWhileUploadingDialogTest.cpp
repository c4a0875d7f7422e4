#include "FakeScheduler.h"
#include "app/QuitUploadCoordinator.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "cloud/ProjectSyncEngineRegistry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The dialog over a coordinator with one or two uploads on a hand-driven clock.
struct DialogFixture {
  DialogFixture() {
    auto owned = std::make_unique<test::FakeScheduler>();
    clock = owned.get();
    coordinator = std::make_unique<QuitUploadCoordinator>(
        &registry, [] { return std::optional<QFuture<void>>(); },
        [this](bool terminate) { replies.push_back(terminate); }, std::move(owned));
    dialog = std::make_unique<QuitWhileUploadingDialog>(coordinator.get(), &window);
    window.show();
  }
  ProjectSyncEngine* addUpload(const QString& name, std::int64_t sent, std::int64_t total) {
    engines.push_back(std::make_unique<ProjectSyncEngine>());
    ProjectSyncEngine* engine = engines.back().get();
    engine->setState(ProjectSyncEngine::SyncState::syncing);
    engine->setUploadProgress(sent, 0, total);
    registry.registerEngine(QUuid::createUuid(), engine, [name] { return name; });
    return engine;
  }
  QList<QLabel*> texts(const char* container) const {
    QList<QLabel*> result;
    for (QWidget* widget : dialog->findChildren<QWidget*>(QString::fromUtf8(container))) {
      result += widget->findChildren<QLabel*>();
    }
    return result;
  }
  QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromUtf8(name)); }

  ProjectSyncEngineRegistry registry;
  std::vector<std::unique_ptr<ProjectSyncEngine>> engines;
  std::vector<bool> replies;
  test::FakeScheduler* clock = nullptr;
  std::unique_ptr<QuitUploadCoordinator> coordinator;
  QWidget window;
  std::unique_ptr<QuitWhileUploadingDialog> dialog;
};

TEST(QuitWhileUploadingDialog, ShowsTheQuestionWithTheFirstParagraphLighter) {
  DialogFixture fx;
  EXPECT_FALSE(fx.dialog->isVisible());
  EXPECT_EQ(fx.dialog->objectName(), QStringLiteral("quit-while-uploading-dialog"));
  fx.addUpload(QStringLiteral("Trailer"), 0, 0);
  fx.coordinator->handleTerminateRequest();
  ASSERT_TRUE(fx.dialog->isVisible());
  EXPECT_LE(fx.dialog->maximumWidth(), 400);
  EXPECT_EQ(fx.dialog->findChild<QLabel*>(QStringLiteral("quit-while-uploading-title"))->text(),
            QStringLiteral("Quit while “Trailer” is uploading?"));
  const QList<QLabel*> paragraphs = fx.texts("quit-while-uploading-paragraphs");
  ASSERT_EQ(paragraphs.size(), 2);
  EXPECT_TRUE(paragraphs[0]->text().startsWith(QStringLiteral("0 KB of 0 KB")));
  EXPECT_GT(paragraphs[0]->palette().color(QPalette::WindowText).lightnessF(),
            paragraphs[1]->palette().color(QPalette::WindowText).lightnessF());
  EXPECT_EQ(fx.button("quit-while-uploading-quit-anyway-button")->text(), QStringLiteral("Quit Anyway"));
}

TEST(QuitWhileUploadingDialog, TheWaitingViewListsTheUploadsUntilTheyFinish) {
  DialogFixture fx;
  ProjectSyncEngine* a = fx.addUpload(QStringLiteral("A"), 0, 5000);
  ProjectSyncEngine* b = fx.addUpload(QStringLiteral("B"), 1000, 5000);
  fx.coordinator->handleTerminateRequest();
  QTest::mouseClick(fx.button("quit-while-uploading-finish-button"), Qt::LeftButton);
  fx.clock->advance(0);
  EXPECT_EQ(fx.dialog->findChild<QLabel*>(QStringLiteral("quit-while-uploading-title"))->text(),
            QStringLiteral("Finishing the upload…"));
  auto progress = [&] {
    QStringList result;
    for (QLabel* label : fx.dialog->findChildren<QLabel*>(QStringLiteral("quit-while-uploading-progress")))
      result << label->text();
    return result;
  };
  EXPECT_EQ(progress(), (QStringList{QStringLiteral("0 KB of 5 KB"), QStringLiteral("1 KB of 5 KB")}));
  // Finish Uploading stays available while waiting.
  EXPECT_TRUE(fx.button("quit-while-uploading-finish-button")->isEnabled());

  a->setState(ProjectSyncEngine::SyncState::idle);
  fx.clock->advance(0.2);
  EXPECT_EQ(progress(), QStringList{QStringLiteral("1 KB of 5 KB")});
  b->setState(ProjectSyncEngine::SyncState::idle);
  fx.clock->advance(0.2);
  EXPECT_FALSE(fx.dialog->isVisible());
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
}

TEST(QuitWhileUploadingDialog, DismissingInEitherStageCancelsTheQuit) {
  for (const bool finishing : {false, true}) {
    DialogFixture fx;
    fx.addUpload(QStringLiteral("A"), 0, 10);
    fx.coordinator->handleTerminateRequest();
    if (finishing) QTest::mouseClick(fx.button("quit-while-uploading-finish-button"), Qt::LeftButton);
    QTest::keyClick(fx.dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(fx.replies, std::vector<bool>{false}) << finishing;
    EXPECT_FALSE(fx.dialog->isVisible());
  }
}

TEST(QuitWhileUploadingDialog, QuitAnywayQuitsAfterTheFlush) {
  DialogFixture fx;
  fx.addUpload(QStringLiteral("A"), 0, 10);
  fx.coordinator->handleTerminateRequest();
  QTest::mouseClick(fx.button("quit-while-uploading-quit-anyway-button"), Qt::LeftButton);
  EXPECT_FALSE(fx.dialog->isVisible());
  fx.clock->advance(0);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
}

}  // namespace
}  // namespace vorn
