#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "editor/view/cloud/EditorCloudServices.h"
#include "storage/ProjectStub.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

class CloudProjectsService;
class EditorCloudLink;

// What the buttons of the editor's cloud glyph and details do to the open project's cloud copy: move it to the
// cloud, delete or replace the cloud copy (the editor is detached first and linked again when the removal fails),
// sync now or stop an upload, take editing back, reveal a file that blocks the upload, the storage panel, the plans,
// sign-in, the conflicted copy and the account's refresh. A value of the captures fixed when the editor's
// presentation was built; each action skips the editor's steps once the editor (and its cloud link) is gone. Main
// thread.
struct EditorCloudActions {
  // The open editor's cloud link, the only part of the editor the actions reach.
  QPointer<EditorCloudLink> cloudLink;
  EditorCloudServices services;
  ProjectStub stub;
  // The account's cloud projects service as it was when the presentation was built.
  QPointer<CloudProjectsService> service;
  // The project's entry in the account's cloud list, if listed.
  std::optional<CloudProjectDTO> listed;

  void moveToCloud() const;
  // Asks for the delete confirmation; its confirmation starts removeCloudCopy.
  void deleteFromCloud() const;
  // Asks for the replace confirmation; its confirmation starts replaceCloudCopy.
  void replaceCloudCopy() const;
  void syncNow() const;
  void stopUpload() const;
  void takeBack() const;
  void showConflictedCopy(const QUuid& forkProjectID) const;
  // `path` inside the project bundle; nothing for a project without a bundle.
  void revealMissingFile(const QString& path) const;
  void manageStorage() const;
  void viewPlans() const;
  void signIn() const;
  // Takes the service by value: the task may outlive the presentation that started it.
  static QCoro::Task<void> refreshAccount(QPointer<CloudProjectsService> service);

  // Detaches the editor, removes the cloud copy (the bundle as target, else a lookup by id) and refreshes the list;
  // a failed removal is logged and the editor linked again.
  static QCoro::Task<void> removeCloudCopy(EditorCloudActions actions);
  // The same removal, then the move of this computer's version as the new cloud copy. Signed out, it leaves the
  // cloud copy and the link alone and asks for sign-in instead: the move that should follow could not run.
  static QCoro::Task<void> replaceWithThisCopy(EditorCloudActions actions);

 private:
  // Detaches, removes and refreshes; false (logged, editor linked again) when the removal failed.
  static QCoro::Task<bool> detachAndRemove(EditorCloudActions actions);
};

}  // namespace vorn
