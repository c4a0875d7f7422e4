/*
 * Decides what the cloud sync details say and offer, and routes a chosen action to its callback,
 * without any widget. select picks one of three sources: the read-only text, the first upload's
 * text, or forState, which hands failed states on to failure. Each path ends in overlayModel,
 * which assembles title, emphasis, detail, paragraphs, figures and actions into one value. The
 * order of the actions matters, because the footer treats the last as its main button. perform
 * takes the presentation and state anew, so an action is checked against the situation at the time
 * of the click.
 */
#include "cloud/views/CloudSyncOverlayModel.h"

namespace vorn {
namespace {

using Model = CloudSyncOverlayModel;
using Action = CloudSyncOverlayModel::Action;
using Kind = CloudSyncOverlayModel::Detail::Kind;

// Fills the model by position, so the order here has to follow the order in which its members are
// declared. The defaults fit the common case: main button enabled, no footnote.
Model overlayModel(QString title, Model::Emphasis emphasis, Model::Detail detail, QStringList paragraphs,
                   Model::Figures figures, QList<Action> actions, bool trailingEnabled = true,
                   std::optional<QString> footnote = std::nullopt) {
  return {std::move(title), emphasis,           std::move(detail), std::move(paragraphs),
          figures,          std::move(actions), trailingEnabled,   std::move(footnote)};
}

// Calling an empty std::function throws, so a callback that was not set makes its action do
// nothing instead.
template <typename... Args>
void call(const std::function<void(Args...)>& callback, Args... args) {
  if (callback) callback(args...);
}

}  // namespace

QString CloudSyncOverlayModel::label(Action action) {
  // With no default case, a compiler can warn when a new action has no label. The empty text after
  // the switch covers only a value outside the enum.
  switch (action) {
    case Action::deleteFromCloud:
      return QStringLiteral("Remove from Cloud\u2026");
    case Action::syncNow:
      return QStringLiteral("Sync Now");
    case Action::tryNow:
      return QStringLiteral("Try Now");
    case Action::tryAgain:
      return QStringLiteral("Try Again");
    case Action::manageStorage:
      return QStringLiteral("Manage Storage");
    case Action::viewPlans:
      return QStringLiteral("View plans");
    case Action::replaceCloudCopy:
      return QStringLiteral("Replace Cloud Copy\u2026");
    case Action::revealInFinder:
      // The file manager's name comes from the platform, so the label fits each system although
      // the action is named after one of them.
      return QStringLiteral("Reveal in ") + PlatformText::fileManager();
    case Action::signIn:
      return QStringLiteral("Sign In");
    case Action::stopUpload:
      return QStringLiteral("Stop");
    case Action::resumeUpload:
      return QStringLiteral("Resume Upload");
    case Action::takeBack:
      return QStringLiteral("Take Back Editing");
    case Action::showConflictedCopy:
      return QStringLiteral("Show Copy");
  }
  return {};
}

// Kept apart from the labels, so rewording a button leaves its identifier alone. syncNow gives
// "editor.cloud-overlay.sync-now".
QString CloudSyncOverlayModel::accessibilityIdentifier(Action action) {
  const char* slug = "";
  switch (action) {
    case Action::deleteFromCloud:
      slug = "delete-from-cloud";
      break;
    case Action::syncNow:
      slug = "sync-now";
      break;
    case Action::tryNow:
      slug = "try-now";
      break;
    case Action::tryAgain:
      slug = "try-again";
      break;
    case Action::manageStorage:
      slug = "manage-storage";
      break;
    case Action::viewPlans:
      slug = "view-plans";
      break;
    case Action::replaceCloudCopy:
      slug = "replace-cloud-copy";
      break;
    case Action::revealInFinder:
      slug = "reveal-in-finder";
      break;
    case Action::signIn:
      slug = "sign-in";
      break;
    case Action::stopUpload:
      slug = "stop-upload";
      break;
    case Action::resumeUpload:
      slug = "resume-upload";
      break;
    case Action::takeBack:
      slug = "take-back";
      break;
    case Action::showConflictedCopy:
      slug = "show-conflicted-copy";
      break;
  }
  return QStringLiteral("editor.cloud-overlay.") + QLatin1String(slug);
}

VornFoundation::ActionButtonRole CloudSyncOverlayModel::buttonRole(Action action) {
  using Role = VornFoundation::ActionButtonRole;
  switch (action) {
    case Action::deleteFromCloud:
    case Action::revealInFinder:
      return Role::secondary;
    case Action::manageStorage:
    case Action::stopUpload:
      return Role::text;
    case Action::replaceCloudCopy:
      return Role::destructive;
    // An action not listed above becomes primary, so a new quiet or destructive action has to be
    // added here by hand.
    default:
      return Role::primary;
  }
}

CloudSyncOverlayModel CloudSyncOverlayModel::readOnly(const LeaseHolder& holder) {
  // A device name made only of spaces counts as no name, so the sentence begins with "Another
  // computer" instead of an empty pair of quotes.
  const QString trimmed = holder.deviceName.trimmed();
  const QString name = trimmed.isEmpty() ? QStringLiteral("Another computer")
                                         : QStringLiteral("\u201C") + trimmed + QStringLiteral("\u201D");
  return overlayModel(QStringLiteral("Read-only"), Emphasis::neutral, Detail::text(QStringLiteral("locked")),
                      {name + QStringLiteral(" is editing this project."),
                       QStringLiteral("Playback, inspection and export are unaffected. Taking editing back switches "
                                      "that computer to read-only once it finishes saving.")},
                      Figures::readOnly, {Action::takeBack});
}

// Has a single action, which is what lets its footnote show: the footer leaves a footnote out when
// there are two buttons or more.
CloudSyncOverlayModel CloudSyncOverlayModel::movingToCloud() {
  return overlayModel(QStringLiteral("Moving to cloud"), Emphasis::neutral, Detail::of(Kind::uploadPercent),
                      {QStringLiteral("First upload to the cloud. Editing and export are unaffected.")},
                      Figures::firstPush, {Action::stopUpload}, true,
                      QStringLiteral("Stopping leaves the project as it is on this computer."));
}

CloudSyncOverlayModel CloudSyncOverlayModel::forState(const SyncState& state, bool hasPendingChanges, bool refused) {
  switch (state.kind()) {
    case SyncState::Kind::idle:
      // Idle alone does not mean that everything is uploaded. Pending changes alter the title and
      // swap Manage Storage for Sync Now, while figures and detail stay the same.
      if (!hasPendingChanges) {
        return overlayModel(QStringLiteral("Synced"), Emphasis::neutral, Detail::of(Kind::relativeLastSynced), {},
                            Figures::synced, {Action::deleteFromCloud, Action::manageStorage});
      }
      return overlayModel(
          QStringLiteral("Changes pending"), Emphasis::neutral, Detail::of(Kind::relativeLastSynced),
          {QStringLiteral("Your edits are saved on this computer. Vorn uploads them shortly on its own.")},
          Figures::synced, {Action::deleteFromCloud, Action::syncNow});
    case SyncState::Kind::syncing:
      return overlayModel(QStringLiteral("Syncing"), Emphasis::neutral, Detail::of(Kind::uploadPercent), {},
                          Figures::uploading, {Action::stopUpload}, true,
                          QStringLiteral("Editing and export are unaffected."));
    // The final false disables only the last action, so Try Now is visible but cannot be pressed
    // while offline, and Remove from Cloud stays available.
    case SyncState::Kind::offlinePending:
      return overlayModel(QStringLiteral("Offline"), Emphasis::neutral, Detail::text(QStringLiteral("changes pending")),
                          {QStringLiteral("This computer isn't connected. Your changes are saved here and upload when "
                                          "you're back online.")},
                          Figures::offline, {Action::deleteFromCloud, Action::tryNow}, false);
    // In the refused case a server failure is built only for its wording, so that the sentence
    // stays with the other failure texts in SyncFailure.
    case SyncState::Kind::retrying:
      // An upload the server turned down did reach it: it is not said to have been lost on the way.
      return overlayModel(
          QStringLiteral("Trying again"), Emphasis::neutral, Detail::of(Kind::retryAttempt),
          {refused ? SyncFailure::server({}).userMessageWhileRetrying()
                   : QStringLiteral("The last upload didn't reach the server. Vorn keeps trying on its own.")},
          Figures::retrying, {Action::deleteFromCloud, Action::tryNow});
    // Full storage is a warning and not a danger, and its main button leads to the plans instead
    // of another attempt.
    case SyncState::Kind::overQuota:
      return overlayModel(QStringLiteral("Cloud storage full"), Emphasis::warning, Detail::of(Kind::none),
                          {QStringLiteral("Sync is paused until there's room. Your work is safe on this computer, and "
                                          "export still works.")},
                          Figures::overQuota, {Action::deleteFromCloud, Action::viewPlans});
    case SyncState::Kind::signedOut:
      return overlayModel(
          QStringLiteral("Signed out"), Emphasis::danger, Detail::of(Kind::none),
          {QStringLiteral("Vorn can't reach your account, so this project stopped syncing."),
           QStringLiteral("Your work is saved on this computer. Sign back in to start the upload again.")},
          Figures::lastSyncedOnly, {Action::signIn});
    // Resuming runs the same callback as Sync Now in perform; only the label and the paragraph
    // tell the user that the upload starts over.
    case SyncState::Kind::pausedByUser:
      return overlayModel(QStringLiteral("Upload paused"), Emphasis::neutral, Detail::of(Kind::none),
                          {QStringLiteral("You stopped this upload. Resuming starts it from the beginning, not from "
                                          "where it stopped.")},
                          Figures::pendingUploadOnly, {Action::deleteFromCloud, Action::resumeUpload});
    // Leaves the switch for the shared return below, where a failed state without a failure value
    // is treated as a local one. Every state therefore ends in a model.
    case SyncState::Kind::failed:
      break;
  }
  return failure(state.failure().value_or(SyncFailure::local(QString())));
}

// Starts from the values of an ordinary failure and lets each kind override what differs. A new
// kind that sets nothing would keep the danger colour, Remove from Cloud and Try Again, but have
// an empty title.
CloudSyncOverlayModel CloudSyncOverlayModel::failure(const SyncFailure& failure) {
  const QString nothingLost = QStringLiteral("Nothing was lost. Your work is saved on this computer.");
  QString title;
  Emphasis emphasis = Emphasis::danger;
  Detail detail = Detail::of(Kind::none);
  QString second = nothingLost;
  QList<Action> actions{Action::deleteFromCloud, Action::tryAgain};
  switch (failure.kind()) {
    // Reveal in the file manager takes the place of Remove from Cloud, since the file has to be
    // put back, or its clip removed, before another try can help.
    case SyncFailure::Kind::missingFile:
      title = QStringLiteral("A file is missing");
      second = QStringLiteral("Everything else is saved here. Put the file back, or remove the clip that uses it.");
      actions = {Action::revealInFinder, Action::tryAgain};
      break;
    // The one failure shown as a warning: both versions exist, so there is nothing to retry and
    // the only action is to open the copy.
    case SyncFailure::Kind::conflictForked:
      title = QStringLiteral("Saved as a separate copy");
      emphasis = Emphasis::warning;
      detail = Detail::of(Kind::relativeLastSynced);
      second = QStringLiteral(
          "This project now matches the cloud copy. Nothing was lost: both versions are on this computer.");
      actions = {Action::showConflictedCopy};
      break;
    case SyncFailure::Kind::server:
    case SyncFailure::Kind::local:
      title = QStringLiteral("Sync failed");
      break;
    // Offers no plain retry. The way forward is to overwrite the cloud copy, whose button has the
    // destructive role.
    case SyncFailure::Kind::diverged:
      title = QStringLiteral("Cloud copy out of step");
      detail = Detail::of(Kind::relativeLastSynced);
      second = QStringLiteral("Your project is safe on this computer. Uploads to the cloud have stopped.");
      actions = {Action::deleteFromCloud, Action::replaceCloudCopy};
      break;
    case SyncFailure::Kind::tooLarge:
      title = QStringLiteral("Too large to sync");
      actions = {Action::deleteFromCloud, Action::manageStorage};
      break;
  }
  // The failure's own message comes first because the overlay colours only the first paragraph by
  // emphasis; the reassurance follows in the ordinary colour.
  return overlayModel(title, emphasis, detail, {failure.userMessage(), second}, Figures::lastSyncedOnly, actions);
}

CloudSyncOverlayModel CloudSyncOverlayModel::select(const CloudSyncPresentation& presentation,
                                                    const std::optional<SyncState>& state) {
  // A holder elsewhere wins over every state, so even a failed or syncing project shows the
  // read-only text while another computer is editing it.
  if (presentation.readOnlyHolder) return readOnly(*presentation.readOnlyHolder);
  // No state at all stands for a project still on its first upload, not for an error.
  if (!state) return movingToCloud();
  return forState(*state, presentation.hasPendingChanges, presentation.lastUploadRefused);
}

void CloudSyncOverlayModel::perform(const CloudSyncPresentation& presentation, const std::optional<SyncState>& state,
                                    Action action) {
  // Keeps the failure only while the state is failed, so the two cases that need its path or
  // project ID cannot act on one from another state.
  const std::optional<SyncFailure> failed =
      state && state->kind() == SyncState::Kind::failed ? state->failure() : std::nullopt;
  switch (action) {
    case Action::deleteFromCloud:
      call(presentation.onDeleteFromCloud);
      return;
    // Four labels for one request: the wording follows the situation, but each of them simply
    // starts a sync.
    case Action::syncNow:
    case Action::tryNow:
    case Action::tryAgain:
    case Action::resumeUpload:
      call(presentation.onSyncNow);
      return;
    case Action::manageStorage:
      call(presentation.onManageStorage);
      return;
    case Action::viewPlans:
      call(presentation.onViewPlans);
      return;
    case Action::replaceCloudCopy:
      call(presentation.onReplaceCloudCopy);
      return;
    case Action::signIn:
      call(presentation.onSignIn);
      return;
    case Action::stopUpload:
      call(presentation.onStopUpload);
      return;
    case Action::takeBack:
      call(presentation.onTakeBack);
      return;
    // Goes ahead only if the current failure is still a missing file, since the path comes from
    // it. If the state has moved on since the button was drawn, the click does nothing.
    case Action::revealInFinder:
      if (failed && failed->kind() == SyncFailure::Kind::missingFile && presentation.onRevealMissingFile)
        presentation.onRevealMissingFile(failed->path());
      return;
    // Follows the same rule for a forked project: the ID of the copy is read only from a failure
    // of that kind.
    case Action::showConflictedCopy:
      if (failed && failed->kind() == SyncFailure::Kind::conflictForked && presentation.onShowConflictedCopy)
        presentation.onShowConflictedCopy(failed->forkProjectID());
      return;
  }
}

}  // namespace vorn
