#pragma once

#include "canvas/preview/FloatingPreviewGeometry.h"
#include "design/overlay/PopupPicker.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vorn {

class FloatingPreviewCardSession;
class PlayerController;

namespace VornFoundation {
class GlyphButton;
namespace Playback {
class SeekTransportBar;
}
}  // namespace VornFoundation

// The playback strip along the bottom of the floating preview pane for every card but image cards:
// the design system's seek-transport bar driving the card session (seek, play/pause, 5-second skips),
// with frame steps, loop, volume and the speed picker at its trailing end as the pane's width allows.
// Volume and speed also reach the timeline's player when one is given. Keeps no playback state of its
// own: it redraws from the session on every change.
class FloatingPreviewTransportBar : public QWidget {
  Q_OBJECT

 public:
  FloatingPreviewTransportBar(CanvasCard card, FloatingPreviewCardSession* session, PlayerController* timelinePlayer,
                              double width, QWidget* parent = nullptr);

  // The speeds offered, 0.5x to 2x; one list for the process.
  static const QList<VornFoundation::PopupOption>& speedOptions();

  void setCard(const CanvasCard& card) { m_card = card; }
  // A width of another layout rebuilds the extra controls.
  void setPaneWidth(double width);
  FloatingPreviewTransportLayout layoutKind() const { return m_layout; }

  // The speed picker's write: stores the speed and, while the card plays, sets the card player's rate
  // and the timeline player's speed (which never starts a paused timeline).
  void chooseSpeed(float speed);
  // The Volume button: mutes or unmutes the card and the timeline player together.
  void toggleMute();
  // A seek bar move: the session's playhead stops following the player for the length of the seek.
  void seekFromBar(double seconds);

  VornFoundation::Playback::SeekTransportBar* bar() const { return m_bar; }
  VornFoundation::GlyphButton* previousFrameButton() const { return m_previousFrame; }
  VornFoundation::GlyphButton* nextFrameButton() const { return m_nextFrame; }
  VornFoundation::GlyphButton* loopButton() const { return m_loop; }
  VornFoundation::GlyphButton* volumeButton() const { return m_volume; }
  VornFoundation::PopupPicker* speedPicker() const { return m_speed; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void refresh();
  QWidget* makeSecondaryControls();

  CanvasCard m_card;
  QPointer<FloatingPreviewCardSession> m_session;
  QPointer<PlayerController> m_timelinePlayer;
  FloatingPreviewTransportLayout m_layout;
  VornFoundation::Playback::SeekTransportBar* m_bar = nullptr;
  VornFoundation::GlyphButton* m_previousFrame = nullptr;
  VornFoundation::GlyphButton* m_nextFrame = nullptr;
  VornFoundation::GlyphButton* m_loop = nullptr;
  VornFoundation::GlyphButton* m_volume = nullptr;
  VornFoundation::PopupPicker* m_speed = nullptr;
};

}  // namespace vorn
