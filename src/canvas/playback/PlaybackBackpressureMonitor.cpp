/*
 * Turns per-tick timings and missed cards into a degradation rung that moves at most one step per
 * sample. After each change the rung holds for the settle time, so a single slow tick cannot run
 * through several rungs.
 */
#include "canvas/playback/PlaybackBackpressureMonitor.h"

#include <algorithm>
#include <cmath>

namespace vorn {

PlaybackDegradationRung PlaybackBackpressureMonitor::record(const PlaybackTickSample& sample) {
  const double decodeBudget = sample.frameDuration - sample.decodeWallTime;
  const double encodeBudget = sample.frameDuration - sample.lastGPUTime;
  m_lastDecodeBudget = decodeBudget;
  m_lastEncodeBudget = encodeBudget;
  m_lastTickTime = sample.time;

  const double windowStart = sample.time - 1.0;
  // A miss exactly 1.0 old is still kept. Each missed card adds its own timestamp, so three cards
  // missed in one tick count as three.
  std::erase_if(m_missTimestamps, [windowStart](double t) { return t < windowStart; });
  if (sample.missedCards >= 1) m_missTimestamps.insert(m_missTimestamps.end(), sample.missedCards, sample.time);

  const double elapsed = sample.time - m_rungEnteredAt;
  const bool settling = elapsed < m_settleTime;

  // A budget that is not a number says nothing about pressure.
  double tightest = std::numeric_limits<double>::quiet_NaN();
  for (const double budget : {decodeBudget, encodeBudget}) {
    if (!std::isnan(budget) && (std::isnan(tightest) || budget < tightest)) tightest = budget;
  }
  const bool pressure = sample.missedCards >= 1 || (!std::isnan(tightest) && tightest < 0);
  if (pressure && !settling && m_rung != PlaybackDegradationRung::halveDisplayCadence) {
    m_rung = escalated(m_rung);
    m_rungEnteredAt = sample.time;
  }
  // Cannot follow an escalation in the same call: it needs no misses and both budgets above zero,
  // which rules out pressure. A NaN budget fails the comparison, so it blocks relaxing, and a
  // budget of exactly 0 moves the rung neither way.
  if (decodeBudget > 0 && encodeBudget > 0 && sample.missedCards == 0 && !settling &&
      m_rung != PlaybackDegradationRung::healthy) {
    m_rung = relaxed(m_rung);
    m_rungEnteredAt = sample.time;
  }
  return m_rung;
}

void PlaybackBackpressureMonitor::setRung(PlaybackDegradationRung rung, double now) {
  // Setting the current rung again does not restart the settle time.
  if (rung == m_rung) return;
  m_rung = rung;
  m_rungEnteredAt = now;
}

PlaybackBackpressureSnapshot PlaybackBackpressureMonitor::snapshot() const {
  const double sinceChange = m_lastTickTime - m_rungEnteredAt;
  return PlaybackBackpressureSnapshot{m_rung, static_cast<double>(m_missTimestamps.size()), m_lastDecodeBudget,
                                      m_lastEncodeBudget, sinceChange >= 0 ? sinceChange : 0.0};
}

}  // namespace vorn
