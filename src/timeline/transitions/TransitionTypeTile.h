#pragma once

#include "model/TimelineTransition.h"

#include <QAbstractButton>

#include <functional>
#include <memory>

class QTimer;

namespace vorn {

namespace VornFoundation::PropertySupport {
class EasedState;
}

// The miniature of a transition kind between the two sample pictures at `progress` (0 shows the
// outgoing picture, 1 the incoming one), drawn over black into `bounds`.
namespace TransitionEffectPreview {
void paint(QPainter& painter, const QRectF& bounds, TimelineTransitionKind kind, double progress);
// The progress a hovered tile shows at `secondsSinceReference`: 0 → 1 → 0 every 2.4 s, so all
// hovered tiles run in step.
double hoveredProgress(double secondsSinceReference);
}  // namespace TransitionEffectPreview

// Fields of a TransitionTypeTile, in order.
struct TransitionTypeTileOptions {
  TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve;
  bool isSelected = false;
  std::function<void()> action;
};

// One choosable transition type of the card: its animated miniature over its name. A click on a tile
// that is not selected calls the action and plays the alignment haptic. The miniature rests at the
// halfway point and plays (at most 30 redraws a second) only while the tile is hovered.
class TransitionTypeTile final : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool accessibilitySelected READ isSelected CONSTANT)
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  // Seconds since 1 January 2001 UTC; tests pass a fixed one.
  using Clock = std::function<double()>;

  explicit TransitionTypeTile(TransitionTypeTileOptions options, QWidget* parent = nullptr);
  ~TransitionTypeTile() override;

  const TransitionTypeTileOptions& options() const { return m_options; }
  bool isSelected() const { return m_options.isSelected; }
  bool isHovered() const { return m_hovered; }
  bool isAnimating() const;
  double progress() const;
  void setClock(Clock clock);
  QString accessibilityValue() const { return {}; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(bool hovered);
  void choose();

  TransitionTypeTileOptions m_options;
  bool m_hovered = false;
  QTimer* m_frames;
  std::unique_ptr<VornFoundation::PropertySupport::EasedState> m_hoverLook;
  Clock m_clock;
};

}  // namespace vorn
