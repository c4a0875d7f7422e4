#pragma once

#include "design/controls/FoundationButton.h"
#include "design/tokens/Typography.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

class RingSpin;

// Colour roles of GlyphButton.
enum class GlyphButtonRole { standard, prominent, destructive };

// Fields of a GlyphButton, in order. Callers fill every field.
struct GlyphButtonOptions {
  QString systemImage;
  double size = 24.0;       // side of the square button
  double glyphSize = 13.0;  // point size of the symbol; also the diameter of the loading ring
  VornTypography::Weight weight = VornTypography::Weight::regular;  // kept for callers; symbols have one weight
  GlyphButtonRole role = GlyphButtonRole::standard;
  bool isEnabled = true;
  bool isActive = false;                  // toggled-on look in activeTint; selected for accessibility
  bool isLoading = false;                 // the symbol becomes an activity ring and the button is disabled
  std::optional<double> loadingFraction;  // the ring's progress; absent spins
  QColor activeTint;
  QString accessibilityLabel;                      // also the source of the default identifier
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-glyph-" + slug of the label
  std::function<void()> action;
};

// The square icon-only button of toolbars, inspectors, the timeline and panels: a symbol in a `size` square that
// lights up on hover (a rounded background of radius 5), shows an active look in a caller's tint, and swaps its
// symbol for an activity ring while work runs. The whole square takes clicks. Pressed draws the face at scale 0.92
// and opacity 0.6. Its accessibility value is "Working" while loading.
class GlyphButton : public FoundationButton {
  Q_OBJECT

 public:
  explicit GlyphButton(GlyphButtonOptions options, QWidget* parent = nullptr);

  const GlyphButtonOptions& options() const { return m_options; }
  void setOptions(GlyphButtonOptions options);

  QSize sizeHint() const override;
  QString accessibilityValue() const override;
  bool accessibilitySelected() const override { return m_options.isActive; }

  // The glyph and background colours of these options in a given hover state.
  static FaceLook lookFor(const GlyphButtonOptions& options, bool hovered);

 protected:
  FaceLook targetLook() const override { return lookFor(m_options, isHovered()); }
  bool acceptsHover() const override { return m_options.isEnabled && !m_options.isLoading; }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyOptions();

  GlyphButtonOptions m_options;
  RingSpin* m_spin;
};

}  // namespace vorn::VornFoundation
