/*
 * Holds a reduced frame rate for a video and explains how a rate fits a timeline. Setting and
 * reading the target keep it between 1 and the source rate, while renderFrameRate() reports only a
 * usable stored value, so no stored rate means no result. The conform functions first round rates
 * to whole numbers, then ask whether the larger is a multiple of the smaller. Text, ratio and
 * suggestions all rest on that rule.
 */
#include "modifiers/clip/FPSChangeModifier.h"

#include "modifiers/ModifierParameterReading.h"
#include "modifiers/NumberText.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// Rates are compared as whole numbers. Values that are not finite or do not fit are outside the
// domain; they read as 0 so every operation still returns normally.
qint64 wholeRate(double rate) {
  const double rounded = roundHalfAwayFromZero(rate);
  // The limit sits just under the largest qint64, about 9.22e18, because casting a double beyond
  // that range is undefined. Ordinary rates round as usual, so 23.976 becomes 24.
  if (!std::isfinite(rounded) || std::abs(rounded) > 9.0e18) return 0;
  return static_cast<qint64>(rounded);
}

bool cleanWhole(qint64 a, qint64 b) {
  // Keeps zero out of the modulo below and makes an unusable rate count as not clean. The test is
  // symmetric: 30 and 60 conform either way round, 24 and 60 do not, since 60 % 24 is 12.
  if (a <= 0 || b <= 0) return false;
  const qint64 hi = std::max(a, b);
  const qint64 lo = std::min(a, b);
  return hi % lo == 0;
}

}  // namespace

// Three decimals keep 23.976 and 24 apart as ids.
QString FPSChangeModifier::FPSPreset::id() const { return formatFixed(fps, 3); }

FPSChangeModifier::FPSChangeModifier()
    : BuiltInModifierDescriptor({"video.fps", "Frame Rate", ModifierCategory::filter, {InspectorKind::video},
                                 "film.stack", false},
                                {sliderSpec("fps", "Frame Rate", 1, 240, 1, 30),
                                 {QStringLiteral("originalFps"), QStringLiteral("Original FPS"), ControlSpec::label(),
                                  ModifierValue::makeDouble(60)}}) {}

const FPSChangeModifier& FPSChangeModifier::shared() {
  static const FPSChangeModifier descriptor;
  return descriptor;
}

const QList<FPSChangeModifier::FPSPreset>& FPSChangeModifier::builtInPresets() {
  static const QList<FPSPreset> presets = {{30, QStringLiteral("Standard")},
                                           {24, QStringLiteral("Cinematic")},
                                           {25, QStringLiteral("PAL")},
                                           {15, QStringLiteral("Choppy")},
                                           {12, QStringLiteral("Stop-motion")}};
  return presets;
}

double FPSChangeModifier::sourceFrameRate(const Modifier& modifier) {
  return std::max(readDouble(modifier.parameters, QStringLiteral("originalFps"), 60), 1.0);
}

double FPSChangeModifier::targetFrameRate(const Modifier& modifier) {
  const double f = std::max(readDouble(modifier.parameters, QStringLiteral("fps"), 30), 1.0);
  // The target cannot exceed the source: a stored 60 on a 24 fps source reads as 24.
  return std::min(f, sourceFrameRate(modifier));
}

Modifier FPSChangeModifier::settingFrameRate(const Modifier& modifier, double rate, bool rounding) {
  double value = rounding ? roundHalfAwayFromZero(rate) : rate;
  value = std::max(value, 1.0);
  // The cap comes after rounding, so rounding cannot lift the result over the source. With a
  // source of 23.976, a request for 24 ends at 23.976. The source is at least 1, so the cap does
  // not undo the lower bound either.
  value = std::min(value, sourceFrameRate(modifier));
  Modifier changed = modifier;
  changed.parameters.setValue(QStringLiteral("fps"), ModifierValue::makeDouble(value));
  return changed;
}

QList<FPSChangeModifier::FPSPreset> FPSChangeModifier::presets(const Modifier& modifier) {
  const double source = sourceFrameRate(modifier);
  // The source rate leads the list, so there is a choice even when the built-in presets are
  // filtered out.
  QList<FPSPreset> list = {{source, QStringLiteral("Source")}};
  // Drops presets above the source and those that would repeat it. A 24 fps source leaves 15 and
  // 12 after the Source entry; the 24 preset differs by less than 0.01 and is skipped.
  for (const FPSPreset& preset : builtInPresets())
    if (preset.fps <= source + 0.001 && std::abs(preset.fps - source) > 0.01) list.append(preset);
  return list;
}

QString FPSChangeModifier::formatFrameRate(double rate) {
  // Rates within 0.01 of a whole number lose their decimals: 59.995 reads "60", while 29.97 is
  // 0.03 away and keeps two.
  return formatFixed(rate, std::abs(roundHalfAwayFromZero(rate) - rate) < 0.01 ? 0 : 2);
}

std::optional<double> FPSChangeModifier::renderFrameRate(const Modifier& modifier) {
  const auto stored = modifier.parameters.value(QStringLiteral("fps"));
  const auto fps = stored ? stored->doubleValue() : std::nullopt;
  // The negated test rejects NaN as well as zero and negatives. Unlike targetFrameRate(), this
  // neither falls back to 30 nor caps at the source.
  if (!fps || !(*fps > 0) || !std::isfinite(*fps)) return std::nullopt;
  return *fps;
}

// Snaps a time back to the start of its frame, so a picture holds until the next step: 1.26 s at
// 12 fps is frame 15, giving 1.25 s. The rate must be positive, as it is when it comes from
// renderFrameRate().
double FPSChangeModifier::steppedSourceTime(double seconds, double fps) { return std::floor(seconds * fps) / fps; }

bool FPSChangeModifier::conformsCleanly(double a, double b) { return cleanWhole(wholeRate(a), wholeRate(b)); }

QString FPSChangeModifier::conformRatioText(double clipRate, double timelineRate) {
  const qint64 rc = wholeRate(clipRate);
  const qint64 rt = wholeRate(timelineRate);
  // Rates that round below 1 give an empty text, which also keeps zero out of the division.
  if (rc < 1 || rt < 1) return QString();
  const qint64 hi = std::max(rc, rt);
  const qint64 lo = std::min(rc, rt);
  const double ratio = double(hi) / double(lo);
  // Whole ratios drop their decimals: 60 and 30 give "2", 60 and 24 give "2.50".
  const QString ratioText = ratio == std::floor(ratio) ? formatFixed(ratio, 0) : formatFixed(ratio, 2);
  return QString::number(hi) + QStringLiteral(" \u00F7 ") + QString::number(lo) + QStringLiteral(" = ") + ratioText +
         QStringLiteral("\u00D7");
}

QString FPSChangeModifier::conformHeadline(double clipRate, double timelineRate) {
  const QString start = conformsCleanly(clipRate, timelineRate) ? QStringLiteral("Sits cleanly on the ")
                                                                : QStringLiteral("Uneven cadence vs the ");
  return start + QString::number(std::max<qint64>(wholeRate(timelineRate), 0)) + QStringLiteral(" fps timeline");
}

QString FPSChangeModifier::conformExplanation(double clipRate, double timelineRate) {
  const qint64 c = std::max<qint64>(wholeRate(clipRate), 0);
  const qint64 t = std::max<qint64>(wholeRate(timelineRate), 0);
  if (cleanWhole(c, t)) {
    if (c == t) return QStringLiteral("Matches the timeline exactly \u2014 no judder.");
    // The smaller rate tells which way frames are adapted. A 15 fps clip on a 60 fps timeline
    // holds each frame for 4; a 60 fps clip on a 30 fps timeline keeps 1 of every 2. Both
    // divisions are exact because cleanWhole() has passed.
    if (c < t)
      return QStringLiteral("Each frame holds for ") + QString::number(t / c) +
             QStringLiteral(" timeline frames \u2014 no judder.");
    return QStringLiteral("The timeline keeps 1 of every ") + QString::number(c / t) +
           QStringLiteral(" frames \u2014 no judder.");
  }
  return QString::number(std::min(c, t)) + QStringLiteral(" doesn't divide evenly into ") +
         QString::number(std::max(c, t)) + QStringLiteral(" \u2014 expect judder.");
}

// Collects whole rates up to the source that conform to the timeline, keeps the three nearest the
// target and returns them highest first. For target 24, timeline 30 and source 60, the nearest are
// 30, 15 and 10, at distances 6, 9 and 14. The target itself is left out, and a timeline rounding
// below 1 gives an empty list.
QList<qint64> FPSChangeModifier::conformAlternatives(double target, double timeline, double source) {
  const qint64 t = std::max<qint64>(wholeRate(target), 0);
  const qint64 p = wholeRate(timeline);
  const qint64 n = std::max<qint64>(wholeRate(source), 1);
  QList<qint64> kept;
  if (p >= 1) {
    // Only divisors and multiples of p conform. Visit those directly (divisors in pairs up to the
    // square root; multiples only in a window around the target) so an absurd stored source rate
    // cannot make this walk billions of rates.
    for (qint64 i = 1; i <= p / i; ++i) {
      if (p % i != 0) continue;
      // For a square such as 25, both halves of the pair are 5; the contains() check stops the
      // second from being added.
      for (qint64 d : {i, p / i})
        if (d <= n && d != t && !kept.contains(d)) kept.append(d);
    }
    // Multiples start at 2 because the timeline rate itself was already visited as a divisor. The
    // limit also keeps k * p within the source rate, so the product cannot overflow.
    const qint64 highestMultiple = n / p;
    if (highestMultiple >= 2) {
      const qint64 centre = std::clamp<qint64>(t / p, 2, highestMultiple);
      for (qint64 k = std::max<qint64>(2, centre - 4); k <= std::min(highestMultiple, centre + 4); ++k)
        if (k * p != t) kept.append(k * p);
    }
    // Ascending order first lets the stable sort below settle ties in favour of the lower rate:
    // for target 45, 30 comes ahead of 60.
    std::sort(kept.begin(), kept.end());
  }
  auto distance = [t](qint64 i) { return i > t ? i - t : t - i; };
  std::stable_sort(kept.begin(), kept.end(), [&](qint64 a, qint64 b) { return distance(a) < distance(b); });
  if (kept.size() > 3) kept.resize(3);
  // Sorting by size must wait until the list is cut, or the cut would drop the lowest rates
  // instead of the farthest.
  std::sort(kept.begin(), kept.end(), std::greater<>());
  return kept;
}

std::optional<QString> FPSChangeModifier::summary(const Modifier& modifier) const {
  const auto stored = modifier.parameters.value(QStringLiteral("fps"));
  const auto fps = stored ? stored->doubleValue() : std::nullopt;
  // A missing rate gives no summary instead of the default of 30, and a stored one is shown
  // without the source cap.
  if (!fps) return std::nullopt;
  return formatFrameRate(*fps) + QStringLiteral(" fps");
}

}  // namespace vorn
