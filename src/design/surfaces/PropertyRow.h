#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn::VornFoundation {
class LimitedText;
}

namespace vorn::VornFoundation::Surface {

// Fields of a PropertyRow, in order. Callers fill every field.
struct PropertyRowOptions {
  QString label;                       // one line; also the identifier slug
  std::optional<QString> detail;       // a smaller second line under the label
  std::optional<QString> systemImage;  // drawn in the 14-point icon slot, which stays when there is no symbol
  bool showsDivider = false;
  QWidget* control = nullptr;  // the trailing control; the row takes ownership
};

// The label-and-control line of inspectors and settings lists: a 14-point icon slot and a one-line label (with an
// optional detail line) on the leading side, the caller's control on the trailing side, at least 34 points high and
// padded 8 points at the sides, with an optional hairline divider under it across the full width. Rows stack
// without gaps. The leading group keeps at least 96 points and gives way last: the control shrinks to its minimum
// before the label is cut below its natural width. A control wider than the row overflows to the right instead of
// covering the label.
//
// Geometry is integral, so the half-point divider is drawn in the bottom half-point of one extra point of height.
//
// An accessibility container ("vorn-foundation-property-row-" + slug of the label) that keeps the label, detail and
// control as separate elements.
class PropertyRow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit PropertyRow(PropertyRowOptions options, QWidget* parent = nullptr);

  const PropertyRowOptions& options() const { return m_options; }
  QWidget* control() const { return m_options.control; }
  LimitedText* labelText() const { return m_label; }
  LimitedText* detailText() const { return m_detail; }
  QString accessibilityValue() const { return {}; }

  // The icon slot and text column as laid out now.
  QRectF leadingRect() const { return m_leading; }
  QRectF iconSlotRect() const;
  QRectF dividerRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr double kMinimumLineHeight = 34.0;
  static constexpr double kSidePadding = 8.0;
  static constexpr double kIconSlot = 14.0;
  static constexpr double kIconSpacing = 8.0;
  static constexpr double kMinimumLeadingWidth = 96.0;
  // The spacing on both sides of the spacer and the spacer's own minimum length.
  static constexpr double kMinimumGap = 12.0 + 12.0 + 12.0;
  static constexpr double kDividerThickness = 0.5;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Metrics {
    double leadingIdeal;
    QSize controlHint;
    QSize controlMinimum;
    QSize controlMaximum;
    double textHeight;
    double lineHeight;
  };
  Metrics metrics() const;
  double dividerSpace() const { return m_options.showsDivider ? 1.0 : 0.0; }
  void relayout();

  PropertyRowOptions m_options;
  LimitedText* m_label;
  LimitedText* m_detail = nullptr;
  QRectF m_leading;
};

}  // namespace vorn::VornFoundation::Surface
