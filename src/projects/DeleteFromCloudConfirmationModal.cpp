/*
 * Builds the modal that asks before a project's cloud copy is removed or its reserved space is
 * freed. All wording is settled first, as one set of texts chosen from the subject, whether a
 * local copy exists and the bytes used. The public constructor computes that set and hands it to a
 * second constructor, which feeds the title to the shell, the lead and detail to the body and the
 * confirm label to the footer. The modal carries out neither action itself: both buttons run
 * callbacks taken from the options.
 */
#include "projects/DeleteFromCloudConfirmationModal.h"

#include "cloud/views/CloudViewPieces.h"
#include "platform/ByteCountText.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"

namespace vorn {
namespace {

using VornFoundation::ActionButtonRole;

VornFoundation::Surface::ModalShellOptions deleteFromCloudShell(const DeleteFromCloudConfirmationOptions& options,
                                                                const QString& title) {
  // Values are matched to the shell's options by position, so their order matters. The shell gets
  // the same `onCancel` as the Cancel button.
  return {title, std::nullopt, std::nullopt, true, options.onCancel, 380};
}

// The two object names set here are the ones the constructor searches for; change them in both
// places.
QWidget* deleteFromCloudFooter(const DeleteFromCloudConfirmationModal::Texts& texts,
                               const DeleteFromCloudConfirmationOptions& options) {
  return cloudViewButtonRow(
      {cloudViewButton(QStringLiteral("Cancel"), ActionButtonRole::ghost, std::nullopt,
                       QStringLiteral("delete-from-cloud-cancel-button"), options.onCancel),
       cloudViewButton(texts.confirmTitle, texts.confirmRole, texts.confirmSystemImage,
                       QStringLiteral("delete-from-cloud-confirm-button"), options.onConfirm)});
}

}  // namespace

std::optional<QString> DeleteFromCloudConfirmationModal::freedSpaceText(std::optional<std::int64_t> bytesUsed) {
  // An unknown, zero or negative size gives none, so the modal never says that nothing is freed; 1
  // byte is the smallest size that gets a sentence.
  if (!bytesUsed || *bytesUsed < 1) return std::nullopt;
  return QStringLiteral("Frees ") + byteCountText(*bytesUsed) + QStringLiteral(" of cloud storage.");
}

DeleteFromCloudConfirmationModal::Texts DeleteFromCloudConfirmationModal::texts(
    const DeleteFromCloudConfirmationOptions& options) {
  assertMainThread();
  // The name is joined to the titles with `+`, never passed through `arg`, so a project called
  // "50%1" keeps its percent sign and digit.
  const QString name = quotedProjectName(options.projectName);
  const QString here = PlatformText::thisComputer();
  Texts texts;
  QString caseSentence;
  if (options.subject == Subject::cloudCopy) {
    if (options.hasLocalCopy) {
      texts.title = QStringLiteral("Remove ") + name + QStringLiteral(" from cloud?");
      texts.lead = QStringLiteral(
          "This removes the cloud copy and takes the project off your other computers' project lists.");
      caseSentence = QStringLiteral("The project stays on %1, and you can move it back later.").arg(here);
      texts.confirmTitle = QStringLiteral("Remove from Cloud");
    } else {
      texts.title = QStringLiteral("Delete ") + name + QStringLiteral(" from cloud?");
      texts.lead = QStringLiteral(
          "This deletes the cloud copy and takes the project off your other computers' project lists.");
      // Both places go in through one `arg` call, which fills %1 and %2 in a single pass.
      caseSentence = QStringLiteral("%1 has no copy, so any copy left is on %2.")
                         .arg(PlatformText::thisComputer(PlatformText::LetterCase::sentence),
                              PlatformText::anotherComputer());
      texts.confirmTitle = QStringLiteral("Delete from Cloud");
    }
    texts.confirmRole = ActionButtonRole::destructive;
    texts.confirmSystemImage = QStringLiteral("trash");
  } else {
    // Any subject other than `cloudCopy` lands here. `confirmSystemImage` keeps its default, since
    // only the destructive cases set the trash image.
    texts.title = QStringLiteral("Free the space reserved for ") + name + QStringLiteral("?");
    texts.lead = QStringLiteral(
        "This project never finished uploading, so there is no cloud copy to remove. The server is holding "
        "reserved space.");
    caseSentence = options.hasLocalCopy
                       ? QStringLiteral("Nothing on %1 changes, and you can move it to cloud again.").arg(here)
                       : QStringLiteral("Nothing on %1 changes. The reservation is all the server has.").arg(here);
    texts.confirmTitle = QStringLiteral("Free the Space");
    texts.confirmRole = ActionButtonRole::primary;
  }
  const std::optional<QString> freed = freedSpaceText(options.bytesUsed);
  // The size sentence comes first when there is one; with `bytesUsed` at 0 the detail is the case
  // sentence alone.
  texts.detail = freed ? *freed + QLatin1Char(' ') + caseSentence : caseSentence;
  return texts;
}

DeleteFromCloudConfirmationModal::DeleteFromCloudConfirmationModal(DeleteFromCloudConfirmationOptions options,
                                                                   QWidget* parent)
    : DeleteFromCloudConfirmationModal(texts(options), options, parent) {}

DeleteFromCloudConfirmationModal::DeleteFromCloudConfirmationModal(const Texts& texts,
                                                                   const DeleteFromCloudConfirmationOptions& options,
                                                                   QWidget* parent)
    : ModalShell(deleteFromCloudShell(options, texts.title), cloudViewMessageLines(texts.lead, texts.detail),
                 deleteFromCloudFooter(texts, options), parent) {
  setObjectName(QStringLiteral("delete-from-cloud-confirmation-modal"));
  // `card()` belongs to the shell, so the lookup has to wait until the base constructor has run.
  // `findChild` gives null when no button of that type has the name.
  m_cancel = card()->findChild<VornFoundation::ActionButton*>(QStringLiteral("delete-from-cloud-cancel-button"));
  m_confirm = card()->findChild<VornFoundation::ActionButton*>(QStringLiteral("delete-from-cloud-confirm-button"));
}

}  // namespace vorn
