/*
 * Checks the dialog shown when a project download fails, in two parts. Copy::make turns a failure
 * and a project name into the title, two lines of text and the two offers, and a table pins these
 * word for word. The window tests then build the dialog from such a copy plus callbacks and click
 * through it. The parts are deliberately checked apart: the copy says what a failure would offer,
 * while the buttons that appear depend on the callbacks handed in.
 */
#include "../../design/OverlayTestSupport.h"
#include "cloud/views/CloudDownloadFailureDialog.h"
#include "design/controls/ActionButton.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using Copy = CloudDownloadFailureDialog::Copy;
using Failure = ProjectDownloadFailure;

// Curly quotation marks, kept apart so the table can build its expected titles around a name.
const QString kOpen = QStringLiteral("\u201C");
const QString kClose = QStringLiteral("\u201D");

// Each row runs one failure through Copy::make and compares every field, so changing a sentence
// means changing its row. The detail a failure carries, such as the hash "ab12", the path
// "../../etc" or the text "timed out", must not show up in the wording.
TEST(CloudDownloadFailureCopy, EveryFailureHasItsTextsAndOffers) {
  // The name under test goes in with the failure; the rest is what has to come out. `retry` and
  // `remove` stand for offersRetry and offersRemoveFromCloud.
  struct Case {
    const char* name;
    Failure failure;
    QString projectName;
    QString title;
    QString firstLine;
    QString secondLine;
    bool retry;
    bool remove;
  };
  const QString q = kOpen + QStringLiteral("Harbour") + kClose;
  // Sizes use decimal units: 1500000 bytes read as 1.5 MB, 250000 as 250 KB and 1000 as 1 KB. Zero
  // and negative counts both read as 0 KB. An empty name still gets its quotation marks, with
  // nothing between them. A bundle URL ending in a slash must name the same folder as one without,
  // although its last path part is empty. Retry is offered where another attempt may work, such as
  // after a lost connection; removal is offered just for noCloudCopy, and no row has both.
  const QList<Case> cases = {
      {"disk space", Failure::insufficientDiskSpace(1500000, 250000), QStringLiteral("Harbour"),
       QStringLiteral("Not enough room for ") + q,
       QStringLiteral("It needs 1.5 MB and this computer has 250 KB free."),
       QStringLiteral("Nothing was downloaded. Free some space, then try again."), true, false},
      {"disk space below one byte", Failure::insufficientDiskSpace(0, -5), QStringLiteral("Harbour"),
       QStringLiteral("Not enough room for ") + q, QStringLiteral("It needs 0 KB and this computer has 0 KB free."),
       QStringLiteral("Nothing was downloaded. Free some space, then try again."), true, false},
      {"empty name", Failure::insufficientDiskSpace(1000, 1000), QString(),
       QStringLiteral("Not enough room for ") + kOpen + kClose,
       QStringLiteral("It needs 1 KB and this computer has 1 KB free."),
       QStringLiteral("Nothing was downloaded. Free some space, then try again."), true, false},
      {"asset unavailable", Failure::assetUnavailable(QStringLiteral("ab12")), QStringLiteral("Harbour"),
       QStringLiteral("Part of ") + q + QStringLiteral(" is missing in the cloud"),
       QStringLiteral("The server could not hand over one of this project's files."),
       QStringLiteral("Vorn stopped rather than build an incomplete copy. Nothing on this computer changed."), true,
       false},
      {"corrupt asset", Failure::corruptAsset(QStringLiteral("ab12")), QStringLiteral("Harbour"),
       q + QStringLiteral(" did not arrive intact"),
       QStringLiteral("One of its files came through damaged twice, so Vorn stopped."),
       QStringLiteral("Nothing on this computer changed, and the files that did arrive are kept for a retry."), true,
       false},
      {"unsafe path", Failure::unsafeManifestPath(QStringLiteral("../../etc")), QStringLiteral("Harbour"),
       QStringLiteral("Vorn stopped downloading ") + q,
       QStringLiteral("The cloud described a file in a place Vorn Studio will not write to."),
       QStringLiteral("Nothing was written to this computer. If this keeps happening, send feedback."), false, false},
      // The name in the first line is the bundle folder's, its last extension removed; the title keeps the
      // project's own name.
      {"bundle busy", Failure::bundleBusy(QUrl::fromLocalFile(QStringLiteral("/p/Summer.Cut.vornproj"))),
       QStringLiteral("Harbour"), q + QStringLiteral(" needs a name that is free"),
       QStringLiteral("A project called ") + kOpen + QStringLiteral("Summer.Cut") + kClose +
           QStringLiteral(" is open in Vorn Studio right now."),
       QStringLiteral("Close it, then try again. The downloaded files are kept in the meantime."), true, false},
      {"bundle busy with a trailing slash",
       Failure::bundleBusy(QUrl::fromLocalFile(QStringLiteral("/p/Summer.Cut.vornproj/"))), QStringLiteral("Harbour"),
       q + QStringLiteral(" needs a name that is free"),
       QStringLiteral("A project called ") + kOpen + QStringLiteral("Summer.Cut") + kClose +
           QStringLiteral(" is open in Vorn Studio right now."),
       QStringLiteral("Close it, then try again. The downloaded files are kept in the meantime."), true, false},
      {"unreadable", Failure::documentUnreadable(std::nullopt), QStringLiteral("Harbour"),
       QStringLiteral("Vorn could not read ") + q,
       QStringLiteral("The project file in your cloud is not something this version can open."),
       QStringLiteral("Nothing was written to this computer. Try opening it on the computer that last saved it."),
       false, false},
      // Only the presence of a newer version counts, 0 included.
      {"newer version 0", Failure::documentUnreadable(0), QStringLiteral("Harbour"),
       q + QStringLiteral(" needs a newer Vorn Studio"),
       QStringLiteral("It was saved by a newer version of Vorn Studio than this one."),
       QStringLiteral("Nothing was written to this computer. Update Vorn Studio, then download it again."), false,
       false},
      {"newer version 9", Failure::documentUnreadable(9), QStringLiteral("Harbour"),
       q + QStringLiteral(" needs a newer Vorn Studio"),
       QStringLiteral("It was saved by a newer version of Vorn Studio than this one."),
       QStringLiteral("Nothing was written to this computer. Update Vorn Studio, then download it again."), false,
       false},
      {"transport", Failure::transport(QStringLiteral("timed out")), QStringLiteral("Harbour"),
       QStringLiteral("Downloading ") + q + QStringLiteral(" did not finish"),
       QStringLiteral("Vorn lost the connection to your cloud partway through."),
       QStringLiteral("Nothing on this computer changed. Trying again picks up where it stopped."), true, false},
      {"no cloud copy", Failure::of(Failure::Kind::noCloudCopy), QStringLiteral("Harbour"),
       QStringLiteral("There is no cloud copy of ") + q + QStringLiteral(" yet"),
       QStringLiteral("Your cloud has a row for this project, but the upload behind it never finished."),
       QStringLiteral("There is nothing to download. Removing it from cloud frees the space it is holding."), false,
       true},
      {"not found", Failure::of(Failure::Kind::notFound), QStringLiteral("Harbour"),
       q + QStringLiteral(" is no longer in your cloud"),
       QStringLiteral("It was removed from your account, so there is nothing left to download."),
       QStringLiteral("Nothing on this computer changed. The card disappears the next time the list refreshes."),
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Copy> copy = Copy::make(c.failure, c.projectName);
    // make returns an optional, so this has to stop the test before the fields are read.
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, c.title);
    EXPECT_EQ(copy->firstLine, c.firstLine);
    EXPECT_EQ(copy->secondLine, c.secondLine);
    EXPECT_EQ(copy->offersRetry, c.retry);
    EXPECT_EQ(copy->offersRemoveFromCloud, c.remove);
  }
  // A cancelled download is not reported as a failure: there is no copy for it, and so nothing to
  // build a dialog from.
  EXPECT_FALSE(Copy::make(Failure::of(Failure::Kind::cancelled), QStringLiteral("Harbour")));
}

// Adds the dialog to the overlay fixture, which supplies the window, the widget beneath the
// overlay and the click helper.
class CloudDownloadFailureDialogWindow : public VornFoundation::OverlayWindowFixture {
 protected:
  // Builds and shows the dialog as a child of the fixture's window, which owns it; a test may
  // delete it sooner. An empty callback stands for an action the presenter does not provide.
  CloudDownloadFailureDialog* make(const Failure& failure, std::function<void()> onRetry,
                                   std::function<void()> onRemove, std::function<void()> onDismiss) {
    CloudDownloadFailureDialogOptions options;
    options.projectName = QStringLiteral("Harbour");
    // Dereferenced without a check, so this helper takes failures that have a copy. Passing a
    // cancelled one would read an empty optional.
    options.copy = *Copy::make(failure, options.projectName);
    options.onRetry = std::move(onRetry);
    options.onRemoveFromCloud = std::move(onRemove);
    options.onDismiss = std::move(onDismiss);
    // The options are moved away here, so nothing may read them after this line.
    auto* dialog = new CloudDownloadFailureDialog(std::move(options), &window);
    dialog->show();
    showWindow();
    return dialog;
  }
  // Lists the names in the order of the object tree, so comparing the result checks which buttons
  // exist and also their order.
  static QStringList buttons(QWidget* dialog) {
    QStringList names;
    for (auto* button : dialog->findChildren<VornFoundation::ActionButton*>()) names.append(button->objectName());
    return names;
  }
};

// Shows both directions of the rule: an offer in the copy creates no button without its callback,
// and a callback creates its button even when the copy offers nothing.
TEST_F(CloudDownloadFailureDialogWindow, ButtonsFollowTheCallbacksNotTheOffers) {
  int retries = 0, removals = 0, dismissals = 0;
  // A retryable failure without callbacks shows Close alone.
  auto* bare = make(Failure::transport(QStringLiteral("x")), {}, {}, [&] { ++dismissals; });
  // The copy for a transport failure has offersRetry set, yet the retry callback is empty, so no
  // Try Again button may appear.
  EXPECT_EQ(buttons(bare), QStringList{QStringLiteral("cloud-download-failure-close-button")});
  EXPECT_EQ(bare->objectName(), QStringLiteral("cloud-download-failure-modal"));
  EXPECT_EQ(bare->accessibleName(), QStringLiteral("Download Failed"));
  // Removed before the next dialog is made, so that a single overlay lies over the window and
  // receives the clicks. Deleting a child also takes it off its parent's list.
  delete bare;

  // A failure that offers nothing still shows what the presenter handed over, Close first, Try Again last.
  auto* full = make(Failure::of(Failure::Kind::notFound), [&] { ++retries; }, [&] { ++removals; },
                         [&] { ++dismissals; });
  // The extra parentheses keep the commas in the braces from being read as macro arguments.
  EXPECT_EQ(buttons(full),
            (QStringList{QStringLiteral("cloud-download-failure-close-button"),
                         QStringLiteral("cloud-download-failure-remove-button"),
                         QStringLiteral("cloud-download-failure-retry-button")}));
  // Close is clicked last but the order would not matter: a click runs its callback and leaves the
  // dialog in place, so the later buttons can still be found.
  for (const char* name : {"cloud-download-failure-retry-button", "cloud-download-failure-remove-button",
                           "cloud-download-failure-close-button"}) {
    auto* button = full->findChild<VornFoundation::ActionButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    // The click helper works in window coordinates, so the button's centre is mapped from its own.
    click(button->mapTo(&window, button->rect().center()));
  }
  // One click each, so a count of 1 for all three shows that no button runs another's callback as
  // well as its own.
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(dismissals, 1);
  // The title ends in an ellipsis character, not in three full stops.
  EXPECT_EQ(full->findChild<VornFoundation::ActionButton*>(QStringLiteral("cloud-download-failure-remove-button"))
                ->options()
                .title,
            QStringLiteral("Remove from Cloud\u2026"));

  // The backdrop dismisses like Close.
  click(QPoint(4, 4));
  // The point lies near the window's corner, outside the dialog's card. The count goes from 1,
  // left by the Close button, to 2, and the retry count stays at 1.
  EXPECT_EQ(dismissals, 2);
  EXPECT_EQ(retries, 1);
  // The widget under the overlay saw none of these clicks, including the one on the backdrop.
  EXPECT_EQ(base->presses, 0);
}

}  // namespace
}  // namespace vorn
