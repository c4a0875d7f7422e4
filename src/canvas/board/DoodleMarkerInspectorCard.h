#pragma once

#include "model/DoodleStroke.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;
class QAbstractButton;

namespace vorn {

class CanvasState;
class EditorInterfaceFlags;
namespace VornFoundation::Property {
class PropertySlider;
}

// The settings card of the marker and the eraser, shown by the inspector pane while one of them is the
// active tool: the mode, the marker colour, the stroke thickness (also the eraser's radius) with a slider and
// preset chips, a sample stroke, Reset and Done. It keeps no settings of its own: every control reads and
// writes the canvas state, so a change applies at once to the next stroke.
class DoodleMarkerInspectorCard final : public QWidget {
 public:
  // The presets must be finite whole-number-sized values; the inspector passes 1, 3, 6 and 12.
  DoodleMarkerInspectorCard(CanvasState& canvas, EditorInterfaceFlags& flags, QList<double> thicknessPresets,
                            QWidget* parent = nullptr);
  ~DoodleMarkerInspectorCard() override;

  // The tool becomes select and the editor hides the marker settings.
  void closeSettings();
  // The marker with ink at 3 points, as a new canvas starts.
  void resetSettings();
  void selectColor(DoodleColor color);
  void selectThickness(double thickness);

  // Eraser mode is the eraser tool; every other tool shows the marker.
  bool isEraserMode() const;

  // What changes with the mode.
  struct ModeTexts {
    QString headerSymbol;
    QString subtitle;
    QString modeValue;
    QString sizeHeading;
    QString sliderLabel;
    QString chipTooltipSuffix;
  };
  static ModeTexts modeTexts(bool eraser);
  static QString colorName(DoodleColor color);
  static QColor colorValue(DoodleColor color);
  // The size heading's value: the thickness rounded as printf's "%.0f" does (halves to even), then " px".
  static QString sizeValueText(double thickness);
  static bool isChipCurrent(double thickness, double preset);
  // The sample stroke for a preview box of `size`.
  static DoodleStroke previewStroke(bool eraser, DoodleColor color, double thickness, const QSizeF& size);
  // 23 points along the sample curve, the pressure rising from 0.22 to 0.9.
  static QList<DoodlePoint> previewStrokePoints(double width, double height);

 protected:
  void enterEvent(QEnterEvent* event) override;

 private:
  void refresh();

  QPointer<CanvasState> m_canvas;
  // Where the editor keeps whether the marker settings show.
  QPointer<EditorInterfaceFlags> m_flags;
  QList<double> m_presets;
  QWidget* m_toolIcon = nullptr;
  QLabel* m_subtitle = nullptr;
  QLabel* m_modeValue = nullptr;
  QWidget* m_inkSection = nullptr;
  QLabel* m_inkValue = nullptr;
  QLabel* m_sizeHeading = nullptr;
  QLabel* m_sizeValue = nullptr;
  QWidget* m_preview = nullptr;
  QWidget* m_sliderHost = nullptr;
  VornFoundation::Property::PropertySlider* m_slider = nullptr;
  QList<QAbstractButton*> m_modeButtons;
  QList<QAbstractButton*> m_swatches;
  QList<QAbstractButton*> m_chips;
};

}  // namespace vorn
