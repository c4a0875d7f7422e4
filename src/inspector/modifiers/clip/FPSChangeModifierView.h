#pragma once

#include "design/foundation/ControlConventions.h"
#include "inspector/modifiers/clip/ClipEditorParts.h"
#include "model/Modifier.h"
#include "modifiers/clip/FPSChangeModifier.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QGridLayout;

namespace vorn::VornFoundation::Property {
class PropertySlider;
}

namespace vorn::inspector {

class FPSConformSummary;
class ModifierInlineButton;

// One rate preset: the rate, a dot telling whether it plays evenly on the timeline (when there is one), the name.
class FPSPresetTile final : public ClipEditorTile {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  FPSPresetTile(const FPSChangeModifier::FPSPreset& preset, QWidget* parent = nullptr);

  void setConforms(std::optional<bool> conforms);
  std::optional<bool> conforms() const { return m_conforms; }
  double fps() const { return m_preset.fps; }
  QString accessibilityValue() const;

  QSize sizeHint() const override { return {72, 44}; }
  QSize minimumSizeHint() const override { return {10, 44}; }

 protected:
  void paintContent(QPainter& painter, const QRectF& bounds, double selection) override;

 private:
  FPSChangeModifier::FPSPreset m_preset;
  std::optional<bool> m_conforms;
};

// The inspector editor of a frame-rate change: the conform card, the rate presets marked against the project
// timeline's rate, a Custom rate slider and Reset to source. A pick is one bracketed edit.
class FPSChangeModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit FPSChangeModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);
  ~FPSChangeModifierView() override;

  void refresh();
  void selectFrameRate(double rate);
  void resetToSource();

  FPSConformSummary* summary() const { return m_summary; }
  const QList<FPSPresetTile*>& tiles() const { return m_tiles; }
  bool isLegendShown() const;
  VornFoundation::Property::PropertySlider* customSlider() const { return m_custom; }
  ModifierInlineButton* resetButton() const { return m_reset; }

 private:
  void rebuildTiles();

  VornFoundation::Binding<Modifier> m_modifier;
  std::unique_ptr<VornFoundation::EnvironmentValue<std::optional<double>>> m_projectFrameRate;
  FPSConformSummary* m_summary = nullptr;
  QWidget* m_legend = nullptr;
  QWidget* m_grid = nullptr;
  QGridLayout* m_gridLayout = nullptr;
  QList<FPSPresetTile*> m_tiles;
  QList<QString> m_tileIds;
  VornFoundation::Property::PropertySlider* m_custom = nullptr;
  ModifierInlineButton* m_reset = nullptr;
};

}  // namespace vorn::inspector
