/*
 * Assembles a confirmation dialog from three helper-built parts, a titled shell, a two-line
 * message and a button row, and passes them to the ModalShell base. The callbacks are handed on to
 * the shell and the buttons while the base is being built, and the object keeps no copy of the
 * options. Once the base exists, the constructor finds the two buttons again by object name so
 * that the accessors can return them.
 */
#include "projects/ReplaceCloudCopyConfirmationModal.h"

#include "cloud/views/CloudViewPieces.h"
#include "platform/PlatformText.h"

namespace vorn {
namespace {

using VornFoundation::ActionButtonRole;

VornFoundation::Surface::ModalShellOptions replaceCloudCopyShell(const ReplaceCloudCopyConfirmationOptions& options) {
  return {QStringLiteral("Replace the cloud copy of ") + quotedProjectName(options.project.name) +
              QStringLiteral("?"),
          std::nullopt, std::nullopt, true, options.onCancel, 380};
}

QWidget* replaceCloudCopyMessage() {
  return cloudViewMessageLines(
      QObject::tr("This deletes the cloud copy and every earlier version stored there, then uploads the project "
                  "from %1 from the beginning.")
          .arg(PlatformText::thisComputer()),
      QObject::tr("Nothing on %1 changes.").arg(PlatformText::thisComputer()));
}

QWidget* replaceCloudCopyFooter(const ReplaceCloudCopyConfirmationOptions& options) {
  return cloudViewButtonRow(
      {cloudViewButton(QStringLiteral("Cancel"), ActionButtonRole::ghost, std::nullopt,
                       QStringLiteral("replace-cloud-copy-cancel-button"), options.onCancel),
       cloudViewButton(QStringLiteral("Replace Cloud Copy"), ActionButtonRole::destructive, std::nullopt,
                       QStringLiteral("replace-cloud-copy-confirm-button"), options.onConfirm)});
}

}  // namespace

// The helpers only read the options, so the order in which the base arguments are evaluated does
// not matter; moving the options into one of them would break that.
ReplaceCloudCopyConfirmationModal::ReplaceCloudCopyConfirmationModal(ReplaceCloudCopyConfirmationOptions options,
                                                                     QWidget* parent)
    : ModalShell(replaceCloudCopyShell(options), replaceCloudCopyMessage(), replaceCloudCopyFooter(options), parent) {
  setObjectName(QStringLiteral("replace-cloud-copy-confirmation-modal"));
  // Both names must match those given in replaceCloudCopyFooter: findChild returns null on a
  // mismatch, and the accessors would then hand out null.
  m_cancel = card()->findChild<VornFoundation::ActionButton*>(QStringLiteral("replace-cloud-copy-cancel-button"));
  m_confirm = card()->findChild<VornFoundation::ActionButton*>(QStringLiteral("replace-cloud-copy-confirm-button"));
}

}  // namespace vorn
