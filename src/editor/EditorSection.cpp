/*
 * Turns the two workspaces into their stored texts and back, and keeps each project's last one in
 * the user settings. Without a settings object nothing is remembered and nothing is written.
 */
#include "editor/EditorSection.h"

namespace vorn {

QString toString(EditorSection section) {
  return section == EditorSection::canvas ? QStringLiteral("canvas") : QStringLiteral("editor");
}

std::optional<EditorSection> editorSectionFromString(const QString& text) {
  if (text == QLatin1String("canvas")) return EditorSection::canvas;
  if (text == QLatin1String("editor")) return EditorSection::editor;
  return std::nullopt;
}

QString EditorWorkspaceSectionStore::key(const QUuid& projectID) const {
  return keyPrefix + projectID.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<EditorSection> EditorWorkspaceSectionStore::remembered(const QUuid& projectID) const {
  if (!defaults) return std::nullopt;
  const QVariant value = defaults->value(key(projectID));
  // A key that was never written gives an invalid QVariant; it ends as no memory, just like a
  // stored text that names neither section.
  if (!value.isValid()) return std::nullopt;
  return editorSectionFromString(value.toString());
}

void EditorWorkspaceSectionStore::remember(const QUuid& projectID, EditorSection section) const {
  if (!defaults) return;
  defaults->setValue(key(projectID), toString(section));
}

}  // namespace vorn
