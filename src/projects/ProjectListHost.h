#pragma once

#include "backend/records/AccountRecords.h"
#include "backend/records/CloudProjectRecords.h"
#include "cloud/CloudProjectsServiceError.h"
#include "cloud/MoveToCloudOutcome.h"
#include "cloud/ProjectCloudBadge.h"
#include "cloud/ProjectDownloadFailure.h"
#include "storage/ProjectStub.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class CloudProjectsService;

// What the list's account header and status strip show of the signed-in account, read afresh on each change.
struct ProjectListAccount {
  std::optional<UserDTO> user;
  // The current plan costs something.
  bool hasPaidPlan = false;
  // The plans dialog is being prepared: every plan button shows its loading state.
  bool isLoadingPlans = false;
  // The credit balance as grouped whole credits; none while no balance is known.
  std::optional<QString> creditBalanceText;
  // The day the subscription ends, when it is set to end with its period.
  std::optional<QDateTime> scheduledCancellationDate;
  // The account's cloud projects and storage.
  std::int64_t cloudProjectCount = 0;
  std::int64_t cloudBytesUsed = 0;
  std::optional<std::int64_t> storageLimitBytes;
  // The account's last cloud list did not come: what the list shows of the cloud may be missing or out of date, and
  // the list is being asked for again.
  bool cloudUnreachable = false;
  // The account's first cloud list has been asked for a while and has not come: its projects are missing for now.
  bool cloudListLate = false;

  friend bool operator==(const ProjectListAccount&, const ProjectListAccount&) = default;
};

// What the project list reads of the application around it and the application's work it asks for: the
// signed-in account, the two request flags the menu sets (New Project, Send Feedback), the stage of the
// entry animation, and the forms, routes, panels and cloud transfers that live outside the list. The
// application implements it over its root state; tests implement it with a fake. Main thread only.
class ProjectListHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~ProjectListHost() override;

  // The signed-in account's id; none while signed out.
  virtual std::optional<QString> currentUserID() const = 0;
  // A user is signed in and that user may send feedback.
  virtual bool canSubmitFeedback() const = 0;

  virtual bool showNewProjectSheet() const = 0;
  virtual void setShowNewProjectSheet(bool value) = 0;
  virtual bool feedbackRequested() const = 0;
  virtual void setFeedbackRequested(bool value) = 0;

  // Whether the entry animation has reached the project list; the entry-canvas items appear only then.
  virtual bool isEntryRevealed() const = 0;
  // Whether the list lies beneath a screen on its way out (the editor fading out over it on the way back): its items
  // are drawn already, so the window never shows the bare page between the two, though the list takes the keyboard
  // only once it is revealed. Told through entryRevealedChanged too.
  virtual bool isBeneathLeavingScreen() const { return false; }
  // The project the application came back from, when the list is shown on the way back from its editor: the list
  // that takes the keyboard then starts on it.
  virtual std::optional<ProjectStub::LibraryID> projectJustLeft() const { return std::nullopt; }

  // Routes to the editor for the project (used when the list was given no open action).
  virtual void openProject(const ProjectStub& project) = 0;
  virtual void openLibrary() = 0;
  // Asks for an existing project file and opens it; the open flow reports its failures to the list.
  virtual void presentOpenPanel() = 0;
  virtual void presentNewProjectForm() = 0;
  virtual void presentFeedbackForm() = 0;

  // Lists the account's cloud projects again; `done` runs on the main thread.
  virtual void refreshCloudProjects(std::function<void()> done) = 0;
  virtual bool isDownloading(const QUuid& projectID) const = 0;
  // Downloads the cloud copy of `project` into a local bundle; `done` gets the bundle or why it failed.
  using DownloadDone = std::function<void(std::optional<QUrl> bundle, std::optional<ProjectDownloadFailure> failure)>;
  virtual void downloadProject(const ProjectStub& project, DownloadDone done) = 0;
  virtual void cancelDownload(const QUuid& projectID) = 0;

  // The account's cloud projects as last listed, which the list merges with the local bundles; none without
  // a cloud.
  virtual QList<CloudProjectDTO> cloudProjects() const { return {}; }
  // Every project the account's cloud lists as its own, those deleted from it included; none while no list has come
  // for the account signed in. Decides whose a bundle linked with no account is (CloudLinkage::isAnotherAccountsFor).
  // By default the projects of cloudProjects(), as listed.
  virtual std::optional<QSet<QUuid>> listedCloudProjectIDs() const;
  // This installation's cloud identifier: leases it holds are not another computer's.
  virtual QString cloudDeviceID() const { return {}; }
  // The account-wide values behind every item's cloud badge.
  virtual CloudBadgeInputs cloudBadgeInputs() const { return {}; }
  virtual bool isOffline() const { return false; }

  // --- The account header, the status strip and the cloud actions -------------------------------------------
  virtual ProjectListAccount account() const { return {}; }
  // How much of the interface's motion this machine affords (0 to 1).
  virtual double effectsIntensity() const { return 1.0; }
  // The plans dialog; the second opens it on its plans section for a paid plan.
  virtual void openPlansDialog() {}
  virtual void openPlansDialogOnPlans() {}
  virtual void requestPasswordReset(const QString& email) { Q_UNUSED(email) }
  // The account's cloud storage panel, shown by the application over the whole window.
  virtual void openCloudStoragePanel() {}
  // Where a move the list started says that the session's end stopped it: a place that outlives the list, which goes
  // with the session. None leaves the sentence to the list.
  using MoveEndReporter = std::function<void(const MoveToCloudOutcome& outcome)>;
  virtual MoveEndReporter moveEndedBySignOutReporter() const { return {}; }
  // The account's cloud projects service, which the list's move-to-cloud dialog shows and moves through; none
  // without a cloud.
  virtual CloudProjectsService* cloudProjectsService() const { return nullptr; }
  // Reads the credit balance again; `done` runs on the main thread once it has settled.
  virtual void refreshCreditBalance(std::function<void()> done) {
    if (done) done();
  }
  // Deletes the project's cloud copy and strips the linkage of `target`; `done` gets the failure's description,
  // none on success.
  using RemoveDone = std::function<void(std::optional<QString> error)>;
  virtual void removeFromCloud(const QUuid& projectID, const DetachTarget& target, RemoveDone done) {
    Q_UNUSED(projectID)
    Q_UNUSED(target)
    if (done) done(QStringLiteral("no cloud"));
  }

 Q_SIGNALS:
  void currentUserChanged();
  void showNewProjectSheetChanged();
  void feedbackRequestedChanged();
  void entryRevealedChanged();
  // cloudProjects() changed: the merged list is rebuilt.
  void cloudProjectsChanged();
  // cloudBadgeInputs() or isOffline() changed: the items redraw their badges.
  void cloudBadgesChanged();
  // account() changed.
  void accountChanged();
};

}  // namespace vorn
