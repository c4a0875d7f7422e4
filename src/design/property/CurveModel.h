#pragma once

#include "modifiers/clip/FadeInOutModifier.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Plain value types of the tone-curve editor and of fade shapes. None of them refers to anything or touches the
// user interface; they are copied freely.
namespace vorn::VornFoundation::Property {

// The colour channel a tone curve belongs to; declaration order is the order of allCurveChannels().
enum class CurveChannel { all, red, green, blue };

const std::array<CurveChannel, 4>& allCurveChannels();
QString shortTitle(CurveChannel channel);          // "All", "R", "G", "B"
QString accessibilityTitle(CurveChannel channel);  // "All channels", "Red channel", …
QString identifierSuffix(CurveChannel channel);    // "all", "red", "green", "blue"
const QColor& channelTint(CurveChannel channel);   // a palette colour at full opacity

// A curve through anchor points in the unit square (x the input, y the output, y growing upwards). Made from a
// list of points, the anchors come out sorted by x; ties keep their given order. Nothing is clamped or removed,
// and any count (none included) is a valid curve.
class EaseCurve {
 public:
  EaseCurve() = default;
  explicit EaseCurve(QList<QPointF> anchors);

  const QList<QPointF>& anchors() const { return m_anchors; }

  // The identity curve (0, 0)–(1, 1), made once.
  static const EaseCurve& straightLine();

  // Position by position, coordinates compared exactly as doubles (so a NaN coordinate never matches).
  friend bool operator==(const EaseCurve& a, const EaseCurve& b);

 private:
  QList<QPointF> m_anchors;
};

// One curve per channel.
struct CurveChannels {
  EaseCurve all;
  EaseCurve red;
  EaseCurve green;
  EaseCurve blue;

  const EaseCurve& curve(CurveChannel channel) const;
  void setCurve(const EaseCurve& curve, CurveChannel channel);

  friend bool operator==(const CurveChannels&, const CurveChannels&) = default;
};

// The easing shape of a fade. The fade modifier owns the type and its formulas; the property controls share them.
using FadeCurve = FadeInOutModifier::FadeCurve;

const std::array<FadeCurve, 4>& allFadeCurves();
// "linear", "easeIn", "easeOut" or "easeInOut": the string the fade modifier stores.
QString rawValue(FadeCurve curve);
// The shape whose raw value is exactly `text` (case-sensitive, untrimmed); nothing for any other text.
std::optional<FadeCurve> fadeCurveFromRawValue(QStringView text);

// The eased progress of `curve` at p, with p first limited to 0…1 (a NaN counts as 0).
double fadeCurveShape(FadeCurve curve, double p);

}  // namespace vorn::VornFoundation::Property
