#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace vorn {

// The debug failure-injection scenarios a developer has switched on, by opaque identifier. A plain
// container: the menu commands hold it, and nothing is persisted, so every process starts empty.
// One per process; the set is read and written on the main thread.
class DebugFailureInjectionStore : public QObject {
  Q_OBJECT
 public:
  // Made once on first use, from whichever thread asks first, and never released.
  static DebugFailureInjectionStore& shared();

  const QSet<QString>& enabledScenarioIDs() const { return m_enabledScenarioIDs; }
  void setEnabledScenarioIDs(const QSet<QString>& ids);

 Q_SIGNALS:
  void enabledScenarioIDsChanged();

 private:
  DebugFailureInjectionStore() = default;

  QSet<QString> m_enabledScenarioIDs;
};

}  // namespace vorn
