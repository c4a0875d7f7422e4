/*
 * Supplies the value logic behind curve editing: per-channel labels and tints, anchor lists kept
 * in x order, and access to a channel's curve by enumerator. An EaseCurve sorts its anchors on
 * construction, and equality then compares them position by position. Fade curves hold no maths
 * here; their text and shape both come from FadeInOutModifier, and reading text back searches the
 * list of fade curves.
 */
#include "design/property/CurveModel.h"

#include "design/tokens/Palette.h"

#include <algorithm>

namespace vorn::VornFoundation::Property {

const std::array<CurveChannel, 4>& allCurveChannels() {
  static const std::array<CurveChannel, 4> channels{CurveChannel::all, CurveChannel::red, CurveChannel::green,
                                                    CurveChannel::blue};
  return channels;
}

QString shortTitle(CurveChannel channel) {
  switch (channel) {
    case CurveChannel::all:
      return QStringLiteral("All");
    case CurveChannel::red:
      return QStringLiteral("R");
    case CurveChannel::green:
      return QStringLiteral("G");
    case CurveChannel::blue:
      return QStringLiteral("B");
  }
  // Reached only by a value outside the enumerators, which yields a null string.
  return {};
}

QString accessibilityTitle(CurveChannel channel) {
  switch (channel) {
    case CurveChannel::all:
      return QStringLiteral("All channels");
    case CurveChannel::red:
      return QStringLiteral("Red channel");
    case CurveChannel::green:
      return QStringLiteral("Green channel");
    case CurveChannel::blue:
      return QStringLiteral("Blue channel");
  }
  return {};
}

QString identifierSuffix(CurveChannel channel) {
  switch (channel) {
    case CurveChannel::all:
      return QStringLiteral("all");
    case CurveChannel::red:
      return QStringLiteral("red");
    case CurveChannel::green:
      return QStringLiteral("green");
    case CurveChannel::blue:
      return QStringLiteral("blue");
  }
  return {};
}

const QColor& channelTint(CurveChannel channel) {
  switch (channel) {
    case CurveChannel::all:
      return Palette::textPrimary();
    case CurveChannel::red:
      return Palette::danger();
    case CurveChannel::green:
      return Palette::tintGreen();
    case CurveChannel::blue:
      return Palette::tintBlue();
  }
  // A reference has to name some colour, so a value outside the enumerators shares the tint of
  // `all`.
  return Palette::textPrimary();
}

// Anchors may arrive in any order: x values 0.5, 0, 1 become 0, 0.5, 1. The stable sort leaves
// anchors with equal x in the order given, so duplicates are kept and their order counts in
// operator==. Nothing is clamped or added, and an x of NaN would break the ordering the sort
// relies on.
EaseCurve::EaseCurve(QList<QPointF> anchors) : m_anchors(std::move(anchors)) {
  std::stable_sort(m_anchors.begin(), m_anchors.end(),
                   [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

const EaseCurve& EaseCurve::straightLine() {
  static const EaseCurve line({QPointF(0, 0), QPointF(1, 1)});
  return line;
}

// Lists of different lengths are unequal, since both ends are passed to std::equal.
bool operator==(const EaseCurve& a, const EaseCurve& b) {
  // QPointF's own comparison is fuzzy; curves compare their coordinates exactly.
  return std::equal(a.m_anchors.begin(), a.m_anchors.end(), b.m_anchors.begin(), b.m_anchors.end(),
                    [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

const EaseCurve& CurveChannels::curve(CurveChannel channel) const {
  switch (channel) {
    case CurveChannel::all:
      return all;
    case CurveChannel::red:
      return red;
    case CurveChannel::green:
      return green;
    case CurveChannel::blue:
      return blue;
  }
  return all;
}

// A value outside the enumerators writes nothing, whereas curve() answers it with `all`.
void CurveChannels::setCurve(const EaseCurve& curve, CurveChannel channel) {
  switch (channel) {
    case CurveChannel::all:
      all = curve;
      return;
    case CurveChannel::red:
      red = curve;
      return;
    case CurveChannel::green:
      green = curve;
      return;
    case CurveChannel::blue:
      blue = curve;
      return;
  }
}

const std::array<FadeCurve, 4>& allFadeCurves() {
  static const std::array<FadeCurve, 4> curves{FadeCurve::linear, FadeCurve::easeIn, FadeCurve::easeOut,
                                               FadeCurve::easeInOut};
  return curves;
}

QString rawValue(FadeCurve curve) { return FadeInOutModifier::toString(curve); }

// The match is exact and case-sensitive. Only curves listed in allFadeCurves() can be found, so a
// new one must be added there or its own text reads back as nullopt.
std::optional<FadeCurve> fadeCurveFromRawValue(QStringView text) {
  for (FadeCurve curve : allFadeCurves())
    if (text == rawValue(curve)) return curve;
  return std::nullopt;
}

double fadeCurveShape(FadeCurve curve, double p) { return FadeInOutModifier::ease(curve, p); }

}  // namespace vorn::VornFoundation::Property
