#include "app/shell/MainWindowFrame.h"

#include "app/MainWindowPresenter.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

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

// Fits the window once more when it first shows: only then do its decorations count in its frame.
class FirstShowScreenFitter : public QObject {
 public:
  explicit FirstShowScreenFitter(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::Show) {
      QPointer<QWidget> window(m_window);
      QTimer::singleShot(0, m_window, [window] {
        if (window) fitWindowToItsScreen(window);
      });
      m_window->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* m_window;
};

// The screen the restored frame will open on: the one under its centre, else the one nearest to it.
QScreen* screenForFrame(const QRect& frame) {
  if (QScreen* under = QGuiApplication::screenAt(frame.center())) return under;
  QScreen* nearest = QGuiApplication::primaryScreen();
  qint64 best = -1;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect overlap = screen->availableGeometry().intersected(frame);
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    if (area > best) {
      best = area;
      nearest = screen;
    }
  }
  return nearest;
}

}  // namespace

QRect fitFrameToScreen(const QRect& frame, const QRect& available) {
  if (available.isEmpty() || frame.isEmpty()) return frame;
  QRect fitted = frame;
  fitted.setWidth(std::min(frame.width(), available.width()));
  fitted.setHeight(std::min(frame.height(), available.height()));
  const int x = std::clamp(fitted.x(), available.left(), available.right() + 1 - fitted.width());
  const int y = std::clamp(fitted.y(), available.top(), available.bottom() + 1 - fitted.height());
  fitted.moveTo(x, y);
  return fitted;
}

void fitWindowToItsScreen(QWidget* window) {
  // The frame includes the decorations only once the window manager has placed the window; before
  // that the client geometry is what is known.
  const QRect frame = window->frameGeometry();
  QScreen* screen = screenForFrame(frame);
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QRect fitted = fitFrameToScreen(frame, available);
  if (fitted == frame) return;
  const QMargins decorations(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                             frame.right() - window->geometry().right(),
                             frame.bottom() - window->geometry().bottom());
  window->setGeometry(fitted.marginsRemoved(decorations));
}

void configureMainWindow(QWidget* window, QSettings* defaults, const QString& autosaveName) {
  assertMainThread();
  if (window->property(MainWindowPresenter::kAutosaveNameProperty).toString() == autosaveName) return;
  const QString key = kStoredWindowFramePrefix + autosaveName;
  if (defaults) {
    const QByteArray stored = defaults->value(key).toByteArray();
    if (!stored.isEmpty()) {
      // A frame stored on a larger screen would open partly off this one (its title bar or its
      // account button out of reach); it is fitted to the screen it opens on.
      window->restoreGeometry(stored);
      fitWindowToItsScreen(window);
      if (!window->isVisible()) new FirstShowScreenFitter(window);
    }
    new WindowFrameAutosaver(window, defaults, key);
  }
  window->setProperty(MainWindowPresenter::kAutosaveNameProperty, autosaveName);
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
