#pragma once

#include <cstdint>
#include <functional>

class QSettings;

namespace vorn {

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

// What the settings window needs of the application: its settings, the shared system prompts and the
// running agent switch and preview cache. The application core implements it; the panes never see
// the root state itself. Main thread.
class PreferencesServices {
 public:
  virtual ~PreferencesServices() = default;
  virtual QSettings& defaults() = 0;
  virtual SystemPromptsStore& systemPrompts() = 0;
  // Null when the application has no agent switch.
  virtual AgentAccessControl* agentAccess() = 0;
  virtual PreviewCacheControl& previewCache() = 0;
};

}  // namespace vorn
