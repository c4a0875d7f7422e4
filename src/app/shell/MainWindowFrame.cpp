#include "app/shell/MainWindowFrame.h"

#include "app/MainWindowPresenter.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QVariant>
#include <QWidget>

namespace vorn {
namespace {

// Stores the window's frame under its autosave name whenever it moves or changes size.
class WindowFrameAutosaver : public QObject {
 public:
  WindowFrameAutosaver(QWidget* window, QSettings* defaults, const QString& key)
      : QObject(window), m_window(window), m_defaults(defaults), m_key(key) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Close)) {
      if (m_window->isVisible()) m_defaults->setValue(m_key, m_window->saveGeometry());
    }
    return false;
  }

 private:
  QWidget* m_window;
  QSettings* m_defaults;
  QString m_key;
};

}  // namespace

void configureMainWindow(QWidget* window, QSettings* defaults, const QString& autosaveName) {
  assertMainThread();
  if (window->property(MainWindowPresenter::kAutosaveNameProperty).toString() == autosaveName) return;
  const QString key = kStoredWindowFramePrefix + autosaveName;
  if (defaults) {
    const QByteArray stored = defaults->value(key).toByteArray();
    if (!stored.isEmpty() && window->restoreGeometry(stored)) {
      const QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
      if (!screen) screen = window->screen();
      if (screen) {
        const QRect fitted = fitFrameToScreen(window->geometry(), screen->availableGeometry());
        if (fitted != window->geometry()) window->setGeometry(fitted);
      }
    }
    new WindowFrameAutosaver(window, defaults, key);
  }
  window->setProperty(MainWindowPresenter::kAutosaveNameProperty, autosaveName);
}

QRect fitFrameToScreen(const QRect& frame, const QRect& available) {
  if (available.isEmpty()) return frame;
  QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
  if (fitted.right() > available.right()) fitted.moveRight(available.right());
  if (fitted.bottom() > available.bottom()) fitted.moveBottom(available.bottom());
  if (fitted.left() < available.left()) fitted.moveLeft(available.left());
  if (fitted.top() < available.top()) fitted.moveTop(available.top());
  return fitted;
}

int purgeStoredWindowFrames(QSettings& defaults, const std::optional<QString>& domainName) {
  if (!domainName || domainName->isEmpty()) return 0;
  QStringList stale;
  for (const QString& key : defaults.allKeys()) {
    if (key.startsWith(kStaleSceneFramePrefix)) stale << key;
  }
  for (const QString& key : std::as_const(stale)) defaults.remove(key);
  return static_cast<int>(stale.size());
}

}  // namespace vorn
