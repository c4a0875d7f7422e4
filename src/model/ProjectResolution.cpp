/*
 * Converts between frame sizes, tiers, aspect presets and ratio families, and between the last
 * three and their texts. shortSide() and ratio() are the base tables: the nearest-match searches
 * compare against them and fromAspect() builds a frame from them. A size read from a document goes
 * through readFrameSize() instead, which refuses sides below 1, shrinks an oversized frame with
 * fittedFrameSize() and notes the change on the reader.
 */
#include "model/ProjectResolution.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorn {

QString toStoredText(ResolutionTier tier) {
  switch (tier) {
    case ResolutionTier::p360:
      return QStringLiteral("360p");
    case ResolutionTier::p720:
      return QStringLiteral("720p");
    case ResolutionTier::p1080:
      return QStringLiteral("1080p");
    case ResolutionTier::p1440:
      return QStringLiteral("2K");
    case ResolutionTier::p2160:
      return QStringLiteral("4K");
  }
  // Reached only by a value outside the enum, since the switch covers each tier; the other
  // switches here end in the same kind of fallback.
  return QStringLiteral("1080p");
}

// Compares against what toStoredText() writes, so reading and writing share one table. The match
// is exact: "2K" gives p1440, while "1440p" and "2k" give nullopt.
std::optional<ResolutionTier> resolutionTierFromStoredText(QStringView text) {
  for (ResolutionTier tier : kAllResolutionTiers) {
    if (text == toStoredText(tier)) return tier;
  }
  return std::nullopt;
}

qint64 shortSide(ResolutionTier tier) {
  switch (tier) {
    case ResolutionTier::p360:
      return 360;
    case ResolutionTier::p720:
      return 720;
    case ResolutionTier::p1080:
      return 1080;
    case ResolutionTier::p1440:
      return 1440;
    case ResolutionTier::p2160:
      return 2160;
  }
  return 1080;
}

ResolutionTier nearestResolutionTier(qint64 width, qint64 height) {
  const double side = static_cast<double>(std::min(width, height));
  ResolutionTier best = ResolutionTier::p360;
  double bestDistance = std::abs(static_cast<double>(shortSide(best)) - side);
  for (ResolutionTier tier : kAllResolutionTiers) {
    const double distance = std::abs(static_cast<double>(shortSide(tier)) - side);
    // The strict comparison and the rising tier order settle ties: a short side of 900 is 180 away
    // from both 720 and 1080 and stays at p720.
    if (distance < bestDistance) {
      best = tier;
      bestDistance = distance;
    }
  }
  return best;
}

QString toStoredText(AspectRatioPreset preset) {
  switch (preset) {
    case AspectRatioPreset::landscape:
      return QStringLiteral("16:9");
    case AspectRatioPreset::portrait:
      return QStringLiteral("9:16");
    case AspectRatioPreset::square:
      return QStringLiteral("1:1");
    case AspectRatioPreset::classic:
      return QStringLiteral("4:3");
    case AspectRatioPreset::portraitClassic:
      return QStringLiteral("3:4");
    case AspectRatioPreset::fiveFour:
      return QStringLiteral("5:4");
    case AspectRatioPreset::fourFive:
      return QStringLiteral("4:5");
    case AspectRatioPreset::cinematic:
      return QStringLiteral("21:9");
  }
  return QStringLiteral("16:9");
}

std::optional<AspectRatioPreset> aspectRatioPresetFromStoredText(QStringView text) {
  for (AspectRatioPreset preset : kAllAspectRatioPresets) {
    if (text == toStoredText(preset)) return preset;
  }
  return std::nullopt;
}

std::pair<double, double> ratio(AspectRatioPreset preset) {
  switch (preset) {
    case AspectRatioPreset::landscape:
      return {16, 9};
    case AspectRatioPreset::portrait:
      return {9, 16};
    case AspectRatioPreset::square:
      return {1, 1};
    case AspectRatioPreset::classic:
      return {4, 3};
    case AspectRatioPreset::portraitClassic:
      return {3, 4};
    case AspectRatioPreset::fiveFour:
      return {5, 4};
    case AspectRatioPreset::fourFive:
      return {4, 5};
    case AspectRatioPreset::cinematic:
      return {21, 9};
  }
  return {16, 9};
}

AspectRatioPreset nearestAspectRatioPreset(qint64 width, qint64 height) {
  if (width < 1 || height < 1) return AspectRatioPreset::landscape;
  const double x = static_cast<double>(width) / static_cast<double>(height);
  AspectRatioPreset best = AspectRatioPreset::landscape;
  auto distance = [x](AspectRatioPreset preset) {
    const auto [w, h] = ratio(preset);
    // Distance is the plain difference of the quotients: 2000 × 1000 gives 2.0, which is about
    // 0.22 from 16:9 and 0.33 from 21:9, so landscape wins.
    return std::abs(w / h - x);
  };
  double bestDistance = distance(best);
  for (AspectRatioPreset preset : kAllAspectRatioPresets) {
    const double d = distance(preset);
    if (d < bestDistance) {
      best = preset;
      bestDistance = d;
    }
  }
  return best;
}

QString toStoredText(RatioFamily family) {
  switch (family) {
    case RatioFamily::sixteenNine:
      return QStringLiteral("16:9");
    case RatioFamily::fourThree:
      return QStringLiteral("4:3");
    case RatioFamily::fiveFour:
      return QStringLiteral("5:4");
    case RatioFamily::square:
      return QStringLiteral("1:1");
    case RatioFamily::cinematic:
      return QStringLiteral("21:9");
  }
  return QStringLiteral("16:9");
}

std::optional<RatioFamily> ratioFamilyFromStoredText(QStringView text) {
  for (RatioFamily family : kAllRatioFamilies) {
    if (text == toStoredText(family)) return family;
  }
  return std::nullopt;
}

// Has to name exactly the families for which preset() returns different presets for the two values
// of portrait.
bool hasOrientation(RatioFamily family) {
  return family == RatioFamily::sixteenNine || family == RatioFamily::fourThree || family == RatioFamily::fiveFour;
}

AspectRatioPreset preset(RatioFamily family, bool portrait) {
  switch (family) {
    case RatioFamily::sixteenNine:
      return portrait ? AspectRatioPreset::portrait : AspectRatioPreset::landscape;
    case RatioFamily::fourThree:
      return portrait ? AspectRatioPreset::portraitClassic : AspectRatioPreset::classic;
    case RatioFamily::fiveFour:
      return portrait ? AspectRatioPreset::fourFive : AspectRatioPreset::fiveFour;
    case RatioFamily::square:
      return AspectRatioPreset::square;
    case RatioFamily::cinematic:
      return AspectRatioPreset::cinematic;
  }
  return AspectRatioPreset::landscape;
}

// The flag is true for landscape, whereas preset() takes true for portrait, so going back needs it
// negated: portrait gives {sixteenNine, false}, and preset(sixteenNine, true) returns portrait.
std::pair<RatioFamily, bool> familyAndOrientation(AspectRatioPreset preset) {
  switch (preset) {
    case AspectRatioPreset::landscape:
      return {RatioFamily::sixteenNine, true};
    case AspectRatioPreset::portrait:
      return {RatioFamily::sixteenNine, false};
    case AspectRatioPreset::square:
      return {RatioFamily::square, true};
    case AspectRatioPreset::classic:
      return {RatioFamily::fourThree, true};
    case AspectRatioPreset::portraitClassic:
      return {RatioFamily::fourThree, false};
    case AspectRatioPreset::fiveFour:
      return {RatioFamily::fiveFour, true};
    case AspectRatioPreset::fourFive:
      return {RatioFamily::fiveFour, false};
    case AspectRatioPreset::cinematic:
      return {RatioFamily::cinematic, true};
  }
  return {RatioFamily::sixteenNine, true};
}

ProjectResolution ProjectResolution::fromAspect(AspectRatioPreset aspect, ResolutionTier tier) {
  const qint64 s = shortSide(tier);
  if (aspect == AspectRatioPreset::square) return {s, s};
  auto [w, h] = ratio(aspect);
  const bool portraitPreset = w < h;
  const double n = std::max(w, h);
  const double d = std::min(w, h);
  // Multiplying before dividing keeps the usual cases exact: 16 * 1080 / 9 is 1920. With the
  // present tiers and ratios each long side comes out whole and even, so the rounding and the step
  // to an even number below matter only once a table gains other values.
  auto longSide = static_cast<qint64>(std::round(n * static_cast<double>(s) / d));
  if (longSide % 2 != 0) longSide += 1;
  return portraitPreset ? ProjectResolution{s, longSide} : ProjectResolution{longSide, s};
}

std::pair<qint64, qint64> fittedFrameSize(qint64 width, qint64 height) {
  const qint64 longer = std::max(width, height);
  if (longer <= kLargestFrameSide) return {width, height};
  const double scale = static_cast<double>(kLargestFrameSide) / static_cast<double>(longer);
  const auto fitted = [scale](qint64 side) {
    // The lower bound matters for extreme shapes: 100000 × 1 scales its short side to about 0.08,
    // which rounds to 0 and would be refused by readFrameSide() if the size were stored and read
    // again.
    return std::clamp<qint64>(std::llround(static_cast<double>(side) * scale), 1, kLargestFrameSide);
  };
  return {fitted(width), fitted(height)};
}

namespace {

qint64 readFrameSide(const JsonObjectReader& reader, const char* key) {
  const qint64 side = reader.get<qint64>(key);
  // Checked before any fitting, because the clamp in fittedFrameSize() would turn a side of 0
  // beside an oversized one into 1 and hide the bad value.
  if (side <= 0) {
    reader.failAt(key, JsonCodingError::Kind::dataCorrupted, QStringLiteral("A frame side must be greater than 0."));
  }
  return side;
}

}  // namespace

std::pair<qint64, qint64> readFrameSize(const JsonObjectReader& reader, const char* whose) {
  const qint64 width = readFrameSide(reader, "width");
  const qint64 height = readFrameSide(reader, "height");
  const auto [fittedWidth, fittedHeight] = fittedFrameSize(width, height);
  // Only a changed size is reported: 10000 × 5000 becomes 8192 × 4096 and is noted, while 8192 ×
  // 8192 passes without a note. Each arg() fills the lowest marker left, so the calls follow %1 to
  // %6.
  if (fittedWidth != width || fittedHeight != height) {
    reader.noteRepair(QStringLiteral("The %1\u2019s frame size, %2 \u00D7 %3, was larger than the %4 pixels a side a "
                                     "frame can have and is now %5 \u00D7 %6.")
                          .arg(QString::fromLatin1(whose))
                          .arg(width)
                          .arg(height)
                          .arg(kLargestFrameSide)
                          .arg(fittedWidth)
                          .arg(fittedHeight));
  }
  return {fittedWidth, fittedHeight};
}

std::size_t qHash(const ProjectResolution& resolution, std::size_t seed) {
  return qHashMulti(seed, resolution.width, resolution.height);
}

// Euclid's algorithm on the absolute values: 1920 and 1080 leave remainders 840, 240, 120 and then
// 0, giving 120.
qint64 greatestCommonDivisor(qint64 a, qint64 b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b != 0) {
    const qint64 r = a % b;
    a = b;
    b = r;
  }
  // Two zeros would end as 0; the floor of 1 lets callers divide by the result.
  return std::max<qint64>(a, 1);
}

QString aspectRatioLabel(qint64 width, qint64 height) {
  const qint64 w = std::max<qint64>(width, 1);
  const qint64 h = std::max<qint64>(height, 1);
  // The ratio is reduced fully and not matched to a preset, so 2520 × 1080 has the divisor 360 and
  // reads "7:3", not "21:9".
  const qint64 g = greatestCommonDivisor(w, h);
  return QStringLiteral("%1:%2").arg(w / g).arg(h / g);
}

}  // namespace vorn
