/*
 * Turns a failed project download into the words and buttons of a modal dialog. Copy::make() picks
 * a title and two lines for the kind of failure, and returns nothing when there is nothing to
 * tell. The caller puts that copy and its callbacks into the options, from which the constructor
 * builds the shell, the message and the button row. The text and the buttons are chosen
 * separately: the row looks at which callbacks are set, not at the copy.
 */
#include "cloud/views/CloudDownloadFailureDialog.h"

#include "cloud/views/CloudViewPieces.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/ByteCountText.h"
#include "platform/PlatformText.h"

namespace vorn {
namespace {

using FailureKind = ProjectDownloadFailure::Kind;

// The bundle folder's name without its last extension: "Summer.Cut.vornproj" names "Summer.Cut".
QString bundleDisplayName(const QUrl& bundleURL) {
  // The trailing slash has to go first: a bundle is a folder, and fileName() of a URL ending in a
  // slash is empty.
  const QString folder = bundleURL.adjusted(QUrl::StripTrailingSlash).fileName();
  const qsizetype dot = folder.lastIndexOf(QLatin1Char('.'));
  // A dot at position 0 does not count as the start of an extension, so ".vornproj" stays whole
  // instead of becoming an empty name. A name without a dot gives -1 and is kept as well.
  return dot > 0 ? folder.left(dot) : folder;
}

// Close is present in every case; the other two buttons appear when their callback is set, in the
// order Close, Remove, Try Again. A caller that wants no retry for a failure must leave `onRetry`
// empty, since the flags in the copy are not consulted here.
QWidget* failureButtonRow(const CloudDownloadFailureDialogOptions& options) {
  using VornFoundation::ActionButtonRole;
  QList<QWidget*> buttons;
  buttons.append(cloudViewButton(QStringLiteral("Close"), ActionButtonRole::ghost, std::nullopt,
                                    QStringLiteral("cloud-download-failure-close-button"), options.onDismiss));
  if (options.onRemoveFromCloud) {
    buttons.append(cloudViewButton(QStringLiteral("Remove from Cloud\u2026"), ActionButtonRole::secondary,
                                      std::nullopt, QStringLiteral("cloud-download-failure-remove-button"),
                                      options.onRemoveFromCloud));
  }
  if (options.onRetry) {
    buttons.append(cloudViewButton(QStringLiteral("Try Again"), ActionButtonRole::primary,
                                      QStringLiteral("arrow.down.circle"),
                                      QStringLiteral("cloud-download-failure-retry-button"), options.onRetry));
  }
  return cloudViewButtonRow(buttons);
}

// The values are positional and must follow the order ModalShellOptions expects. `onDismiss` is
// the same callback the Close button gets, so both ways out reach the caller alike.
VornFoundation::Surface::ModalShellOptions failureShellOptions(const CloudDownloadFailureDialogOptions& options) {
  return {options.copy.title, std::nullopt, std::nullopt, true, options.onDismiss, 380};
}

}  // namespace

// An empty result means no dialog should be shown, so callers must check it before filling in
// options. The last two values of each Copy are flags: the first is true for the kinds where
// another attempt may help, the second for `noCloudCopy` alone, whose text suggests removing the
// project from the cloud.
std::optional<CloudDownloadFailureDialogOptions::Copy> CloudDownloadFailureDialogOptions::Copy::make(
    const ProjectDownloadFailure& failure, const QString& projectName) {
  const QString q = quotedProjectName(projectName);
  const QString here = PlatformText::thisComputer();
  switch (failure.kind) {
    // The one kind that reads both byte counts, so the failure must carry the needed and the
    // available size.
    case FailureKind::insufficientDiskSpace:
      return Copy{QStringLiteral("Not enough room for ") + q,
                  QStringLiteral("It needs ") + byteCountText(failure.neededBytes) +
                      QStringLiteral(" and ") + here +
                      QStringLiteral(" has ") + byteCountText(failure.availableBytes) +
                      QStringLiteral(" free."),
                  QStringLiteral("Nothing was downloaded. Free some space, then try again."), true, false};
    case FailureKind::assetUnavailable:
      return Copy{QStringLiteral("Part of ") + q + QStringLiteral(" is missing in the cloud"),
                  QStringLiteral("The server could not hand over one of this project's files."),
                  QStringLiteral("Vorn stopped rather than build an incomplete copy. Nothing on %1 changed.").arg(here),
                  true, false};
    case FailureKind::corruptAsset:
      return Copy{q + QStringLiteral(" did not arrive intact"),
                  QStringLiteral("One of its files came through damaged twice, so Vorn stopped."),
                  QStringLiteral("Nothing on %1 changed, and the files that did arrive are kept for a retry.").arg(here),
                  true, false};
    case FailureKind::unsafeManifestPath:
      return Copy{QStringLiteral("Vorn stopped downloading ") + q,
                  QStringLiteral("The cloud described a file in a place Vorn Studio will not write to."),
                  QStringLiteral("Nothing was written to %1. If this keeps happening, send feedback.").arg(here), false,
                  false};
    // The title uses the name of the project being downloaded, while the next line names the open
    // bundle from its folder; the two can differ.
    case FailureKind::bundleBusy:
      return Copy{q + QStringLiteral(" needs a name that is free"),
                  QStringLiteral("A project called \u201C") + bundleDisplayName(failure.bundleURL) +
                      QStringLiteral("\u201D is open in Vorn Studio right now."),
                  QStringLiteral("Close it, then try again. The downloaded files are kept in the meantime."), true,
                  false};
    case FailureKind::documentUnreadable:
      // Only whether a newer version wrote it counts, not which one.
      if (failure.newerSchemaVersion) {
        // No retry here or in the unreadable case below: the same document would fail again in
        // this version of the app.
        return Copy{q + QStringLiteral(" needs a newer Vorn Studio"),
                    QStringLiteral("It was saved by a newer version of Vorn Studio than this one."),
                    QStringLiteral("Nothing was written to %1. Update Vorn Studio, then download it again.").arg(here),
                    false, false};
      }
      return Copy{QStringLiteral("Vorn could not read ") + q,
                  QStringLiteral("The project file in your cloud is not something this version can open."),
                  QStringLiteral("Nothing was written to %1. Try opening it on the computer that last saved it.").arg(here),
                  false, false};
    case FailureKind::transport:
      return Copy{QStringLiteral("Downloading ") + q + QStringLiteral(" did not finish"),
                  QStringLiteral("Vorn lost the connection to your cloud partway through."),
                  QStringLiteral("Nothing on %1 changed. Trying again picks up where it stopped.").arg(here), true, false};
    case FailureKind::noCloudCopy:
      return Copy{QStringLiteral("There is no cloud copy of ") + q + QStringLiteral(" yet"),
                  QStringLiteral("Your cloud has a row for this project, but the upload behind it never finished."),
                  QStringLiteral("There is nothing to download. Removing it from cloud frees the space it is holding."),
                  false, true};
    case FailureKind::notFound:
      return Copy{q + QStringLiteral(" is no longer in your cloud"),
                  QStringLiteral("It was removed from your account, so there is nothing left to download."),
                  QStringLiteral("Nothing on %1 changed. The card disappears the next time the list refreshes.").arg(here),
                  false, false};
    // The person ended the download themselves, so there is no failure to explain.
    case FailureKind::cancelled:
      return std::nullopt;
  }
  // The switch has no default, which lets a compiler warn when a new kind lacks its text; this
  // return covers a value outside the listed ones.
  return std::nullopt;
}

// The base class is built before the member, so title, lines and buttons are read from `options`
// while it is still whole, and it is moved into `m_dialogOptions` afterwards.
CloudDownloadFailureDialog::CloudDownloadFailureDialog(CloudDownloadFailureDialogOptions options, QWidget* parent)
    : ModalShell(failureShellOptions(options), cloudViewMessageLines(options.copy.firstLine, options.copy.secondLine),
                 failureButtonRow(options), parent),
      m_dialogOptions(std::move(options)) {
  VornFoundation::setAccessibility(this, QStringLiteral("cloud-download-failure-modal"),
                                   QStringLiteral("Download Failed"));
}

}  // namespace vorn
