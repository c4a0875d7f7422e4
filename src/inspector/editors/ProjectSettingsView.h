#pragma once

#include "inspector/editors/ProjectSettingsFacts.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {
class EditorState;
class PlayerController;
namespace VornFoundation {
class ActionButton;
class PopupPicker;
class SegmentedControl;
}  // namespace VornFoundation
}  // namespace vorn

namespace vorn::inspector {

class ProjectSettingsReadOnlyRow;
class ProjectSettingsStatusRow;
class ProjectSettingsValueText;

// What the page needs beyond the editor; every field has a working default.
struct ProjectSettingsServices {
  // The display name of a generation model id. Default: the canvas cards' model naming.
  std::function<QString(const QString&)> modelDisplayName;
  // The decoded thumbnail image (url, asset id, source version, longest edge). Default: the shared image thumbnail
  // cache.
  std::function<QFuture<std::optional<QImage>>(const QUrl&, const QUuid&, const QString&, int)> loadThumbnail;
  // Whether the program monitor's player can render frames now. Default: never.
  std::function<bool()> isPlayerReady;
};

// The name, tone, ids, dates, revision and load status of the open project.
class ProjectInfoSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectInfoSettingsSection(EditorState& state, QWidget* parent = nullptr);

 private:
  void refresh();

  EditorState& m_state;
  ProjectSettingsValueText* m_name;
  ProjectSettingsReadOnlyRow* m_shortID;
  ProjectSettingsReadOnlyRow* m_created;
  ProjectSettingsReadOnlyRow* m_modified;
  ProjectSettingsReadOnlyRow* m_revision;
  ProjectSettingsStatusRow* m_status;
};

// The timeline's frame rate, colour space and bit depth and the output size, all read-only.
class ProjectMasteringSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectMasteringSettingsSection(EditorState& state, QWidget* parent = nullptr);

 private:
  void refresh();

  EditorState& m_state;
  ProjectSettingsReadOnlyRow* m_frameRate;
  ProjectSettingsReadOnlyRow* m_colorSpace;
  ProjectSettingsReadOnlyRow* m_bitDepth;
  ProjectSettingsReadOnlyRow* m_outputSize;
};

// The aspect-ratio picker. Its choice follows the project's size on every change, an undo included; picking a
// preset asks the editor for that shape at the current size tier.
class ProjectAspectRatioSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectAspectRatioSettingsSection(EditorState& state, QWidget* parent = nullptr);

  AspectRatioPreset shownPreset() const { return ProjectSettingsFacts::presetOf(m_choice); }
  void choose(AspectRatioPreset preset);
  VornFoundation::PopupPicker* picker() const { return m_picker; }

 private:
  void syncFromProject();

  EditorState& m_state;
  ProjectSettingsFacts::AspectChoice m_choice;
  VornFoundation::PopupPicker* m_picker;
};

// The export-size control: five tiers; a tier keeps the shape nearest the current size.
class ProjectResolutionSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectResolutionSettingsSection(EditorState& state, QWidget* parent = nullptr);

  ResolutionTier shownTier() const { return m_tier; }
  void choose(ResolutionTier tier);
  VornFoundation::SegmentedControl* control() const { return m_control; }

 private:
  void syncFromProject();

  EditorState& m_state;
  ResolutionTier m_tier = ResolutionTier::p1080;
  VornFoundation::SegmentedControl* m_control;
};

// The card holding the aspect picker over the export-size control.
class ProjectFormatSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectFormatSettingsSection(EditorState& state, QWidget* parent = nullptr);

  ProjectAspectRatioSettingsSection* aspect() const { return m_aspect; }
  ProjectResolutionSettingsSection* resolution() const { return m_resolution; }

 private:
  ProjectAspectRatioSettingsSection* m_aspect;
  ProjectResolutionSettingsSection* m_resolution;
};

// What the AI features work with: the aspect default, the generated cards and the most recent output.
class ProjectAIContextSettingsSection final : public QWidget {
  Q_OBJECT

 public:
  ProjectAIContextSettingsSection(EditorState& state, std::function<QString(const QString&)> modelDisplayName,
                                  QWidget* parent = nullptr);

 private:
  void refresh();

  EditorState& m_state;
  std::function<QString(const QString&)> m_modelDisplayName;
  ProjectSettingsReadOnlyRow* m_aspect;
  ProjectSettingsReadOnlyRow* m_count;
  ProjectSettingsReadOnlyRow* m_output;
};

class ProjectThumbnailSettingsSection;

// The project settings page the inspector shows while the project settings are presented: information, mastering,
// format, AI context and thumbnail, each under its title on its card, with dividers between them.
class ProjectSettingsView final : public QWidget {
  Q_OBJECT

 public:
  ProjectSettingsView(EditorState& state, ProjectSettingsServices services, QWidget* parent = nullptr);
  // The page as the inspector builds it: the "Use frame" button follows the player's readiness.
  ProjectSettingsView(EditorState& state, PlayerController* player, QWidget* parent = nullptr);

  ProjectFormatSettingsSection* format() const { return m_format; }
  ProjectThumbnailSettingsSection* thumbnail() const { return m_thumbnail; }
  // Call when the player's readiness may have changed.
  void playerReadinessChanged();

 private:
  ProjectFormatSettingsSection* m_format;
  ProjectThumbnailSettingsSection* m_thumbnail;
};

}  // namespace vorn::inspector
