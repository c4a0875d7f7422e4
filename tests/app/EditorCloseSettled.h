#pragma once

#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "support/NetworkSettled.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <string>

namespace vorn::test {

// What a closed editor's close is still waiting for, empty once it has ended the cloud work it started: the closing
// push made and the sync engine shut down, the lease let go (which the close does last), and every answer the
// application waited for taken in.
inline std::string whatEditorCloseAwaits(const EditorState& editor) {
  if (!editor.isClosed()) return "the editor is not closed";
  if (const ProjectSyncEngine* engine = editor.cloudLink().syncEngine(); engine && !engine->isShutDown()) {
    return "the sync engine is not shut down";
  }
  if (const ProjectLeaseClient* lease = editor.cloudLink().leaseClient();
      lease && lease->status() != ProjectLeaseClient::Status::none()) {
    return "the lease is not let go";
  }
  std::string running;
  for (const QNetworkReply* reply : QCoreApplication::instance()->findChildren<QNetworkReply*>()) {
    if (reply->isRunning()) running += " " + reply->url().toString().toStdString();
  }
  return running.empty() ? std::string() : "requests still running:" + running;
}

inline bool editorCloseHasEnded(const EditorState& editor) { return whatEditorCloseAwaits(editor).empty(); }

}  // namespace vorn::test
