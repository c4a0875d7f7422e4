#pragma once

#include "backend/records/LegalRecords.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

class QSettings;

namespace vorn {

class AudioDeviceStore;
class AudioInputLevelMonitor;
class PreferencesAccount;
class SystemPromptsStore;

// The Agent Access switch of the running application, as the General pane sees it.
class AgentAccessControl {
 public:
  virtual ~AgentAccessControl() = default;
  virtual bool isEnabled() const = 0;
  // Stores the setting and starts or stops the endpoint.
  virtual void setEnabled(bool enabled) = 0;
};

// The running preview disk cache, as the General pane sees it. Every operation reports the cache's
// size in bytes afterwards through `done`, on the main thread; the slow ones run off it.
class PreviewCacheControl {
 public:
  using Done = std::function<void(std::int64_t totalBytes)>;
  virtual ~PreviewCacheControl() = default;
  virtual void measure(Done done) = 0;
  virtual void setCapBytes(std::int64_t capBytes, Done done) = 0;
  virtual void clear(Done done) = 0;
};

// What the settings window needs of the application: its settings, the shared system prompts, the
// running agent switch and preview cache, the signed-in account, the back end's legal documents and the audio devices. The application core implements it; the panes never see
// the root state itself. Main thread.
class PreferencesServices {
 public:
  virtual ~PreferencesServices() = default;
  virtual QSettings& defaults() = 0;
  virtual SystemPromptsStore& systemPrompts() = 0;
  // Null when the application has no agent switch.
  virtual AgentAccessControl* agentAccess() = 0;
  virtual PreviewCacheControl& previewCache() = 0;

  // GET "/v1/legal" of the back end, sent without a signed-in user; throws the request's error.
  virtual QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() = 0;
  // The web host the legal documents' relative addresses resolve against.
  virtual QUrl webHost() = 0;

  // The signed-in account and its calls.
  virtual PreferencesAccount& account() = 0;

  // The process's one audio device store.
  virtual AudioDeviceStore& audioDevices() = 0;
  // A new input level meter over the stored input device, for one Audio pane; it meters only when started.
  virtual std::unique_ptr<AudioInputLevelMonitor> makeInputLevelMonitor() = 0;
};

}  // namespace vorn
