/*
 * Stores one Boolean per account in the settings, where a missing key reads as false.
 */
#include "app/FreePlanChoiceStore.h"

#include <QSettings>

namespace vorn {

UserDefaultsFreePlanChoiceStore::UserDefaultsFreePlanChoiceStore(std::shared_ptr<QSettings> defaults,
                                                                 QString keyPrefix)
    : m_defaults(std::move(defaults)), m_keyPrefix(std::move(keyPrefix)) {}

// With the default prefix, account "42" is looked up under "vorn.freePlanChoice.42"; the writer
// must build the same key.
bool UserDefaultsFreePlanChoiceStore::hasContinuedWithFreePlan(const QString& accountID) const {
  return m_defaults->value(m_keyPrefix + accountID, false).toBool();
}

void UserDefaultsFreePlanChoiceStore::recordContinuedWithFreePlan(const QString& accountID) {
  m_defaults->setValue(m_keyPrefix + accountID, true);
}

}  // namespace vorn
