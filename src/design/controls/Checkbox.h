#pragma once

#include "design/controls/FoundationButton.h"
#include "design/foundation/ControlConventions.h"

#include <QString>

#include <optional>

namespace vorn::VornFoundation::Input {

// Fields of a Checkbox, in order. Callers fill every field.
struct CheckboxOptions {
  QString label;  // beside the box; also the accessibility label
  Binding<bool> isOn;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-checkbox-" + slug of label
};

// The two-state checkbox with a text label of dialogs and settings rows: an 18-point rounded box, 8 points of
// spacing, the label, then flexible space, all of it clickable. A click toggles the bound value and plays the
// alignment haptic; a disabled checkbox (opacity 0.56) ignores clicks and shows no hover. refresh() picks up an
// outside change of the value, which eases the box like a click without the haptic.
//
// One accessibility element: a button with the label and the value "Checked" or "Unchecked"; pressing it toggles.
class Checkbox : public FoundationButton {
  Q_OBJECT

 public:
  explicit Checkbox(CheckboxOptions options, QWidget* parent = nullptr);

  const CheckboxOptions& options() const { return m_options; }
  void setOptions(CheckboxOptions options);
  // Re-reads the binding.
  void refresh();

  bool isOn() const { return m_isOn; }
  QString accessibilityValue() const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static FaceLook lookFor(bool on, bool enabled, bool hovered);

  static constexpr double kBoxSize = 18.0;
  static constexpr double kSpacing = 8.0;

 protected:
  FaceLook targetLook() const override { return lookFor(m_isOn, isEnabled(), isHovered()); }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;

 private:
  void toggle();
  void applyOptions();

  CheckboxOptions m_options;
  bool m_isOn = false;
};

}  // namespace vorn::VornFoundation::Input
