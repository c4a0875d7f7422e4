#pragma once

#include "agent/AgentHost.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vorn::test {

// An editor that records every undo label it is given.
class FakeEditor : public AgentEditorAccess {
 public:
  bool editable = true;
  std::optional<QString> label;
  QList<std::optional<QString>> labelHistory;

  bool isEditable() const override { return editable; }
  void setAgentUndoLabel(const std::optional<QString>& value) override {
    label = value;
    labelHistory.append(value);
  }
};

// The application with at most one open project.
class FakeAgentHost : public AgentHost {
 public:
  std::shared_ptr<FakeEditor> editor;

  std::shared_ptr<AgentEditorAccess> activeEditor() const override { return editor; }
};

}  // namespace vorn::test
