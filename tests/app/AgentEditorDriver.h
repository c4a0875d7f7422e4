#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace vorn {
class EditorState;
}

namespace vorn::test {

// Opens a project's bundle in an editor state the way the editor view does, on a manual clock. Kept
// apart from the application's headers, which name the editor's section type themselves.
class AgentEditorDriver {
 public:
  AgentEditorDriver(const QUuid& projectID, const QString& name, const QString& bundlePath,
                    const QString& settingsPath);
  ~AgentEditorDriver();

  EditorState* editor() const;
  bool isLoaded() const;
  // Runs what the editor has scheduled up to now.
  void settle();
  // Lets time pass on the editor's clock (the autosave's quiet window, for one).
  void advance(int milliseconds);
  bool isEditable() const;
  void setAgentUndoLabel(const std::optional<QString>& label);
  QStringList undoLabels() const;
  // Writes the project now and waits for the write.
  bool saveNow();

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace vorn::test
