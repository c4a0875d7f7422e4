/*
 * Turns the failures of a move to the cloud into the sentences a person reads. An exception_ptr is
 * sorted by type: the service's own error answers through errorDescription, while a server refusal
 * is first translated, for the most part, into the sync state or sync failure it resembles. Both
 * routes thus share the same wording helpers, so one cause reads the same whether the engine or a
 * direct server call reported it. Whatever has no sentence of its own ends at the generic one.
 * Nothing here keeps state beyond the error objects themselves.
 */
#include "cloud/CloudProjectsServiceError.h"

#include "backend/ProjectsAPIError.h"
#include "cloud/CloudProjectsService.h"

namespace vorn {

namespace {

// Ends in a space because failedPushSentence appends the failure's message straight after it.
const QString kMoveDidNotFinish = QStringLiteral("Moving this project to the cloud didn't finish. ");
const QString kGenericMoveFailure = QStringLiteral(
    "Moving this project to the cloud didn't finish. Your project is safe on this computer — nothing was changed "
    "locally. Try again.");

// Joins three parts: what happened, the failure's own message, and the next step. For a diverged
// failure the last part is the advice to choose Replace Cloud Copy.
QString failedPushSentence(const SyncFailure& failure) {
  return kMoveDidNotFinish + failure.userMessage() + QLatin1Char(' ') + CloudProjectsService::moveNextStep(failure);
}

// Words the state the engine was left in when the push stopped short. Idle says nothing about the
// cause, so it gets the generic sentence.
QString pushDidNotCompleteSentence(const SyncState& state) {
  switch (state.kind()) {
    case SyncState::Kind::idle:
      return kGenericMoveFailure;
    // An upload still running, waiting or retrying when the move gave up is told as one thing: the
    // server was not reached.
    case SyncState::Kind::syncing:
    case SyncState::Kind::offlinePending:
    case SyncState::Kind::retrying:
      return QStringLiteral(
          "Moving this project to the cloud didn't finish — the upload couldn't reach the server. Your project is "
          "safe on this computer; try again when you're back online.");
    case SyncState::Kind::overQuota:
      return QStringLiteral(
          "Moving this project to the cloud didn't finish — there isn't enough room on your plan. Free space by "
          "making a cloud project local, or move to a larger plan.");
    case SyncState::Kind::signedOut:
      return QStringLiteral(
          "Moving this project to the cloud didn't finish — Vorn couldn't reach your account. Your project is safe "
          "on this computer; sign in and try again.");
    case SyncState::Kind::pausedByUser:
      return QStringLiteral(
          "You stopped moving this project to the cloud. Nothing was changed on this computer, and you can start "
          "the move again whenever you like.");
    case SyncState::Kind::failed:
      // The failure is dereferenced unchecked, so a state of kind failed must carry one.
      return failedPushSentence(*state.failure());
  }
  return kGenericMoveFailure;
}

}  // namespace

// The text is built once, here, so that what() can hand out a pointer that stays valid as long as
// the error lives. errorDescription reads m_kind and m_state, and members are initialised in the
// order the class declares them, so m_what must stay declared after those two.
CloudProjectsServiceError::CloudProjectsServiceError(Kind kind, std::optional<SyncState> state,
                                                     std::exception_ptr underlying)
    : m_kind(kind),
      m_state(std::move(state)),
      m_underlying(std::move(underlying)),
      m_what(errorDescription().toUtf8()) {}

CloudProjectsServiceError CloudProjectsServiceError::pushDidNotComplete(SyncState state) {
  return CloudProjectsServiceError(Kind::pushDidNotComplete, std::move(state), nullptr);
}

// The underlying error is kept for callers that ask for it; the sentence shown does not include
// it.
CloudProjectsServiceError CloudProjectsServiceError::linkagePersistFailed(std::exception_ptr underlying) {
  return CloudProjectsServiceError(Kind::linkagePersistFailed, std::nullopt, std::move(underlying));
}

CloudProjectsServiceError CloudProjectsServiceError::bundleUnavailable() {
  return CloudProjectsServiceError(Kind::bundleUnavailable, std::nullopt, nullptr);
}

CloudProjectsServiceError CloudProjectsServiceError::endedBySignOut() {
  return CloudProjectsServiceError(Kind::endedBySignOut, std::nullopt, nullptr);
}

QString CloudProjectsServiceError::errorDescription() const {
  switch (m_kind) {
    case Kind::endedBySignOut:
      return QStringLiteral(
          "Moving this project to the cloud didn't finish because you signed out, so it isn't in the cloud. It's on "
          "this computer only; sign in and use Move to Cloud to try again.");
    case Kind::bundleUnavailable:
      return QStringLiteral("This project's files could not be found on disk.");
    // Unlike the other kinds, this one comes after the upload went through, so the sentence
    // promises a reconnection at the next sign-in instead of asking for another try.
    case Kind::linkagePersistFailed:
      return QStringLiteral(
          "This project finished uploading to the cloud, but its local record of that could not be saved. Vorn "
          "Studio will reconnect the two the next time you sign in.");
    case Kind::pushDidNotComplete:
      // pushDidNotComplete always sets a state; were there none, idle would lead to the generic
      // sentence.
      return pushDidNotCompleteSentence(m_state.value_or(SyncState::idle));
  }
  return kGenericMoveFailure;
}

// Gives only the advice, since failedPushSentence puts the failure's own message before it. The
// switch has no default, which lets a compiler warn when a new kind is left without advice.
QString CloudProjectsService::moveNextStep(const SyncFailure& failure) {
  switch (failure.kind()) {
    case SyncFailure::Kind::missingFile:
      return QStringLiteral(
          "Nothing was changed on this computer. Put the file back, or remove the clip that uses it, then start the "
          "move again.");
    // The one case that does not say this computer is unchanged, because a second copy of the
    // project now exists here.
    case SyncFailure::Kind::conflictForked:
      return QStringLiteral("Both versions are on this computer. Open the copy from the projects screen.");
    case SyncFailure::Kind::server:
    case SyncFailure::Kind::local:
      return QStringLiteral("Your project is safe on this computer — nothing was changed locally. Try again.");
    case SyncFailure::Kind::diverged:
      return QStringLiteral(
          "Nothing was changed on this computer. Open the project and choose Replace Cloud Copy to overwrite the "
          "cloud version with this one.");
    case SyncFailure::Kind::tooLarge:
      return QStringLiteral(
          "Nothing was changed on this computer, and trying again won't help until the project is "
          "smaller.");
  }
  return {};
}

// Reuses the engine's wording wherever a refusal has a counterpart there. For example,
// quotaExceeded becomes the overQuota state and so yields the sentence about room on the plan.
QString CloudProjectsService::moveFailureMessage(const ProjectsAPIError& error) {
  using Kind = ProjectsAPIError::Kind;
  switch (error.kind()) {
    // A head that moved on the server means the two copies have diverged, so the person is pointed
    // to Replace Cloud Copy rather than to a plain retry.
    case Kind::headConflict:
      return failedPushSentence(SyncFailure::diverged());
    case Kind::transport:
      return pushDidNotCompleteSentence(SyncState::offlinePending);
    case Kind::quotaExceeded:
      return pushDidNotCompleteSentence(SyncState::overQuota);
    case Kind::projectAlreadyExists:
      return QStringLiteral(
          "Moving this project to the cloud didn't finish — your cloud already holds a different project with this "
          "project's id, and Vorn won't overwrite it. Nothing was changed on this computer. Open the project and use "
          "Replace Cloud Copy if you want this version to win.");
    // Both refusals are told as a project that is too large, whose next step says that trying
    // again won't help until it is smaller.
    case Kind::manifestInvalid:
    case Kind::payloadTooLarge:
      return failedPushSentence(SyncFailure::tooLarge());
    // These kinds offer the person nothing specific to act on, so they share the generic sentence.
    case Kind::assetsMissing:
    case Kind::leaseHeld:
    case Kind::notFound:
    case Kind::headNotFound:
    case Kind::assetRequestInvalid:
    case Kind::thumbnailInvalid:
      return kGenericMoveFailure;
  }
  return kGenericMoveFailure;
}

// Rethrows the stored error to learn its type. A null pointer skips the rethrow, and an unknown
// type is swallowed by the last handler; both then reach the generic sentence.
QString CloudProjectsService::moveFailureMessage(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CloudProjectsServiceError& serviceError) {
    return serviceError.errorDescription();
  } catch (const ProjectsAPIError& apiError) {
    return moveFailureMessage(apiError);
  } catch (...) {
  }
  return kGenericMoveFailure;
}

}  // namespace vorn
