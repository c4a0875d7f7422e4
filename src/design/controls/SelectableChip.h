#pragma once

#include "design/controls/FoundationButton.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn::VornFoundation::Input {

// Fields of a SelectableChip, in order. Callers fill every field.
struct SelectableChipOptions {
  QString text;  // also the accessibility label and the identifier slug
  bool isSelected = false;
  std::function<void()> onTap;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-selectable-chip-" + slug of text
};

// One option of a grid of choices (aspect presets, caption effects, font weights): a small rounded button as wide as
// it is offered and at least 28 points high, its text centred on at most two lines and cut after the second, drawn
// in the information blue while selected. A click runs onTap; the chip has no hover or state of its own. Disabled:
// opacity 0.56, still reporting its selected state.
class SelectableChip : public FoundationButton {
  Q_OBJECT

 public:
  explicit SelectableChip(SelectableChipOptions options, QWidget* parent = nullptr);

  const SelectableChipOptions& options() const { return m_options; }
  void setOptions(SelectableChipOptions options);

  bool accessibilitySelected() const override { return m_options.isSelected; }
  // The text lines drawn at the current width.
  QStringList shownLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr double kMinimumHeight = 28.0;
  static constexpr double kHorizontalInset = 4.0;
  static constexpr int kMaxLines = 2;

 protected:
  bool acceptsHover() const override { return false; }
  FaceLook targetLook() const override;
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;

 private:
  QFont textFont() const;
  void applyOptions();

  SelectableChipOptions m_options;
};

}  // namespace vorn::VornFoundation::Input
