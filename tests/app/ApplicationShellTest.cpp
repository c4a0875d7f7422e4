// What a person sees of the main window's shell in the running application: the title band's double click, the
// notification toasts and deleting a project from the project list.

#include "ApplicationEditorFixture.h"

#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/InteractionSurface.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/surfaces/ActivityToast.h"
#include "design/surfaces/Modals.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectListView.h"
#include "projects/ProjectRow.h"
#include "storage/ProjectDocumentIO.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorn {
namespace {

using VornFoundation::Surface::ActivityToast;

// The application started without a project, on its project list, over the fixture's temporary home; the home
// folder itself is temporary too, so nothing reaches the user's Trash.
class ApplicationShell : public test::ApplicationEditorFixture {
 protected:
  ApplicationShell() : homeFolder("HOME", home.path("home")) { QDir().mkpath(home.path("home")); }

  void launch() {
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")}, {}, home.path("settings.ini")});
    app->mainWindow()->setGeometry(120, 80, 1300, 800);
    app->mainWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
  }

  // A project bundle in the projects library of the temporary home.
  QString writeLibraryBundle(const QString& name) {
    Project made = project(name, {Track::TrackType::video});
    const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
    QDir().mkpath(folder);
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".vornproj");
    ProjectDocumentIO::writeNewBundle(made, bundle);
    return bundle;
  }

  ProjectListView* projectList() const { return app->mainWindow()->findChild<ProjectListView*>(); }

  // The list's item of the project named `name`, once the list shows it.
  template <typename Item>
  Item* listedItem(const QString& name) {
    Item* found = nullptr;
    // Null when the list never shows it.
    static_cast<void>(QTest::qWaitFor(
        [&] {
          ProjectListView* list = projectList();
          if (!list) return false;
          for (QWidget* widget : list->resultItems()) {
            auto* item = qobject_cast<Item*>(widget);
            if (item && item->inputs().project.name == name) found = item;
          }
          return found != nullptr;
        },
        10000));
    return found;
  }

  bool isListed(const QString& name) const {
    for (const ProjectStub& stub : projectList()->listState()->projects()) {
      if (stub.name == name) return true;
    }
    return false;
  }

  test::ScopedEnvironmentVariable homeFolder;
};

// A frame render_frame wrote for the agent, left in the temporary folder by an instance that was killed, goes as the
// next instance starts; the frame of an instance still running stays.
TEST_F(ApplicationShell, ALaunchRemovesTheFrameAKilledInstanceLeft) {
  QProcess instance;
  instance.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")});
  ASSERT_TRUE(instance.waitForStarted(test::kHangMilliseconds));
  const qint64 killed = instance.processId();
  ASSERT_TRUE(instance.waitForFinished(test::kHangMilliseconds));
  ASSERT_EQ(instance.exitStatus(), QProcess::CrashExit);
  const auto frameOf = [](qint64 pid) {
    const QString path = QDir(QDir::tempPath()).filePath(
        QStringLiteral("vorn-agent-render-frame-%1-%2.png")
            .arg(pid)
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("frame");
    return path;
  };
  const QString left = frameOf(killed);
  // The process that started this test runs until it has ended.
  const QString running = frameOf(::getppid());
  ASSERT_FALSE(HasFailure());
  launch();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(left); }, test::kHangMilliseconds));
  EXPECT_TRUE(QFile::exists(running));
  QFile::remove(running);
}

TEST_F(ApplicationShell, ADoubleClickInTheTitleBandFillsTheScreenUnlessAPopupTakesIt) {
  launch();
  MainWindow* window = app->mainWindow();
  QWidget* content = window->centralWidget();
  const QRect before = window->geometry();
  // A point of the window's top band, 40 points below its top edge, and whatever is drawn there.
  const QPoint band(450, 40);
  const auto doubleClickBand = [&] {
    QWidget* target = window->childAt(band);
    ASSERT_NE(target, nullptr);
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(window, band));
  };

  // A popup standing over the band reports itself to the window's interaction layers, as popups do.
  auto* popup = new QWidget(content);
  popup->setGeometry(QRect(content->mapFrom(window, QPoint(300, 30)), QSize(300, 40)));
  VornFoundation::InteractionSurface::attach(popup, QUuid::createUuid(), VornFoundation::InteractionLevel::popup);
  popup->show();
  popup->raise();
  QCoreApplication::processEvents();
  ASSERT_EQ(window->childAt(band), popup);
  const auto* coordinator = VornFoundation::WindowInteractionCoordinator::registered(window);
  ASSERT_NE(coordinator, nullptr);
  ASSERT_EQ(coordinator->disposition(band, window, VornFoundation::InteractionEventKind::pointer).kind(),
            VornFoundation::InteractionDisposition::Kind::surface);
  doubleClickBand();
  EXPECT_EQ(window->geometry(), before) << "the double click belongs to the popup";

  delete popup;
  doubleClickBand();
  const QRect available = window->screen()->availableGeometry();
  EXPECT_NE(window->geometry(), before);
  EXPECT_EQ(window->geometry().topLeft(), available.topLeft());
}

TEST_F(ApplicationShell, NotificationsShowAsActivityToastsOverTheWindow) {
  launch();
  AppNotification notice(QStringLiteral("export-finished"));
  notice.kind = AppNotification::Kind::success;
  notice.title = QStringLiteral("Export finished");
  notice.message = QStringLiteral("Saved to Videos");
  app->notificationCenter()->post(notice);

  MainWindow* window = app->mainWindow();
  auto* toast = window->findChild<ActivityToast*>(QStringLiteral("export-finished"));
  ASSERT_NE(toast, nullptr);
  ASSERT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->textBlock()->accessibleName(), QStringLiteral("Success. Export finished. Saved to Videos"));
  ASSERT_EQ(toast->actionButtons().size(), 1);
  EXPECT_EQ(toast->actionButtons().first()->accessibleName(), QStringLiteral("Dismiss"));
  // The card stands centred at the bottom of the window, above everything, and is a notification surface there.
  QWidget* content = window->centralWidget();
  const QRectF card = toast->cardRect().translated(toast->mapTo(content, QPoint()));
  EXPECT_EQ(card.bottom(), content->height() - MainWindow::kNotificationBottomGap)
      << "card " << card.top() << ".." << card.bottom() << " in " << content->height();
  EXPECT_NEAR(card.center().x(), content->width() / 2.0, 1);
  const QPoint centre = toast->mapTo(window, toast->cardRect().center().toPoint());
  const auto* coordinator = VornFoundation::WindowInteractionCoordinator::registered(window);
  ASSERT_NE(coordinator, nullptr);
  EXPECT_EQ(coordinator->disposition(centre, window, VornFoundation::InteractionEventKind::pointer).kind(),
            VornFoundation::InteractionDisposition::Kind::surface);

  QAbstractButton* dismiss = toast->actionButtons().first();
  QTest::mouseClick(dismiss, Qt::LeftButton, {}, dismiss->rect().center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<ActivityToast*>() == nullptr; }, test::kHangMilliseconds));
  EXPECT_TRUE(app->notificationCenter()->visibleNotifications().isEmpty());
}

// Delete on a card (through its accessibility action, as a screen reader offers it) and on a row (its Delete button).
TEST_F(ApplicationShell, DeleteProjectAsksThenMovesTheBundleToTheTrashAndTheListDropsIt) {
  const QString cardBundle = writeLibraryBundle(QStringLiteral("Card Project"));
  const QString rowBundle = writeLibraryBundle(QStringLiteral("Row Project"));
  const QString kept = writeLibraryBundle(QStringLiteral("Kept Project"));
  launch();

  const auto confirmation = [&]() -> VornFoundation::Surface::ConfirmationModal* {
    QCoreApplication::processEvents();
    // One that is leaving is still drawn while it goes, and takes no input: it is not there for a person.
    for (auto* shown : projectList()->findChildren<QWidget*>(QStringLiteral("project-delete-confirmation-modal"))) {
      if (shown->isVisible() && VornFoundation::isPresent(shown)) {
        return dynamic_cast<VornFoundation::Surface::ConfirmationModal*>(shown);
      }
    }
    return nullptr;
  };
  const auto trashed = [&](const QString& bundle) {
    return home.path(QStringLiteral("data/Trash/files/")) + QFileInfo(bundle).fileName();
  };

  ProjectCard* card = listedItem<ProjectCard>(QStringLiteral("Card Project"));
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->accessibilityActionNames().contains(QStringLiteral("Delete Project")));

  // Cancel leaves everything as it was.
  card->performAccessibilityAction(QStringLiteral("Delete Project"));
  ASSERT_NE(confirmation(), nullptr);
  EXPECT_EQ(confirmation()->objectName(), QStringLiteral("project-delete-confirmation-modal"));
  EXPECT_EQ(confirmation()->options().title, QStringLiteral("Move \"Card Project\" to Trash?"));
  QTest::mouseClick(confirmation()->cancelButton(), Qt::LeftButton, {},
                    confirmation()->cancelButton()->rect().center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return confirmation() == nullptr; }, test::kHangMilliseconds));
  EXPECT_TRUE(QFileInfo::exists(cardBundle));

  card = listedItem<ProjectCard>(QStringLiteral("Card Project"));
  ASSERT_NE(card, nullptr);
  card->performAccessibilityAction(QStringLiteral("Delete Project"));
  ASSERT_NE(confirmation(), nullptr);
  QTest::mouseClick(confirmation()->confirmButton(), Qt::LeftButton, {},
                    confirmation()->confirmButton()->rect().center());
  EXPECT_EQ(confirmation(), nullptr) << "the confirmation closes at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !isListed(QStringLiteral("Card Project")); }, test::kHangMilliseconds));
  EXPECT_FALSE(QFileInfo::exists(cardBundle));
  EXPECT_TRUE(QFileInfo::exists(trashed(cardBundle)));
  EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("data/Trash/info/")) + QFileInfo(cardBundle).fileName() +
                                QStringLiteral(".trashinfo")));

  // The same from a row of the list view.
  projectList()->listState()->setViewMode(ProjectListState::ViewMode::list);
  ProjectRow* row = listedItem<ProjectRow>(QStringLiteral("Row Project"));
  ASSERT_NE(row, nullptr);
  VornFoundation::GlyphButton* remove = nullptr;
  for (auto* button : row->findChildren<VornFoundation::GlyphButton*>()) {
    if (button->accessibleName() == QStringLiteral("Delete")) remove = button;
  }
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  ASSERT_NE(confirmation(), nullptr);
  QTest::mouseClick(confirmation()->confirmButton(), Qt::LeftButton, {},
                    confirmation()->confirmButton()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !isListed(QStringLiteral("Row Project")); }, test::kHangMilliseconds));
  EXPECT_TRUE(QFileInfo::exists(trashed(rowBundle)));
  QCoreApplication::processEvents();
  for (QWidget* item : projectList()->resultItems()) {
    auto* shown = qobject_cast<ProjectRow*>(item);
    EXPECT_FALSE(shown && shown->inputs().project.name == QStringLiteral("Row Project")) << "the row is gone";
  }

  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(isListed(QStringLiteral("Kept Project")));
}

}  // namespace
}  // namespace vorn
