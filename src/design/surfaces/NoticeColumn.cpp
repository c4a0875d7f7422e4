/*
 * Keeps a list of the notices floating in one window and says how high they reach, so that another
 * owner can place its own above them. stand adds a notice and watches it through an event filter;
 * its coming, going and moving raise changed, after which a listener can ask topAcross or
 * shownRects again. No rectangle is cached: each call reads them from the live widgets.
 */
#include "design/surfaces/NoticeColumn.h"

#include "design/foundation/PresenceTransition.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace vorn::VornFoundation::Surface {

NoticeColumn* NoticeColumn::of(QWidget* widget) {
  assertMainThread();
  QWidget* window = widget->window();
  if (auto* column = window->findChild<NoticeColumn*>(QString(), Qt::FindDirectChildrenOnly)) return column;
  return new NoticeColumn(window);
}

NoticeColumn::NoticeColumn(QWidget* window) : QObject(window), m_window(window) {}

void NoticeColumn::stand(QWidget* notice) {
  assertMainThread();
  m_notices.removeIf([](const QPointer<QWidget>& standing) { return !standing; });
  // A second entry for one notice would also connect destroyed twice and emit changed twice when
  // it goes.
  if (std::any_of(m_notices.cbegin(), m_notices.cend(),
                  [notice](const QPointer<QWidget>& standing) { return standing == notice; }))
    return;
  m_notices.append(notice);
  notice->installEventFilter(this);
  // The pointers to the notice are already null when destroyed is emitted, so dropping the null
  // entries removes it.
  connect(notice, &QObject::destroyed, this, [this] {
    m_notices.removeIf([](const QPointer<QWidget>& standing) { return !standing; });
    Q_EMIT changed();
  });
  if (notice->isVisible()) Q_EMIT changed();
}

QList<QRect> NoticeColumn::shownRects() const {
  QList<QRect> rects;
  for (const QPointer<QWidget>& notice : m_notices) {
    // One taken to another window no longer stands in this one.
    if (!notice || !notice->isVisible() || notice->window() != m_window) continue;
    // One let go of at once is drawn at nothing until the event loop deletes it; one fading out stands until then.
    if (isLetGo(notice) && !isPresenceAnimating(notice)) continue;
    rects.append(QRect(notice->mapTo(m_window, QPoint()), notice->size()));
  }
  return rects;
}

std::optional<int> NoticeColumn::topAcross(int left, int right) const {
  std::optional<int> top;
  for (const QRect& rect : shownRects()) {
    // Both edges are inclusive: for columns 100 to 299, a notice at 50 that is 50 wide ends at 99
    // and is skipped, while one starting at 299 counts.
    if (rect.right() < left || rect.left() > right) continue;
    top = top ? std::min(*top, rect.top()) : rect.top();
  }
  return top;
}

bool NoticeColumn::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == presenceLeavingEventType()) {
    Q_EMIT changed();
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
      Q_EMIT changed();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation::Surface
