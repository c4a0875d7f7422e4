#pragma once

#include "cloud/MoveToCloudOutcome.h"
#include "storage/ProjectStub.h"

#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QObject;

namespace vorn {

class CloudProjectsService;

// The confirmation the editor asks the application to show before it removes the project's cloud copy.
struct EditorCloudDeleteRequest {
  // A copy that holds uploaded revisions, or storage reserved for a move whose first upload never finished.
  enum class Subject { cloudCopy, strandedReservation };
  QString projectName;
  Subject subject = Subject::cloudCopy;
  bool hasLocalCopy = false;
  // None while the account's list has no entry for the project.
  std::optional<std::int64_t> bytesUsed;
  std::function<void()> onConfirmed;
};

// What the editor's cloud glyph and its actions need of the application: the account, its cloud projects service
// and the application's cloud dialogs and routes, which the application raises from its own request flags. Filled
// by the application when it makes the editor's pieces; every member may be absent (its step is then skipped, and
// without `isSignedIn` nobody counts as signed in). Main thread.
struct EditorCloudServices {
  std::function<bool()> isSignedIn;
  // Runs `changed` (in `context`) whenever the signed-in account changes.
  std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> observeSignedIn;
  // The account's cloud projects; the one the application keeps for the signed-in user.
  std::function<CloudProjectsService*()> cloudProjects;
  // The move-to-cloud dialog for the project; `onFinished` hears how the move ended. Nothing while signed out.
  std::function<void(const ProjectStub& stub, std::function<void(MoveToCloudOutcome)> onFinished)> requestMoveToCloud;
  std::function<void(EditorCloudDeleteRequest request)> requestDeleteFromCloud;
  // The confirmation before the cloud copy is replaced with this computer's version.
  std::function<void(const ProjectStub& stub, std::function<void()> onConfirmed)> requestReplaceCloudCopy;
  std::function<void()> openCloudStoragePanel;
  std::function<void()> openPlans;
  // The sign-in screen, remembering where the user came from.
  std::function<void()> signIn;
  std::function<void()> showProjectList;
  // Shows a file in the file manager (the application's is the desktop's, through the platform layer).
  std::function<void(const QUrl& file)> revealFile;
};

}  // namespace vorn
