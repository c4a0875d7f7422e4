#include "billing/PlansTexts.h"

#include "platform/ByteCountText.h"

#include <QHash>
#include <QList>

namespace vorn {

namespace {

// The symbol of a currency given by its code: the one a locale of the user's language writes for it, else any
// locale's, else the code itself. Qt offers symbols only per locale, so the locales are searched once per code.
QString currencySymbol(const QString& code, const QLocale& locale) {
  static QHash<QString, QString> cache;
  const QString cacheKey = code + QLatin1Char('/') + QString::number(int(locale.language()));
  if (const auto found = cache.constFind(cacheKey); found != cache.constEnd()) return *found;
  QString symbol = code;
  if (locale.currencySymbol(QLocale::CurrencyIsoCode) == code) {
    symbol = locale.currencySymbol(QLocale::CurrencySymbol);
  } else {
    bool inLanguage = false;
    for (const QLocale& candidate :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
      if (candidate.currencySymbol(QLocale::CurrencyIsoCode) != code) continue;
      const bool sameLanguage = candidate.language() == locale.language();
      if (symbol == code || (sameLanguage && !inLanguage)) {
        symbol = candidate.currencySymbol(QLocale::CurrencySymbol);
        inLanguage = sameLanguage;
      }
      if (inLanguage) break;
    }
  }
  cache.insert(cacheKey, symbol);
  return symbol;
}

}  // namespace

QString planPriceText(qint64 cents, const QString& currency, const QLocale& locale) {
  const QString code = currency.toUpper();
  const int fractionDigits = cents % 100 == 0 ? 0 : 2;
  // The C and POSIX locales (C.UTF-8 too) have no currency format of their own and would write "9$": such a
  // session reads prices the way the back end's English texts write them.
  const QLocale shown = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
  return shown.toCurrencyString(double(cents) / 100.0, currencySymbol(code, shown), fractionDigits);
}

BillingDateFormatter::BillingDateFormatter() : m_locale(QLocale::English, QLocale::UnitedStates) {}

QString BillingDateFormatter::string(const QDateTime& date) const {
  return m_locale.toString(date.toLocalTime(), QStringLiteral("MMM d, yyyy"));
}

const BillingDateFormatter& billingDateFormatter() {
  static const BillingDateFormatter formatter;
  return formatter;
}

QString wholeCountText(qint64 count, const QLocale& locale) { return locale.toString(count); }

QString planDescriptionText(const BillingTier& tier) {
  if (tier.description && !tier.description->isEmpty()) return *tier.description;
  return QStringLiteral("Generation credits and parallel slots");
}

QString planMonthlyCreditsText(const BillingTier& tier, const QLocale& locale) {
  return wholeCountText(tier.monthlyCreditGrant, locale) + QStringLiteral(" / mo");
}

QString planParallelGenerationsText(const BillingTier& tier) {
  return QString::number(tier.maxConcurrentJobs) + QStringLiteral(" at once");
}

QString planStorageText(const BillingTier& tier) {
  if (!tier.storageBytes) return {};
  if (*tier.storageBytes < 1) return QStringLiteral("None");
  return byteCountText(*tier.storageBytes);
}

QString planPriceMainLine(const BillingTier& tier, const QLocale& locale) {
  if (tier.promo) return planPriceText(tier.promo->discountedPriceCents, tier.currency, locale);
  if (!tier.priceCents || *tier.priceCents == 0) return QStringLiteral("Free");
  return planPriceText(*tier.priceCents, tier.currency, locale);
}

QString planPriceDetailLine(const BillingTier& tier, const QLocale& locale) {
  if (!tier.priceCents || *tier.priceCents < 1) return QStringLiteral("No monthly charge");
  if (!tier.promo) return QStringLiteral("/ month");
  return planPriceText(tier.promo->originalPriceCents, tier.currency, locale) + QStringLiteral(" · ") +
         QString::number(tier.promo->pct) + QStringLiteral("% off");
}

}  // namespace vorn
