#pragma once

#include "preferences/PreferencesServices.h"
#include "preferences/SystemPromptsStore.h"
#include "support/TempDir.h"

#include <QList>
#include <QSettings>

#include <functional>
#include <memory>

namespace vorn::test {

// The agent switch, recording what the pane hands it.
struct FakeAgentAccess : AgentAccessControl {
  bool enabled = false;
  QList<bool> applied;
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool value) override {
    applied.append(value);
    enabled = value;
  }
};

// The preview cache: every operation waits until the test finishes it, then reports `totalBytes`.
struct FakePreviewCache : PreviewCacheControl {
  std::int64_t totalBytes = 0;
  QList<std::int64_t> caps;
  int clears = 0;
  int measures = 0;
  QList<std::function<void()>> waiting;

  void measure(Done done) override {
    ++measures;
    waiting.append([this, done] { done(totalBytes); });
  }
  void setCapBytes(std::int64_t capBytes, Done done) override {
    caps.append(capBytes);
    waiting.append([this, done] { done(totalBytes); });
  }
  void clear(Done done) override {
    ++clears;
    waiting.append([this, done] {
      totalBytes = 0;
      done(totalBytes);
    });
  }
  void finishAll() {
    const QList<std::function<void()>> now = std::exchange(waiting, {});
    for (const auto& finish : now) finish();
  }
};

// Settings, prompts, agent switch and cache of a pane under test, all in a temporary folder.
struct FakePreferencesServices : PreferencesServices {
  TempDir folder;
  QSettings settings{folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
  SystemPromptsStore store{folder.path(QStringLiteral("Vorn/system-prompts.json"))};
  FakeAgentAccess access;
  bool hasAgentAccess = true;
  FakePreviewCache cache;

  QSettings& defaults() override { return settings; }
  SystemPromptsStore& systemPrompts() override { return store; }
  AgentAccessControl* agentAccess() override { return hasAgentAccess ? &access : nullptr; }
  PreviewCacheControl& previewCache() override { return cache; }
};

}  // namespace vorn::test
