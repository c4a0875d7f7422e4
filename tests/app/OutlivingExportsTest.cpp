// What the window says of an export its editor no longer shows, from its first report to its end, to the account it
// belongs to and to no other, and what the quit's and the sign-out's questions say of the exports under way.

#include "app/OutlivingExports.h"
#include "editor/EditorExport.h"
#include "editor/OutlivingExport.h"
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
                                                 ExportOptions(), progress, QStringList(), flag, origin, editorOpen);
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

  run->reportEnd(QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reel.mp4"))), nullptr);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, QStringLiteral("Export complete"));
  EXPECT_EQ(shown->kind, AppNotification::Kind::warning) << "an export with gaps is not a plain success";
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

TEST_F(OutlivingExportsTest, TheEndOfWorkStopsEveryExportAndEveryLaterOne) {
  const std::shared_ptr<OutlivingExport> first = handOn(QStringLiteral("a.mp4"));
  const std::shared_ptr<OutlivingExport> second = handOn(QStringLiteral("b.mp4"));
  exports.endWork();
  EXPECT_TRUE(flags[0]->load());
  EXPECT_TRUE(flags[1]->load());
  const size_t told = posted.size();
  handOn(QStringLiteral("c.mp4"));
  EXPECT_TRUE(flags[2]->load()) << "an export handed on after the end of work runs on";
  EXPECT_EQ(posted.size(), told);
  first->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  second->reportEnd(std::nullopt, std::make_exception_ptr(std::runtime_error("stopped")));
  EXPECT_EQ(posted.size(), told) << "nothing is told once the process's work has ended";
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
// this launch or the next (its settings kept it). One started with nobody signed in is everyone's here.
TEST_F(OutlivingExportsTest, AnAccountsExportIsShownToItAloneAndItsEndAwaitsItsNextSignIn) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  exports.setStore(&settings);
  exports.setSignedInAccount(QStringLiteral("usr_01"));
  const std::shared_ptr<OutlivingExport> written =
      handOn(QStringLiteral("reel.mp4"), 0.25, {QUuid::createUuid(), QStringLiteral("usr_01"), true});
  ASSERT_TRUE(namesTheExport());
  ASSERT_TRUE(exports.agentsExport());

  exports.setSignedInAccount(std::nullopt);
  EXPECT_FALSE(namesTheExport()) << "the sign-in screen shows the account's export";
  exports.setSignedInAccount(QStringLiteral("usr_02"));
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
      handOn(QStringLiteral("reel.mov"), 0.25, {QUuid::createUuid(), QStringLiteral("usr_01"), false});
  const std::shared_ptr<OutlivingExport> nobodys = handOn(QStringLiteral("reel.m4v"), 0.25, {QUuid::createUuid(), std::nullopt, false});
  EXPECT_TRUE(namesTheExport()) << "an export started with nobody signed in is hidden here";
  exports.endWork();
  EXPECT_TRUE(flags.back()->load());
  stopped->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  nobodys->reportEnd(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));

  // The next launch, the owner signs in.
  OutlivingExports next;
  std::vector<AppNotification> told;
  next.setNotices({[&](const AppNotification& notice) { told.push_back(notice); }, [](const QString&) {}});
  next.setStore(&settings);
  next.setSignedInAccount(QStringLiteral("usr_02"));
  EXPECT_TRUE(told.empty()) << "another account is told how the export ended";
  next.setSignedInAccount(QStringLiteral("usr_01"));
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].title, QStringLiteral("Export complete"));
  EXPECT_EQ(told[0].message, QStringLiteral("\u201cReel\u201d is exported to \u201creel.mp4\u201d."));
  EXPECT_EQ(told[1].title, QStringLiteral("Export stopped"));
  EXPECT_EQ(told[1].message, QStringLiteral("\u201cReel\u201d wasn't exported to \u201creel.mov\u201d: Vorn Studio quit "
                                           "before the export finished."));
  EXPECT_FALSE(settings.contains(QLatin1String(OutlivingExports::kEndedWhileAwayKey))) << "told twice";
  next.setSignedInAccount(std::nullopt);
  next.setSignedInAccount(QStringLiteral("usr_01"));
  EXPECT_EQ(told.size(), 2u) << "told again at the next sign-in";
}

// What the notice says of the project holds while it shows: the editor it was put away in still open, the project
// closed, then open again.
TEST_F(OutlivingExportsTest, TheNoticeSaysOfTheProjectWhatHoldsNow) {
  const QUuid project = QUuid::createUuid();
  const std::shared_ptr<OutlivingExport> run = handOn(QStringLiteral("reel.mp4"), 0.25, {project, std::nullopt, false}, true);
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

}  // namespace
}  // namespace vorn
