#pragma once

#include "design/foundation/ControlConventions.h"
#include "model/Modifier.h"
#include "modifiers/visual/CropRotateGeometry.h"

#include <QList>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorn::VornFoundation {
class ActionButton;
class GlyphButton;
namespace Input {
class SelectableChip;
}
namespace Property {
class PropertySlider;
class StraighteningDial;
}  // namespace Property
}  // namespace vorn::VornFoundation

namespace vorn::inspector {

// The quick edits of a crop and rotate modifier: aspect chips, quarter turns around a straightening dial, zoom,
// flips, a button that asks the host for the crop dialog, and a reset. Each discrete action is one write after
// one editing-began call.
class CropRotateModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit CropRotateModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);

  void refresh();

  // The crop rectangle an aspect preset gives: `ratio` (width ÷ height of the picture) fitted in `rect`. With the
  // source's pixel size the ratio is carried into normalised units (ratio × height ÷ width), so the kept part of
  // the picture has that shape; without it the ratio applies to the normalised rectangle as it is.
  static QRectF presetRect(double ratio, const QRectF& rect, std::optional<QSize> sourcePixelSize);

  double displayedRotation() const;
  void selectAspectPreset(CropRotateGeometry::AspectPreset preset);
  void rotateOrientation(int delta);
  void toggleFlip(bool horizontal);
  void resetParameters();
  void openCropEditor();

  QString aspectText() const;
  QString rotationText() const;
  const QList<VornFoundation::Input::SelectableChip*>& chips() const { return m_chips; }
  VornFoundation::GlyphButton* flipButton(bool horizontal) const { return horizontal ? m_flipH : m_flipV; }
  VornFoundation::ActionButton* resetButton() const { return m_reset; }

 private:
  void setDoubleParameter(double value, const QString& key);

  VornFoundation::Binding<Modifier> m_modifier;
  QLabel* m_aspect = nullptr;
  QList<VornFoundation::Input::SelectableChip*> m_chips;
  QLabel* m_rotation = nullptr;
  VornFoundation::Property::StraighteningDial* m_dial = nullptr;
  VornFoundation::Property::PropertySlider* m_zoom = nullptr;
  VornFoundation::GlyphButton* m_flipH = nullptr;
  VornFoundation::GlyphButton* m_flipV = nullptr;
  VornFoundation::ActionButton* m_openEditor = nullptr;
  VornFoundation::ActionButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
