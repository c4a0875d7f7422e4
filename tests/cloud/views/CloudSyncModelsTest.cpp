/*
 * Checks the cloud sync texts as plain values, without building a widget. One model turns a sync
 * state into the overlay's title, paragraphs, figures and buttons, and turns a pressed button back
 * into a callback of the presentation; another turns the state and a running move into the toolbar
 * symbol. Most of the checks are tables that name a state and the exact result. One order runs
 * through them: a read-only holder comes before the state, and the state comes before a move to
 * the cloud.
 */
#include "cloud/views/CloudSyncGlyphModel.h"
#include "cloud/views/CloudSyncOverlayModel.h"
#include "cloud/views/CloudSyncPresentation.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Model = CloudSyncOverlayModel;
using Action = CloudSyncOverlayModel::Action;
using Figures = CloudSyncOverlayModel::Figures;
using Emphasis = CloudSyncOverlayModel::Emphasis;
using DetailKind = CloudSyncOverlayModel::Detail::Kind;
using Tint = CloudSyncGlyphModel::Tint;

// Shared by the fork failures below and by the expected callback record, so both sides of the
// comparison print the same id.
const QUuid kForkID = QUuid::fromString(QStringLiteral("f0f0f0f0-0000-4000-8000-000000000001"));

// Captions in the order of model.actions. The order matters to the tests, because the last entry
// is the trailing button that isTrailingActionEnabled speaks about.
QStringList labels(const Model& model) {
  QStringList out;
  for (Action action : model.actions) out << Model::label(action);
  return out;
}

LeaseHolder holderNamed(const QString& name) {
  LeaseHolder holder;
  holder.deviceId = QStringLiteral("device-2");
  holder.deviceName = name;
  return holder;
}

// Calls forState directly, so neither a read-only holder nor a running move can affect the result.
// Each row names a complete outcome; a new state or failure needs a row here as well as texts in
// the model.
TEST(CloudSyncOverlayModel, EveryStateAndFailureHasItsTextsFiguresAndButtons) {
  struct Case {
    const char* name;
    SyncState state;
    bool pending;
    QString title;
    Emphasis emphasis;
    DetailKind detail;
    int paragraphs;
    QString firstParagraph;
    Figures figures;
    QStringList buttons;
    // False in the offline row alone: Try Now is shown there but cannot be pressed.
    bool trailingEnabled;
    std::optional<QString> footnote;
  };
  const QString remove = QStringLiteral("Remove from Cloud\u2026");
  const QString nothingLost = QStringLiteral("Nothing was lost. Your work is saved on this computer.");
  // Idle appears twice because the pending flag changes it: false gives Synced with Manage
  // Storage, true gives Changes pending with an explaining paragraph and Sync Now. Failures that
  // word their own message are compared with userMessage(), while a local failure must show its
  // given text, Disk full, unchanged. Removing from the cloud is not offered while syncing, when
  // signed out, for a missing file or after a fork.
  const QList<Case> cases = {
      {"idle",
       SyncState::idle,
       false,
       "Synced",
       Emphasis::neutral,
       DetailKind::relativeLastSynced,
       0,
       {},
       Figures::synced,
       {remove, "Manage Storage"},
       true,
       std::nullopt},
      {"idle pending",
       SyncState::idle,
       true,
       "Changes pending",
       Emphasis::neutral,
       DetailKind::relativeLastSynced,
       1,
       "Your edits are saved on this computer. Vorn uploads them shortly on its own.",
       Figures::synced,
       {remove, "Sync Now"},
       true,
       std::nullopt},
      {"syncing",
       SyncState::syncing,
       true,
       "Syncing",
       Emphasis::neutral,
       DetailKind::uploadPercent,
       0,
       {},
       Figures::uploading,
       {"Stop"},
       true,
       QStringLiteral("Editing and export are unaffected.")},
      {"offline",
       SyncState::offlinePending,
       true,
       "Offline",
       Emphasis::neutral,
       DetailKind::phrase,
       1,
       "This computer isn't connected. Your changes are saved here and upload when you're back online.",
       Figures::offline,
       {remove, "Try Now"},
       false,
       std::nullopt},
      {"retrying",
       SyncState::retrying,
       false,
       "Trying again",
       Emphasis::neutral,
       DetailKind::retryAttempt,
       1,
       "The last upload didn't reach the server. Vorn keeps trying on its own.",
       Figures::retrying,
       {remove, "Try Now"},
       true,
       std::nullopt},
      {"over quota",
       SyncState::overQuota,
       false,
       "Cloud storage full",
       Emphasis::warning,
       DetailKind::none,
       1,
       "Sync is paused until there's room. Your work is safe on this computer, and export still works.",
       Figures::overQuota,
       {remove, "View plans"},
       true,
       std::nullopt},
      {"signed out",
       SyncState::signedOut,
       false,
       "Signed out",
       Emphasis::danger,
       DetailKind::none,
       2,
       "Vorn can't reach your account, so this project stopped syncing.",
       Figures::lastSyncedOnly,
       {"Sign In"},
       true,
       std::nullopt},
      {"paused",
       SyncState::pausedByUser,
       true,
       "Upload paused",
       Emphasis::neutral,
       DetailKind::none,
       1,
       "You stopped this upload. Resuming starts it from the beginning, not from where it stopped.",
       Figures::pendingUploadOnly,
       {remove, "Resume Upload"},
       true,
       std::nullopt},
      {"missing file",
       SyncState::failed(SyncFailure::missingFile(QStringLiteral("media/a.mov"))),
       false,
       "A file is missing",
       Emphasis::danger,
       DetailKind::none,
       2,
       SyncFailure::missingFile(QStringLiteral("media/a.mov")).userMessage(),
       Figures::lastSyncedOnly,
       {"Reveal in File Manager", "Try Again"},
       true,
       std::nullopt},
      {"forked",
       SyncState::failed(SyncFailure::conflictForked(kForkID, QStringLiteral("Cut (2)"))),
       false,
       "Saved as a separate copy",
       Emphasis::warning,
       DetailKind::relativeLastSynced,
       2,
       SyncFailure::conflictForked(kForkID, QStringLiteral("Cut (2)")).userMessage(),
       Figures::lastSyncedOnly,
       {"Show Copy"},
       true,
       std::nullopt},
      {"server",
       SyncState::failed(SyncFailure::server(QStringLiteral("E42"))),
       false,
       "Sync failed",
       Emphasis::danger,
       DetailKind::none,
       2,
       SyncFailure::server(QStringLiteral("E42")).userMessage(),
       Figures::lastSyncedOnly,
       {remove, "Try Again"},
       true,
       std::nullopt},
      {"local",
       SyncState::failed(SyncFailure::local(QStringLiteral("Disk full"))),
       false,
       "Sync failed",
       Emphasis::danger,
       DetailKind::none,
       2,
       "Disk full",
       Figures::lastSyncedOnly,
       {remove, "Try Again"},
       true,
       std::nullopt},
      {"diverged",
       SyncState::failed(SyncFailure::diverged()),
       false,
       "Cloud copy out of step",
       Emphasis::danger,
       DetailKind::relativeLastSynced,
       2,
       SyncFailure::diverged().userMessage(),
       Figures::lastSyncedOnly,
       {remove, "Replace Cloud Copy\u2026"},
       true,
       std::nullopt},
      {"too large",
       SyncState::failed(SyncFailure::tooLarge()),
       false,
       "Too large to sync",
       Emphasis::danger,
       DetailKind::none,
       2,
       SyncFailure::tooLarge().userMessage(),
       Figures::lastSyncedOnly,
       {remove, "Manage Storage"},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Model model = Model::forState(c.state, c.pending);
    EXPECT_EQ(model.title, c.title);
    EXPECT_EQ(model.emphasis, c.emphasis);
    EXPECT_EQ(model.detail.kind, c.detail);
    ASSERT_EQ(model.paragraphs.size(), c.paragraphs);
    if (c.paragraphs > 0) {
      EXPECT_EQ(model.paragraphs.first(), c.firstParagraph);
    }
    EXPECT_EQ(model.figures, c.figures);
    EXPECT_EQ(labels(model), c.buttons);
    EXPECT_EQ(model.isTrailingActionEnabled, c.trailingEnabled);
    EXPECT_EQ(model.footnote, c.footnote);
  }
  // Failures end on their fixed second paragraph; server and local differ only in the first.
  EXPECT_EQ(Model::failure(SyncFailure::server(QStringLiteral("E1"))).paragraphs.last(), nothingLost);
  EXPECT_EQ(Model::failure(SyncFailure::tooLarge()).paragraphs.last(), nothingLost);
  // Even with the pending flag false, the offline phrase speaks of pending changes.
  EXPECT_EQ(Model::forState(SyncState::offlinePending, false).detail.phrase, QStringLiteral("changes pending"));
}

// The presentation carries a failure as well as a holder, so a title other than Read-only would
// mean the state was asked first. White space around the device name is dropped, including tabs
// and line breaks, but kept inside: Studio and B stay two spaces apart. A name that is empty after
// trimming falls back to Another computer.
TEST(CloudSyncOverlayModel, ReadOnlyHolderWinsAndItsNameIsTrimmed) {
  struct Case {
    QString deviceName;
    QString firstParagraph;
  };
  const QList<Case> cases = {
      {QString(), QStringLiteral("Another computer is editing this project.")},
      {QStringLiteral("  \n\t "), QStringLiteral("Another computer is editing this project.")},
      {QStringLiteral("Edit Bay \n"), QStringLiteral("\u201CEdit Bay\u201D is editing this project.")},
      {QStringLiteral(" Studio  B "), QStringLiteral("\u201CStudio  B\u201D is editing this project.")},
  };
  for (const Case& c : cases) {
    CloudSyncPresentation presentation;
    presentation.state = SyncState::failed(SyncFailure::diverged());
    presentation.readOnlyHolder = holderNamed(c.deviceName);
    const Model model = Model::select(presentation, presentation.state);
    EXPECT_EQ(model.title, QStringLiteral("Read-only"));
    EXPECT_EQ(model.detail, Model::Detail::text(QStringLiteral("locked")));
    EXPECT_EQ(model.figures, Figures::readOnly);
    // Taking the project back is the sole action; nothing that would upload or remove the cloud
    // copy is offered while another computer holds the project.
    EXPECT_EQ(model.actions, QList<Action>{Action::takeBack});
    ASSERT_EQ(model.paragraphs.size(), 2);
    EXPECT_EQ(model.paragraphs.first(), c.firstParagraph);
  }
}

TEST(CloudSyncOverlayModel, WithoutStateTheMoveIsShown) {
  CloudSyncPresentation presentation;
  presentation.pendingMoveFraction = 0.42;
  const Model model = Model::select(presentation, std::nullopt);
  // The model has no number in it: 0.42 is not part of movingToCloud(), and the view works out the
  // percentage from the presentation.
  EXPECT_EQ(model, Model::movingToCloud());
  EXPECT_EQ(model.title, QStringLiteral("Moving to cloud"));
  EXPECT_EQ(model.footnote, QStringLiteral("Stopping leaves the project as it is on this computer."));
  EXPECT_EQ(labels(model), QStringList{QStringLiteral("Stop")});
  // The overlay's own state decides over the presentation's.
  presentation.state = SyncState::syncing;
  EXPECT_EQ(Model::select(presentation, SyncState::idle).title, QStringLiteral("Synced"));
}

TEST(CloudSyncOverlayModel, EachButtonCallsItsCallbackOnceAndGuardedOnesNeedTheirFailure) {
  QStringList calls;
  CloudSyncPresentation p;
  // Builds a callback that logs its name. It keeps a reference to calls and a bare pointer to
  // name, so calls must outlive p's use and the names should be string literals.
  const auto record = [&calls](const char* name) { return [&calls, name] { calls << QString::fromLatin1(name); }; };
  p.onDeleteFromCloud = record("delete");
  p.onSyncNow = record("sync");
  p.onManageStorage = record("storage");
  p.onViewPlans = record("plans");
  p.onReplaceCloudCopy = record("replace");
  p.onSignIn = record("signIn");
  p.onStopUpload = record("stop");
  p.onTakeBack = record("takeBack");
  p.onMoveToCloud = record("move");
  // These two receive data taken from the failure, and logging it shows that the right path or id
  // was handed over.
  p.onRevealMissingFile = [&calls](const QString& path) { calls << QStringLiteral("reveal ") + path; };
  p.onShowConflictedCopy = [&calls](const QUuid& id) { calls << QStringLiteral("copy ") + id.toString(); };

  struct Case {
    Action action;
    std::optional<SyncState> state;
    QStringList expected;
  };
  const SyncState missing = SyncState::failed(SyncFailure::missingFile(QStringLiteral("media/a.mov")));
  const SyncState forked = SyncState::failed(SyncFailure::conflictForked(kForkID, QStringLiteral("Cut")));
  // Four actions end in onSyncNow: syncNow, tryNow, tryAgain and resumeUpload. Revealing a file
  // needs a missing-file failure and showing a copy needs a fork failure, because the path and the
  // id come out of those; the rows with an empty list press them without that failure and expect
  // silence. Stopping works without a state, which is the case while a project is still moving to
  // the cloud.
  const QList<Case> cases = {
      {Action::deleteFromCloud, SyncState::idle, {"delete"}},
      {Action::syncNow, SyncState::idle, {"sync"}},
      {Action::tryNow, SyncState::offlinePending, {"sync"}},
      {Action::tryAgain, SyncState::failed(SyncFailure::tooLarge()), {"sync"}},
      {Action::resumeUpload, SyncState::pausedByUser, {"sync"}},
      {Action::manageStorage, SyncState::idle, {"storage"}},
      {Action::viewPlans, SyncState::overQuota, {"plans"}},
      {Action::replaceCloudCopy, SyncState::failed(SyncFailure::diverged()), {"replace"}},
      {Action::signIn, SyncState::signedOut, {"signIn"}},
      {Action::stopUpload, std::nullopt, {"stop"}},
      {Action::takeBack, SyncState::idle, {"takeBack"}},
      {Action::revealInFinder, missing, {"reveal media/a.mov"}},
      {Action::revealInFinder, SyncState::retrying, {}},
      {Action::revealInFinder, forked, {}},
      {Action::showConflictedCopy, forked, {QStringLiteral("copy ") + kForkID.toString()}},
      {Action::showConflictedCopy, missing, {}},
      {Action::showConflictedCopy, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Model::label(c.action).toStdString());
    // Cleared per case, so a callback that fires twice or belongs to another action shows up as a
    // wrong list.
    calls.clear();
    Model::perform(p, c.state, c.action);
    EXPECT_EQ(calls, c.expected);
  }
  // Absent callbacks are skipped.
  Model::perform(CloudSyncPresentation{}, SyncState::idle, Action::deleteFromCloud);
  // The failure does carry a path here, so the press gets as far as the unset callback and must
  // stop there.
  Model::perform(CloudSyncPresentation{}, missing, Action::revealInFinder);
}

// Identifiers are a common prefix followed by a hyphenated action name, and they are separate from
// the caption: the stop button reads Stop but is identified as stop-upload.
TEST(CloudSyncOverlayModel, ButtonsCarryTheirIdentifiersAndRoles) {
  using Role = VornFoundation::ActionButtonRole;
  EXPECT_EQ(Model::accessibilityIdentifier(Action::deleteFromCloud),
            QStringLiteral("editor.cloud-overlay.delete-from-cloud"));
  EXPECT_EQ(Model::accessibilityIdentifier(Action::showConflictedCopy),
            QStringLiteral("editor.cloud-overlay.show-conflicted-copy"));
  EXPECT_EQ(Model::accessibilityIdentifier(Action::stopUpload), QStringLiteral("editor.cloud-overlay.stop-upload"));
  EXPECT_EQ(Model::buttonRole(Action::replaceCloudCopy), Role::destructive);
  EXPECT_EQ(Model::buttonRole(Action::manageStorage), Role::text);
  EXPECT_EQ(Model::buttonRole(Action::revealInFinder), Role::secondary);
  EXPECT_EQ(Model::buttonRole(Action::tryNow), Role::primary);
}

// Follows one presentation as it fills up: nothing to show, then a move, then a state that pushes
// the move aside even though it has no fraction yet.
TEST(CloudSyncPresentation, ProgressPrefersTheStateAndPercentRounds) {
  CloudSyncPresentation p;
  EXPECT_FALSE(p.showsOverlay());
  p.pendingMoveFraction = 0.3;
  EXPECT_TRUE(p.showsOverlay());
  EXPECT_EQ(p.progressFraction(), 0.3);
  p.state = SyncState::syncing;
  EXPECT_EQ(p.progressFraction(), std::nullopt);  // the state's missing fraction, not the move's
  p.uploadFraction = 0.6;
  EXPECT_EQ(p.progressFraction(), 0.6);

  struct Case {
    double fraction;
    std::optional<int> percent;
  };
  // The percent is the fraction times 100 with halves rounded up, kept within 0 to 100: 0.004 is
  // 0.4 and gives 0, 0.005 is 0.5 and gives 1, 0.125 is 12.5 and gives 13, 1.7 is cut to 100.
  // Infinity can still be cut to 100, but NaN has no order and no integer value, so it gives no
  // percent at all.
  const QList<Case> cases = {{0.004, 0},
                             {0.005, 1},
                             {0.125, 13},
                             {0.42, 42},
                             {1.7, 100},
                             {-0.2, 0},
                             {0.0, 0},
                             {1.0, 100},
                             {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                             {std::numeric_limits<double>::infinity(), 100}};
  for (const Case& c : cases) EXPECT_EQ(cloudSyncPercent(c.fraction), c.percent) << c.fraction;
}

// The state decides before the move does: idle with a move at 0.5 still reads Synced to cloud and
// has no ring, and retrying ignores its move in the same way.
TEST(CloudSyncGlyphModel, EveryStateHasItsSymbolTintAndWords) {
  struct Case {
    const char* name;
    std::optional<SyncState> state;
    // An optional, because a move at 0.0 has begun and must look different from no move.
    std::optional<double> move;
    CloudSyncGlyphModel expected;
  };
  // In the expected values the fourth entry asks for the progress ring, which is true for moving
  // and syncing alone. The fifth is true in the first row alone, where the project is neither
  // synced nor moving. The failures share one symbol and the danger tint and differ by their
  // words; server and local failures read the same, and neither shows its own text, E42 or Disk is
  // full.
  const QList<Case> cases = {
      {"local only", std::nullopt, std::nullopt, {"icloud", Tint::faint, "Move to Cloud", false, true}},
      {"moving at 0", std::nullopt, 0.0, {"icloud", Tint::variant, "Moving to cloud", true, false}},
      {"idle while a move runs", SyncState::idle, 0.5, {"icloud.fill", Tint::muted, "Synced to cloud", false, false}},
      {"syncing", SyncState::syncing, std::nullopt, {"icloud", Tint::variant, "Syncing to cloud", true, false}},
      {"offline",
       SyncState::offlinePending,
       std::nullopt,
       {"icloud.slash", Tint::muted, "Offline, changes saved on this computer", false, false}},
      {"retrying",
       SyncState::retrying,
       0.5,
       {"clock.arrow.circlepath", Tint::variant, "Waiting to try again", false, false}},
      {"over quota",
       SyncState::overQuota,
       std::nullopt,
       {"xmark.icloud", Tint::warning, "Cloud storage full", false, false}},
      {"signed out",
       SyncState::signedOut,
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "Signed out, this project stopped syncing", false, false}},
      {"paused",
       SyncState::pausedByUser,
       std::nullopt,
       {"icloud.and.arrow.up", Tint::muted, "Upload paused", false, false}},
      {"server",
       SyncState::failed(SyncFailure::server(QStringLiteral("E42"))),
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "Sync failed", false, false}},
      {"local",
       SyncState::failed(SyncFailure::local(QStringLiteral("Disk is full"))),
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "Sync failed", false, false}},
      {"missing",
       SyncState::failed(SyncFailure::missingFile(QStringLiteral("a.mov"))),
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "A file this project uses is missing", false, false}},
      {"forked",
       SyncState::failed(SyncFailure::conflictForked(kForkID, QStringLiteral("B"))),
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "Your version was saved as a separate copy", false, false}},
      {"diverged",
       SyncState::failed(SyncFailure::diverged()),
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "The cloud copy is out of step", false, false}},
      {"too large",
       SyncState::failed(SyncFailure::tooLarge()),
       std::nullopt,
       {"exclamationmark.icloud", Tint::danger, "This project is too large to sync", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole value, so a wrong flag fails just like a wrong word.
    EXPECT_EQ(CloudSyncGlyphModel::make(c.state, c.move), c.expected);
  }
  // Both use the same symbol and tint, so the words have to keep them apart.
  EXPECT_NE(CloudSyncGlyphModel::make(SyncState::signedOut, std::nullopt),
            CloudSyncGlyphModel::make(SyncState::failed(SyncFailure::server(QStringLiteral("E"))), std::nullopt));
}

}  // namespace
}  // namespace vorn
