#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace vorn::VornFoundation {

class WindowGeometryWatch;
class WindowInteractionCoordinator;

// Puts a window's interaction coordinator in charge of that window's mouse and wheel events. It registers the
// coordinator for the window of `content` in the process-wide window table and filters the window's QWindow, so it
// sees each press, drag, release and wheel event once, before any widget does: the topmost outside-interaction
// observer sees presses and scrolls first, then events on a surface or on the base content go on as usual while
// events on a layer's backdrop are consumed. A left press there runs the layer's backdrop click, and every event
// of a button pressed on a backdrop is consumed up to and including its release.
//
// The window's root creates one beside its content (it lives as a child of `content`) and follows the window
// `content` is in; destroying it unregisters.
class WindowInteractionHost final : public QObject {
 public:
  WindowInteractionHost(WindowInteractionCoordinator* coordinator, QWidget* content);
  ~WindowInteractionHost() override;

  void setCoordinator(WindowInteractionCoordinator* coordinator);
  WindowInteractionCoordinator* coordinator() const { return m_coordinator; }
  // The window the coordinator is registered for, or null.
  const QWidget* registeredWindow() const { return m_registeredWindow; }
  // Buttons pressed on a backdrop whose release has not come yet.
  Qt::MouseButtons capturedButtons() const { return m_capturedButtons; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateRegistration();
  void unregister();
  // Whether the event is consumed.
  bool route(QEvent* event);

  QWidget* m_content;
  QPointer<WindowInteractionCoordinator> m_coordinator;
  QPointer<QWidget> m_registeredWindow;
  const QWidget* m_registeredKey = nullptr;  // the table's key, which outlives a destroyed window
  QPointer<QWindow> m_filteredWindow;
  Qt::MouseButtons m_capturedButtons;
  WindowGeometryWatch* m_watch = nullptr;
};

}  // namespace vorn::VornFoundation
