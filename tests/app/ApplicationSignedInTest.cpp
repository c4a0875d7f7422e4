// The application as a person who signed in earlier starts it, against the fake back end: the stored session is
// restored, the account (on a paid plan) reaches its project list, and from there the person opens projects, looks at
// the credits and works in the settings window.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/shell/RootView.h"
#include "app/shell/RouteLayer.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/views/SignInView.h"
#include "billing/BillingService.h"
#include "billing/views/CreditHistoryListView.h"
#include "billing/views/CreditHistoryRowView.h"
#include "billing/views/CreditHistorySectionView.h"
#include "billing/views/CreditsHistoryView.h"
#include "cloud/ProjectCloudBadge.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/HeadDocument.h"
#include "design/ManualAnimationClock.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/surfaces/ActivityToast.h"
#include "design/inputs/SearchField.h"
#include "design/surfaces/Modals.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/dialogs/CreditsHistoryDialog.h"
#include "editor/view/EditorView.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "preferences/TwoFactorSection.h"
#include "projects/ProjectAccountHeader.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AccessibilityBus.h"
#include "support/FakeBackend.h"

#include "editor/EditorCloudLink.h"
#include "support/QtPrinters.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationSignedIn : public test::ApplicationEditorFixture {
 protected:
  ApplicationSignedIn() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationSignedIn() override {
    PreferencesNavigation::shared().setTab(shownTab);
    if (EditorState* state = editor()) {
      state->close();
      // A synced project gives its lease back as it closes.
      (void)QTest::qWaitFor([&] { return backend.leases().isEmpty(); }, 5000);
    }
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // Starts the application with the stored tokens of an earlier sign-in and waits until the restored account is on
  // its project list.
  void launchSignedIn() {
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    app = std::make_unique<Application>(
        Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path("settings.ini")});
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    AppState* state = app->appState();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return state->hasCompletedInitialSessionValidation() && state->currentUser() &&
                 state->route() == AppRoute::projectList();
        },
        test::kHangMilliseconds));
  }

  QString projectsFolder() const { return home.path(QStringLiteral("data/Vorn Studio/Projects")); }
  // A bundle in the projects library of the temporary home.
  QString writeLibraryBundle(const Project& made) const {
    QDir().mkpath(projectsFolder());
    const QString bundle = projectsFolder() + QLatin1Char('/') + made.name + QStringLiteral(".vornproj");
    ProjectDocumentIO::writeNewBundle(made, bundle);
    return bundle;
  }

  // The list's card of the project named `name` once the list shows it; none when it never does.
  ProjectCard* listedCard(const QString& name) const {
    ProjectCard* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          auto* list = app->mainWindow()->findChild<ProjectListView*>();
          if (!list) return false;
          for (QWidget* widget : list->resultItems()) {
            auto* card = qobject_cast<ProjectCard*>(widget);
            if (card && card->isVisible() && card->inputs().project.name == name) found = card;
          }
          return found != nullptr;
        },
        10'000);
    return found;
  }

  // Clicks the card and waits until its project is loaded in the editor.
  EditorView* openFromList(ProjectCard* card, const QString& name) {
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    const bool loaded = QTest::qWaitFor(
        [&] {
          EditorState* state = editorStateOfActiveEditor(app->appState()->activeEditorState());
          return state && !state->isLoadingProject() && !state->projectLoadErrorMessage() &&
                 state->fullProject().name == name;
        },
        15'000);
    view = loaded ? app->mainWindow()->findChild<EditorView*>() : nullptr;
    return view;
  }

  // The tab whose title is `title`, made current as a click on it would.
  static QWidget* showTab(PreferencesView* preferences, const QString& title) {
    QTabWidget* tabs = preferences->tabs();
    for (int index = 0; index < tabs->count(); ++index) {
      if (tabs->tabText(index) != title) continue;
      tabs->setCurrentIndex(index);
      return tabs->widget(index);
    }
    return nullptr;
  }

  int requestsTo(const QString& path) const {
    int found = 0;
    for (const auto& request : backend.requests()) found += request.path == path ? 1 : 0;
    return found;
  }

  const PreferencesTab shownTab = PreferencesNavigation::shared().tab();
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
};

// The toolbar's pill shows the account's balance once the editor is open; a click opens the history, whose rows
// are the back end's ledger grouped by day, and Buy credits there opens the plans on the credit packs.
// The account menu opened from the project list's header grows from 96 % about its top-trailing corner, under the
// button, as it fades in, and leaves the same way; once it has gone the list is as it was.
TEST_F(ApplicationSignedIn, TheAccountMenuGrowsFromItsCornerAsItFadesInAndShrinksBackAsItGoes) {
  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  VornFoundation::ManualAnimationClock clock;
  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  ASSERT_NE(list, nullptr);
  auto* trigger = list->findChild<ProjectAccountTrigger*>(QStringLiteral("project-account-settings-button"));
  ASSERT_NE(trigger, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trigger->isVisible(); }, test::kHangMilliseconds));
  // What the menu is drawn through as it comes and goes: the surface that holds it.
  const auto surface = [&]() -> QWidget* {
    QWidget* widget = app->mainWindow()->findChild<QWidget*>(QStringLiteral("account-profile-popover"));
    while (widget && !VornFoundation::presenceEffect(widget)) widget = widget->parentWidget();
    return widget;
  };

  QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
  ASSERT_TRUE(list->isAccountPopoverPresented());
  clock.advanceBy(100);
  QPointer<QWidget> shown = surface();
  ASSERT_TRUE(shown) << "the menu is drawn part of the way in";
  const VornFoundation::PresenceEffect* entering = VornFoundation::presenceEffect(shown);
  EXPECT_GT(entering->opacity(), 0.0);
  EXPECT_LT(entering->opacity(), 1.0) << "it fades in";
  const QRectF bounds(shown->rect());
  const QTransform growing = entering->transform(bounds);
  EXPECT_GT(growing.m11(), 0.96);
  EXPECT_LT(growing.m11(), 1.0) << "it grows";
  EXPECT_EQ(growing.map(bounds.topRight()), bounds.topRight()) << "about its top-trailing corner";
  clock.advanceBy(200);
  EXPECT_EQ(shown->graphicsEffect(), nullptr) << "in place it is drawn as it is";

  QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
  EXPECT_FALSE(list->isAccountPopoverPresented());
  clock.advanceBy(100);
  ASSERT_TRUE(shown) << "kept while it leaves";
  const VornFoundation::PresenceEffect* leaving = VornFoundation::presenceEffect(shown);
  ASSERT_NE(leaving, nullptr);
  EXPECT_GT(leaving->opacity(), 0.0);
  EXPECT_LT(leaving->opacity(), 1.0) << "it fades out";
  EXPECT_LT(leaving->transform(bounds).m11(), 1.0) << "it shrinks";
  clock.advanceBy(200);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "gone once it has left";
}

TEST_F(ApplicationSignedIn, TheEditorShowsThePaidAccountsBalanceAndItsHistory) {
  backend.setCreditBalance(2345);
  backend.setCreditLedger(
      {test::FakeBackend::creditLedgerEntry(QStringLiteral("e1"), QStringLiteral("GRANT"), 1500,
                                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate)),
       test::FakeBackend::creditLedgerEntry(QStringLiteral("e2"), QStringLiteral("SETTLE"), -25,
                                            QStringLiteral("2024-05-01T10:00:00Z"), QStringLiteral("job-123456789"))},
      10);
  writeLibraryBundle(project(QStringLiteral("Credits"), {Track::TrackType::video}));
  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  ASSERT_TRUE(app->appState()->hasPaidPlan());
  ProjectCard* card = listedCard(QStringLiteral("Credits"));
  ASSERT_NE(card, nullptr);
  ASSERT_NE(openFromList(card, QStringLiteral("Credits")), nullptr);

  auto* pill = view->findChild<CreditBalanceButton*>(QStringLiteral("editor.toolbar.credits"));
  ASSERT_NE(pill, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pill->isVisible() && pill->options().creditText == QStringLiteral("2,345"); },
                              test::kHangMilliseconds))
      << pill->options().creditText.toStdString();
  EXPECT_FALSE(pill->options().opensPlans) << "a paid account's pill opens its history, not the plans";

  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  ASSERT_EQ(view->visibleDialog(), EditorView::Dialog::credits);
  auto* dialog = qobject_cast<CreditsHistoryDialog*>(view->dialogWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  auto* history = qobject_cast<CreditsHistoryView*>(dialog->historyView());
  ASSERT_NE(history, nullptr);
  const auto rowCount = [&] {
    int rows = 0;
    for (CreditHistorySectionView* section : history->listView()->madeSections()) rows += section->rowViews().size();
    return rows;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowCount() == 2; }, test::kHangMilliseconds)) << rowCount();
  EXPECT_EQ(history->balanceLabel()->text(), QStringLiteral("2,345"));
  EXPECT_TRUE(pill->options().isSelected);
  const QList<CreditHistorySectionView*> days = history->listView()->madeSections();
  ASSERT_EQ(days.size(), 2);
  EXPECT_EQ(days.first()->section().title, QStringLiteral("Today"));
  EXPECT_EQ(days.last()->section().rows.first().jobID, QStringLiteral("Job job-1234"));
  EXPECT_GE(requestsTo(QStringLiteral("/v1/credits/ledger")), 1);

  auto* buy = history->findChild<VornFoundation::ActionButton*>(QStringLiteral("editor.dialog.credits.buy-credits"));
  ASSERT_NE(buy, nullptr);
  QTest::mouseClick(buy, Qt::LeftButton, {}, buy->rect().center());
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::none);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return app->appState()->plansDialogContext().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(app->appState()->plansDialogSection(), PlansDialogSection::creditPacks);
  // The plans load their tiers; nothing may still be waiting on them when the application goes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !app->appState()->isLoadingPlansDialog() && !app->appState()->billing().isLoading() &&
               !app->appState()->billing().isLoadingPacks();
      },
      test::kHangMilliseconds));
}

// File > Settings… on the Account tab shows the signed-in account and its sessions from the back end, and turns
// two-factor on: the key shows, the typed code is confirmed and the recovery codes show.
TEST_F(ApplicationSignedIn, TheAccountPaneShowsTheAccountAndTurnsOnTwoFactor) {
  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  app->commands()->action(QStringLiteral("settings"))->trigger();
  SettingsWindow* window = app->settingsWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  PreferencesView* preferences = window->preferences();
  ASSERT_NE(showTab(preferences, QStringLiteral("Account")), nullptr);
  AccountPreferencesView* account = preferences->accountPane();
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return account->isVisible() && !account->isLoadingSessions(); }, test::kHangMilliseconds));
  EXPECT_EQ(account->sessionsError(), std::nullopt);
  EXPECT_EQ(account->sessions().size(), 2);
  auto* sessionRow = window->findChild<QWidget*>(QStringLiteral("preferences.account.session-row-ses_02"));
  ASSERT_NE(sessionRow, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sessionRow->isVisible(); }, test::kHangMilliseconds));
  auto* displayName = window->findChild<QLineEdit*>(QStringLiteral("preferences.account.displayName"));
  ASSERT_NE(displayName, nullptr);
  EXPECT_EQ(displayName->text(), QStringLiteral("Ada"));

  const auto shows = [&](const char* name) {
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisible();
  };
  TwoFactorSection* section = account->twoFactor();
  ASSERT_NE(section, nullptr);
  auto* setUp = window->findChild<VornFoundation::ActionButton*>(QStringLiteral("preferences.account.mfa.setup"));
  ASSERT_NE(setUp, nullptr);
  ASSERT_TRUE(setUp->isVisible());
  QTest::mouseClick(setUp, Qt::LeftButton, {}, setUp->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows("preferences.account.mfa.enrollment"); }, test::kHangMilliseconds));
  EXPECT_TRUE(shows("preferences.account.mfa.qr"));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("preferences.account.mfa.secret"))->text(),
            QStringLiteral("JBSW Y3DP EHPK 3PXP"));
  auto* code = window->findChild<QLineEdit*>(QStringLiteral("preferences.account.mfa.confirm.code"));
  ASSERT_NE(code, nullptr);
  QTest::keyClicks(code, QStringLiteral("123456"));
  QTest::keyClick(code, Qt::Key_Return);
  // Busy until the reloaded account says two-factor is on.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return shows("preferences.account.mfa.recovery") && !section->isConfirmingEnrollment(); }, 5000));
  EXPECT_EQ(account->accountMessage(), std::optional<QString>(QStringLiteral("Two-factor authentication is on.")));
  QStringList codes;
  for (auto* label : window->findChildren<QLabel*>(QStringLiteral("preferences.account.mfa.recovery.code")))
    codes << label->text();
  EXPECT_EQ(codes, (QStringList{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6"), QStringLiteral("w5h1-8nc3")}));
  EXPECT_TRUE(shows("preferences.account.mfa.status"));
  const std::optional<UserDTO>& user = app->appState()->currentUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->mfaEnabled, std::optional<bool>(true));
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/auth/mfa/totp/confirm")), 1);
  window->close();
}

// A project that lives only in the cloud, with a picture on its canvas: its card says it is not downloaded, and a
// click downloads it into the projects folder and opens it in the editor on the cloud's head revision, with the
// picture's file fetched beside the document; an edit saved there goes out as the revision after that head.
TEST_F(ApplicationSignedIn, ACloudOnlyProjectDownloadsFromTheListOpensWithItsMediaAndSyncsOnItsHead) {
  const QUuid cloudID = QUuid::createUuid();
  const QString cloudText = cloudID.toString(QUuid::WithoutBraces).toLower();
  const QString remoteBundle = QStringLiteral("/cloud/Harbour.vornproj");
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(QColor(20, 120, 200));
  QByteArray pictureBytes;
  {
    QBuffer buffer(&pictureBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
  }
  Project remote = project(QStringLiteral("Harbour"), {Track::TrackType::video});
  remote.id = cloudID;
  remote.canvas.savedViewport = SavedViewport{0, 0, 1};
  Asset still;
  still.id = QUuid::createUuid();
  still.type = Asset::AssetType::image;
  still.name = QStringLiteral("still");
  still.url = QUrl::fromLocalFile(remoteBundle + QStringLiteral("/assets/still.png"));
  still.createdAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
  still.width = picture.width();
  still.height = picture.height();
  still.fileSize = pictureBytes.size();
  remote.assets.append(still);
  const CanvasCard stillCard = cardOf(still, CardKind::image, 200, 150);
  remote.canvas.cards.append(stillCard);
  const QJsonArray manifest{QJsonObject{{QStringLiteral("path"), QStringLiteral("assets/still.png")},
                                        {QStringLiteral("sha256"), backend.putAsset(pictureBytes)},
                                        {QStringLiteral("size"), pictureBytes.size()}}};
  const QString head = backend.addProjectWithHead(
      cloudText, remote.name, manifest,
      HeadDocument::encode(
          ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(remote, remoteBundle))));

  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  ProjectCard* card = listedCard(QStringLiteral("Harbour"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->inputs().badge().kind, ProjectCloudBadge::Kind::notDownloaded);
  EXPECT_TRUE(card->accessibilityValue().contains(QStringLiteral("in cloud, not downloaded")))
      << card->accessibilityValue().toStdString();
  ASSERT_NE(openFromList(card, QStringLiteral("Harbour")), nullptr);

  EditorState* state = editor();
  const QString bundle = state->projectPath().value_or(QString());
  EXPECT_EQ(QFileInfo(bundle).absolutePath(), QFileInfo(projectsFolder()).absoluteFilePath());
  EXPECT_EQ(state->fullProject().id, cloudID);
  EXPECT_EQ(state->fullProject().baseRevisionID, QUuid::fromString(head));
  ASSERT_EQ(state->canvasState().cards().size(), 1);
  EXPECT_EQ(state->canvasState().cards().first().id, stillCard.id);
  ASSERT_EQ(state->fullProject().assets.size(), 1);
  const QUrl fetched = state->fullProject().assets.first().url.value_or(QUrl());
  EXPECT_EQ(fetched, QUrl::fromLocalFile(bundle + QStringLiteral("/assets/still.png")));
  QFile file(fetched.toLocalFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), pictureBytes);

  // The opened download is the cloud project's: it syncs, holds the lease and has nothing to push.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return state->cloudLink().syncEngine() && backend.leases().contains(cloudText); }, 10'000));
  EXPECT_FALSE(state->cloudLink().syncEngine()->isDirty());
  EXPECT_FALSE(state->editingMode().readOnly);

  // A note added and saved goes to the cloud, after the quiet interval, as the revision after the downloaded head.
  ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(420, 300)));
  app->commands()->action(QStringLiteral("save"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.revisions(cloudText).size() == 2; }, 20'000));
  const QJsonObject pushed = backend.revisions(cloudText).last();
  EXPECT_EQ(pushed.value(QStringLiteral("parentRevisionId")).toString(), head);
  const QString newHead = pushed.value(QStringLiteral("revisionId")).toString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return state->fullProject().baseRevisionID == QUuid::fromString(newHead) &&
               !state->cloudLink().syncEngine()->isRunning();
      },
      test::kHangMilliseconds));
  EXPECT_EQ(backend.projects().size(), 1) << "no copy was made in the cloud";
  EXPECT_FALSE(state->cloudLink().cloudForkNotice().has_value());
}

// The session ends while a project is open: the sign-in says so and leads back to the project, and leaving the
// project from there with the editor's back button shows the sign-in again rather than an empty window.
TEST_F(ApplicationSignedIn, LeavingTheProjectAfterTheSessionExpiredShowsTheSignIn) {
  writeLibraryBundle(project(QStringLiteral("Lighthouse"), {Track::TrackType::video}));
  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  ProjectCard* card = listedCard(QStringLiteral("Lighthouse"));
  ASSERT_NE(card, nullptr);
  ASSERT_NE(openFromList(card, QStringLiteral("Lighthouse")), nullptr);
  AppState* state = app->appState();
  const AppRoute opened = state->route();
  ASSERT_EQ(opened.kind(), AppRoute::Case::editor);
  auto* root = app->mainWindow()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);
  const auto visibleInAuthLayer = [root](const QString& name) -> QWidget* {
    RouteLayer* layer = root->authLayer();
    if (!layer || !layer->isVisible()) return nullptr;
    QWidget* found = layer->content()->findChild<QWidget*>(name);
    return found && found->isVisible() ? found : nullptr;
  };

  // What the coordinator says when the back end refuses the session's refresh.
  Q_EMIT AuthSessionNotifier::shared().sessionInvalidated(QStringLiteral("AUTH_REFRESH_REUSE_DETECTED"));
  ASSERT_EQ(state->route(), AppRoute::signIn());
  EXPECT_EQ(state->authError(), QStringLiteral("Your session expired. Please sign in again."));
  QWidget* back = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (back = visibleInAuthLayer(QStringLiteral("auth-back-to-project-button"))) != nullptr; }, 10'000));
  QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->route() == opened; }, test::kHangMilliseconds));
  QWidget* chevron = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorView* editorView = app->mainWindow()->findChild<EditorView*>();
        chevron = editorView ? editorView->findChild<QWidget*>(QStringLiteral("editor.toolbar.back")) : nullptr;
        return chevron && chevron->isVisible() && chevron->isEnabled();
      },
      test::kHangMilliseconds));
  EXPECT_EQ(chevron->accessibleName(), QStringLiteral("Project Launch"));

  QTest::mouseClick(chevron, Qt::LeftButton, {}, chevron->rect().center());
  EXPECT_EQ(state->route(), AppRoute::signIn());
  QWidget* form = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (form = visibleInAuthLayer(QStringLiteral("auth-form-card"))) != nullptr; }, 10'000))
      << "the sign-in shows";
  EXPECT_TRUE(root->authLayerAllowsHitTesting()) << "and takes input";
  EXPECT_FALSE(state->currentUser());
}

// A screen reader reads the window in front over and over while the person works, as one does, and a person acts
// whenever they like, partway through one of its walks: the account menu closes, a search rebuilds the project
// list, and Settings > Account signs out, which closes the settings window and takes the project list (with the
// account menu, when it is open) down for the sign-in, and again after signing back in. A second reader stays on
// the main window meanwhile, so the sign-out tears down the Account page, the project list and the account menu
// each while one is read. However the screens change under the readers, the application reads on and the sign-in
// is what they find.
TEST_F(ApplicationSignedIn, AScreenReaderReadingTheWindowWhileScreensAreTornDownReadsOn) {
  if (!test::AccessibilityBusSession::isInside())
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  for (const char* name : {"Harbour", "Lighthouse", "Quay"})
    writeLibraryBundle(project(QString::fromLatin1(name), {Track::TrackType::video}));
  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  AppState* state = app->appState();
  test::AtSpiReader reader;
  const std::optional<test::AtSpiNode> root = reader.application();
  ASSERT_TRUE(root) << reader.error().toStdString();
  const std::optional<test::AtSpiNode> mainWindow = reader.nodeOf(app->mainWindow());
  ASSERT_TRUE(mainWindow);
  test::AtSpiBackgroundReader screenReader(*mainWindow);
  ASSERT_TRUE(screenReader.error().isEmpty()) << screenReader.error().toStdString();
  ASSERT_TRUE(screenReader.waitForRounds(1)) << "the reader reads the project list";
  test::AtSpiBackgroundReader mainWindowReader(*mainWindow);
  ASSERT_TRUE(mainWindowReader.error().isEmpty()) << mainWindowReader.error().toStdString();

  constexpr int kSignOuts = 3;
  for (int signOut = 0; signOut < kSignOuts; ++signOut) {
    SCOPED_TRACE(signOut);
    auto* list = app->mainWindow()->findChild<ProjectListView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(listedCard(QStringLiteral("Quay")), nullptr);

    // The account menu opens, is read, and closes while it is read.
    auto* trigger = list->findChild<ProjectAccountTrigger*>(QStringLiteral("project-account-settings-button"));
    ASSERT_NE(trigger, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trigger->isVisible(); }, test::kHangMilliseconds));
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    ASSERT_TRUE(list->isAccountPopoverPresented());
    QWidget* popover = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          popover = app->mainWindow()->findChild<QWidget*>(QStringLiteral("account-profile-popover"));
          return popover && popover->isVisible();
        },
        test::kHangMilliseconds));
    const std::optional<test::AtSpiNode> popoverNode = reader.nodeOf(popover);
    ASSERT_TRUE(popoverNode);
    ASSERT_TRUE(screenReader.waitForReaching(*popoverNode)) << "the reader reads the account menu";
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    ASSERT_FALSE(list->isAccountPopoverPresented());
    ASSERT_TRUE(screenReader.waitForRounds(1));

    // A search rebuilds the list's cards, and clearing it rebuilds them again.
    QLineEdit* search = list->searchField()->lineEdit();
    for (const QString& text : {QStringLiteral("Ha"), QStringLiteral("H"), QString()}) {
      ASSERT_FALSE(list->resultItems().isEmpty());
      const std::optional<test::AtSpiNode> card = reader.nodeOf(list->resultItems().constFirst());
      ASSERT_TRUE(card);
      ASSERT_TRUE(screenReader.waitForReaching(*card)) << "the reader reads the list's cards";
      search->setText(text);
    }
    ASSERT_TRUE(screenReader.waitForRounds(1));

    // On even rounds the account menu is left open over the list as Settings opens; the sign-out takes it down
    // with the list.
    const bool menuLeftOpen = signOut % 2 == 0;
    if (menuLeftOpen) {
      QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
      ASSERT_TRUE(list->isAccountPopoverPresented());
    }

    // Settings > Account, read, then Sign Out confirmed there while the reader is partway through the window.
    app->commands()->action(QStringLiteral("settings"))->trigger();
    SettingsWindow* window = app->settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_NE(showTab(window->preferences(), QStringLiteral("Account")), nullptr);
    AccountPreferencesView* account = window->preferences()->accountPane();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->isVisible() && !account->isLoadingSessions(); },
                                test::kHangMilliseconds));
    const std::optional<test::AtSpiNode> settings = reader.nodeOf(window);
    ASSERT_TRUE(settings);
    screenReader.readFrom(*settings);
    ASSERT_TRUE(screenReader.waitForRounds(1));
    auto* signOutButton =
        window->findChild<VornFoundation::ActionButton*>(QStringLiteral("preferences.account.signOut"));
    ASSERT_NE(signOutButton, nullptr);
    QTest::mouseClick(signOutButton, Qt::LeftButton, {}, signOutButton->rect().center());
    ASSERT_NE(account->signOutConfirmation(), nullptr);
    const std::optional<test::AtSpiNode> accountNode = reader.nodeOf(account);
    ASSERT_TRUE(accountNode);
    // The second reader is inside the account menu when it is still open, or else inside the project list.
    QWidget* readInMainWindow = list->resultItems().isEmpty() ? list : list->resultItems().constLast();
    if (menuLeftOpen && list->isAccountPopoverPresented()) {
      QWidget* menu = app->mainWindow()->findChild<QWidget*>(QStringLiteral("account-profile-popover"));
      if (menu && menu->isVisible()) readInMainWindow = menu;
    }
    const std::optional<test::AtSpiNode> mainWindowNode = reader.nodeOf(readInMainWindow);
    ASSERT_TRUE(mainWindowNode);
    ASSERT_TRUE(mainWindowReader.waitForReaching(*mainWindowNode)) << "the second reader reads the main window";
    ASSERT_TRUE(screenReader.waitForReaching(*accountNode)) << "the reader reads the Account page";
    QTest::mouseClick(account->signOutConfirmation()->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(state->route(), AppRoute::signIn());
    ASSERT_TRUE(screenReader.waitForRounds(1)) << "the reader reads on after the sign-out";
    ASSERT_TRUE(mainWindowReader.waitForRounds(1)) << "the second reader reads on after the sign-out";
    screenReader.readFrom(*mainWindow);
    ASSERT_TRUE(screenReader.waitForRounds(1));
    EXPECT_TRUE(reader.waitFor(*root, QString(), QStringLiteral("Authentication"), 10'000))
        << "the sign-in is on the bus:\n"
        << reader.dump(*root).toStdString();

    // Signing in again brings the project list back for the next round.
    state->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !state->isAuthenticating() && state->currentUser() && state->route() == AppRoute::projectList(); },
        test::kHangMilliseconds));
    ASSERT_TRUE(screenReader.waitForRounds(1));
  }
}

// "Reset password" in the account menu, from the project list and from the editor: whatever the back end answers, the
// window says, in the sign-in screen's words, that the email went or why it did not, once for the whole request.
TEST_F(ApplicationSignedIn, AResetAskedFromTheAccountMenuSaysWhetherTheEmailWent) {
  using Response = test::FakeHttpServer::Response;
  const QString forgot = QStringLiteral("/v1/auth/password/forgot");
  writeLibraryBundle(project(QStringLiteral("Reset"), {Track::TrackType::video}));
  ASSERT_NO_FATAL_FAILURE(launchSignedIn());
  AppState* state = app->appState();
  const QString noticeID = QString::fromLatin1(Application::kPasswordResetNoticeID);
  const auto told = [&]() -> std::optional<AppNotification> {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == noticeID) return shown;
    }
    return std::nullopt;
  };
  const auto shownToast = [&] {
    auto* toast = app->mainWindow()->findChild<VornFoundation::Surface::ActivityToast*>(noticeID);
    return toast && toast->isVisible();
  };
  // Opens the account menu with `trigger` and presses its reset.
  const auto pressReset = [&](QAbstractButton* trigger) {
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    QWidget* reset = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          reset = app->mainWindow()->findChild<QWidget*>(QStringLiteral("account-profile-reset-password-button"));
          return reset && reset->isVisible() && reset->window()->isVisible();
        },
        test::kHangMilliseconds));
    QTest::mouseClick(reset, Qt::LeftButton, {}, reset->rect().center());
  };
  const struct {
    const char* name;
    std::optional<Response> answer;
    QString said;
    bool failed;
    int requests;
  } rows[] = {
      {"the back end sends it", std::nullopt, QStringLiteral("Password reset email sent to ada@example.com."), false, 1},
      {"the back end fails", Response::errorEnvelope(500, QStringLiteral("INTERNAL"), QString()),
       QStringLiteral("The reset email wasn't sent: the server couldn't send it right now. Please try again later."),
       true, 1},
      {"the connection drops", Response::dropped(),
       QStringLiteral("The reset email wasn't sent: Vorn Studio couldn't reach the server. Check your internet "
                      "connection and try again."),
       true, 3},
  };
  const auto expectTold = [&](const auto& row, int sentBefore) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isAuthenticating() && told().has_value(); },
                                test::kHangMilliseconds))
        << "the person was told nothing";
    EXPECT_EQ(told()->message, row.said);
    EXPECT_EQ(told()->kind, row.failed ? AppNotification::Kind::error : AppNotification::Kind::success);
    EXPECT_TRUE(QTest::qWaitFor(shownToast, test::kHangMilliseconds)) << "the notice is not on screen";
    EXPECT_EQ(requestsTo(forgot) - sentBefore, row.requests);
    app->notificationCenter()->dismiss(noticeID, AppNotification::DismissReason::user());
    backend.unscript("POST", forgot);
  };

  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  ASSERT_NE(list, nullptr);
  auto* listTrigger = list->findChild<ProjectAccountTrigger*>(QStringLiteral("project-account-settings-button"));
  ASSERT_NE(listTrigger, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return listTrigger->isVisible(); }, test::kHangMilliseconds));
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("project list: ") + row.name);
    if (row.answer) backend.script("POST", forgot, *row.answer, 2 * 3);
    const int sentBefore = requestsTo(forgot);
    ASSERT_NO_FATAL_FAILURE(pressReset(listTrigger));
    ASSERT_NO_FATAL_FAILURE(expectTold(row, sentBefore));
  }

  ProjectCard* card = listedCard(QStringLiteral("Reset"));
  ASSERT_NE(card, nullptr);
  ASSERT_NE(openFromList(card, QStringLiteral("Reset")), nullptr);
  QAbstractButton* profile = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        profile = view->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.profile"));
        return profile && profile->isVisible() && profile->isEnabled();
      },
      test::kHangMilliseconds));
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("editor: ") + row.name);
    if (row.answer) backend.script("POST", forgot, *row.answer, 2 * 3);
    const int sentBefore = requestsTo(forgot);
    ASSERT_NO_FATAL_FAILURE(pressReset(profile));
    ASSERT_NO_FATAL_FAILURE(expectTold(row, sentBefore));
  }
}

}  // namespace
}  // namespace vorn
