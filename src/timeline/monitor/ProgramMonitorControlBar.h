#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace vorn {

class EditorState;
class ProgramGizmoController;

// The bar above the program monitor's picture. It holds the editor state, the workspace's gizmo controller and
// the picture rectangle last reported (none before the first report) for the controls it hosts; the controls are
// placed into contentLayout() by whoever builds them.
class ProgramMonitorControlBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 36;

  ProgramMonitorControlBar(EditorState& state, ProgramGizmoController& controller, std::optional<QRectF> fittedRect,
                           QWidget* parent = nullptr);

  EditorState* state() const;
  ProgramGizmoController& controller() const { return m_controller; }
  const std::optional<QRectF>& fittedRect() const { return m_fittedRect; }
  void setFittedRect(const std::optional<QRectF>& rect);
  QHBoxLayout* contentLayout() const { return m_layout; }

 Q_SIGNALS:
  void fittedRectChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<EditorState> m_state;
  ProgramGizmoController& m_controller;
  std::optional<QRectF> m_fittedRect;
  QHBoxLayout* m_layout;
};

}  // namespace vorn
