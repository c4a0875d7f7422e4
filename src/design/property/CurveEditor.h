#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/CurveModel.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn::VornFoundation::Property {

// A curve drawn faintly behind the edited one.
struct CurveEditorBackgroundCurve {
  CurveChannel id;
  EaseCurve curve;
  QColor tint;
};

// Fields of a CurveEditor, in order. Callers fill every field.
struct CurveEditorOptions {
  Binding<EaseCurve> curve;
  QColor activeTint;
  QList<CurveEditorBackgroundCurve> backgroundCurves;
  double size = 160.0;                             // side of the square editor
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-curve-editor"
};

// The tone-curve plot: a square in which the user shapes a curve by clicking empty space to add an anchor,
// dragging an anchor (it may pass its neighbours, re-sorting the list) and double-clicking an anchor to remove it
// while more than two remain. The bound curve is written once per edit (never during a drag); a drag is announced
// through the value-editing environment callbacks; adding, removing and resetting play the alignment haptic.
class CurveEditor final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  static constexpr double kInset = 12.0;
  static constexpr double kHandleRadius = 7.0;
  // A press that travels this far over empty space is a drag, which adds nothing.
  static constexpr double kAddSlop = 4.0;

  explicit CurveEditor(CurveEditorOptions options, QWidget* parent = nullptr);

  const CurveEditorOptions& options() const { return m_options; }
  void setOptions(CurveEditorOptions options);
  // Re-reads the curve binding; an outside change drops the draft unless a drag runs.
  void refresh();

  // The draft while dragging, else the bound curve.
  EaseCurve displayedCurve() const;
  std::optional<int> activeIndex() const { return m_activeIndex; }
  std::optional<int> selectedIndex() const { return m_selectedIndex; }
  // The selected anchor's levels from 0 to 255, when a selection names an anchor.
  std::optional<int> inputLevel() const;
  std::optional<int> outputLevel() const;

  double plotSide() const;
  QPointF pointFor(const QPointF& anchor) const;
  QPointF anchorAt(const QPointF& location) const;
  // The spline through the anchors in editor coordinates.
  QPainterPath curvePath(const QList<QPointF>& anchors) const;
  // Puts the channel back to the straight line.
  void resetChannel();

  QString accessibilityValue() const;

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
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<int> handleAt(const QPointF& location) const;
  struct Move {
    EaseCurve curve;
    QPointF anchor;
  };
  std::optional<Move> movedAnchors(int index, const QPointF& location) const;
  void commitCurve(const EaseCurve& curve);
  void addAnchor(const QPointF& location);
  void removeAnchor(int index);
  void anchorDragChanged(int index, const QPointF& location);
  void anchorDragEnded(int index, const QPointF& location);
  void abandonDrag();
  void changed();

  CurveEditorOptions m_options;
  std::optional<EaseCurve> m_draft;
  std::optional<int> m_activeIndex;
  std::optional<int> m_selectedIndex;
  std::optional<int> m_pressedHandle;
  std::optional<QPointF> m_backgroundPress;
  EaseCurve m_lastSeen;
};

}  // namespace vorn::VornFoundation::Property
