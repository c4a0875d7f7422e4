// What the window says of an export its editor no longer shows, from its first report to its end, to the account it
// belongs to and to no other, and what the quit's and the sign-out's questions say of the exports under way.

#include "FakeScheduler.h"

#include "app/AppNotificationCenter.h"
#include "app/OutlivingExports.h"
#include "editor/EditorExport.h"
#include "editor/OutlivingExport.h"
#include "render/export/ExportEngine.h"
#include "render/export/ExportError.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

class OutlivingExportsTest : public ::testing::Test {
 protected:
  OutlivingExportsTest() {
    exports.setNotices({[this](const AppNotification& notice) {
                          posted.push_back(notice);
                          shown = notice;
                        },
                        [this](const QString& id) {
                          withdrawn.append(id);
                          if (shown && shown->id() == id) shown.reset();
                        }});
  }

  std::shared_ptr<OutlivingExport> handOn(const QString& file, double progress = 0.25, ExportOrigin origin = {},
                                          bool editorOpen = false) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    flags.push_back(flag);
    auto run = std::make_shared<OutlivingExport>(QStringLiteral("Reel"), QUrl::fromLocalFile(QDir::temp().filePath(file)),
                                                 ExportOptions(), progress, ExportFindings(), flag, origin, editorOpen);
    exports.receive(run);
    return run;
  }
  // Whether anything the window shows names the project or its file.
  bool namesTheExport() const {
    return shown && (shown->title.value_or(QString()).contains(QStringLiteral("Reel")) ||
                     shown->message.contains(QStringLiteral("Reel")) || shown->message.contains(QStringLiteral("reel")));
  }

  // Presses the notice's action named `title`, as the window's stack does (it dismisses the notice first).
  void press(const QString& title) {
    ASSERT_TRUE(shown);
    const AppNotification notice = *shown;
    for (const AppNotification::Action& action : notice.actions()) {
      if (action.title != title) continue;
      if (action.dismissesNotification && notice.onDismiss())
        notice.onDismiss()(AppNotification::DismissReason::action(action.id));
      shown.reset();
      action.handler();
      return;
    }
    FAIL() << "no action " << title.toStdString();
  }

  OutlivingExports exports;
  std::vector<AppNotification> posted;
  std::optional<AppNotification> shown;
  QStringList withdrawn;
  std::vector<std::shared_ptr<std::atomic<bool>>> flags;
};

TEST_F(OutlivingExportsTest, AnExportThatGoesOnSaysSoThenHowFarThenThatItIsDone) {
  const std::shared_ptr<OutlivingExport> run = handOn(QStringLiteral("reel.mp4"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, QStringLiteral("Exporting \u201cReel\u201d"));
  EXPECT_EQ(shown->message, QStringLiteral("The project has closed, and its export to \u201creel.mp4\u201d goes on."));
  ASSERT_TRUE(shown->progress);
  EXPECT_DOUBLE_EQ(shown->progress->fraction, 0.25);
  ASSERT_EQ(exports.running().size(), 1);
  EXPECT_EQ(exports.running().first().projectName, QStringLiteral("Reel"));

  run->reportProgress(0.6);
  EXPECT_DOUBLE_EQ(shown->progress->fraction, 0.6);
  run->reportMissingMedia({QStringLiteral("shot.mov")});
  EXPECT_TRUE(shown->message.endsWith(QStringLiteral("Missing media: shot.mov. The export is black and silent where "
                                                     "its clip is.")))
      << shown->message.toStdString();
  // What its editor's card says of the pictures it takes into sRGB's colours, as it says it there.
  run->reportNarrowedColours({QStringLiteral("pano.heic")});
  const QString narrowed = ExportEngine::narrowedColoursWarning({QStringLiteral("pano.heic")});
  ASSERT_FALSE(narrowed.isEmpty());
  EXPECT_TRUE(shown->message.endsWith(narrowed)) << shown->message.toStdString();

  run->reportEnd(QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reel.mp4"))), nullptr);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, QStringLiteral("Export complete"));
  EXPECT_EQ(shown->kind, AppNotification::Kind::warning) << "an export with gaps is not a plain success";
  EXPECT_TRUE(shown->message.contains(QStringLiteral("Missing media: shot.mov.")) && shown->message.endsWith(narrowed))
      << shown->message.toStdString();
  EXPECT_TRUE(shown->progress == std::nullopt);
  EXPECT_TRUE(exports.running().isEmpty());
  const size_t told = posted.size();
  run->reportProgress(0.9);
  EXPECT_EQ(posted.size(), told) << "a report after the end brought the progress back";
}

TEST_F(OutlivingExportsTest, AFailedExportSaysWhyAndADismissedProgressStillTellsTheEnd) {
  const std::shared_ptr<OutlivingExport> run = handOn(QStringLiteral("reel.mov"));
  ASSERT_TRUE(shown && shown->onDismiss());
  shown->onDismiss()(AppNotification::DismissReason::user());
  shown.reset();
  run->reportProgress(0.5);
  EXPECT_FALSE(shown) << "the progress the person put away came back";
  run->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("The disk is full."))));
  ASSERT_TRUE(shown) << "the end of an export whose progress was put away is not told";
  EXPECT_EQ(shown->kind, AppNotification::Kind::error);
  EXPECT_EQ(shown->title, QStringLiteral("Export failed"));
  // The failure in the words the editor's progress card shows it with.
  EXPECT_EQ(shown->message, QStringLiteral("\u201cReel\u201d wasn't exported to \u201creel.mov\u201d. ") +
                                *EditorExport::failureMessage(std::make_exception_ptr(
                                    ExportError::exportFailed(QStringLiteral("The disk is full.")))));
  EXPECT_TRUE(shown->message.contains(QStringLiteral("The disk is full.")));
}

TEST_F(OutlivingExportsTest, CancelExportStopsItAndItsNoticeGoes) {
  const std::shared_ptr<OutlivingExport> run = handOn(QStringLiteral("reel.mp4"));
  ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Cancel Export")));
  EXPECT_TRUE(flags.back()->load()) << "the export was not stopped";
  const size_t told = posted.size();
  run->reportProgress(0.8);
  EXPECT_EQ(posted.size(), told) << "the progress of a cancelled export came back";
  run->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  EXPECT_FALSE(shown);
  EXPECT_EQ(posted.size(), told) << "a cancelled export is told as ended";
  EXPECT_TRUE(exports.running().isEmpty());
}

// The end of the process's work stops every export, and every one handed on after it, and keeps each for the next
// launch as stopped, or as it truly ended where its own end came first; one the person stopped is not told again.
TEST_F(OutlivingExportsTest, TheEndOfWorkStopsEveryExportAndEveryLaterOne) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  exports.setStore(&settings);
  const std::shared_ptr<OutlivingExport> cancelled = handOn(QStringLiteral("x.mp4"));
  ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Cancel Export")));
  const std::shared_ptr<OutlivingExport> first = handOn(QStringLiteral("a.mp4"));
  const std::shared_ptr<OutlivingExport> second = handOn(QStringLiteral("b.mp4"));
  exports.endWork();
  EXPECT_TRUE(flags[1]->load());
  EXPECT_TRUE(flags[2]->load());
  const size_t told = posted.size();
  handOn(QStringLiteral("c.mp4"));
  EXPECT_TRUE(flags[3]->load()) << "an export handed on after the end of work runs on";
  EXPECT_EQ(posted.size(), told);
  cancelled->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  first->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  second->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("The disk is full."))));
  EXPECT_EQ(posted.size(), told) << "nothing is told once the process's work has ended";

  // The next launch.
  OutlivingExports next;
  QStringList toldNext;
  next.setNotices({[&](const AppNotification& notice) {
                     toldNext.append(notice.title.value_or(QString()) + QStringLiteral(": ") + notice.message);
                   },
                   [](const QString&) {}});
  next.setStore(&settings);
  next.setSignedInAccount(SignedInAccount{QStringLiteral("usr_01"), std::nullopt});
  const QString quit = QStringLiteral(": Vorn Studio quit before the export finished.");
  EXPECT_EQ(toldNext,
            (QStringList{
                QStringLiteral("Export stopped: \u201cReel\u201d wasn't exported to \u201ca.mp4\u201d") + quit,
                QStringLiteral("Export stopped: \u201cReel\u201d wasn't exported to \u201cc.mp4\u201d") + quit,
                QStringLiteral("Export failed: \u201cReel\u201d wasn't exported to \u201cb.mp4\u201d. ") +
                    *EditorExport::failureMessage(
                        std::make_exception_ptr(ExportError::exportFailed(QStringLiteral("The disk is full."))))}))
      << toldNext.join(u'\n').toStdString();
}

TEST_F(OutlivingExportsTest, TheQuitAndTheSignOutNameTheExportsUnderWay) {
  const QUrl reel = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reel.mp4")));
  const QUrl trip = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("trip.mov")));
  EXPECT_EQ(OutlivingExports::quitParagraph({}), QString());
  EXPECT_EQ(OutlivingExports::signOutNote({}), std::nullopt);
  EXPECT_EQ(OutlivingExports::quitParagraph({{QStringLiteral("Reel"), reel}}),
            QStringLiteral("The export of \u201cReel\u201d to \u201creel.mp4\u201d hasn\u2019t finished. Quitting stops "
                           "it, and \u201creel.mp4\u201d is not written."));
  EXPECT_EQ(OutlivingExports::quitParagraph({{QStringLiteral("Reel"), reel}, {QStringLiteral("Trip"), trip}}),
            QStringLiteral("The exports of \u201cReel\u201d and \u201cTrip\u201d haven\u2019t finished. Quitting stops "
                           "them, and none of their files is written."));
  EXPECT_EQ(OutlivingExports::signOutNote({{QStringLiteral("Reel"), reel}}),
            QStringLiteral("The export of \u201cReel\u201d goes on after you sign out. The next time you sign in on this "
                           "computer, you\u2019ll see how it\u2019s going or how it ended."));
  EXPECT_EQ(OutlivingExports::signOutNote(
                {{QStringLiteral("Reel"), reel}, {QStringLiteral("Trip"), trip}, {QStringLiteral("Bay"), trip}}),
            QStringLiteral("The exports of \u201cReel\u201d, \u201cTrip\u201d and \u201cBay\u201d go on after you sign "
                           "out. The next time you sign in on this computer, you\u2019ll see how they\u2019re going or how "
                           "they ended."));
}

// Another account's exports are counted by the quit, never named, and the sign-out leaves them out: they are not the
// signing-out account's to name.
TEST_F(OutlivingExportsTest, TheQuestionsCountAnotherAccountsExportsWithoutNamingThem) {
  const QUrl reel = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reel.mp4")));
  const QUrl secret = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("secret.mp4")));
  const OutlivingExports::Running ours{QStringLiteral("Reel"), reel};
  const OutlivingExports::Running theirs{QStringLiteral("Secret"), secret, true};
  const struct {
    const char* name;
    QList<OutlivingExports::Running> exports;
    QString title;
    QString paragraph;
    QString choice;
  } cases[] = {
      {"one of another account", {theirs}, QStringLiteral("Quit and stop an export under way?"),
       QStringLiteral("An export started by an account that isn\u2019t signed in hasn\u2019t finished. Quitting stops it, "
                      "and its file is not written."),
       QStringLiteral("Choose Don\u2019t Quit to let it finish.")},
      {"two of other accounts", {theirs, theirs}, QStringLiteral("Quit and stop the exports under way?"),
       QStringLiteral("Exports started by accounts that aren\u2019t signed in haven\u2019t finished. Quitting stops them, "
                      "and none of their files is written."),
       QStringLiteral("Choose Don\u2019t Quit to let them finish.")},
      {"ours and another account's", {ours, theirs}, QStringLiteral("Quit and stop the exports under way?"),
       QStringLiteral("The export of \u201cReel\u201d to \u201creel.mp4\u201d hasn\u2019t finished. Quitting stops it, and "
                      "\u201creel.mp4\u201d is not written. An export started by an account that isn\u2019t signed in "
                      "hasn\u2019t finished either, and quitting stops it too."),
       QStringLiteral("Choose Don\u2019t Quit to let them finish.")},
      {"ours alone", {ours}, QStringLiteral("Quit and stop exporting \u201cReel\u201d?"),
       QStringLiteral("The export of \u201cReel\u201d to \u201creel.mp4\u201d hasn\u2019t finished. Quitting stops it, and "
                      "\u201creel.mp4\u201d is not written."),
       QStringLiteral("Choose Don\u2019t Quit to let it finish.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutlivingExports::quitTitle(c.exports), c.title);
    EXPECT_EQ(OutlivingExports::quitParagraph(c.exports), c.paragraph);
    EXPECT_EQ(OutlivingExports::quitChoice(c.exports), c.choice);
  }
  EXPECT_EQ(OutlivingExports::signOutNote({theirs}), std::nullopt);
  EXPECT_EQ(OutlivingExports::signOutNote({theirs, ours}),
            OutlivingExports::signOutNote({ours}));
}

// An account's export is shown to that account alone: another signed in neither sees its names nor can stop it, and
// the agent is told nothing of it; what ends while its account is away is told at that account's next sign-in, in
// this launch or the next (its settings kept it), and so is what the end of the process's work stops. One of a project
// linked to no cloud, started with nobody signed in, is this computer's: everyone here sees it.
TEST_F(OutlivingExportsTest, AnAccountsExportIsShownToItAloneAndItsEndAwaitsItsNextSignIn) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  exports.setStore(&settings);
  exports.setSignedInAccount(SignedInAccount{QStringLiteral("usr_01"), std::nullopt});
  const std::shared_ptr<OutlivingExport> written =
      handOn(QStringLiteral("reel.mp4"), 0.25, {QUuid::createUuid(), QStringLiteral("usr_01"), true, std::nullopt});
  ASSERT_TRUE(namesTheExport());
  ASSERT_TRUE(exports.agentsExport());

  exports.setSignedInAccount(std::nullopt);
  EXPECT_FALSE(namesTheExport()) << "the sign-in screen shows the account's export";
  exports.setSignedInAccount(SignedInAccount{QStringLiteral("usr_02"), std::nullopt});
  EXPECT_FALSE(namesTheExport()) << "another account is shown the export";
  ASSERT_EQ(exports.running().size(), 1);
  EXPECT_TRUE(exports.running().first().anotherAccounts);
  EXPECT_EQ(exports.agentsExport(), nullptr) << "the agent is told of another account's export";
  written->reportProgress(0.5);
  EXPECT_FALSE(namesTheExport()) << "a report showed another account the export";
  written->reportEnd(QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reel.mp4"))), nullptr);
  EXPECT_FALSE(namesTheExport()) << "another account is told of the export's end";
  EXPECT_TRUE(exports.running().isEmpty());
  // Still running as the process ends: kept as stopped.
  const std::shared_ptr<OutlivingExport> stopped =
      handOn(QStringLiteral("reel.mov"), 0.25, {QUuid::createUuid(), QStringLiteral("usr_01"), false, std::nullopt});
  const std::shared_ptr<OutlivingExport> nobodys = handOn(QStringLiteral("reel.m4v"), 0.25, {QUuid::createUuid(), std::nullopt, false, std::nullopt});
  EXPECT_TRUE(namesTheExport()) << "an export started with nobody signed in is hidden here";
  exports.endWork();
  EXPECT_TRUE(flags.back()->load());
  stopped->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  nobodys->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));

  // The next launch: another account signs in, then the owner. This computer's export is told whoever is there.
  OutlivingExports next;
  std::vector<AppNotification> told;
  next.setNotices({[&](const AppNotification& notice) { told.push_back(notice); }, [](const QString&) {}});
  next.setStore(&settings);
  next.setSignedInAccount(SignedInAccount{QStringLiteral("usr_02"), std::nullopt});
  ASSERT_EQ(told.size(), 1u) << "another account is told how the export ended, or nobody of this computer's";
  EXPECT_EQ(told[0].title, QStringLiteral("Export stopped"));
  EXPECT_EQ(told[0].message, QStringLiteral("\u201cReel\u201d wasn't exported to \u201creel.m4v\u201d: Vorn Studio quit "
                                           "before the export finished."));
  next.setSignedInAccount(SignedInAccount{QStringLiteral("usr_01"), std::nullopt});
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[1].title, QStringLiteral("Export complete"));
  EXPECT_EQ(told[1].message, QStringLiteral("\u201cReel\u201d is exported to \u201creel.mp4\u201d."));
  EXPECT_EQ(told[2].title, QStringLiteral("Export stopped"));
  EXPECT_EQ(told[2].message, QStringLiteral("\u201cReel\u201d wasn't exported to \u201creel.mov\u201d: Vorn Studio quit "
                                           "before the export finished."));
  ASSERT_TRUE(settings.contains(QLatin1String(OutlivingExports::kEndedWhileAwayKey)))
      << "what was told was forgotten before anyone saw it";
  // The person dismisses what they have read.
  for (const AppNotification& each : told) each.onDismiss()(AppNotification::DismissReason::user());
  EXPECT_FALSE(settings.contains(QLatin1String(OutlivingExports::kEndedWhileAwayKey))) << "kept once seen";
  next.setSignedInAccount(std::nullopt);
  next.setSignedInAccount(SignedInAccount{QStringLiteral("usr_01"), std::nullopt});
  EXPECT_EQ(told.size(), 3u) << "told again at the next sign-in";
}

// One started with nobody signed in is the account's whose project it is: the one its link names, or for a link that
// names none, the one whose cloud list holds the project, once that list has come. Any other, and nobody, neither
// sees nor can stop it; what ends while its account is away is told at its next sign-in, this launch or a later one.
TEST_F(OutlivingExportsTest, AnExportStartedWithNobodySignedInIsItsProjectsAccounts) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  exports.setStore(&settings);
  const QUuid project = QUuid::createUuid();
  const SignedInAccount ada{QStringLiteral("usr_01"), QSet<QUuid>{project}};
  const SignedInAccount adaUnlisted{QStringLiteral("usr_01"), std::nullopt};
  const SignedInAccount grace{QStringLiteral("usr_02"), QSet<QUuid>{}};
  const struct {
    const char* name;
    std::optional<QString> linkAccount;
    // Ada before her list has come: her project only by a link that names her.
    bool shownToAdaUnlisted;
  } links[] = {{"the link names Ada", QStringLiteral("usr_01"), true}, {"the link names no account", std::nullopt, false}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    exports.setSignedInAccount(std::nullopt);
    CloudLinkage linkage{project};
    linkage.accountID = link.linkAccount;
    const std::shared_ptr<OutlivingExport> run =
        handOn(QStringLiteral("reel.mp4"), 0.25, {project, std::nullopt, false, linkage});
    EXPECT_FALSE(namesTheExport()) << "nobody signed in is shown Ada's export";
    ASSERT_EQ(exports.running().size(), 1);
    EXPECT_TRUE(exports.running().first().anotherAccounts);
    exports.setSignedInAccount(grace);
    EXPECT_FALSE(namesTheExport()) << "another account is shown the export";
    exports.setSignedInAccount(adaUnlisted);
    EXPECT_EQ(namesTheExport(), link.shownToAdaUnlisted);
    exports.setSignedInAccount(ada);
    EXPECT_TRUE(namesTheExport()) << "Ada is not shown her export";
    EXPECT_FALSE(exports.running().first().anotherAccounts);

    // Ended while Grace is signed in: Ada hears of it as she signs in again, her list come.
    exports.setSignedInAccount(grace);
    run->reportEnd(QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reel.mp4"))), nullptr);
    EXPECT_FALSE(namesTheExport()) << "another account is told of the export's end";
    OutlivingExports next;
    std::vector<AppNotification> told;
    next.setNotices({[&](const AppNotification& notice) { told.push_back(notice); }, [](const QString&) {}});
    next.setStore(&settings);
    next.setSignedInAccount(grace);
    next.setSignedInAccount(adaUnlisted);
    EXPECT_EQ(told.size(), link.shownToAdaUnlisted ? 1u : 0u);
    next.setSignedInAccount(ada);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, QStringLiteral("Export complete"));
    told[0].onDismiss()(AppNotification::DismissReason::user());
    EXPECT_FALSE(settings.contains(QLatin1String(OutlivingExports::kEndedWhileAwayKey))) << "kept once seen";
  }
}

// What the notice says of the project holds while it shows: the editor it was put away in still open, the project
// closed, then open again.
TEST_F(OutlivingExportsTest, TheNoticeSaysOfTheProjectWhatHoldsNow) {
  const QUuid project = QUuid::createUuid();
  const std::shared_ptr<OutlivingExport> run = handOn(QStringLiteral("reel.mp4"), 0.25, {project, std::nullopt, false, std::nullopt}, true);
  exports.setOpenProject(project);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, QStringLiteral("The export to \u201creel.mp4\u201d goes on."));
  exports.setOpenProject(std::nullopt);
  run->reportEditorClosed();
  EXPECT_EQ(shown->message, QStringLiteral("The project has closed, and its export to \u201creel.mp4\u201d goes on."));
  exports.setOpenProject(project);
  EXPECT_EQ(shown->message, QStringLiteral("The export to \u201creel.mp4\u201d goes on."));
  exports.setOpenProject(QUuid::createUuid());
  EXPECT_EQ(shown->message, QStringLiteral("The project has closed, and its export to \u201creel.mp4\u201d goes on."));
}

// The window as the application makes it: one notice centre on a clock the test drives, the exports telling it.
struct WindowsNotices {
  explicit WindowsNotices(QSettings* settings) {
    auto scheduler = std::make_unique<test::FakeScheduler>();
    clock = scheduler.get();
    center = std::make_unique<AppNotificationCenter>(std::move(scheduler));
    exports.setNotices(
        {[this](const AppNotification& notice) { center->post(notice); },
         [this](const QString& id) { center->dismiss(id, AppNotification::DismissReason::programmatic()); }});
    exports.setStore(settings);
  }
  // The files the notices in view say an export of was stopped, in their order.
  QStringList stoppedInView() const {
    QStringList files;
    for (const AppNotification& shown : center->visibleNotifications()) {
      if (shown.title != QStringLiteral("Export stopped")) continue;
      files.append(shown.message.section(QStringLiteral("\u201c"), 2, 2).section(QStringLiteral("\u201d"), 0, 0));
    }
    return files;
  }
  // The person presses Dismiss on the notice of each file.
  void dismiss(const QStringList& files) {
    for (const AppNotification& shown : center->visibleNotifications()) {
      for (const QString& file : files) {
        if (shown.message.contains(QStringLiteral("\u201c") + file + QStringLiteral("\u201d")))
          center->dismiss(shown.id(), AppNotification::DismissReason::user());
      }
    }
  }

  test::FakeScheduler* clock = nullptr;
  std::unique_ptr<AppNotificationCenter> center;
  OutlivingExports exports;
};

// Five exports of one account that the end of the process's work stopped (a SIGTERM's end): more than the window has
// room for. Each is kept until the person has seen its notice, dismissed or in view long enough; the process gone
// first, what was not seen is told at the next launch, and what was seen is not told again.
TEST_F(OutlivingExportsTest, EveryStoppedExportIsToldUntilItHasBeenSeen) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  const QStringList files{QStringLiteral("one.mp4"), QStringLiteral("two.mp4"), QStringLiteral("three.mp4"),
                          QStringLiteral("four.mp4"), QStringLiteral("five.mp4")};
  {
    WindowsNotices window(&settings);
    window.exports.setSignedInAccount(SignedInAccount{QStringLiteral("usr_01"), std::nullopt});
    std::vector<std::shared_ptr<OutlivingExport>> runs;
    for (const QString& file : files) {
      auto run = std::make_shared<OutlivingExport>(
          QStringLiteral("Reel"), QUrl::fromLocalFile(QDir::temp().filePath(file)), ExportOptions(), 0.25,
          ExportFindings(), std::make_shared<std::atomic<bool>>(false),
          ExportOrigin{QUuid::createUuid(), QStringLiteral("usr_01"), false, std::nullopt});
      window.exports.receive(run);
      runs.push_back(run);
    }
    window.exports.endWork();
    for (const auto& run : runs) run->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  }
  QSet<QString> toldInView;
  const auto launch = [&](const std::function<void(WindowsNotices&)>& meanwhile) {
    WindowsNotices window(&settings);
    window.exports.setSignedInAccount(SignedInAccount{QStringLiteral("usr_01"), std::nullopt});
    for (const QString& file : window.stoppedInView()) toldInView.insert(file);
    const QStringList inView = window.stoppedInView();
    meanwhile(window);
    for (const QString& file : window.stoppedInView()) toldInView.insert(file);
    return inView;
  };
  // In view, but not long enough: all five are kept.
  EXPECT_EQ(launch([](WindowsNotices& window) { window.clock->advance(OutlivingExports::kEndSeenSeconds / 2); }),
            files.mid(0, 3));
  // In view long enough: the three are seen; the two that waited beyond them are not.
  EXPECT_EQ(launch([](WindowsNotices& window) { window.clock->advance(OutlivingExports::kEndSeenSeconds); }),
            files.mid(0, 3));
  // The two left, dismissed at once.
  EXPECT_EQ(launch([&](WindowsNotices& window) { window.dismiss(files.mid(3)); }), files.mid(3));
  EXPECT_EQ(toldInView.size(), files.size()) << "told " << toldInView.size() << " of " << files.size();
  EXPECT_FALSE(settings.contains(QLatin1String(OutlivingExports::kEndedWhileAwayKey))) << "kept once seen";
  EXPECT_EQ(launch([](WindowsNotices&) {}), QStringList()) << "what was seen is told again";
}

// Two accounts' ends kept as older builds kept them, in one list of the settings: one account's ends, however many,
// never push out the other's, and each is told its own.
TEST_F(OutlivingExportsTest, OneAccountsKeptEndsNeverPushOutAnothers) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  // As an older build wrote them: Grace's five, then fifteen of Ada's.
  QStringList written;
  const auto keptEnd = [](const char* account, int number) {
    return QStringLiteral(
               "{\"account\":\"%1\",\"detail\":\"\",\"end\":\"stopped\",\"fileName\":\"%2.mp4\","
               "\"projectName\":\"Reel\"}")
        .arg(QLatin1String(account), QString::number(number));
  };
  for (int i = 0; i < 5; ++i) written.append(keptEnd("usr_02", 100 + i));
  for (int i = 0; i < 15; ++i) written.append(keptEnd("usr_01", i));
  settings.setValue(QLatin1String(OutlivingExports::kEndedWhileAwayKey),
                    (QLatin1Char('[') + written.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8());
  settings.sync();

  // Nobody signed in, six more of Ada's end.
  exports.setStore(&settings);
  for (int i = 15; i < 21; ++i) {
    const QString file = QString::number(i) + QStringLiteral(".mp4");
    const std::shared_ptr<OutlivingExport> run =
        handOn(file, 0.25, {QUuid::createUuid(), QStringLiteral("usr_01"), false, std::nullopt});
    run->reportEnd(QUrl::fromLocalFile(QDir::temp().filePath(file)), nullptr);
  }
  const auto toldTo = [&](const char* account) {
    OutlivingExports next;
    QStringList told;
    next.setNotices(
        {[&](const AppNotification& notice) {
           told.append(notice.message.section(QStringLiteral("\u201c"), 2, 2).section(QStringLiteral("\u201d"), 0, 0));
         },
         [](const QString&) {}});
    next.setStore(&settings);
    next.setSignedInAccount(SignedInAccount{QString::fromLatin1(account), std::nullopt});
    return told;
  };
  const QStringList grace = toldTo("usr_02");
  EXPECT_EQ(grace, (QStringList{QStringLiteral("100.mp4"), QStringLiteral("101.mp4"), QStringLiteral("102.mp4"),
                                QStringLiteral("103.mp4"), QStringLiteral("104.mp4")}))
      << "Grace is told " << grace.size() << " of her 5";
  // Ada's own bound keeps her newest twenty.
  QStringList adas;
  for (int i = 1; i < 21; ++i) adas.append(QString::number(i) + QStringLiteral(".mp4"));
  EXPECT_EQ(toldTo("usr_01"), adas);
}

// However many exports run and whatever else the window shows, each one's progress and its Cancel Export are in
// view: the notice of the exports under way stands above the others and pages through them.
TEST_F(OutlivingExportsTest, EveryExportUnderWayCanBeSeenAndStopped) {
  for (const int running : {1, 4, 5}) {
    SCOPED_TRACE(running);
    WindowsNotices window(nullptr);
    // Three ordinary notices, and one that stands above them, up before the exports.
    for (const char* id : {"other.a", "other.b", "other.c", "other.high"}) {
      AppNotification other(QString::fromLatin1(id));
      other.message = QStringLiteral("Something else.");
      if (QByteArray(id) == "other.high") other.priority = AppNotification::Priority::high;
      window.center->post(other);
    }
    std::vector<std::shared_ptr<std::atomic<bool>>> stops;
    QStringList files;
    for (int i = 0; i < running; ++i) {
      const QString file = QStringLiteral("reel-%1.mp4").arg(i);
      files.append(file);
      stops.push_back(std::make_shared<std::atomic<bool>>(false));
      window.exports.receive(
          std::make_shared<OutlivingExport>(QStringLiteral("Reel"), QUrl::fromLocalFile(QDir::temp().filePath(file)),
                                            ExportOptions(), 0.1 * (i + 1), ExportFindings(), stops.back()));
    }
    // What the window shows of the exports, page by page, as the person goes on through them.
    const auto inView = [&]() -> std::optional<AppNotification> {
      for (const AppNotification& shown : window.center->visibleNotifications()) {
        if (shown.id().startsWith(QLatin1String(OutlivingExports::kNoticeIDPrefix))) return shown;
      }
      return std::nullopt;
    };
    const auto has = [](const AppNotification& notice, const char* action) {
      for (const AppNotification::Action& each : notice.actions()) {
        if (each.id == QLatin1String(action)) return true;
      }
      return false;
    };
    QSet<QString> seen;
    for (int page = 0; page < running; ++page) {
      const std::optional<AppNotification> shown = inView();
      ASSERT_TRUE(shown) << "no export in view on page " << page;
      ASSERT_TRUE(shown->progress);
      EXPECT_TRUE(has(*shown, "cancel-export"));
      for (const QString& file : files) {
        if (shown->message.contains(file)) seen.insert(file);
      }
      if (running > 1) {
        ASSERT_TRUE(has(*shown, "next-export"));
        window.center->performAction(shown->id(), QStringLiteral("next-export"));
      }
    }
    EXPECT_EQ(seen.size(), running) << "in view: " << seen.size() << " of " << running;
    // Each one's own Cancel Export stops it, and it alone.
    for (int stopped = 0; stopped < running; ++stopped) {
      const std::optional<AppNotification> shown = inView();
      ASSERT_TRUE(shown) << stopped << " stopped of " << running;
      const qsizetype which =
          std::find_if(files.begin(), files.end(), [&](const QString& file) { return shown->message.contains(file); }) -
          files.begin();
      ASSERT_LT(which, files.size()) << shown->message.toStdString();
      window.center->performAction(shown->id(), QStringLiteral("cancel-export"));
      EXPECT_TRUE(stops[which]->load());
      int stoppedNow = 0;
      for (const auto& stop : stops) stoppedNow += stop->load() ? 1 : 0;
      EXPECT_EQ(stoppedNow, stopped + 1) << "Cancel Export stopped another export too";
    }
    EXPECT_FALSE(inView()) << "the notice stayed once every export was stopped";
  }
}

}  // namespace
}  // namespace vorn
