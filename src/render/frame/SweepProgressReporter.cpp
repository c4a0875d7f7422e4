/*
 * Turns the sweep's callbacks into one registry item at a time: starting or resuming opens a
 * ticket, progress updates it, and finishing, dropping or pausing ends it. The highest fraction
 * reached is kept apart from the ticket, which is how it survives a pause.
 */
#include "render/frame/SweepProgressReporter.h"

#include <algorithm>

namespace vorn {

WorkActivitySweepReporter::WorkActivitySweepReporter(WorkActivityRegistry* registry, QString label)
    : m_registry(registry), m_label(std::move(label)) {}

void WorkActivitySweepReporter::beginTicket() {
  m_ticket = m_registry ? m_registry->begin(m_label, m_lastFraction) : nullptr;
}

void WorkActivitySweepReporter::sweepStarted() {
  m_lastFraction = 0;
  beginTicket();
}

void WorkActivitySweepReporter::sweepResumed(std::int64_t completed, std::int64_t planned) {
  const double fraction = planned > 0 ? static_cast<double>(completed) / static_cast<double>(planned) : 0.0;
  // A pass paused at 0.6 and resumed with 50 of 100 done reopens at 0.6, not 0.5.
  m_lastFraction = std::max(m_lastFraction, fraction);
  beginTicket();
}

void WorkActivitySweepReporter::sweepProgressed(double fraction) {
  m_lastFraction = std::max(m_lastFraction, fraction);
  if (m_ticket && m_registry) m_registry->update(*m_ticket, m_lastFraction);
}

// The item is ended explicitly: a dropped ticket only leaves the list on a later main-thread turn.
void WorkActivitySweepReporter::endTicket() {
  if (m_ticket && m_registry) m_registry->end(*m_ticket);
  m_ticket.reset();
}

void WorkActivitySweepReporter::sweepFinished() {
  if (m_ticket && m_registry) m_registry->update(*m_ticket, 1.0);
  endTicket();
  m_lastFraction = 0;
}

void WorkActivitySweepReporter::sweepDropped() {
  endTicket();
  m_lastFraction = 0;
}

// Keeps m_lastFraction, unlike finishing or dropping, so that sweepResumed can continue from it.
void WorkActivitySweepReporter::sweepPaused() { endTicket(); }

}  // namespace vorn
