#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace vorn {

// Tells the views whether the main window is in full screen (the editor's toolbar lays itself out
// for either). It follows the window's state changes one event-loop turn late, never during the
// change itself. False until it watches a window.
class WindowFullscreenObserver : public QObject {
  Q_OBJECT
 public:
  explicit WindowFullscreenObserver(QObject* parent = nullptr);

  // Watches `window` from now on (none: stops watching); its current state is published at once.
  void observe(QWidget* window);
  bool isWindowFullScreen() const { return m_isFullScreen; }

 Q_SIGNALS:
  void isWindowFullScreenChanged(bool isFullScreen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void publish(bool isFullScreen);

  QPointer<QWidget> m_window;
  bool m_isFullScreen = false;
};

}  // namespace vorn
