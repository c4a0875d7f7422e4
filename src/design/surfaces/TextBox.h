#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace vorn::VornFoundation {

class EasedValue;
class GlyphButton;

enum class TextBoxTone { primary, secondary };

// Fields of a TextBox, in order.
struct TextBoxOptions {
  QString text;  // shown and copied without leading and trailing blank space
  std::optional<QString> title;
  bool showsCopyButton = false;
  QString copyAccessibilityLabel;
  std::optional<QString> copyAccessibilityIdentifier;
  TextBoxTone tone = TextBoxTone::primary;
  int collapsedLineLimit = 6;
};

// Read-only prose in a rounded card: selectable, wrapped text cut to a number of lines with a fade over the cut and
// a "Show more" / "Show less" toggle when it is longer, under an optional title row with a copy button. A text of
// only blank space shows nothing at all.
class TextBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kPadding = 12.0;
  static constexpr double kFadeHeight = 20.0;

  explicit TextBox(TextBoxOptions options, QWidget* parent = nullptr);

  const TextBoxOptions& options() const { return m_options; }
  QString trimmedText() const;
  bool isExpanded() const { return m_expanded; }
  // Whether the text runs past the line limit at the current width (so the toggle row shows).
  bool isCollapsible() const;
  bool isFadeShown() const;
  // Expands or collapses; the height eases with the library's hover timing, read when the toggle is pressed.
  void toggle();
  bool isAnimating() const;
  void copy() const;

  QLabel* textLabel() const { return m_text; }
  QAbstractButton* toggleButton() const { return m_toggle; }
  GlyphButton* copyButton() const { return m_copyButton; }
  QWidget* card() const { return m_card; }
  // The visible part of the text: as tall as the shown lines.
  QRect textAreaRect() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Geometry;
  // At rest, or (animated) with the text area's height as the toggle's ease has it now.
  Geometry geometryFor(int width, bool animated = true) const;
  void layoutChildren();
  void applyToggleLook();

  TextBoxOptions m_options;
  QLabel* m_title = nullptr;
  GlyphButton* m_copyButton = nullptr;
  QWidget* m_card;
  QWidget* m_textArea;
  QLabel* m_text;
  QWidget* m_fade;
  QAbstractButton* m_toggle;
  bool m_expanded = false;
  EasedValue* m_textHeight;  // the text area's height while a toggle eases it
};

}  // namespace vorn::VornFoundation
