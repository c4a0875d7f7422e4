#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/PropertySupport.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn::VornFoundation::Property {

// Fields of a ScrubbableValue, in order. Callers fill every field.
struct ScrubbableValueOptions {
  Binding<double> value;
  double lower = 0.0;
  double upper = 1.0;
  double sensitivity = 0.01;  // change of the value per point of horizontal drag
  std::optional<QString> unit;
  int decimals = 2;
  QString accessibilityLabel;
  bool commitsContinuously = true;
  std::optional<QString> accessibilityIdentifier;
};

// A numeric readout in a small pill that the user scrubs by dragging horizontally. Each step is the value at the
// press plus the whole translation × sensitivity, clamped, so the value follows the anchor rather than the clamped
// history. A press that moves less than 1 point does nothing. The left-right cursor shows while hovered.
class ScrubbableValue final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(bool accessibilityAdjustable READ accessibilityAdjustable CONSTANT)

 public:
  explicit ScrubbableValue(ScrubbableValueOptions options, QWidget* parent = nullptr);

  const ScrubbableValueOptions& options() const { return m_options; }
  void setOptions(ScrubbableValueOptions options);
  void refresh();

  double currentValue() const { return m_draft.shown(); }
  bool isScrubbing() const { return m_scrubbing; }
  bool isHovered() const { return m_hovered; }
  // The eased looks of hover and of a scrub.
  const PropertySupport::EasedState& hoverLook() const { return m_hoverLook; }
  const PropertySupport::EasedState& scrubLook() const { return m_scrubLook; }
  bool hasPushedCursor() const { return m_cursor.isPushed(); }
  QString numberText() const;
  QString accessibilityValue() const;
  bool accessibilityAdjustable() const { return true; }
  Q_INVOKABLE void accessibilityIncrement();
  Q_INVOKABLE void accessibilityDecrement();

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
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void dragChanged(double translation);
  void dragEnded(double translation);
  void applyDraft(double candidate);
  void commit(double candidate);
  void endEdit();
  void handleHover(bool inside);
  void changed();

  ScrubbableValueOptions m_options;
  DraftValue<double> m_draft;
  ControlCursor m_cursor;
  std::optional<double> m_anchor;
  std::optional<double> m_pressX;
  QPointF m_pressPoint;
  bool m_gestureStarted = false;
  bool m_scrubbing = false;
  bool m_hovered = false;
  PropertySupport::EasedState m_scrubLook{this, false};
  PropertySupport::EasedState m_hoverLook{this, false};
};

}  // namespace vorn::VornFoundation::Property
