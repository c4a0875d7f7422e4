/*
 * Drives the quit dialog with simulated clicks and keys over a real coordinator, and checks both
 * what it shows and what the coordinator replies. Each test registers its uploads first and then
 * calls handleTerminateRequest(), because the question keeps the uploads as they stood at that
 * moment. Button presses move the coordinator between stages and the dialog follows. Work the
 * coordinator has scheduled runs only when the test advances the fake clock, so replies that
 * depend on it need an advance() first.
 */
#include "FakeScheduler.h"
#include "app/QuitUploadCoordinator.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "design/controls/ActionButton.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn {
namespace {

// The dialog over a coordinator with one or two uploads on a hand-driven clock.
struct DialogFixture {
  DialogFixture() {
    auto owned = std::make_unique<test::FakeScheduler>();
    // Taken before the scheduler is moved into the coordinator, which then owns it, so this
    // pointer is good only while the coordinator lives.
    clock = owned.get();
    // The save callback returns no future, so closing work here has no save to wait for.
    coordinator = std::make_unique<QuitUploadCoordinator>(
        &registry, [] { return std::optional<QFuture<void>>(); },
        [this](bool terminate) { replies.push_back(terminate); }, std::move(owned));
    window.resize(900, 600);
    dialog = std::make_unique<QuitWhileUploadingDialog>(coordinator.get(), &window);
    // isVisible() is true only while the ancestors are shown too, so the visibility checks on the
    // dialog depend on this.
    window.show();
  }
  ProjectSyncEngine* addUpload(const QString& name, std::int64_t sent, std::int64_t total) {
    // The engines sit behind unique_ptr, so growth of the vector moves only the pointers, and
    // those already returned or registered stay valid.
    engines.push_back(std::make_unique<ProjectSyncEngine>());
    ProjectSyncEngine* engine = engines.back().get();
    engine->setState(ProjectSyncEngine::SyncState::syncing);
    engine->setUploadProgress(sent, 0, total);
    // The name is captured by value because the reference passed in may be gone when the
    // registry's callback runs. A fresh id keeps two uploads from sharing a registration.
    registry.registerEngine(QUuid::createUuid(), engine, [name] { return name; });
    return engine;
  }
  // Whether the card is tall enough for the stage's view: every text of it gets the lines it wraps to, and the
  // buttons lie inside the card below the last of them.
  bool cardHoldsItsButtons() const {
    QWidget* card = dialog->card();
    int textBottom = 0;
    QWidget* content = card->findChild<QWidget*>(QStringLiteral("quit-while-uploading-content"));
    // Without this, a missing or renamed container would leave textBottom at 0 and the text checks
    // would pass unseen.
    if (!content) return false;
    for (const QLabel* label : content->findChildren<QLabel*>()) {
      // Labels hidden within the card take no part in the layout, so their old geometry must not
      // count.
      if (!label->isVisibleTo(card)) continue;
      if (label->wordWrap() && label->height() < label->heightForWidth(label->width())) return false;
      // Bottoms are mapped to card coordinates so labels in different containers compare. A label
      // at y 40 that is 60 high gives 100: a button starting at 100 passes, one at 96 fails.
      textBottom = std::max(textBottom, label->mapTo(card, QPoint(0, label->height())).y());
    }
    for (const char* name : {"quit-while-uploading-quit-anyway-button", "quit-while-uploading-finish-button"}) {
      const QWidget* found = button(name);
      if (!found || !card->rect().contains(QRect(found->mapTo(card, QPoint()), found->size()))) return false;
      if (found->mapTo(card, QPoint()).y() < textBottom) return false;
    }
    return true;
  }
  // An unknown container name yields an empty list, so callers check the size before indexing.
  QList<QLabel*> texts(const char* container) const {
    QList<QLabel*> result;
    for (QWidget* widget : dialog->findChildren<QWidget*>(QString::fromUtf8(container))) {
      result += widget->findChildren<QLabel*>();
    }
    return result;
  }
  VornFoundation::ActionButton* button(const char* name) const {
    return dialog->findChild<VornFoundation::ActionButton*>(QString::fromUtf8(name));
  }

  // Members are destroyed in reverse order: the dialog goes before the window it is a child of,
  // which would otherwise delete it too, and the coordinator goes before the replies and registry
  // it refers to.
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
  // An upload with a total of zero still counts, since its engine is syncing.
  fx.addUpload(QStringLiteral("Trailer"), 0, 0);
  fx.coordinator->handleTerminateRequest();
  ASSERT_TRUE(fx.dialog->isVisible());
  // The design system's modal shell over the window: at most 400 wide, its backdrop cancelling the quit.
  EXPECT_EQ(fx.dialog->geometry(), fx.window.rect());
  EXPECT_LE(fx.dialog->card()->width(), 400);
  EXPECT_TRUE(fx.dialog->options().dismissOnBackdropTap);
  EXPECT_EQ(fx.dialog->accessibleName(), QStringLiteral("Quit while “Trailer” is uploading?"));
  EXPECT_EQ(fx.dialog->findChild<QLabel*>(QStringLiteral("quit-while-uploading-title"))->text(),
            QStringLiteral("Quit while “Trailer” is uploading?"));
  const QList<QLabel*> paragraphs = fx.texts("quit-while-uploading-paragraphs");
  ASSERT_EQ(paragraphs.size(), 2);
  EXPECT_TRUE(paragraphs[0]->text().startsWith(QStringLiteral("0 KB of 0 KB")));
  // Compares the two lightness values instead of fixed colours, so a palette change passes as long
  // as the first stays lighter.
  EXPECT_GT(paragraphs[0]->palette().color(QPalette::WindowText).lightnessF(),
            paragraphs[1]->palette().color(QPalette::WindowText).lightnessF());
  // Two compact buttons: Quit Anyway as a ghost, then Finish Uploading as the primary one.
  const struct {
    const char* name;
    const char* title;
    VornFoundation::ActionButtonRole role;
  } buttons[] = {
      {"quit-while-uploading-quit-anyway-button", "Quit Anyway", VornFoundation::ActionButtonRole::ghost},
      {"quit-while-uploading-finish-button", "Finish Uploading", VornFoundation::ActionButtonRole::primary},
  };
  for (const auto& expected : buttons) {
    VornFoundation::ActionButton* button = fx.button(expected.name);
    ASSERT_NE(button, nullptr) << expected.name;
    EXPECT_EQ(button->options().title, QString::fromUtf8(expected.title));
    EXPECT_EQ(button->options().role, expected.role) << expected.name;
    EXPECT_EQ(button->options().size, VornFoundation::ActionButtonSize::compact) << expected.name;
    EXPECT_FALSE(button->options().systemImage.has_value()) << expected.name;
  }
  EXPECT_TRUE(fx.cardHoldsItsButtons());
  EXPECT_LT(fx.button(buttons[0].name)->mapTo(fx.dialog.get(), QPoint()).x(),
            fx.button(buttons[1].name)->mapTo(fx.dialog.get(), QPoint()).x());
}

TEST(QuitWhileUploadingDialog, TheWaitingViewListsTheUploadsUntilTheyFinish) {
  DialogFixture fx;
  ProjectSyncEngine* a = fx.addUpload(QStringLiteral("A"), 0, 5000);
  ProjectSyncEngine* b = fx.addUpload(QStringLiteral("B"), 1000, 5000);
  fx.coordinator->handleTerminateRequest();
  QTest::mouseClick(fx.button("quit-while-uploading-finish-button"), Qt::LeftButton);
  EXPECT_TRUE(fx.cardHoldsItsButtons()) << "the waiting view takes the question's place in a card of its size";
  fx.clock->advance(0);
  EXPECT_EQ(fx.dialog->findChild<QLabel*>(QStringLiteral("quit-while-uploading-title"))->text(),
            QStringLiteral("Finishing the upload…"));
  // Looks the labels up afresh on each call, since rows go away as uploads finish.
  auto progress = [&] {
    QStringList result;
    for (QLabel* label : fx.dialog->findChildren<QLabel*>(QStringLiteral("quit-while-uploading-progress")))
      result << label->text();
    return result;
  };
  EXPECT_EQ(progress(), (QStringList{QStringLiteral("0 KB of 5 KB"), QStringLiteral("1 KB of 5 KB")}));
  EXPECT_TRUE(fx.cardHoldsItsButtons()) << "the card grows with the waiting view";
  // Finish Uploading stays available while waiting.
  EXPECT_TRUE(fx.button("quit-while-uploading-finish-button")->isEnabled());

  a->setState(ProjectSyncEngine::SyncState::idle);
  // The wait looks at the uploads every 0.2 seconds, so a shorter step would still list A.
  fx.clock->advance(0.2);
  EXPECT_EQ(progress(), QStringList{QStringLiteral("1 KB of 5 KB")});
  b->setState(ProjectSyncEngine::SyncState::idle);
  // With no upload left, this one step ends the wait, hides the dialog and delivers the reply.
  fx.clock->advance(0.2);
  EXPECT_FALSE(fx.dialog->isVisible());
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
}

TEST(QuitWhileUploadingDialog, DismissingInEitherStageCancelsTheQuit) {
  for (const bool finishing : {false, true}) {
    for (const bool byBackdrop : {false, true}) {
      SCOPED_TRACE(testing::Message() << (finishing ? "finishing" : "confirm") << (byBackdrop ? " backdrop" : " Esc"));
      DialogFixture fx;
      fx.addUpload(QStringLiteral("A"), 0, 10);
      fx.coordinator->handleTerminateRequest();
      if (finishing) QTest::mouseClick(fx.button("quit-while-uploading-finish-button"), Qt::LeftButton);
      if (byBackdrop) {
        // A corner of the window lies on the shell's backdrop, well clear of its card.
        QWidget* backdrop = fx.window.childAt(8, 8);
        ASSERT_NE(backdrop, nullptr);
        // mouseClick takes a position in the target's own coordinates, hence the mapping from the
        // window's.
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, backdrop->mapFrom(&fx.window, QPoint(8, 8)));
      } else {
        QTest::keyClick(fx.dialog.get(), Qt::Key_Escape);
      }
      // A cancel replies at once, so the clock is not advanced here.
      EXPECT_EQ(fx.replies, std::vector<bool>{false});
      EXPECT_FALSE(fx.dialog->isVisible());
    }
  }
}

TEST(QuitWhileUploadingDialog, QuitAnywayQuitsAfterTheFlush) {
  DialogFixture fx;
  fx.addUpload(QStringLiteral("A"), 0, 10);
  fx.coordinator->handleTerminateRequest();
  QTest::mouseClick(fx.button("quit-while-uploading-quit-anyway-button"), Qt::LeftButton);
  EXPECT_FALSE(fx.dialog->isVisible());
  // Quit Anyway leaves its closing work on the clock, so the reply needs this step even though no
  // time passes.
  fx.clock->advance(0);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
}

}  // namespace
}  // namespace vorn
