#pragma once

#include "editor/EditorState.h"

#include <QRect>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace vorn {

namespace VornFoundation::Surface {
class ActivityRing;
}

// The label under the loading card's track for a phase, shown verbatim.
QString projectLoadPhaseLabel(EditorState::ProjectLoadPhase phase);
// The share of the track the phase fills: 0.15, 0.55, 0.85, then all of it.
double projectLoadPhaseFraction(EditorState::ProjectLoadPhase phase);
// The filled width of a track `trackWidth` points wide in the phase, never under 8 points.
double projectLoadFillWidth(double trackWidth, EditorState::ProjectLoadPhase phase);
// How long the fill and the label take to follow a phase change at this effects intensity: 0.22 s scaled, at
// least 0.05 s, and practically instant (0.0001 s) at an intensity of 0.001 or less.
double projectLoadMotionSeconds(double effectsIntensity);

// The small card at the top of the canvas area while the editor opens a project: an activity ring and the project's
// name on one line (cut at the tail only when the area is too narrow), then a thin track filled as far as the load
// has come with the phase under it. It places itself centred 12 points below the top of its parent and takes no
// pointer events, so clicks reach the canvas beneath.
class ProjectLoadingOverlay final : public QWidget {
 public:
  static constexpr double kCanvasTrackWidth = 260;

  ProjectLoadingOverlay(QString projectName, EditorState::ProjectLoadPhase phase, double trackWidth, QWidget* parent);

  const QString& projectName() const { return m_projectName; }
  EditorState::ProjectLoadPhase phase() const { return m_phase; }
  // Moves to the phase, easing the fill and the label over the motion duration read now.
  void setPhase(EditorState::ProjectLoadPhase phase);
  // The fill's width as drawn now.
  double shownFillWidth() const;
  // The card inside the widget, which adds room for the shadow; in the widget's coordinates.
  QRect cardRect() const;
  // The project name as drawn: whole when the card has room, cut at the tail otherwise.
  QString shownName() const;
  // How far the card has come in from the top edge: 0 off screen and clear, 1 in place. It comes in when first
  // shown.
  double presence() const { return m_presence; }
  // Fades the card out towards the top edge over the motion duration, then deletes it.
  void leave();

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QSize cardSize(int availableWidth) const;
  // The name as far as `room` points of it could show, with an ellipsis when it goes on.
  QString measuredName(double room) const;
  void placeInParent();
  void placeRing();
  void movePresence(double to);
  // How far up the card is drawn while it comes in or leaves.
  double presenceLift() const;

  QString m_projectName;
  EditorState::ProjectLoadPhase m_phase;
  EditorState::ProjectLoadPhase m_previousPhase;
  double m_trackWidth;
  double m_fromFill = 0;
  // 0 → 1 from the previous phase's fill and label to this phase's.
  double m_progress = 1;
  QVariantAnimation* m_animation;
  // In place until first shown: a card drawn without being shown (a picture of it) shows whole.
  double m_presence = 1;
  bool m_hasAppeared = false;
  bool m_isLeaving = false;
  QVariantAnimation* m_presenceAnimation;
  VornFoundation::Surface::ActivityRing* m_ring;
};

}  // namespace vorn
