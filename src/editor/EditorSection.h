#pragma once

#include <QSettings>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace vorn {

// The two workspaces of the editor window. The stored texts also name the section of every undo step
// and are what the per-project workspace memory holds.
enum class EditorSection { canvas, editor };

QString toString(EditorSection section);
// Only the two stored texts; anything else is no section.
std::optional<EditorSection> editorSectionFromString(const QString& text);

// Remembers the last workspace of each project in the user settings, under the key prefix followed by
// the project id as upper-case hyphenated UUID text. Entries are never removed.
struct EditorWorkspaceSectionStore {
  static constexpr const char* kDefaultKeyPrefix = "vorn.editor.workspace-section.v1.";

  std::shared_ptr<QSettings> defaults;
  QString keyPrefix = QString::fromLatin1(kDefaultKeyPrefix);

  QString key(const QUuid& projectID) const;
  // A stored text other than the two raw values counts as no memory.
  std::optional<EditorSection> remembered(const QUuid& projectID) const;
  void remember(const QUuid& projectID, EditorSection section) const;
};

}  // namespace vorn
