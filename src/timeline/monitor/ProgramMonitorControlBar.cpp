/*
 * Sets up an empty bar of fixed height whose layout takes controls from outside, and signals
 * changes of the picture rectangle to them.
 */
#include "timeline/monitor/ProgramMonitorControlBar.h"

#include "design/tokens/Palette.h"
#include "editor/EditorState.h"
#include "editor/support/EditorReadOnlyInert.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vorn {

ProgramMonitorControlBar::ProgramMonitorControlBar(EditorState& state, ProgramGizmoController& controller,
                                                   std::optional<QRectF> fittedRect, QWidget* parent)
    : QWidget(parent),
      m_state(&state),
      m_controller(controller),
      m_fittedRect(fittedRect),
      m_layout(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("editor.programMonitor.controlBar"));
  setFixedHeight(kHeight);
  m_layout->setContentsMargins(12, 0, 12, 0);
  m_layout->setSpacing(8);
  // Whatever controls are placed here stop and dim while the editor is read-only.
  EditorReadOnlyInert::wrap(this, EditorInertLevel::controls);
}

// Null once the editor state has been destroyed, so callers must check it.
EditorState* ProgramMonitorControlBar::state() const { return m_state.data(); }

void ProgramMonitorControlBar::setFittedRect(const std::optional<QRectF>& rect) {
  // An equal rectangle, or none after none, emits nothing, so repeated reports do not wake the
  // listeners.
  if (rect == m_fittedRect) return;
  m_fittedRect = rect;
  Q_EMIT fittedRectChanged();
}

void ProgramMonitorControlBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::backgroundDeep());
}

}  // namespace vorn
