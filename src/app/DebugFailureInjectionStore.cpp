/*
 * Holds the process-wide set of enabled failure scenarios and signals its observers when the set
 * changes.
 */
#include "app/DebugFailureInjectionStore.h"

#include "platform/MainThread.h"

#include <QCoreApplication>

namespace vorn {

DebugFailureInjectionStore& DebugFailureInjectionStore::shared() {
  static DebugFailureInjectionStore* store = [] {
    auto* made = new DebugFailureInjectionStore;
    // Its observers live on the main thread, whichever thread made it.
    if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
    return made;
  }();
  return *store;
}

void DebugFailureInjectionStore::setEnabledScenarioIDs(const QSet<QString>& ids) {
  assertMainThread();
  // Writing an equal set emits nothing, so an observer that writes the same set back cannot start
  // a signal loop.
  if (m_enabledScenarioIDs == ids) return;
  m_enabledScenarioIDs = ids;
  Q_EMIT enabledScenarioIDsChanged();
}

}  // namespace vorn
