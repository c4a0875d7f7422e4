/*
 * Lists the caption effects and converts them to and from their stored text.
 */
#include "modifiers/text/CaptionEffect.h"

namespace vorn {

const QList<CaptionEffect>& allCaptionEffects() {
  // This order is also the order of the effect picker in the caption style. An effect left out
  // here is neither offered nor recognised when its text is read.
  static const QList<CaptionEffect> all = {CaptionEffect::pop, CaptionEffect::highlight, CaptionEffect::buildUp,
                                           CaptionEffect::karaokeWipe, CaptionEffect::none};
  return all;
}

QString toString(CaptionEffect effect) {
  switch (effect) {
    case CaptionEffect::pop: return QStringLiteral("pop");
    case CaptionEffect::highlight: return QStringLiteral("highlight");
    case CaptionEffect::buildUp: return QStringLiteral("buildUp");
    case CaptionEffect::karaokeWipe: return QStringLiteral("karaokeWipe");
    case CaptionEffect::none: return QStringLiteral("none");
  }
  return QStringLiteral("pop");
}

std::optional<CaptionEffect> captionEffectFromString(QStringView text) {
  for (CaptionEffect effect : allCaptionEffects())
    if (text == toString(effect)) return effect;
  // Leaves the fallback to the caller; resolving a caption style uses pop.
  return std::nullopt;
}

}  // namespace vorn
