#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/property/CurveModel.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace vorn::VornFoundation::Property {

class CurveChannelSegment;

// Fields of a CurveChannelSelector, in order. Callers fill every field.
struct CurveChannelSelectorOptions {
  Binding<CurveChannel> selection;
  double minSegmentWidth = 44.0;
  double horizontalInset = 3.0;  // between the edges and the first and last segment
  double height = 34.0;
};

// The channel picker above the curve editor's plot: four segments (All, R, G, B) in a dark rounded box. The chosen
// segment shows only through its label, in its channel's tint; there is no indicator. Choosing another channel
// writes it once and plays the alignment haptic; choosing the chosen one does nothing. refresh() picks up an
// outside change of the selection.
class CurveChannelSelector final : public QWidget {
  Q_OBJECT

 public:
  explicit CurveChannelSelector(CurveChannelSelectorOptions options, QWidget* parent = nullptr);

  const CurveChannelSelectorOptions& options() const { return m_options; }
  void setOptions(CurveChannelSelectorOptions options);
  void refresh();

  // The segment buttons in channel order.
  QList<QAbstractButton*> segmentButtons() const;
  // The fill's opacity as painted (it drops while disabled).
  double fillOpacity() const { return isEnabled() ? 0.96 : 0.6; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void select(CurveChannel channel);
  void layoutSegments();

  CurveChannelSelectorOptions m_options;
  QList<CurveChannelSegment*> m_segments;
};

}  // namespace vorn::VornFoundation::Property
