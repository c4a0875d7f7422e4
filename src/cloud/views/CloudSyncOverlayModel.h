#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "cloud/sync/SyncState.h"
#include "cloud/views/CloudSyncPresentation.h"
#include "design/controls/ActionButton.h"

#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// What the cloud sync details overlay says for one situation of the open project (read-only, moving to the cloud,
// each sync state and each failure): headline, its colour, the short header detail, the paragraphs, which block of
// figures follows, the buttons and a footnote. Pure: it reads nothing but its inputs. The overlay view draws it.
struct CloudSyncOverlayModel {
  enum class Emphasis { neutral, warning, danger };

  // The header's trailing text; the overlay turns all but `phrase` into text from the presentation.
  struct Detail {
    enum class Kind { phrase, relativeLastSynced, uploadPercent, retryAttempt, none };
    Kind kind = Kind::none;
    QString phrase;

    static Detail text(QString phrase) { return {Kind::phrase, std::move(phrase)}; }
    static Detail of(Kind kind) { return {kind, {}}; }
    friend bool operator==(const Detail&, const Detail&) = default;
  };

  enum class Figures {
    synced,
    uploading,
    offline,
    overQuota,
    lastSyncedOnly,
    retrying,
    pendingUploadOnly,
    firstPush,
    readOnly
  };

  enum class Action {
    deleteFromCloud,
    syncNow,
    tryNow,
    tryAgain,
    manageStorage,
    viewPlans,
    replaceCloudCopy,
    revealInFinder,
    signIn,
    stopUpload,
    resumeUpload,
    takeBack,
    showConflictedCopy
  };

  QString title;
  Emphasis emphasis = Emphasis::neutral;
  Detail detail;
  QStringList paragraphs;
  Figures figures = Figures::synced;
  // The last is the trailing (main) button.
  QList<Action> actions;
  bool isTrailingActionEnabled = true;
  // Beside a single button in the footer.
  std::optional<QString> footnote;

  friend bool operator==(const CloudSyncOverlayModel&, const CloudSyncOverlayModel&) = default;

  static QString label(Action action);
  static QString accessibilityIdentifier(Action action);
  static VornFoundation::ActionButtonRole buttonRole(Action action);

  // Another computer edits the project; its name is trimmed, a blank one reads "Another computer".
  static CloudSyncOverlayModel readOnly(const LeaseHolder& holder);
  static CloudSyncOverlayModel movingToCloud();
  // `hasPendingChanges` matters only while idle, `refused` (the back end turned the last upload down) only while
  // retrying; a failed state gives failure() of its failure.
  static CloudSyncOverlayModel forState(const SyncState& state, bool hasPendingChanges, bool refused = false);
  static CloudSyncOverlayModel failure(const SyncFailure& failure);

  // The model the overlay shows: the read-only holder wins over everything, then no state means a running move,
  // then the overlay's own copy of the state.
  static CloudSyncOverlayModel select(const CloudSyncPresentation& presentation, const std::optional<SyncState>& state);

  // Runs the presentation's callback for `action`, once. Reveal and Show Copy take their argument from `state`
  // (the overlay's copy) and do nothing unless it is still the failure they belong to.
  static void perform(const CloudSyncPresentation& presentation, const std::optional<SyncState>& state, Action action);
};

}  // namespace vorn
