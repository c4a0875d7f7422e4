#pragma once

#include "model/Modifier.h"
#include "modifiers/visual/CropRotateGeometry.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vorn {

// One crop-and-rotate edit while the crop dialog is open: the eight parameters of the modifier, read by
// value case with their defaults, and the source's pixel size. Values are stored exactly as written (never
// clamped); the limits belong to the controls that write them. Every property notifies only when a write
// changes it. The values keep the render kernel's meaning: crop and offset are measured with y up from the
// picture's bottom edge, turns are clockwise on screen for positive values.
class CropRotateState final : public QObject {
  Q_OBJECT

 public:
  using AspectPreset = CropRotateGeometry::AspectPreset;

  // `sourceSize` in pixels; callers pass 1024 for a side the asset does not know.
  CropRotateState(const Modifier& modifier, const QSizeF& sourceSize, QObject* parent = nullptr);

  QRectF cropRect() const { return m_cropRect; }
  double rotationDegrees() const { return m_rotationDegrees; }
  qint64 orientationSteps() const { return m_orientationSteps; }
  double zoom() const { return m_zoom; }
  QPointF offset() const { return m_offset; }
  AspectPreset aspectPreset() const { return m_aspectPreset; }
  bool flipHorizontal() const { return m_flipHorizontal; }
  bool flipVertical() const { return m_flipVertical; }
  QSizeF sourceSize() const { return m_sourceSize; }

  void setCropRect(const QRectF& rect);
  void setRotationDegrees(double degrees);
  void setOrientationSteps(qint64 steps);
  void setZoom(double zoom);
  void setOffset(const QPointF& offset);
  void setAspectPreset(AspectPreset preset);
  void setFlipHorizontal(bool on);
  void setFlipVertical(bool on);

  // Selects `preset` and, unless it is free, refits the crop to the preset's ratio in source pixels.
  void applyAspectPreset(AspectPreset preset);
  // One quarter turn down: (steps − 1) & 3.
  void rotateLeft();
  // One quarter turn up: the truncating remainder of (steps + 1) ÷ 4.
  void rotateRight();
  // Every parameter back to its default; the source size stays.
  void reset();

  // A fresh bag of exactly the eight keys. Hosts merge it into the modifier's parameters so keys of
  // their own survive a save.
  ModifierParameterBag parameterBag() const;
  // `current` (the modifier's stored parameters) with the eight keys replaced by parameterBag(): what a host
  // stores on save, so keys of other writers survive.
  ModifierParameterBag mergedInto(ModifierParameterBag current) const;
  // Width ÷ height of the cropped output in pixels after the quarter turns; 1 when a side is not positive.
  double outputAspectRatio() const;

 Q_SIGNALS:
  void cropRectChanged();
  void rotationDegreesChanged();
  void orientationStepsChanged();
  void zoomChanged();
  void offsetChanged();
  void aspectPresetChanged();
  void flipHorizontalChanged();
  void flipVerticalChanged();

 private:
  QRectF m_cropRect{0, 0, 1, 1};
  double m_rotationDegrees = 0;
  qint64 m_orientationSteps = 0;
  double m_zoom = 1;
  QPointF m_offset{0, 0};
  AspectPreset m_aspectPreset = AspectPreset::free;
  bool m_flipHorizontal = false;
  bool m_flipVertical = false;
  QSizeF m_sourceSize;
};

}  // namespace vorn
