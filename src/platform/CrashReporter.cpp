#include "platform/CrashReporter.h"

#include "platform/MainThread.h"

namespace vorn {

CrashReporter& CrashReporter::shared() {
  assertMainThread();
  static CrashReporter reporter;
  return reporter;
}

void CrashReporter::start(const Options& options) {
  assertMainThread();
  if (options.dsn.isEmpty()) return;
  m_options = options;
}

void CrashReporter::setUserID(const std::optional<QString>& id) {
  assertMainThread();
  m_userID = id;
}

void CrashReporter::setTag(const QString& key, const QString& value) {
  assertMainThread();
  m_tags.insert(key, value);
}

void CrashReporter::removeTag(const QString& key) {
  assertMainThread();
  m_tags.remove(key);
}

void CrashReporter::addBreadcrumb(const Breadcrumb& breadcrumb) {
  assertMainThread();
  // Kept only while reporting is on, like the rest of the trail a report would carry.
  if (!isStarted()) return;
  m_breadcrumbs.append(breadcrumb);
  while (m_breadcrumbs.size() > kMaximumBreadcrumbs) m_breadcrumbs.removeFirst();
}

void CrashReporter::captureEvent(const Event& event) {
  assertMainThread();
  if (!isStarted()) return;
  m_events.append(event);
  while (m_events.size() > kMaximumEvents) m_events.removeFirst();
}

void CrashReporter::resetForTesting() {
  assertMainThread();
  m_options.reset();
  m_userID.reset();
  m_tags.clear();
  m_breadcrumbs.clear();
  m_events.clear();
}

}  // namespace vorn
