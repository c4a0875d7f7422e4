#pragma once

#include "design/controls/FoundationButton.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

class RingSpin;

// Colour schemes of ActionButton. secondary, ghost and exportRole (the export button's role) look the same.
enum class ActionButtonRole { primary, secondary, ghost, exportRole, destructive, text, accentText };

// Height classes of ActionButton.
enum class ActionButtonSize { mini, compact, regular, auth };

// Fields of an ActionButton, in order. Callers fill every field.
struct ActionButtonOptions {
  QString title;
  ActionButtonRole role = ActionButtonRole::secondary;
  std::optional<QString> systemImage;  // a symbol drawn before the title
  QImage leadingImage;                 // drawn before the title in a 16-point square; wins over systemImage
  ActionButtonSize size = ActionButtonSize::regular;
  bool isEnabled = true;
  bool isLoading = false;     // a spinner replaces the leading visual; no hover; still clickable while enabled
  double minimumWidth = 0.0;  // used when positive and finite
  bool fillWidth = false;     // stretch to the width the layout offers
  std::optional<QString> accessibilityLabel;       // default: title
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-action-" + slug of title
  std::function<void()> action;
};

// The application's standard text button: a rounded rectangle (radius 5) whose colours follow the role and whose
// height follows the size, with an optional leading symbol, image or spinner. The widget is the size's hit height
// (44 for regular) and the face, drawn at the size's height (36 for regular), is centred in it; the whole widget
// takes clicks. Pressed draws the face at scale 0.985 and opacity 0.82; disabled at opacity 0.48.
//
// A primary regular "Export Video" button is raspberry, drawn 36 high in a 44-point row, and is named
// "vorn-foundation-action-export-video".
class ActionButton : public FoundationButton {
  Q_OBJECT

 public:
  explicit ActionButton(ActionButtonOptions options, QWidget* parent = nullptr);

  const ActionButtonOptions& options() const { return m_options; }
  void setOptions(ActionButtonOptions options);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QRectF faceRect() const override;

  struct Metrics {
    double height;
    double hitHeight;
    double paddingTitleOnly;
    double paddingWithLeadingVisual;
  };
  static Metrics metrics(ActionButtonSize size);
  // The horizontal padding these options use.
  static double horizontalPadding(const ActionButtonOptions& options);
  static bool hasLeadingVisual(const ActionButtonOptions& options);

  // The look of `role` in a given state, as the tables of the design give it (loading plays no part).
  static FaceLook lookFor(ActionButtonRole role, bool enabled, bool hovered);

 protected:
  FaceLook targetLook() const override;
  bool acceptsHover() const override { return isEnabled() && !m_options.isLoading; }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyOptions();

  ActionButtonOptions m_options;
  RingSpin* m_spin;
};

}  // namespace vorn::VornFoundation
