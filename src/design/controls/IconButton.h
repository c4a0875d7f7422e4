#pragma once

#include "design/controls/FoundationButton.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

// Colour schemes of IconButton: plain (close buttons, toggles that are off), selected, tinted (toggles that are
// on), destructive.
enum class IconButtonVariant { plain, selected, tinted, destructive };

// Fields of an IconButton, in order. Callers fill every field.
struct IconButtonOptions {
  QString systemImage;  // the symbol; also the default label
  IconButtonVariant variant = IconButtonVariant::plain;
  bool isEnabled = true;
  std::optional<QString> accessibilityLabel;       // default: systemImage; also the preferred slug source
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-icon-" + slug of label or symbol
  std::function<void()> action;
};

// The square symbol-only button: a 36-point rounded tile (radius 5) with one symbol, coloured by its variant, with
// hover emphasis. Pressed draws the tile at scale 0.97 and opacity 0.78 (the compact pressed look it shares with the
// number stepper's buttons); disabled at opacity 0.48. Disabling a hovered button keeps it hovered until the pointer
// moves, but the disabled colours win.
class IconButton : public FoundationButton {
  Q_OBJECT

 public:
  explicit IconButton(IconButtonOptions options, QWidget* parent = nullptr);

  const IconButtonOptions& options() const { return m_options; }
  void setOptions(IconButtonOptions options);

  QSize sizeHint() const override { return QSize(int(kTileSize), int(kTileSize)); }

  static FaceLook lookFor(IconButtonVariant variant, bool enabled, bool hovered);

  static constexpr double kTileSize = 36.0;
  static constexpr double kPressedScale = 0.97;
  static constexpr double kPressedOpacity = 0.78;

 protected:
  FaceLook targetLook() const override { return lookFor(m_options.variant, isEnabled(), isHovered()); }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;

 private:
  void applyOptions();

  IconButtonOptions m_options;
};

}  // namespace vorn::VornFoundation
