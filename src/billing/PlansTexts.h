#pragma once

#include "billing/BillingRecords.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace vorn {

// The texts the plans dialog builds from plans and packs. Prices and counts follow the user's locale; billing dates
// are always English.

// cents ÷ 100 as an amount of the currency with the (upper-cased) code, in `locale`: two fraction digits, none for
// a whole amount ("$12", "$12.50").
QString planPriceText(qint64 cents, const QString& currency, const QLocale& locale = QLocale());

// The one date text of billing ("Mar 5, 2025"): English month abbreviations whatever the user's locale, in the
// local time zone. Made once and shared by the plans dialog and the billing notices.
class BillingDateFormatter {
 public:
  QString string(const QDateTime& date) const;

 private:
  friend const BillingDateFormatter& billingDateFormatter();
  BillingDateFormatter();
  QLocale m_locale;
};
const BillingDateFormatter& billingDateFormatter();

// A whole count with the locale's grouping and no fraction ("1,200").
QString wholeCountText(qint64 count, const QLocale& locale = QLocale());

// The columns of a plan row.
QString planDescriptionText(const BillingTier& tier);
QString planMonthlyCreditsText(const BillingTier& tier, const QLocale& locale = QLocale());
QString planParallelGenerationsText(const BillingTier& tier);
// Empty without an allowance, "None" below one byte, else the byte count.
QString planStorageText(const BillingTier& tier);
QString planPriceMainLine(const BillingTier& tier, const QLocale& locale = QLocale());
QString planPriceDetailLine(const BillingTier& tier, const QLocale& locale = QLocale());

}  // namespace vorn
