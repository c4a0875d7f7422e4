#pragma once

#include <optional>

namespace vorn {

class EditorPlayer;

// The export screen's play, seek and skip rules over the editor's timeline player. It remembers where
// the user put the transport while stopped, so the bar shows that time until the player reports again.
class ExportTimelineTransport {
 public:
  explicit ExportTimelineTransport(EditorPlayer* player) : m_player(player) {}

  bool isPlaying() const { return m_isPlaying; }
  std::optional<double> pausedTime() const { return m_pausedTime; }

  // The time the bar shows: the remembered time while stopped, else the player's (0 when unusable).
  double shownTime() const;
  // The player's item length when known and positive, else the screen's duration.
  static double length(std::optional<double> itemDuration, double screenDuration);

  // Pauses the player and goes exactly to `seconds`, remembering it.
  void seek(double seconds);
  // Pauses a running player; otherwise plays at the player's rate, from the start when at the end.
  void togglePlay(double length, bool playerIsRunning);
  // Moves by `step` seconds within [0, length] (no upper bound when the length is unknown).
  void skip(double step, double length);
  // The player started or stopped; its own time is shown again.
  void playbackStatusChanged(bool playing);

 private:
  EditorPlayer* m_player;
  bool m_isPlaying = false;
  std::optional<double> m_pausedTime;
};

}  // namespace vorn
