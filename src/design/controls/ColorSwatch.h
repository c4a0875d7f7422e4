#pragma once

#include "design/controls/FoundationButton.h"
#include "model/ModifierValue.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

// Fields of a colour swatch, in order. Callers fill every field.
struct ColorSwatchOptions {
  std::optional<ModifierColor> color;  // absent: unset (checkerboard chip, "None")
  std::function<void()> action;        // absent: a static swatch
  std::optional<QString> accessibilityHint;
  QString accessibilityIdentifier;
  QString accessibilityLabelPrefix;  // spoken before the hex code
  QString unsetAccessibilityLabel;   // spoken when the colour is unset
};

// A modifier colour shown as a 26-point rounded chip followed by its hex code in the monospaced role, as the
// inspector's colour editors show it. makeColorSwatch() builds a ColorSwatchButton when the options carry an action
// and a ColorSwatchView (one accessibility element, no hover) when they do not.
namespace ColorSwatch {

// "#RRGGBB": each component clamped to 0…1 (not-a-number as 0), times 255, rounded half away from zero. Alpha is
// not shown.
QString hexCode(const ModifierColor& color);
// The spoken label: the unset label, or the prefix, a space and the hex code.
QString accessibilityLabel(const ColorSwatchOptions& options);
// The opaque-or-translucent sRGB fill of the chip (components clamped like the hex code).
QColor fillColor(const ModifierColor& color);
// The 6-point checkerboard behind an unset chip: squares at (6j, 6i) filled where i + j is even.
void paintCheckerboard(QPainter& painter, const QRectF& area);

QWidget* makeColorSwatch(ColorSwatchOptions options, QWidget* parent = nullptr);

inline constexpr double kChipSize = 26.0;
inline constexpr double kMinimumHeight = 28.0;

}  // namespace ColorSwatch

// The clickable swatch: hovering shows a panel-coloured background; a click runs the action.
class ColorSwatchButton : public FoundationButton {
  Q_OBJECT

 public:
  explicit ColorSwatchButton(ColorSwatchOptions options, QWidget* parent = nullptr);

  const ColorSwatchOptions& options() const { return m_options; }
  void setOptions(ColorSwatchOptions options);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  FaceLook targetLook() const override;
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;

 private:
  void applyOptions();

  ColorSwatchOptions m_options;
};

// The static swatch: the same row without padding, hover or clicks.
class ColorSwatchView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit ColorSwatchView(ColorSwatchOptions options, QWidget* parent = nullptr);

  const ColorSwatchOptions& options() const { return m_options; }
  void setOptions(ColorSwatchOptions options);
  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyOptions();

  ColorSwatchOptions m_options;
};

}  // namespace vorn::VornFoundation
