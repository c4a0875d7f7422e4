#include "export/options/ExportTimelineTransport.h"

#include "editor/EditorPlayer.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Within this much of the end, Play starts over rather than stopping again at once.
constexpr double kTransportEndTolerance = 0.05;

}  // namespace

double ExportTimelineTransport::shownTime() const {
  if (!m_isPlaying && m_pausedTime) return *m_pausedTime;
  if (!m_player) return 0;
  const double time = m_player->currentTime();
  return std::isfinite(time) && time >= 0 ? time : 0;
}

double ExportTimelineTransport::length(std::optional<double> itemDuration, double screenDuration) {
  if (itemDuration && std::isfinite(*itemDuration) && *itemDuration > 0) return *itemDuration;
  return screenDuration;
}

void ExportTimelineTransport::seek(double seconds) {
  if (m_player) {
    m_player->pause();
    m_player->seek(seconds, PreviewSeekPrecision::exact);
  }
  m_pausedTime = seconds;
}

void ExportTimelineTransport::togglePlay(double length, bool playerIsRunning) {
  if (!m_player || !m_player->isReady()) return;
  if (playerIsRunning) {
    m_player->pause();
    return;
  }
  if (length > 0 && m_player->currentTime() >= length - kTransportEndTolerance) {
    m_player->seek(0, PreviewSeekPrecision::exact);
  }
  m_player->play(m_player->playbackRate());
}

void ExportTimelineTransport::skip(double step, double length) {
  if (!m_player) return;
  double target = m_player->currentTime() + step;
  // A player with nothing loaded may report a time that is not a number; start from 0 then.
  if (!std::isfinite(target)) target = 0;
  const double upper = length > 0 ? length : target;
  target = std::max(std::min(target, upper), 0.0);
  m_player->seek(target, PreviewSeekPrecision::exact);
  if (!m_isPlaying) m_pausedTime = target;
}

void ExportTimelineTransport::playbackStatusChanged(bool playing) {
  m_pausedTime.reset();
  m_isPlaying = playing;
}

}  // namespace vorn
