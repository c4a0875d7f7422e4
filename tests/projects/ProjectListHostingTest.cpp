/*
 * Drives a project list view through a fake application and checks what the list asks of it and
 * shows in return. The fixture's show builds a list state whose callbacks answer at once, puts the
 * view in a popup portal and shows the window. The fake host records requests as strings, keeps
 * download callbacks until a test finishes them, and emits the change signals the list follows.
 * Tests set host fields before show for a starting state and use the emitting setters for later
 * changes. A test that shows a second list deletes the first container beforehand, because both
 * use the fixture's one state pointer.
 */
#include "cloud/CloudProjectsService.h"
#include "cloud/views/CloudDownloadFailureDialog.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/OverlayTestSupport.h"
#include "design/controls/ActionButton.h"
#include "design/controls/IconButton.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/PopupRow.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ProjectAccountHeader.h"
#include "projects/ProjectAccountStrip.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectItemEntryEffect.h"
#include "projects/ProjectListHost.h"
#include "projects/ProjectListSections.h"
#include "projects/ProjectListView.h"
#include "projects/ProjectSortMenu.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The application as the list sees it: flags, account and requests recorded, downloads answered by hand.
class FakeListHost : public ProjectListHost {
 public:
  std::optional<QString> currentUserID() const override { return user; }
  // Needs both a user and the permission, so a permission left on while nobody is signed in still
  // gives false.
  bool canSubmitFeedback() const override { return user && userMaySendFeedback; }
  bool showNewProjectSheet() const override { return newProjectFlag; }
  void setShowNewProjectSheet(bool value) override {
    // An unchanged value emits nothing, which keeps the exchange with the list finite. Setting
    // true stores it and emits; the list puts the flag back to false from inside that signal,
    // which stores and emits once more, and a further false would stop here. The value is stored
    // before the signal so that a slot reads the new one.
    if (value == newProjectFlag) return;
    newProjectFlag = value;
    Q_EMIT showNewProjectSheetChanged();
  }
  bool feedbackRequested() const override { return feedbackFlag; }
  void setFeedbackRequested(bool value) override {
    if (value == feedbackFlag) return;
    feedbackFlag = value;
    Q_EMIT feedbackRequestedChanged();
  }
  bool isEntryRevealed() const override { return revealed; }
  void openProject(const ProjectStub& project) override { calls << QStringLiteral("open ") + project.name; }
  void openLibrary() override { calls << QStringLiteral("library"); }
  void presentOpenPanel() override { calls << QStringLiteral("open panel"); }
  void presentNewProjectForm() override { calls << QStringLiteral("new project form"); }
  void presentFeedbackForm() override { calls << QStringLiteral("feedback form"); }
  // Answers before it returns, so whatever the list does after a refresh has already happened when
  // the call that caused it comes back. Signed out, the recorded text is "refresh " with nothing
  // after the space.
  void refreshCloudProjects(std::function<void()> done) override {
    calls << QStringLiteral("refresh ") + user.value_or(QString());
    if (done) done();
  }
  bool isDownloading(const QUuid& id) const override { return downloads.contains(id); }
  // Keeps the callback instead of answering, which holds the download in progress until
  // finishDownload. There is one callback for each project id, so a second request for the same id
  // would replace the first.
  void downloadProject(const ProjectStub& project, DownloadDone done) override {
    calls << QStringLiteral("download ") + project.name;
    downloads.insert(project.id, std::move(done));
  }
  // Records the request and leaves the download pending. A test that wants the cancelled outcome
  // delivers it through finishDownload with the cancelled kind.
  void cancelDownload(const QUuid& id) override { calls << QStringLiteral("cancel ") + id.toString(); }
  QList<CloudProjectDTO> cloudProjects() const override { return remote; }
  CloudBadgeInputs cloudBadgeInputs() const override { return badges; }
  ProjectListAccount account() const override { return accountState; }
  double effectsIntensity() const override { return 0; }
  void openPlansDialog() override { calls << QStringLiteral("plans"); }
  void openPlansDialogOnPlans() override { calls << QStringLiteral("plans on plans"); }
  void requestPasswordReset(const QString& email) override { calls << QStringLiteral("reset ") + email; }
  void openCloudStoragePanel() override { calls << QStringLiteral("storage panel"); }
  CloudProjectsService* cloudProjectsService() const override { return service; }
  void refreshCreditBalance(std::function<void()> done) override {
    ++creditRefreshes;
    if (done) done();
  }
  // Answers at once with removalError, where nullopt stands for success. The target is kept so
  // that a test can tell a removal at a local bundle from one that looks the project up.
  void removeFromCloud(const QUuid& id, const DetachTarget& target, RemoveDone done) override {
    calls << QStringLiteral("remove ") + id.toString();
    removedTargets.append(target);
    done(removalError);
  }

  void setAccount(ProjectListAccount next) {
    accountState = std::move(next);
    Q_EMIT accountChanged();
  }
  // Emits even when the id is the one already set, unlike the flag setters, so a test can notify
  // the same account twice. Passing nullopt signs out, and leaving out the second argument takes
  // the feedback permission away.
  void signIn(std::optional<QString> id, bool mayFeedback = false) {
    user = std::move(id);
    userMaySendFeedback = mayFeedback;
    Q_EMIT currentUserChanged();
  }
  void finishDownload(const QUuid& id, std::optional<QUrl> bundle, std::optional<ProjectDownloadFailure> failure) {
    // The callback leaves the hash before it runs, so isDownloading already answers false inside
    // it and the handler may start the same download again. The id must have a pending download;
    // otherwise take returns a default-constructed callback with nothing behind it.
    DownloadDone done = downloads.take(id);
    done(std::move(bundle), std::move(failure));
  }

  std::optional<QString> user;
  bool userMaySendFeedback = false;
  bool newProjectFlag = false;
  bool feedbackFlag = false;
  // Starts true so that lists count as revealed from the beginning; the entry test sets it to
  // false before show.
  bool revealed = true;
  QStringList calls;
  QHash<QUuid, DownloadDone> downloads;
  QList<CloudProjectDTO> remote;
  CloudBadgeInputs badges;
  ProjectListAccount accountState;
  CloudProjectsService* service = nullptr;
  int creditRefreshes = 0;
  QList<DetachTarget> removedTargets;
  std::optional<QString> removalError;
};

ProjectStub hostedProject(const QString& name, int day, bool local = true) {
  ProjectStub stub;
  // The id is derived from the name, so two stubs with the same name are the same project. That is
  // how a cloud-only "Cloud Cut" and its downloaded copy share an id while their urls differ.
  stub.id = QUuid::createUuidV5(QUuid(), name);
  stub.name = name;
  if (local) stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(name));
  // A cloud-only stub has a remote summary and no url; a local one has a url and no remote
  // summary.
  if (!local) {
    stub.remote = RemoteProjectSummary{};
    stub.remote->projectID = stub.id;
    stub.remote->name = name;
  }
  // Built from both id and url, so it has to follow the url assignment. A test that changes the
  // url afterwards must make the library id again.
  stub.libraryID = ProjectStub::LibraryID::make(stub.id, stub.url);
  // The day orders the stubs in time: day 3 is the most recent of threeProjects. It must be a
  // valid day of the month, or the date becomes invalid.
  stub.createdAt = QDateTime(QDate(2026, 3, day), QTime(9, 0), QTimeZone::utc());
  stub.modifiedAt = stub.createdAt;
  stub.resolution = {1920, 1080};
  return stub;
}

// A hosted list inside a popup portal in a shown window. The list state's listing answers with `listing`
// and counts its calls.
class ProjectListHostingTest : public VornFoundation::OverlayWindowFixture {
 protected:
  // Builds a fresh state and view for the given projects and shows them. Calling it again in the
  // same test requires deleting the container first, because the old view was given a raw pointer
  // to the state that is replaced here.
  void show(QList<ProjectStub> projects, ProjectListPresentation presentation = ProjectListPresentation::standalone,
            QSize size = QSize(900, 720)) {
    // The copy is what later reloads answer with, while the state receives the original list
    // below. A test can assign listing afterwards to change what the next reload finds without
    // touching what is already shown.
    listing = projects;
    ProjectListState::Actions actions;
    actions.seedSampleProjectIfNeeded = [this](ProjectListState::Done done) {
      ++seeds;
      done();
    };
    actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.listProjects = [this](ProjectListState::Listed done) {
      ++listings;
      done(listing);
    };
    state = std::make_unique<ProjectListState>(std::move(actions), nullptr, std::move(projects));
    ProjectListView::Options options;
    options.presentation = presentation;
    // Drops the callback, so no thumbnail ever arrives and no test depends on image loading.
    options.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
    options.host = &host;
    options.revealBundle = [this](const QUrl& url) { revealed << url; };
    window.resize(size);
    auto* portal = new VornFoundation::PopupPortal;
    view = new ProjectListView(state.get(), std::move(options));
    container = new VornFoundation::PopupPortalContainer(portal, view, &window);
    container->setGeometry(QRect(QPoint(), size));
    showWindow();
  }
  void TearDown() override {
    // The container goes while host and state still exist. Left to its parent window, which
    // belongs to the base fixture, it would outlive both, since members of the derived fixture are
    // destroyed first. A test that has already deleted it sets the pointer to null, which makes
    // this delete do nothing.
    delete container;
    OverlayWindowFixture::TearDown();
  }
  template <typename T>
  T* find(const QString& name) const {
    return view->findChild<T*>(name);
  }
  void clickOn(const QWidget* widget) {
    // The click goes to the native window at the widget's centre, so Qt picks the receiver by
    // position. Something lying over the widget would take the click, which a direct call to
    // click() would not reveal. The widget must therefore be visible and inside the window.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, widget->rect().center()));
  }
  // Gives null when the container has no overlay host, so callers check the result before
  // searching in it.
  QWidget* popupContent() const { return container->host() ? container->host()->content() : nullptr; }

  FakeListHost host;
  QList<ProjectStub> listing;
  int seeds = 0;
  int listings = 0;
  QList<QUrl> revealed;
  std::unique_ptr<ProjectListState> state;
  ProjectListView* view = nullptr;
  VornFoundation::PopupPortalContainer* container = nullptr;
  const QList<ProjectStub> threeProjects = {hostedProject(QStringLiteral("Rough Cut"), 1),
                                            hostedProject(QStringLiteral("Harbour Film"), 2),
                                            hostedProject(QStringLiteral("Trailer"), 3)};
};

TEST_F(ProjectListHostingTest, MenuRequestsOpenTheirFormsOnceAndPutTheFlagsBack) {
  struct Case {
    const char* name;
    std::optional<QString> user;
    bool mayFeedback;
    bool newProject;  // otherwise feedback
    QStringList calls;
    bool showing;
  };
  const QString someone = QStringLiteral("user-1");
  const Case cases[] = {
      {"new project", std::nullopt, false, true, {QStringLiteral("new project form")}, true},
      {"feedback refused while signed out", std::nullopt, true, false, {}, false},
      {"feedback refused without permission", someone, false, false, {}, false},
      {"feedback allowed", someone, true, false, {QStringLiteral("feedback form")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set directly instead of through signIn, because no view is listening yet; the list made by
    // show reads these as its starting state.
    host.user = c.user;
    host.userMaySendFeedback = c.mayFeedback;
    show(threeProjects);
    // Showing the list with a signed-in user records a cloud refresh, which would otherwise stand
    // in front of the form requests compared below.
    host.calls.clear();
    if (c.newProject) {
      host.setShowNewProjectSheet(true);
      // The flag is a request and not a state: the list has put it back by the time the setter
      // returns, while isShowingNewProject carries on saying that the form is up.
      EXPECT_FALSE(host.showNewProjectSheet());
      EXPECT_EQ(view->isShowingNewProject(), c.showing);
      // While the form is up a second request changes nothing.
      host.setShowNewProjectSheet(true);
    } else {
      host.setFeedbackRequested(true);
      EXPECT_FALSE(host.feedbackRequested());
      EXPECT_EQ(view->isFeedbackPresented(), c.showing);
    }
    // For the new project case the flag was raised twice, yet one form request is expected.
    EXPECT_EQ(host.calls, c.calls);
    delete container;
    container = nullptr;
  }
}

// Follows the start of the list and the cloud refreshes through hiding, showing again and a series
// of account changes.
TEST_F(ProjectListHostingTest, StartsTheListOnceAndRefreshesTheCloudForEachAccount) {
  host.user = QStringLiteral("ada");
  show(threeProjects);
  EXPECT_TRUE(view->hasFocus());
  EXPECT_EQ(seeds, 1);
  EXPECT_EQ(listings, 2);  // the reload and the listing after the demo seed
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("refresh ada")});
  // Appearing again neither starts the list again nor lists the same account's cloud projects again.
  view->hide();
  view->show();
  EXPECT_EQ(seeds, 1);

  struct Step {
    std::optional<QString> user;
    QStringList calls;
  };
  // The calls are not cleared between steps, so each step lists everything recorded so far. Ada
  // again adds nothing, bob adds one refresh, signing out adds none, and bob's return adds a
  // second one for him. Signing out therefore makes the list forget whom it last refreshed for.
  const Step steps[] = {
      {QStringLiteral("ada"), {QStringLiteral("refresh ada")}},  // the same account notified again
      {QStringLiteral("bob"), {QStringLiteral("refresh ada"), QStringLiteral("refresh bob")}},
      {std::nullopt, {QStringLiteral("refresh ada"), QStringLiteral("refresh bob")}},  // signed out: nothing
      {QStringLiteral("bob"),
       {QStringLiteral("refresh ada"), QStringLiteral("refresh bob"), QStringLiteral("refresh bob")}},
  };
  for (const Step& step : steps) {
    host.signIn(step.user);
    EXPECT_EQ(host.calls, step.calls);
  }
}

TEST_F(ProjectListHostingTest, HeaderCountsCompositionsAndOffersFeedbackOnlyToAllowedUsers) {
  show(threeProjects);
  auto* header = find<ProjectLauncherHeader>(QStringLiteral("project-list-header"));
  ASSERT_NE(header, nullptr);
  struct Case {
    QString typed;
    QString count;
  };
  // Three projects are listed and "rough" matches Rough Cut whatever the case of the letters,
  // giving 1 of 3. Two spaces count as no search, so the plain total comes back.
  const Case cases[] = {
      {QStringLiteral(""), QStringLiteral("3 compositions")},
      {QStringLiteral("rough"), QStringLiteral("1 of 3 compositions")},
      {QStringLiteral("  "), QStringLiteral("3 compositions")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    view->setSearchText(c.typed);
    EXPECT_EQ(header->countLabel()->text(), c.count);
  }
  // The hints name this platform's New Project shortcut.
  QStringList hints;
  for (QLabel* hint : view->findChildren<QLabel*>(QStringLiteral("project-list-keyboard-hint"))) hints << hint->text();
  EXPECT_EQ(hints, (QStringList{QStringLiteral("Return opens"), QStringLiteral("Ctrl+N creates")}));

  // Goes through the three situations in turn: nobody signed in, signed in without permission, and
  // signed in with it. The button appears in the last one.
  EXPECT_FALSE(header->feedbackButton()->isVisible());
  host.signIn(QStringLiteral("ada"), false);
  EXPECT_FALSE(header->feedbackButton()->isVisible());
  host.signIn(QStringLiteral("ada"), true);
  ASSERT_TRUE(header->feedbackButton()->isVisible());
  clickOn(header->feedbackButton());
  EXPECT_TRUE(view->isFeedbackPresented());
  // The button stays drawn as selected while the feedback form is presented.
  EXPECT_EQ(header->feedbackButton()->options().variant, VornFoundation::IconButtonVariant::selected);

  // The sign-in refresh and the feedback form are already in the record and are dropped, so that
  // what follows holds the three button clicks alone.
  host.calls.clear();
  for (const char* name :
       {"vorn-foundation-action-library", "vorn-foundation-action-open", "vorn-foundation-action-new-project"}) {
    auto* button = header->findChild<VornFoundation::ActionButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    clickOn(button);
  }
  // One request for each click, in click order. The feedback form is still presented at this point
  // and does not hold back the new project form.
  EXPECT_EQ(host.calls,
            (QStringList{QStringLiteral("library"), QStringLiteral("open panel"), QStringLiteral("new project form")}));
}

TEST_F(ProjectListHostingTest, SortMenuFollowsTheChosenOrderAndChoosingTheCurrentOneChangesNothing) {
  show(threeProjects);
  ProjectSortMenu* menu = view->sortMenu();
  ASSERT_NE(menu, nullptr);
  VornFoundation::ActionButton* trigger = menu->trigger();
  EXPECT_EQ(trigger->objectName(), QStringLiteral("project-sort-menu-button"));
  EXPECT_EQ(trigger->options().title, QStringLiteral("Recent"));
  EXPECT_EQ(trigger->accessibilityValue(), QStringLiteral("Recent"));
  // Counts from before the first choice and is not reset, so the numbers in the cases below are
  // running totals.
  QSignalSpy orderChanges(state.get(), &ProjectListState::sortOrderChanged);

  // Opens the menu with a real click and returns its content, or null. It uses EXPECT because the
  // ASSERT macros return without a value and so do not compile in a lambda that returns a pointer.
  // The raised z index lasts as long as the menu is open and falls back to 0 when a choice closes
  // it.
  const auto openMenu = [&]() -> QWidget* {
    clickOn(trigger);
    EXPECT_TRUE(view->isSortMenuPresented());
    EXPECT_EQ(menu->zIndex(), 500);
    return popupContent();
  };
  const auto selectedRows = [](QWidget* content) {
    QStringList rows;
    for (auto* row : content->findChildren<VornFoundation::Surface::PopupRow*>()) {
      if (row->isRowSelected()) rows << row->objectName();
    }
    return rows;
  };

  struct Case {
    QString option;
    QString title;
    int changes;
  };
  // Choosing Recent while it is the order gives 0 changes, Name gives 1, and Name again leaves the
  // total at 1. The menu still closes each time.
  const Case cases[] = {
      {QStringLiteral("project-sort-option-recent"), QStringLiteral("Recent"), 0},  // already the order
      {QStringLiteral("project-sort-option-name"), QStringLiteral("Name"), 1},
      {QStringLiteral("project-sort-option-name"), QStringLiteral("Name"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.toStdString());
    // Each choice closes the menu, so the content is fetched again for every case instead of being
    // kept.
    QWidget* content = openMenu();
    ASSERT_NE(content, nullptr);
    auto* option = content->findChild<QWidget*>(c.option);
    ASSERT_NE(option, nullptr);
    clickOn(option);
    EXPECT_FALSE(view->isSortMenuPresented());
    EXPECT_EQ(menu->zIndex(), 0);
    EXPECT_EQ(orderChanges.size(), c.changes);
    EXPECT_EQ(trigger->options().title, c.title);
    EXPECT_EQ(trigger->accessibilityValue(), c.title);
  }
  QWidget* content = openMenu();
  ASSERT_NE(content, nullptr);
  // Exactly one row is selected, which also shows that the mark left the Recent row.
  EXPECT_EQ(selectedRows(content), QStringList{QStringLiteral("project-sort-option-name")});
  // By name, Harbour Film comes before Rough Cut and Trailer.
  EXPECT_EQ(view->filteredProjects().first().name, QStringLiteral("Harbour Film"));
}

TEST_F(ProjectListHostingTest, OpenErrorLineShowsItsMessageBetweenTheControlsAndTheResults) {
  show(threeProjects);
  ProjectOpenErrorBanner* banner = view->openErrorBanner();
  ASSERT_EQ(banner->objectName(), QStringLiteral("project-open-error"));
  struct Case {
    std::optional<QString> message;
    bool shown;
  };
  // The line follows whether there is a message and not whether it has text: nullopt hides it, an
  // empty string shows it. The last case checks that it also goes away again.
  const Case cases[] = {
      {std::nullopt, false},
      {QStringLiteral("Could not open this project."), true},
      {QString(), true},  // an empty message still shows the line
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    view->setOpenErrorMessage(c.message);
    // Lets pending layout work run before visibility and positions are read.
    QApplication::processEvents();
    EXPECT_EQ(banner->isVisible(), c.shown);
    if (c.message) {
      EXPECT_EQ(banner->accessibleName(), *c.message);
    }
  }
  view->setOpenErrorMessage(QStringLiteral("Could not open this project."));
  QApplication::processEvents();
  auto* controls = find<QWidget>(QStringLiteral("project-list-controls"));
  const QWidget* firstCard = view->resultItems().first();
  const int bannerTop = banner->mapTo(view, QPoint()).y();
  // Top plus height minus 1 is the last pixel row of a widget. If the controls start at 100 and
  // are 40 high, that row is 139, so the line has to start at 140 or lower down. The first card is
  // held to the same rule below the line.
  EXPECT_GT(bannerTop, controls->mapTo(view, QPoint()).y() + controls->height() - 1);
  EXPECT_GT(firstCard->mapTo(view, QPoint()).y(), bannerTop + banner->height() - 1);

  // The Open button asks the application for its panel and leaves the line to the open flow.
  host.calls.clear();
  view->presentOpenPanel();
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("open panel")});
  EXPECT_EQ(view->openErrorMessage(), QStringLiteral("Could not open this project."));
}

// Follows a download from the request to its outcome: opening the new bundle, staying put,
// recording a failure, or explaining that the listing lacks the project.
TEST_F(ProjectListHostingTest, OpeningACloudProjectDownloadsItFirst) {
  const ProjectStub cloud = hostedProject(QStringLiteral("Cloud Cut"), 4, false);
  ProjectStub downloaded = hostedProject(QStringLiteral("Cloud Cut"), 4);
  // Another local copy of the same project lies elsewhere; the new bundle is the one opened.
  ProjectStub elsewhere = downloaded;
  elsewhere.url = QUrl::fromLocalFile(QStringLiteral("/elsewhere/Cloud Cut.vornproj"));
  // The url changed, so the library id is made again; project id and name stay those of the
  // downloaded copy.
  elsewhere.libraryID = ProjectStub::LibraryID::make(elsewhere.id, elsewhere.url);
  using Kind = ProjectDownloadFailure::Kind;
  struct Case {
    const char* name;
    bool openWhenDone;
    std::optional<QUrl> bundle;
    std::optional<ProjectDownloadFailure> failure;
    // What the listing answers once the download has finished, and so what the list can search for
    // the new bundle.
    QList<ProjectStub> listedAfter;
    QStringList opened;
    bool recordsFailure;
    std::optional<QString> error;
  };
  // In the first case the other copy is listed ahead of the new one, so picking the first project
  // with the right id would open the wrong bundle; the bundle's url has to decide. The last case
  // has a bundle but an empty listing, which gives a message instead of a recorded failure.
  const Case cases[] = {
      {"open downloads then opens the new bundle",
       true,
       downloaded.url,
       std::nullopt,
       {elsewhere, downloaded},
       {QStringLiteral("open Cloud Cut")},
       false,
       std::nullopt},
      {"a download from the item never opens",
       false,
       downloaded.url,
       std::nullopt,
       {downloaded},
       {},
       false,
       std::nullopt},
      {"a failure is recorded and explained",
       true,
       std::nullopt,
       ProjectDownloadFailure::of(Kind::transport),
       {},
       {},
       true,
       std::nullopt},
      {"a cancelled download leaves no trace",
       true,
       std::nullopt,
       ProjectDownloadFailure::of(Kind::cancelled),
       {},
       {},
       false,
       std::nullopt},
      {"a download the list cannot find",
       true,
       downloaded.url,
       std::nullopt,
       {},
       {},
       false,
       QStringLiteral("\u201CCloud Cut\u201D downloaded, but this computer's project list cannot find it yet.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({cloud});
    host.calls.clear();
    if (c.openWhenDone) {
      view->open(cloud);
    } else {
      view->startDownload(cloud, false);
    }
    // A second request while the first runs starts nothing.
    view->open(cloud);
    // The second request was an open in every case. Where the download was started with false, it
    // neither starts another download nor turns the running one into an open, as the empty opened
    // list of that case shows.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("download Cloud Cut")});
    // The project does not count as opening while its bundle is still on the way.
    EXPECT_EQ(view->openingProjectID(), std::nullopt);
    host.calls.clear();
    // Has to be set before the download finishes, because the list asks for its projects again
    // inside that call.
    listing = c.listedAfter;
    host.finishDownload(cloud.id, c.bundle, c.failure);
    EXPECT_EQ(host.calls, c.opened);
    if (!c.opened.isEmpty()) {
      // Id and name are the same for both local copies, so the library id is what proves that the
      // new bundle was chosen.
      EXPECT_EQ(view->openingProjectID(), downloaded.libraryID);
    }
    // A transport failure shows up both in the state's record and as the candidate for the failure
    // dialog, while the error line stays empty. A cancelled download touches none of the three.
    EXPECT_EQ(state->downloadFailures().contains(cloud.id), c.recordsFailure);
    EXPECT_EQ(view->downloadFailureCandidate().has_value(), c.recordsFailure);
    EXPECT_EQ(view->openErrorMessage(), c.error);
    delete container;
    container = nullptr;
  }
}

TEST_F(ProjectListHostingTest, RevealShowsOnlyALocalBundle) {
  const ProjectStub local = hostedProject(QStringLiteral("Local"), 1);
  const ProjectStub cloud = hostedProject(QStringLiteral("Cloud"), 2, false);
  show({local, cloud});
  view->revealInFileManager(cloud);
  // A cloud-only project has no url, so there is nothing to pass on and the callback is not
  // called.
  EXPECT_TRUE(revealed.isEmpty());
  view->revealInFileManager(local);
  EXPECT_EQ(revealed, QList<QUrl>{*local.url});
}

TEST_F(ProjectListHostingTest, EntryCanvasPartsAppearWhenTheEntryReachesTheList) {
  host.revealed = false;
  host.user = QStringLiteral("ada");
  host.userMaySendFeedback = false;
  show(threeProjects, ProjectListPresentation::entryCanvas, QSize(1000, 700));
  // Gives the position in the entry sequence and whether the part has appeared, or nullopt for a
  // widget without the entry effect, so a missing effect fails the comparison instead of crashing.
  const auto shown = [](QWidget* widget) {
    auto* effect = qobject_cast<ProjectItemEntryEffect*>(widget->graphicsEffect());
    return effect ? std::optional<std::pair<int, bool>>({effect->index(), effect->isShown()}) : std::nullopt;
  };
  auto* titleRow = find<QWidget>(QStringLiteral("project-list-title-row"));
  auto* toolbar = find<QWidget>(QStringLiteral("project-list-search-and-toolbar"));
  ASSERT_NE(titleRow, nullptr);
  ASSERT_NE(toolbar, nullptr);
  // The header starts at the panel's corner and keeps its own height; the results take the rest.
  EXPECT_EQ(titleRow->mapTo(view, QPoint()), QPoint(80, 96));
  auto* scroll = view->findChild<QScrollArea*>();
  EXPECT_EQ(scroll->mapTo(view, QPoint()).y() + scroll->height(), 96 + 580);
  EXPECT_LT(toolbar->mapTo(view, QPoint()).y(), 96 + 120);
  // The title row is 0, the toolbar 1, and the results count on from 2, so the third item has 2 +
  // 2 = 4. The error line shares index 4. None has appeared yet, because the host said so before
  // show.
  EXPECT_EQ(shown(titleRow), std::make_pair(0, false));
  EXPECT_EQ(shown(toolbar), std::make_pair(1, false));
  EXPECT_EQ(shown(view->openErrorBanner()), std::make_pair(4, false));
  EXPECT_EQ(shown(view->resultItems()[0]), std::make_pair(2, false));
  EXPECT_EQ(shown(view->resultItems()[2]), std::make_pair(4, false));
  // Without permission the toolbar has no Feedback button.
  auto* feedback = view->findChild<QWidget*>(QStringLiteral("project-account-feedback-button"));
  ASSERT_NE(feedback, nullptr);
  // Asks whether the button would show if the view did, so the answer does not depend on the state
  // of the window.
  EXPECT_FALSE(feedback->isVisibleTo(view));

  // A narrow panel wraps the toolbar; every button stays inside the header, above the results.
  window.resize(700, 640);
  // The container was placed by setGeometry and not by a layout, so the test resizes it by hand
  // together with the window.
  container->resize(700, 640);
  QApplication::processEvents();
  auto* newProject = view->findChild<QWidget*>(QStringLiteral("vorn-foundation-action-new-project"));
  ASSERT_NE(newProject, nullptr);
  auto* controls = toolbar->findChild<QWidget*>(QStringLiteral("project-list-controls"));
  // Both sides are mapped to the view, as the button and the results have different parents. The
  // button's lower edge may touch the top of the results but not pass it.
  EXPECT_LE(newProject->mapTo(view, QPoint()).y() + newProject->height(), scroll->mapTo(view, QPoint()).y());
  EXPECT_LE(newProject->geometry().bottom(), controls->height());

  host.revealed = true;
  // The fake has no setter for this flag, so the test emits the signal itself, after changing the
  // value the list reads in response.
  Q_EMIT host.entryRevealedChanged();
  EXPECT_EQ(shown(titleRow), std::make_pair(0, true));
  EXPECT_EQ(shown(view->resultItems()[2]), std::make_pair(4, true));
}


// The titles of a dialog's buttons, in order.
QStringList buttonTitles(const QWidget* dialog) {
  QStringList titles;
  for (const auto* button : dialog->findChildren<VornFoundation::ActionButton*>()) {
    // Visibility is judged relative to the dialog, so buttons the dialog hides are left out even
    // though they exist as children.
    if (button->isVisibleTo(dialog)) titles << button->options().title;
  }
  return titles;
}

// Returns the first button with exactly this title, visible or not, and null when there is none.
// The tests click the result directly, so the title must match to the last character, including an
// ellipsis.
VornFoundation::ActionButton* buttonTitled(const QWidget* dialog, const QString& title) {
  for (auto* button : dialog->findChildren<VornFoundation::ActionButton*>()) {
    if (button->options().title == title) return button;
  }
  return nullptr;
}

// Takes id and name from the project so that the list can match the record to it. A null head
// means that the cloud holds no revision of the project, whatever its byte count.
CloudProjectDTO cloudRecord(const ProjectStub& project, std::optional<QUuid> head, qint64 bytes) {
  CloudProjectDTO record;
  record.id = project.id;
  record.name = project.name;
  record.headRevisionId = head;
  record.bytesUsed = bytes;
  return record;
}

// Presents four overlays in one order and expects another: confirmation, failure, cloud removal
// and move are requested in turn, but the stack from back to front is confirmation, move, cloud
// removal, failure.
TEST_F(ProjectListHostingTest, EachCandidatePresentsItsOverlayAndTheHigherStackingValueLiesInFront) {
  const ProjectStub local = threeProjects[0];
  const ProjectStub cloudOnly = hostedProject(QStringLiteral("Cloud Cut"), 4, false);
  show({local, cloudOnly});

  view->requestDelete(local);
  ASSERT_NE(view->deleteConfirmation(), nullptr);
  EXPECT_EQ(view->deleteConfirmation()->objectName(), QStringLiteral("project-delete-confirmation-modal"));
  EXPECT_EQ(view->deleteConfirmation()->accessibleName(), QStringLiteral("Delete Project Confirmation"));

  // A download failure arriving later lies in front of the earlier confirmation, and a lower value presented
  // after it stays behind it.
  view->startDownload(cloudOnly, false);
  host.finishDownload(cloudOnly.id, std::nullopt, ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::transport));
  ASSERT_NE(view->downloadFailureDialog(), nullptr);
  view->requestDeleteFromCloud(local);
  ASSERT_NE(view->deleteFromCloudConfirmation(), nullptr);
  EXPECT_EQ(view->deleteFromCloudConfirmation()->objectName(),
            QStringLiteral("project-delete-from-cloud-confirmation-modal"));
  EXPECT_EQ(view->deleteFromCloudConfirmation()->accessibleName(), QStringLiteral("Remove from Cloud Confirmation"));
  UnavailableCloudProjectsService cloud;
  host.service = &cloud;
  // The move needs a signed-in user as well as a service, so both are set before it is requested.
  host.signIn(QStringLiteral("usr"));
  view->requestMoveToCloud(local);
  QWidget* movePanel = view->moveToCloudDialog();
  ASSERT_NE(qobject_cast<MoveToCloudDialog*>(movePanel), nullptr);
  EXPECT_EQ(movePanel->accessibleName(), QStringLiteral("Move to Cloud"));
  QCoreApplication::processEvents();
  const QList<QWidget*> expected = {view->deleteConfirmation(), movePanel, view->deleteFromCloudConfirmation(),
                                    view->downloadFailureDialog()};
  EXPECT_EQ(view->overlayStack(), expected);
  // Qt's own order of the siblings agrees: the failure dialog is drawn last.
  const QObjectList children = view->children();
  EXPECT_GT(children.indexOf(view->downloadFailureDialog()), children.indexOf(view->deleteFromCloudConfirmation()));
  EXPECT_GT(children.indexOf(view->deleteFromCloudConfirmation()), children.indexOf(movePanel));

  // Cancel clears exactly its own candidate.
  buttonTitled(view->deleteFromCloudConfirmation(), QStringLiteral("Cancel"))->click();
  EXPECT_FALSE(view->deleteFromCloudCandidate());
  EXPECT_TRUE(view->deleteCandidate());
  EXPECT_TRUE(view->downloadFailureCandidate());
  EXPECT_TRUE(view->moveToCloudCandidate());
  // The remaining overlays are dismissed while the service, a local of this test, still exists.
  view->dismissMoveToCloud();
  view->dismissDownloadFailure();
  view->cancelDelete();
}

TEST_F(ProjectListHostingTest, TheFailureDialogOffersWhatItsTextsOfferAndItsRemovalBecomesTheCloudConfirmation) {
  const ProjectStub cloudOnly = hostedProject(QStringLiteral("Cloud Cut"), 4, false);
  using Kind = ProjectDownloadFailure::Kind;
  struct Case {
    const char* name;
    Kind kind;
    QStringList buttons;
  };
  // The buttons depend on the kind of failure: retrying is offered for a lost connection, removal
  // when the cloud has no copy, and nothing but Close when the project is gone.
  const Case cases[] = {
      {"a lost connection can be retried", Kind::transport, {QStringLiteral("Close"), QStringLiteral("Try Again")}},
      {"an unfinished upload can be removed", Kind::noCloudCopy,
       {QStringLiteral("Close"), QStringLiteral("Remove from Cloud\u2026")}},
      {"a project gone from the cloud only closes", Kind::notFound, {QStringLiteral("Close")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({cloudOnly});
    view->startDownload(cloudOnly, false);
    host.finishDownload(cloudOnly.id, std::nullopt, ProjectDownloadFailure::of(c.kind));
    ASSERT_NE(view->downloadFailureDialog(), nullptr);
    QStringList titles = buttonTitles(view->downloadFailureDialog());
    // Both lists are sorted, so the test fixes which buttons there are and leaves their order
    // open.
    titles.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(titles, expected);
    delete container;
    container = nullptr;
  }

  // The removal: the failure dialog goes and the confirmation for the same project takes its place.
  show({cloudOnly});
  // The record has to be in place before the removal is chosen, because the confirmation is filled
  // from it: no head makes it a stranded reservation, and the byte count is the amount it frees.
  host.remote = {cloudRecord(cloudOnly, std::nullopt, 2'500'000)};
  view->startDownload(cloudOnly, false);
  host.finishDownload(cloudOnly.id, std::nullopt, ProjectDownloadFailure::of(Kind::noCloudCopy));
  buttonTitled(view->downloadFailureDialog(), QStringLiteral("Remove from Cloud\u2026"))->click();
  EXPECT_FALSE(view->downloadFailureCandidate());
  ASSERT_TRUE(view->deleteFromCloudCandidate());
  EXPECT_EQ(view->deleteFromCloudCandidate()->id, cloudOnly.id);
  auto* modal = dynamic_cast<DeleteFromCloudConfirmationModal*>(view->deleteFromCloudConfirmation());
  ASSERT_NE(modal, nullptr);
  // No head revision: the confirmation frees a stranded reservation, with the cloud's byte count.
  const DeleteFromCloudConfirmationModal::Texts stranded = DeleteFromCloudConfirmationModal::texts(
      {cloudOnly.name, DeleteFromCloudConfirmationOptions::Subject::strandedReservation, false, 2'500'000, {}, {}});
  EXPECT_NE(modal->findChild<QLabel*>(), nullptr);
  // The expected title is worked out from the same options by the modal's own text function, so
  // rewording it does not break this test.
  EXPECT_EQ(modal->confirmButton()->options().title, stranded.confirmTitle);
  QCoreApplication::processEvents();
  // The failure dialog has left the stack as well, so the two are not shown on top of each other.
  EXPECT_EQ(view->overlayStack(), QList<QWidget*>{modal});
}

TEST_F(ProjectListHostingTest, TrashAndCloudRemovalCloseTheirConfirmationFirstAndRemovalAlwaysRefreshes) {
  const ProjectStub local = threeProjects[0];
  const ProjectStub cloudOnly = hostedProject(QStringLiteral("Cloud Cut"), 4, false);
  show({local});

  // A project without a bundle: the confirmation closes and nothing is trashed.
  view->requestDelete(cloudOnly);
  ASSERT_NE(view->deleteConfirmation(), nullptr);
  buttonTitled(view->deleteConfirmation(), QStringLiteral("Move to Trash"))->click();
  EXPECT_FALSE(view->deleteCandidate());
  // The one listed project is still there after confirming the trash for a project that has no
  // bundle.
  EXPECT_EQ(state->projects().size(), 1);

  struct Case {
    const char* name;
    ProjectStub project;
    std::optional<QString> error;
    bool looksUp;
  };
  // The local project is removed through a target that knows its bundle; the cloud-only one has
  // none and is looked up. The second case also makes the host refuse, to show that refresh and
  // reload follow a failure too.
  const Case cases[] = {
      {"a local copy is detached at its bundle", local, std::nullopt, false},
      {"a cloud-only project is looked up by id and a refusal is logged", cloudOnly, QStringLiteral("refused"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the lines of one do not count in the next.
    test::LogCapture log;
    host.calls.clear();
    host.removedTargets.clear();
    host.removalError = c.error;
    // Set without a signal, so the one refresh recorded below comes from the removal and not from
    // a sign-in.
    host.user = QStringLiteral("usr");
    // Showing the list has already listed projects, so the reload is measured as a difference.
    const int listingsBefore = listings;
    view->requestDeleteFromCloud(c.project);
    auto* modal = dynamic_cast<DeleteFromCloudConfirmationModal*>(view->deleteFromCloudConfirmation());
    ASSERT_NE(modal, nullptr);
    modal->confirmButton()->click();
    EXPECT_FALSE(view->deleteFromCloudCandidate());
    // The refresh comes after the removal has been answered, so the cloud list that is read again
    // can reflect it.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("remove ") + c.project.id.toString(), QStringLiteral("refresh usr")}));
    ASSERT_EQ(host.removedTargets.size(), 1);
    EXPECT_EQ(host.removedTargets[0].isLookUp(), c.looksUp);
    EXPECT_EQ(listings, listingsBefore + 1) << "the list reloads after the refresh";
    const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.library"));
    if (c.error) {
      ASSERT_EQ(lines.size(), 1);
      EXPECT_TRUE(lines[0].contains(QStringLiteral("Failed to delete Cloud Cut from cloud"))) << lines[0].toStdString();
    } else {
      EXPECT_TRUE(lines.isEmpty());
    }
  }
}

TEST_F(ProjectListHostingTest, ItemsOfferTheirCloudActionsAndTheMoveOpensTheListsDialogOnceSignedIn) {
  const ProjectStub local = threeProjects[0];
  // Set before show, because the items receive their inputs from these badges when the list is
  // built.
  host.badges.storageLimitBytes = 0;
  show({local});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->resultItems().isEmpty(); }));
  auto* card = qobject_cast<ProjectCard*>(view->resultItems().first());
  ASSERT_NE(card, nullptr);
  const ProjectItemInputs& inputs = card->inputs();
  EXPECT_TRUE(inputs.routesMoveToCloudToUpgrade) << "a plan without storage leads the move to the plans";
  ASSERT_TRUE(inputs.onMoveToCloud && inputs.onDeleteFromCloud && inputs.onDelete);

  // Signed out, the move says what it needs instead of doing nothing.
  UnavailableCloudProjectsService cloud;
  // With the service present, the missing user is the one thing that stops the move.
  host.service = &cloud;
  // Calls the callback the item was given, which tests the wiring from item to list without
  // opening the item's menu.
  card->inputs().onMoveToCloud();
  EXPECT_EQ(view->openErrorMessage(), ProjectListView::kMoveNeedsSignInMessage);
  EXPECT_FALSE(view->moveToCloudCandidate());
  EXPECT_EQ(view->moveToCloudDialog(), nullptr);

  // Signed in, the list's own dialog shows over it and the cloud list is read again for its figures.
  view->setOpenErrorMessage(std::nullopt);
  host.signIn(QStringLiteral("usr"));
  // Signing in records a refresh of its own. Once it is cleared, the refresh expected below can
  // only come from the move.
  host.calls.clear();
  QSignalSpy candidate(view, &ProjectListView::moveToCloudCandidateChanged);
  card->inputs().onMoveToCloud();
  ASSERT_TRUE(view->moveToCloudCandidate());
  EXPECT_EQ(view->moveToCloudCandidate()->id, local.id);
  EXPECT_EQ(candidate.count(), 1);
  ASSERT_NE(qobject_cast<MoveToCloudDialog*>(view->moveToCloudDialog()), nullptr);
  EXPECT_TRUE(view->overlayStack().contains(view->moveToCloudDialog()));
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("refresh usr")});
  EXPECT_FALSE(view->openErrorMessage());
  // The pointer turns null if the dialog is deleted, so the check after dismissing accepts both a
  // dialog deleted at once and one that is hidden first.
  QPointer<QWidget> dialog = view->moveToCloudDialog();
  view->dismissMoveToCloud();
  EXPECT_FALSE(view->moveToCloudCandidate());
  EXPECT_TRUE(!dialog || dialog->isHidden());

  card->inputs().onDeleteFromCloud();
  ASSERT_TRUE(view->deleteFromCloudCandidate());
  EXPECT_EQ(view->deleteFromCloudCandidate()->id, local.id);
}

TEST_F(ProjectListHostingTest, ASecondDownloadFailureReplacesTheFirstAndACancelShowsNothing) {
  const ProjectStub first = hostedProject(QStringLiteral("First"), 4, false);
  const ProjectStub second = hostedProject(QStringLiteral("Second"), 5, false);
  show({first, second});
  // Two projects download side by side, each with its own pending callback, so the test decides
  // which one fails first.
  view->startDownload(first, false);
  view->startDownload(second, false);
  host.finishDownload(first.id, std::nullopt, ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::transport));
  QPointer<QWidget> firstDialog = view->downloadFailureDialog();
  ASSERT_TRUE(firstDialog);
  host.finishDownload(second.id, std::nullopt, ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::transport));
  ASSERT_TRUE(view->downloadFailureCandidate());
  EXPECT_EQ(view->downloadFailureCandidate()->project.id, second.id);
  // If the first dialog has been deleted, its guarded pointer is null, so a new dialog at a reused
  // address is not mistaken for the old one.
  EXPECT_NE(view->downloadFailureDialog(), firstDialog.data());
  EXPECT_TRUE(!firstDialog || firstDialog->isHidden());

  view->dismissDownloadFailure();
  view->startDownload(first, false);
  // The download was started again after its earlier failure, and ending it as cancelled leaves
  // neither candidate nor dialog.
  host.finishDownload(first.id, std::nullopt, ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::cancelled));
  EXPECT_FALSE(view->downloadFailureCandidate());
  EXPECT_EQ(view->downloadFailureDialog(), nullptr);
}

// Passing null for the tier gives a user without one.
UserDTO stripUser(const char* tier = "Pro") {
  UserDTO user;
  user.id = QStringLiteral("usr_strip");
  user.email = QStringLiteral("ada@example.com");
  user.displayName = QStringLiteral("Ada Lovelace");
  if (tier) {
    UserTierDTO made;
    made.key = QStringLiteral("tier");
    made.displayName = QString::fromLatin1(tier);
    user.tier = made;
  }
  return user;
}

// Takes one shown list through a chain of accounts, so each step also checks the change from the
// step before.
TEST_F(ProjectListHostingTest, TheAccountPartsFollowThePlanAndTheCreditsRefreshAtMostOnce) {
  show(threeProjects, ProjectListPresentation::entryCanvas, QSize(1200, 800));
  struct Step {
    const char* name;
    bool signedIn;
    bool paid;
    bool prompt;
    bool credits;
    bool storage;
    int refreshes;
  };
  // The refresh count runs on through the steps: 0, 0, 1, 1, 1. Becoming paid the first time asks
  // for the balance once, and going back to free and then to paid does not ask again.
  const Step steps[] = {
      {"signed out: nothing", false, false, false, false, false, 0},
      {"free: the prompt and the storage column, no refresh", true, false, true, false, true, 0},
      {"turning paid: both columns and one refresh", true, true, false, true, true, 1},
      {"free again", true, false, true, false, true, 1},
      {"paid again: no second refresh", true, true, false, true, true, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Starts empty for each step, so the signed-out step carries no user over.
    ProjectListAccount account;
    if (step.signedIn) account.user = stripUser();
    account.hasPaidPlan = step.paid;
    host.setAccount(account);
    EXPECT_EQ(view->getPlanCallToAction() != nullptr, step.prompt);
    // Fetched after each change and not kept, because the row is absent when neither column is
    // wanted. The comparisons below test the row first, so a missing row counts as having no
    // columns.
    ProjectAccountRow* row = view->accountStatusStrip();
    EXPECT_EQ(row != nullptr, step.credits || step.storage);
    EXPECT_EQ(row && row->credits(), step.credits);
    EXPECT_EQ(row && row->storage(), step.storage);
    EXPECT_EQ(host.creditRefreshes, step.refreshes);
    ASSERT_NE(view->accountHeader(), nullptr);
    EXPECT_EQ(view->accountHeader()->trigger()->isEnabled(), step.signedIn);
  }
}

TEST_F(ProjectListHostingTest, AccountTextsShowTheBalanceTheLoadingPlansAndTheScheduledCancellation) {
  ProjectListAccount account;
  account.user = stripUser();
  account.hasPaidPlan = true;
  account.scheduledCancellationDate = QDateTime(QDate(2027, 3, 5), QTime(12, 0));
  // Stored without a signal, so the list has to read the account while it is being shown, and the
  // refresh counted below comes from that reading.
  host.accountState = account;
  show(threeProjects, ProjectListPresentation::entryCanvas, QSize(1200, 800));
  EXPECT_EQ(host.creditRefreshes, 1) << "shown on a paid plan";
  ProjectAccountRow* row = view->accountStatusStrip();
  ASSERT_TRUE(row && row->credits());
  // No balance has been given yet, so dashes stand where the number will be.
  EXPECT_EQ(row->credits()->model().detail, QStringLiteral("-- available"));
  EXPECT_EQ(row->credits()->model().aux, QStringLiteral("Cancels Mar 5"));
  // The spoken value joins the name, the plan with its cancellation, and whether the popover is
  // open.
  EXPECT_EQ(view->accountHeader()->trigger()->accessibilityValue(),
            QStringLiteral("Ada Lovelace, Pro plan \u00B7 Cancels Mar 5, Collapsed"));

  account.isLoadingPlans = true;
  account.creditBalanceText = QStringLiteral("1,200");
  host.setAccount(account);
  row = view->accountStatusStrip();
  const VornFoundation::ActionButtonOptions manage = row->credits()->actionButton()->options();
  // The button may leave its title out while it shows progress, so either form passes here; the
  // model below must carry the full text.
  EXPECT_TRUE(manage.title.isEmpty() || manage.title == QStringLiteral("Loading plans\u2026"));
  EXPECT_EQ(row->credits()->model().action.title, QStringLiteral("Loading plans\u2026"));
  EXPECT_FALSE(manage.isEnabled);
  EXPECT_TRUE(manage.isLoading);
  EXPECT_EQ(row->credits()->model().detail, QStringLiteral("1,200 available"));
  EXPECT_TRUE(view->accountHeader()->inputs().isBillingLoading);

  // The header: the popover opens for the signed-in user; View plans does nothing while the plans load.
  host.calls.clear();
  view->accountHeader()->trigger()->click();
  EXPECT_TRUE(view->isAccountPopoverPresented());
  EXPECT_TRUE(view->accountHeader()->trigger()->accessibilityValue().endsWith(QStringLiteral(", Expanded")));
  view->accountHeader()->selectPlan();
  // While the plans load, the choice is ignored completely: the popover stays open and no request
  // is made. Once loading ends, the same call closes the popover and opens the plans.
  EXPECT_TRUE(view->isAccountPopoverPresented());
  EXPECT_TRUE(host.calls.isEmpty());
  account.isLoadingPlans = false;
  host.setAccount(account);
  view->accountHeader()->selectPlan();
  EXPECT_FALSE(view->isAccountPopoverPresented());
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("plans on plans")}) << "a paid plan opens on its plans";
  view->accountHeader()->requestPasswordReset(QStringLiteral("ada@example.com"));
  EXPECT_EQ(host.calls.last(), QStringLiteral("reset ada@example.com"));
}

}  // namespace
}  // namespace vorn
