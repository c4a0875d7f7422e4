/*
 * Keeps the editor's cloud service pointer and two optional notices, set on the main thread; a
 * notice signals only when its value differs.
 */
#include "editor/EditorState.h"

#include "cloud/CloudProjectsService.h"
#include "platform/MainThread.h"

namespace vorn {

CloudProjectsService* EditorState::cloudProjects() const { return m_cloudProjects.data(); }

// Emits no signal, so code holding the earlier pointer isn't told.
void EditorState::setCloudProjects(CloudProjectsService* service) {
  assertMainThread();
  m_cloudProjects = service;
}

void EditorState::setCloudDetachNotice(const std::optional<CloudDetachNotice>& notice) {
  assertMainThread();
  // Clearing an already empty notice ends here too.
  if (m_cloudDetachNotice == notice) return;
  m_cloudDetachNotice = notice;
  Q_EMIT cloudDetachNoticeChanged();
}

void EditorState::setCloudForkNotice(const std::optional<CloudForkNotice>& notice) {
  assertMainThread();
  if (m_cloudForkNotice == notice) return;
  // Stored before the signal, so directly connected slots read the new notice.
  m_cloudForkNotice = notice;
  Q_EMIT cloudForkNoticeChanged();
}

}  // namespace vorn
