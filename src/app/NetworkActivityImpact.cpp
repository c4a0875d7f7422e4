/*
 * Both messages are a fixed lead sentence plus, when work is in flight, one sentence naming it.
 * They branch on the same four cases: nothing, the download alone, generations alone, or both.
 */
#include "app/NetworkActivityImpact.h"

namespace vorn {
namespace {

// Expects a count of at least 1, which both callers check first; 3 gives "Your 3 generations".
QString generationPhrase(int count) {
  if (count == 1) return QStringLiteral("Your generation");
  return QStringLiteral("Your %1 generations").arg(count);
}

}  // namespace

QString NetworkActivityImpact::offlineMessage() const {
  const QString lead = QStringLiteral("Local editing is still available.");
  if (activeGenerationCount < 1) {
    if (!isAssetPackDownloading) return lead;
    return lead + QStringLiteral(" The Vorn Assets download is waiting for a connection.");
  }
  const QString phrase = generationPhrase(activeGenerationCount);
  // Two things joined by "and" take "are" even when the count is 1, so no verb is chosen here.
  if (isAssetPackDownloading) {
    return lead + QLatin1Char(' ') + phrase + QStringLiteral(" and the Vorn Assets download are waiting to reconnect.");
  }
  const QString verb = activeGenerationCount == 1 ? QStringLiteral("is") : QStringLiteral("are");
  return lead + QLatin1Char(' ') + phrase + QLatin1Char(' ') + verb + QStringLiteral(" waiting to reconnect.");
}

QString NetworkActivityImpact::recoveryMessage() const {
  const QString lead = QStringLiteral("Back online.");
  if (activeGenerationCount < 1) {
    if (!isAssetPackDownloading) return lead;
    return lead + QStringLiteral(" The Vorn Assets download can continue.");
  }
  const QString phrase = generationPhrase(activeGenerationCount);
  // "can continue" fits singular and plural alike; only the generations-only sentence below needs
  // a verb matched to the count.
  if (isAssetPackDownloading)
    return lead + QLatin1Char(' ') + phrase + QStringLiteral(" and the Vorn Assets download can continue.");
  const QString verb = activeGenerationCount == 1 ? QStringLiteral("is") : QStringLiteral("are");
  return lead + QLatin1Char(' ') + phrase + QLatin1Char(' ') + verb + QStringLiteral(" reconnecting.");
}

}  // namespace vorn
