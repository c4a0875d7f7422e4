#include "editor/view/canvas/PanelCursorReset.h"

#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace vorn {

namespace {

// The canvas sets its tool cursors on the board; a panel's children may set their own. Every hover update over
// the panel puts the arrow back on the panel itself, which is what the pointer shows there.
class PanelArrowCursorFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::HoverEnter:
      case QEvent::HoverMove:
      case QEvent::MouseMove:
        showArrow(static_cast<QWidget*>(watched));
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void showArrow(QWidget* panel) { panel->setCursor(Qt::ArrowCursor); }
};

}  // namespace

void installPanelCursorReset(QWidget* panel) {
  if (!panel) return;
  panel->setAttribute(Qt::WA_Hover, true);
  panel->setMouseTracking(true);
  panel->installEventFilter(new PanelArrowCursorFilter(panel));
}

}  // namespace vorn
