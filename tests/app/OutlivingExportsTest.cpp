// What the window says of an export whose editor has closed, from its first report to its end, and what the quit's
// and the sign-out's questions say of the exports under way.

#include "app/OutlivingExports.h"
#include "editor/EditorExport.h"
#include "editor/OutlivingExport.h"
#include "render/export/ExportError.h"

#include <QDir>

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

  std::shared_ptr<OutlivingExport> handOn(const QString& file, double progress = 0.25) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    flags.push_back(flag);
    auto run = std::make_shared<OutlivingExport>(QStringLiteral("Reel"), QUrl::fromLocalFile(QDir::temp().filePath(file)),
                                                 ExportOptions(), progress, QStringList(), flag);
    exports.receive(run);
    return run;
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
            QStringLiteral("The export of \u201cReel\u201d goes on after you sign out."));
  EXPECT_EQ(OutlivingExports::signOutNote(
                {{QStringLiteral("Reel"), reel}, {QStringLiteral("Trip"), trip}, {QStringLiteral("Bay"), trip}}),
            QStringLiteral("The exports of \u201cReel\u201d, \u201cTrip\u201d and \u201cBay\u201d go on after you sign "
                           "out."));
}

}  // namespace
}  // namespace vorn
