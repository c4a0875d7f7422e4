#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vorn::VornFoundation {

// Tells the views that report their window rectangle to the interaction coordinator when it may have changed: the
// owner was shown, hidden, moved, resized or reparented, one of its ancestors below the window moved or was
// reparented, or the view environment changed above it. Each call passes the event type that caused it.
class WindowGeometryWatch final : public QObject {
 public:
  WindowGeometryWatch(QWidget* owner, std::function<void(QEvent::Type)> onChange);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchAncestors();

  QWidget* m_owner;
  std::function<void(QEvent::Type)> m_onChange;
  QList<QPointer<QWidget>> m_ancestors;
};

// The owner's rectangle in its window's coordinates.
QRectF windowRectOf(const QWidget* widget);
// A rectangle in the widget's own coordinates, in its window's coordinates.
QRectF mapRectToWindow(const QWidget* widget, const QRectF& rect);

}  // namespace vorn::VornFoundation
