#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace vorn {

// Whether an account chose to go on with the free plan on this computer, so that it is not offered the plans again
// at its next sign-ins. Kept per account and never removed; signing out keeps it.
class FreePlanChoiceStoring {
 public:
  virtual ~FreePlanChoiceStoring() = default;
  // False when nothing is stored.
  virtual bool hasContinuedWithFreePlan(const QString& accountID) const = 0;
  virtual void recordContinuedWithFreePlan(const QString& accountID) = 0;
};

// The choice in the application's settings, as a Boolean under the prefix followed directly by the account id.
class UserDefaultsFreePlanChoiceStore final : public FreePlanChoiceStoring {
 public:
  static constexpr char kKeyPrefix[] = "vorn.freePlanChoice.";

  explicit UserDefaultsFreePlanChoiceStore(std::shared_ptr<QSettings> defaults,
                                           QString keyPrefix = QString::fromLatin1(kKeyPrefix));

  bool hasContinuedWithFreePlan(const QString& accountID) const override;
  void recordContinuedWithFreePlan(const QString& accountID) override;

 private:
  std::shared_ptr<QSettings> m_defaults;
  QString m_keyPrefix;
};

}  // namespace vorn
