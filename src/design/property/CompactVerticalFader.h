#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"
#include "design/property/SliderKeys.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn::VornFoundation::Property {

// Fields of a CompactVerticalFader, in order. Callers fill every field.
struct CompactVerticalFaderOptions {
  enum class FillStyle { bySign, neutral };

  Binding<double> value;
  QString label;
  double lower = 0.0;
  double upper = 1.0;
  double step = 0.0;  // 0 or less: no snapping
  std::optional<double> neutralValue;
  std::optional<double> defaultValue;
  std::function<QString(double)> formatValue;
  std::optional<QString> accessibilityLabel;
  double columnWidth = 36.0;
  double railHeight = 88.0;
  FillStyle fillStyle = FillStyle::neutral;
  bool commitsContinuously = true;
};

// A narrow vertical fader for a row of mixing-desk columns: caption, rail with fill and thumb, value readout. Drags
// snap to the step grid with a haptic tick per grid step; a double click resets to the default, else the neutral
// value, else the middle of the range.
class CompactVerticalFader final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)
  Q_PROPERTY(double accessibilityNumericValue READ shownValue NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityMinimum READ lowerBound NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityMaximum READ upperBound NOTIFY accessibilityChanged)
  Q_PROPERTY(double accessibilityStep READ keyStep NOTIFY accessibilityChanged)

 public:
  explicit CompactVerticalFader(CompactVerticalFaderOptions options, QWidget* parent = nullptr);

  const CompactVerticalFaderOptions& options() const { return m_options; }
  void setOptions(CompactVerticalFaderOptions options);
  void refresh();

  double shownValue() const { return m_draft.shown(); }
  bool isDragging() const { return m_draft.isDragging(); }
  // The eased looks of hover and of the drag.
  const PropertySupport::EasedState& hoverLook() const { return m_hoverLook; }
  const PropertySupport::EasedState& dragLook() const { return m_dragLook; }
  double snapped(double x) const;
  double resetValue() const;
  // The rail in control coordinates.
  QRectF railRect() const;
  QColor fillColor() const;

  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();
  Q_INVOKABLE void setAccessibilityNumericValue(double value);
  double lowerBound() const { return m_options.lower; }
  double upperBound() const { return m_options.upper; }
  // What an arrow key moves: the grid's step, or a hundredth of the range without a grid; Page Up and Page Down
  // move a tenth of the range (at least one step).
  double keyStep() const;
  double pageStep() const;
  void reset();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Up and Right raise the value, Down and Left lower it, Page Up and Page Down by a tenth of the range, Home and End
  // go to the ends, while the fader has the keyboard focus (a click gives it).
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::optional<double> keyTarget(const QKeyEvent& event) const;
  SliderKeys::Range keyRange() const;
  std::int64_t gridIndex(double value) const;
  double valueAtRailY(double y) const;
  void commit(double x, std::optional<HapticFeedback::Pattern> pattern);
  void updateDraft(double x);
  void cancel();
  void changed();

  CompactVerticalFaderOptions m_options;
  DraftValue<double> m_draft;
  std::optional<std::int64_t> m_lastHapticIndex;
  std::optional<QPointF> m_press;
  bool m_gestureStarted = false;
  bool m_hovered = false;
  PropertySupport::EasedState m_hoverLook{this, false};
  PropertySupport::EasedState m_dragLook{this, false};
};

}  // namespace vorn::VornFoundation::Property
