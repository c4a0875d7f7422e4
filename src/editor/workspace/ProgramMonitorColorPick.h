#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace vorn {

class EditorState;
class EditorViewerSurface;

// Takes the chroma-key colour pick the inspector starts into the program monitor. While the editor holds a pick
// request, a left click on the monitor's picture hands the colour shown under the pointer to the editor; Escape
// or a click anywhere else ends the pick without a colour, so the preview shows the key again. The monitor shows a
// cross-hair meanwhile. It watches the application's input only while a pick runs. Made by the assembly
// workspace; main thread.
class ProgramMonitorColorPick final : public QObject {
  Q_OBJECT

 public:
  ProgramMonitorColorPick(EditorState& state, EditorViewerSurface& viewer, QObject* parent = nullptr);
  ~ProgramMonitorColorPick() override;

  bool isWatching() const { return m_watching; }
  // The colour the picture shows at `point` of the viewer, none outside the picture.
  std::optional<QColor> colorAt(const QPoint& point) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  QPointer<EditorState> m_state;
  QPointer<EditorViewerSurface> m_viewer;
  bool m_watching = false;
};

}  // namespace vorn
