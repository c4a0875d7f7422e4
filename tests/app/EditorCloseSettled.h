#pragma once

#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "support/NetworkSettled.h"

namespace vorn::test {

// Whether a closed editor has ended the cloud work its close started: the closing push made and the sync engine
// shut down, the lease let go (which the close does last), and every answer the application waited for taken in.
inline bool editorCloseHasEnded(const EditorState& editor) {
  if (!editor.isClosed()) return false;
  if (const ProjectSyncEngine* engine = editor.cloudLink().syncEngine(); engine && !engine->isShutDown()) return false;
  if (const ProjectLeaseClient* lease = editor.cloudLink().leaseClient();
      lease && lease->status() != ProjectLeaseClient::Status::none()) {
    return false;
  }
  return noRequestRunning();
}

}  // namespace vorn::test
