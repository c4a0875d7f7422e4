#include "editor/workspace/ProgramMonitorColorPick.h"

#include "editor/EditorState.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vorn {

ProgramMonitorColorPick::ProgramMonitorColorPick(EditorState& state, EditorViewerSurface& viewer, QObject* parent)
    : QObject(parent), m_state(&state), m_viewer(&viewer) {
  assertMainThread();
  connect(&state, &EditorState::chromaKeyEyedropperRequestChanged, this, &ProgramMonitorColorPick::follow);
  follow();
}

ProgramMonitorColorPick::~ProgramMonitorColorPick() {
  if (m_watching) qApp->removeEventFilter(this);
}

void ProgramMonitorColorPick::follow() {
  const bool picking = m_state && m_state->chromaKeyEyedropperRequest().has_value();
  if (picking == m_watching) return;
  m_watching = picking;
  if (picking) {
    qApp->installEventFilter(this);
    if (m_viewer) m_viewer->setCursor(Qt::CrossCursor);
  } else {
    qApp->removeEventFilter(this);
    if (m_viewer) m_viewer->unsetCursor();
  }
}

std::optional<QColor> ProgramMonitorColorPick::colorAt(const QPoint& point) const {
  if (!m_viewer || !m_viewer->pictureRect().contains(QPointF(point) + QPointF(0.5, 0.5))) return std::nullopt;
  // What the monitor shows there: the live frame or the player's picture, whichever is on top.
  const QImage pixel = m_viewer->grab(QRect(point, QSize(1, 1))).toImage();
  if (pixel.isNull()) return std::nullopt;
  return pixel.pixelColor(0, 0);
}

bool ProgramMonitorColorPick::eventFilter(QObject* watched, QEvent* event) {
  if (!m_state || !m_watching) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Escape reaches the pick as a key press even where a shortcut would take it.
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) break;
      event->accept();
      return true;
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) break;
      m_state->cancelChromaKeyEyedropper();
      return true;
    case QEvent::MouseButtonPress: {
      // The application sees a press once per widget it passes through; the first, on the widget under the
      // pointer, decides.
      auto* press = static_cast<QMouseEvent*>(event);
      auto* target = qobject_cast<QWidget*>(watched);
      if (!target) break;
      // The monitor's overlays (the gizmo) lie over the picture in the same area.
      QWidget* area = m_viewer && m_viewer->parentWidget() ? m_viewer->parentWidget() : m_viewer.data();
      std::optional<QColor> color;
      if (press->button() == Qt::LeftButton && area && (target == area || area->isAncestorOf(target))) {
        color = colorAt(m_viewer->mapFromGlobal(press->globalPosition().toPoint()));
      }
      if (!color) {
        // A click elsewhere goes on to what it was meant for.
        m_state->cancelChromaKeyEyedropper();
        break;
      }
      m_state->applyChromaKeySample(color->redF(), color->greenF(), color->blueF(), color->alphaF());
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn
