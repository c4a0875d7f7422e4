/*
 * Holds the working copy of one crop and rotate edit and announces its changes through signals.
 * The constructor reads a modifier once; afterwards the setters change the values, and
 * parameterBag or mergedInto hands them back for storing. The preset, rotate and reset actions all
 * go through the setters, so an action that changes nothing stays silent. An action touching
 * several values emits one signal after another, and a listener may see a half-updated state in
 * between.
 */
#include "modifiers/visual/CropRotateState.h"

#include "modifiers/visual/CropRotateModifier.h"

#include <cmath>
#include <limits>

namespace vorn {
namespace {

// Geometric equality: the same rectangle whichever way round its sides were stored, compared exactly.
bool sameRectangle(const QRectF& a, const QRectF& b) {
  // Normalizing first makes (1, 0, -1, 1) and (0, 0, 1, 1) equal. The fields are compared one by
  // one because QRectF's == is fuzzy too.
  const QRectF p = a.normalized(), q = b.normalized();
  return p.x() == q.x() && p.y() == q.y() && p.width() == q.width() && p.height() == q.height();
}

// QPointF's own == is fuzzy; a pan by a tiny step must still count as a change.
bool samePoint(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }

}  // namespace

// The members are assigned directly rather than through the setters, so construction emits
// nothing. The modifier is not kept, and later changes to it do not reach this object.
CropRotateState::CropRotateState(const Modifier& modifier, const QSizeF& sourceSize, QObject* parent)
    : QObject(parent), m_sourceSize(sourceSize) {
  const CropRotateModifier::Parameters p = CropRotateModifier::read(modifier);
  m_cropRect = QRectF(p.cropRect.x, p.cropRect.y, p.cropRect.width, p.cropRect.height);
  m_rotationDegrees = p.rotationDegrees;
  m_orientationSteps = p.orientationSteps;
  m_zoom = p.zoom;
  m_offset = QPointF(p.offset.x, p.offset.y);
  m_aspectPreset = p.aspectPreset;
  m_flipHorizontal = p.flipHorizontal;
  m_flipVertical = p.flipVertical;
}

// A rectangle that differs only in the direction of its sides is not stored: the earlier form
// stays and no signal goes out.
void CropRotateState::setCropRect(const QRectF& rect) {
  if (sameRectangle(rect, m_cropRect)) return;
  m_cropRect = rect;
  Q_EMIT cropRectChanged();
}

void CropRotateState::setRotationDegrees(double degrees) {
  if (degrees == m_rotationDegrees) return;
  m_rotationDegrees = degrees;
  Q_EMIT rotationDegreesChanged();
}

void CropRotateState::setOrientationSteps(qint64 steps) {
  if (steps == m_orientationSteps) return;
  m_orientationSteps = steps;
  Q_EMIT orientationStepsChanged();
}

void CropRotateState::setZoom(double zoom) {
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  Q_EMIT zoomChanged();
}

void CropRotateState::setOffset(const QPointF& offset) {
  if (samePoint(offset, m_offset)) return;
  m_offset = offset;
  Q_EMIT offsetChanged();
}

// Changes the selection only and leaves the crop alone; applyAspectPreset is the call that also
// refits it.
void CropRotateState::setAspectPreset(AspectPreset preset) {
  if (preset == m_aspectPreset) return;
  m_aspectPreset = preset;
  Q_EMIT aspectPresetChanged();
}

void CropRotateState::setFlipHorizontal(bool on) {
  if (on == m_flipHorizontal) return;
  m_flipHorizontal = on;
  Q_EMIT flipHorizontalChanged();
}

void CropRotateState::setFlipVertical(bool on) {
  if (on == m_flipVertical) return;
  m_flipVertical = on;
  Q_EMIT flipVerticalChanged();
}

// The preset is set first, so listeners to aspectPresetChanged still see the old crop. On a source
// of 2000 by 1000 with the full crop, square becomes the unit ratio 1 × 1000 ÷ 2000 = 0.5, a crop
// half as wide as the frame. The fit starts from the current crop rather than the full frame, so
// switching between presets can shrink it step by step, and choosing free does not restore it.
void CropRotateState::applyAspectPreset(AspectPreset preset) {
  setAspectPreset(preset);
  const std::optional<double> ratio = CropRotateGeometry::ratio(preset);
  if (!ratio) return;
  setCropRect(CropRotateGeometry::presetFit(*ratio, m_cropRect, m_sourceSize));
}

// Masking with 3 brings any count into 0 to 3: 0 goes to 3, and -1 goes to 2.
void CropRotateState::rotateLeft() {
  // Unsigned arithmetic is the two's-complement step without overflow at the lowest value.
  setOrientationSteps(static_cast<qint64>((static_cast<quint64>(m_orientationSteps) - 1u) & 3u));
}

// Unlike rotateLeft, a negative count can stay negative, because the remainder keeps the sign: 3
// goes to 0, but -6 goes to -1. Both forms describe the same turn modulo four.
void CropRotateState::rotateRight() {
  // At the highest value the sum would overflow; 2^63 is a multiple of four, so the remainder is 0.
  if (m_orientationSteps == std::numeric_limits<qint64>::max()) {
    setOrientationSteps(0);
    return;
  }
  setOrientationSteps((m_orientationSteps + 1) % 4);
}

void CropRotateState::reset() {
  setCropRect(QRectF(0, 0, 1, 1));
  setRotationDegrees(0);
  setOrientationSteps(0);
  setZoom(1);
  setOffset(QPointF(0, 0));
  setAspectPreset(AspectPreset::free);
  setFlipHorizontal(false);
  setFlipVertical(false);
}

// Keys and value kinds must match what CropRotateModifier::read looks for, or the edit would fall
// back to defaults when read again. The crop keeps the signs of its sides.
ModifierParameterBag CropRotateState::parameterBag() const {
  ModifierParameterBag bag;
  bag.setValue(QStringLiteral("cropRect"),
               ModifierValue::makeRect({m_cropRect.x(), m_cropRect.y(), m_cropRect.width(), m_cropRect.height()}));
  bag.setValue(QStringLiteral("rotationDegrees"), ModifierValue::makeDouble(m_rotationDegrees));
  bag.setValue(QStringLiteral("orientationSteps"), ModifierValue::makeInt(m_orientationSteps));
  bag.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(m_zoom));
  bag.setValue(QStringLiteral("offset"), ModifierValue::makePoint({m_offset.x(), m_offset.y()}));
  bag.setValue(QStringLiteral("aspectPreset"), ModifierValue::makeString(CropRotateGeometry::rawValue(m_aspectPreset)));
  bag.setValue(QStringLiteral("flipHorizontal"), ModifierValue::makeBool(m_flipHorizontal));
  bag.setValue(QStringLiteral("flipVertical"), ModifierValue::makeBool(m_flipVertical));
  return bag;
}

// `current` is a copy, so the caller's bag is untouched; inserting overwrites a key that already
// exists.
ModifierParameterBag CropRotateState::mergedInto(ModifierParameterBag current) const {
  const ModifierParameterBag own = parameterBag();
  for (auto it = own.values.cbegin(); it != own.values.cend(); ++it) current.values.insert(it.key(), it.value());
  return current;
}

// A source of 4000 by 3000 with a crop of 0.5 by 1 gives 2000 by 3000, about 0.67; after one
// quarter turn the sides swap and the result is 1.5. Straightening and zoom play no part. The
// negated tests also turn NaN into 1 and keep both divisions away from zero.
double CropRotateState::outputAspectRatio() const {
  const double w = m_sourceSize.width() * std::abs(m_cropRect.width());
  if (!(w > 0)) return 1;
  const double h = m_sourceSize.height() * std::abs(m_cropRect.height());
  if (!(h > 0)) return 1;
  // The lowest bit marks an odd number of quarter turns, for negative counts too, where a
  // remainder of -1 would need a test of its own.
  return (m_orientationSteps & 1) ? h / w : w / h;
}

}  // namespace vorn
