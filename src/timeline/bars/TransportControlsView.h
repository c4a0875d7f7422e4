#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace vorn {

namespace VornFoundation {
class GlyphButton;
class Popup;
}  // namespace VornFoundation

class PlaybackSpeedPicker;
class PlayerController;
class TimecodeReadout;
class TimelineBarServices;
class TimelineState;

enum class TransportControlsPresentation { regular, compact };

// The playback bar in the middle of the timeline's top bar: clip, frame and 5-second steps around play/pause, the
// loop and preview-mute switches, the speed picker and the timecode readout. The compact presentation keeps the
// frame steps and play/pause in the bar and moves the rest into an overflow menu. Play/pause goes through the
// editor (which may play a soloed card instead of the timeline); mute and speed act on the preview player and are
// disabled without one. Main thread only.
class TransportControlsView final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    double controlHeight = 36;
    TransportControlsPresentation presentation = TransportControlsPresentation::regular;
    // The controls are built only when setPresentation first says which layout: a bar that learns its width from
    // its first layout builds them once, for that width, rather than once for a guess and again as it is laid out.
    bool waitsForPresentation = false;
    double playbackSpeedTriggerWidth = 72;
    double playbackSpeedPopupWidth = 96;
  };

  // `services` may be absent: then play/pause toggles the timeline and there is no player.
  TransportControlsView(TimelineState& state, TimelineBarServices* services, Options options,
                        QWidget* parent = nullptr);
  ~TransportControlsView() override;

  // "▐▐" when not shuttling, else the direction and the whole rate: "▶ 2×", "◀ 8×".
  static QString shuttleBadgeLabel(double shuttleSpeed);

  TransportControlsPresentation presentation() const { return m_options.presentation; }
  // Rebuilds the bar in the other layout (or builds it, for a bar that waits for its presentation); the overflow
  // menu's state is kept. True when it built the controls.
  bool setPresentation(TransportControlsPresentation presentation);
  // Playing as the bar shows it: the editor's transport when there is an editor, else the timeline's.
  bool isPlaying() const;
  bool isMuted() const;

  bool isOverflowPresented() const { return m_isOverflowPresented; }
  void setOverflowPresented(bool presented);
  // The overflow menu's content, as the popup shows it.
  QWidget* makeOverflowMenu();

  // Actions of the buttons and rows.
  void togglePlayPause();
  void goToBeginning();
  void goToEnd();
  void toggleMute();
  void toggleLoop();

  // Buttons of the current layout; absent when the layout has none.
  VornFoundation::GlyphButton* button(const QString& accessibilityLabelPrefix) const;
  VornFoundation::GlyphButton* playPauseButton() const { return m_playPause; }
  VornFoundation::GlyphButton* muteButton() const { return m_mute; }
  VornFoundation::GlyphButton* loopButton() const { return m_loop; }
  VornFoundation::GlyphButton* overflowButton() const { return m_overflow; }
  QLabel* shuttleBadge() const { return m_badge; }
  PlaybackSpeedPicker* speedPicker() const { return m_speed; }
  TimecodeReadout* timecodeReadout() const { return m_readout; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void placeBadge();
  VornFoundation::GlyphButton* glyph(const QString& symbol, double glyphSize, const QString& label,
                                     std::function<void()> action);

  TimelineState& m_state;
  QPointer<TimelineBarServices> m_services;
  QPointer<PlayerController> m_player;
  Options m_options;
  bool m_isOverflowPresented = false;

  QWidget* m_content = nullptr;
  QWidget* m_playWrapper = nullptr;
  VornFoundation::GlyphButton* m_playPause = nullptr;
  VornFoundation::GlyphButton* m_loop = nullptr;
  VornFoundation::GlyphButton* m_mute = nullptr;
  VornFoundation::GlyphButton* m_overflow = nullptr;
  VornFoundation::Popup* m_overflowPopup = nullptr;
  QLabel* m_badge = nullptr;
  PlaybackSpeedPicker* m_speed = nullptr;
  TimecodeReadout* m_readout = nullptr;
};

}  // namespace vorn
