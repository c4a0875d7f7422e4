#pragma once

#include "editor/EditorState.h"
#include "model/Asset.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vorn {

class CanvasState;
class TimelineState;

namespace VornFoundation {
class GlyphButton;
class InlineRenameField;
}  // namespace VornFoundation

// The inspector's header: the inspected subject's name (renamable in place when a rename action is given) above a
// line of details (its kind, and the length and size of its media), with a close button when a close action is
// given. The inspector pane builds one per subject; the workspace's context panel draws its own.
class InspectorHeaderView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    EditorState::InspectorTarget target;
    std::optional<Asset> asset;
    std::function<void(const QString&)> onRename;
    std::function<void()> onClose;
  };

  InspectorHeaderView(CanvasState& canvasState, TimelineState& timelineState, Options options,
                      QWidget* parent = nullptr);

  // The texts the header shows for its subject.
  QString nameText() const;
  QString detailText() const;
  bool isRenaming() const { return m_isRenaming; }
  VornFoundation::InlineRenameField* nameField() const { return m_nameField; }
  VornFoundation::GlyphButton* closeButton() const { return m_closeButton; }

  // Re-reads the names from the canvas and the timeline.
  void refresh();

 private:
  CanvasState& m_canvasState;
  TimelineState& m_timelineState;
  Options m_options;
  bool m_isRenaming = false;
  VornFoundation::InlineRenameField* m_nameField = nullptr;
  QLabel* m_nameLabel = nullptr;
  QLabel* m_detailLabel = nullptr;
  VornFoundation::GlyphButton* m_closeButton = nullptr;
};

}  // namespace vorn
