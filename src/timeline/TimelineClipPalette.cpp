/*
 * Picks an accent for a clip or track and expands it into the tones a clip face is drawn with. The
 * accent functions return fixed colours that also act as keys: colors() recognises an accent by
 * comparing it with them, then returns a hand-set table or tones mixed from the accent. A changed
 * accent therefore still finds its table only if callers obtain it from the same function.
 * Identifier colours take a separate path, from a hash of the id through a hue that skips certain
 * ranges. Nothing here keeps state.
 */
#include "timeline/TimelineClipPalette.h"

#include "design/tokens/Palette.h"

#include <algorithm>
#include <cmath>

namespace vorn::TimelineClipPalette {
namespace {

QColor hex(const char* text) { return QColor(QString::fromLatin1(text)); }

// The fill must be set before the shade, which is mixed from it. A larger fillFraction moves the
// fill from the deep background towards the accent.
TimelineClipColors derived(const QColor& accent, double fillFraction) {
  const QColor base = Palette::backgroundDeep();
  const QColor light = Palette::textPrimary();
  TimelineClipColors set;
  set.fill = mix(base, accent, fillFraction);
  set.waveform = mix(accent, light, 0.36);
  set.label = mix(accent, light, 0.52);
  set.shade = mix(base, set.fill, 0.42);
  set.highlight = mix(accent, light, 0.66);
  return set;
}

QColor rgb(double r, double g, double b) { return Palette::srgb(r, g, b); }

// Compares 16-bit channel values, so two equal colours match even if they are held in different
// colour models, which QColor's own == would tell apart.
bool same(const QColor& a, const QColor& b) { return a.rgba64() == b.rgba64(); }

}  // namespace

QColor videoAccent() { return rgb(0.541, 0.471, 0.722); }
QColor audioAccent() { return rgb(0.353, 0.541, 0.710); }
QColor tealAccent() { return rgb(0.114, 0.322, 0.282); }
QColor adjustmentAccent() { return rgb(0.439, 0.133, 0.231); }
QColor musicAccent() { return rgb(0.831, 0.529, 0.227); }
QColor imageAccent() { return rgb(0.365, 0.678, 0.459); }
QColor neutralAccent() { return rgb(0.435, 0.431, 0.408); }
QColor textAccent() { return Palette::textPrimary(); }

// The most specific source wins: an adjustment clip first, then the clip's media kind, then the
// asset's type, and last the track's type. A music clip on an audio track thus gets the music
// accent.
QColor clipAccent(Track::TrackType trackType, const Clip& clip, std::optional<Asset::AssetType> assetType) {
  if (clip.kind == ClipKind::adjustment) return adjustmentAccent();
  if (clip.mediaKind) {
    switch (*clip.mediaKind) {
      case CardKind::video: return videoAccent();
      case CardKind::image: return imageAccent();
      case CardKind::audio: return audioAccent();
      case CardKind::music: return musicAccent();
      case CardKind::text: return textAccent();
      case CardKind::stickyNote: return Palette::cardKindStickyNote();
    }
  }
  if (assetType) {
    switch (*assetType) {
      case Asset::AssetType::video: return videoAccent();
      case Asset::AssetType::image: return imageAccent();
      case Asset::AssetType::audio: return audioAccent();
    }
  }
  return trackAccent(trackType, false);
}

QColor trackAccent(Track::TrackType type, bool isAdjustment) {
  if (isAdjustment) return adjustmentAccent();
  switch (type) {
    case Track::TrackType::video: return videoAccent();
    case Track::TrackType::audio: return audioAccent();
    case Track::TrackType::text: return textAccent();
  }
  return videoAccent();
}

// The fallback is used only for the text accent and for accents that match none of the known ones;
// the others ignore it.
TimelineClipColors colors(const QColor& accent, const std::optional<TimelineClipColors>& fallback) {
  if (same(accent, videoAccent()))
    return {hex("#30224F"), hex("#B4AEC6"), hex("#CCC8D7"), hex("#222034"), hex("#8F88A6")};
  if (same(accent, audioAccent()))
    return {rgb(0.125, 0.220, 0.294), rgb(0.616, 0.776, 0.906), rgb(0.616, 0.776, 0.906), rgb(0.157, 0.278, 0.380),
            rgb(0.616, 0.776, 0.906)};
  if (same(accent, musicAccent()))
    return {rgb(0.290, 0.173, 0.090), rgb(0.937, 0.722, 0.443), rgb(0.937, 0.722, 0.443), rgb(0.353, 0.208, 0.106),
            rgb(0.937, 0.722, 0.443)};
  if (same(accent, imageAccent())) return derived(accent, 0.66);
  if (same(accent, tealAccent()))
    return {hex("#1D5248"), hex("#979FC1"), hex("#BBBFD5"), hex("#33605E"), hex("#869AA7")};
  if (same(accent, adjustmentAccent()))
    return {hex("#501E31"), hex("#C48598"), hex("#E0ABB9"), hex("#30202A"), hex("#BA798D")};
  if (same(accent, neutralAccent())) return derived(accent, 0.7);
  // Without a fallback, text borrows the teal tones. The inner call ends at the teal branch, so it
  // goes no deeper than one level.
  if (same(accent, textAccent())) return fallback ? *fallback : colors(tealAccent());
  if (fallback) return *fallback;
  return derived(accent, 0.66);
}

QColor mix(const QColor& a, const QColor& b, double fraction) {
  // NaN is handled first because std::clamp would pass it through. With channels 0.2 and 0.6, a
  // fraction of 0.25 gives 0.3.
  const double t = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  const QColor ca = a.toRgb();
  const QColor cb = b.toRgb();
  return QColor::fromRgbF(static_cast<float>(ca.redF() + t * (cb.redF() - ca.redF())),
                          static_cast<float>(ca.greenF() + t * (cb.greenF() - ca.greenF())),
                          static_cast<float>(ca.blueF() + t * (cb.blueF() - ca.blueF())), 1.0f);
}

// Works in whole degrees. Hues from 330 up go to 300, and those up to 30 go to 45, so a hash of
// 345 gives 300.
double identityHue(quint32 h) {
  double hue = (h % 360) / 360.0;
  if (hue >= 330.0 / 360 || hue <= 30.0 / 360) return hue <= 30.0 / 360 ? 0.125 : 300.0 / 360;
  const double e = std::abs(hue - 0.9615702479338843);
  // The smaller of e and 1 - e is the distance around the colour circle. After the test above,
  // only 327 to 329 degrees are still within 20 of the centre at about 346.2, and they move to
  // about 325.2.
  if (std::min(e, 1 - e) < 20.0 / 360) return 0.903236914600551;
  return hue;
}

QColor identityColor(const QUuid& id) {
  const QByteArray bytes = id.toRfc4122();
  quint32 h = 2166136261u;
  for (char byte : bytes) {
    // The cast stops a signed char of 0x80 or more from setting the upper bits of h. The order of
    // XOR and multiply, and the wrap at 32 bits, both shape the result, so changing either
    // recolours existing ids.
    h ^= static_cast<quint8>(byte);
    h *= 16777619u;
  }
  return QColor::fromHsvF(static_cast<float>(identityHue(h)), 0.62f, 0.82f, 1.0f);
}

}  // namespace vorn::TimelineClipPalette
