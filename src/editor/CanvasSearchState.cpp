/*
 * Keeps the query, the results and the highlighted index of a search in step and announces real
 * changes through signals. Moves of the highlight write the index first and the reveal flag
 * second, through setters that stay silent when the value is unchanged. With no results, a move
 * becomes a reset to row 0 without a reveal. The index may lie beyond the list after the results
 * shrink, until clampSelection() or select() brings it back.
 */
#include "editor/CanvasSearchState.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

CanvasSearchState::CanvasSearchState(QObject* parent) : QObject(parent) {}

CanvasSearchState::~CanvasSearchState() { assertMainThread(); }

void CanvasSearchState::setPresented(bool presented) {
  assertMainThread();
  if (presented == m_isPresented) return;
  m_isPresented = presented;
  Q_EMIT isPresentedChanged();
}

// Slots on queryChanged() run before the highlight is reset, so they still see the old index.
void CanvasSearchState::setQuery(const QString& query) {
  assertMainThread();
  if (query == m_query) return;
  m_query = query;
  Q_EMIT queryChanged();
  setSelectedIndex(0);
  setShouldRevealSelectedResult(false);
}

void CanvasSearchState::setSelectedIndex(qint64 index) {
  assertMainThread();
  if (index == m_selectedIndex) return;
  m_selectedIndex = index;
  Q_EMIT selectedIndexChanged();
}

void CanvasSearchState::setShouldRevealSelectedResult(bool reveal) {
  assertMainThread();
  if (reveal == m_shouldRevealSelectedResult) return;
  m_shouldRevealSelectedResult = reveal;
  Q_EMIT shouldRevealSelectedResultChanged();
}

void CanvasSearchState::setResults(const QList<CanvasSearchMatcher::Result>& results) {
  assertMainThread();
  if (results == m_results) return;
  m_results = results;
  Q_EMIT resultsChanged();
}

// Clamps a copy and emits nothing: with 3 results and a stored index of 7, it returns the result
// at 2.
std::optional<CanvasSearchMatcher::Result> CanvasSearchState::selectedResult() const {
  if (m_results.isEmpty()) return std::nullopt;
  const qint64 last = m_results.size() - 1;
  return m_results.at(std::clamp<qint64>(m_selectedIndex, 0, last));
}

void CanvasSearchState::resetSelection() {
  setSelectedIndex(0);
  setShouldRevealSelectedResult(false);
}

void CanvasSearchState::selectNextResult() {
  assertMainThread();
  if (m_results.isEmpty()) return resetSelection();
  const qint64 count = m_results.size();
  // The remainder keeps the sign of the index; a negative index stays out of range until clamped.
  setSelectedIndex((m_selectedIndex + 1) % count);
  setShouldRevealSelectedResult(true);
}

// Adding count - 1 keeps the operand from going negative at row 0: with 4 results, (0 + 4 - 1) % 4
// = 3, the last row.
void CanvasSearchState::selectPreviousResult() {
  assertMainThread();
  if (m_results.isEmpty()) return resetSelection();
  const qint64 count = m_results.size();
  setSelectedIndex((m_selectedIndex + count - 1) % count);
  setShouldRevealSelectedResult(true);
}

void CanvasSearchState::select(qint64 index, bool reveal) {
  assertMainThread();
  if (m_results.isEmpty()) return resetSelection();
  setSelectedIndex(std::clamp<qint64>(index, 0, m_results.size() - 1));
  setShouldRevealSelectedResult(reveal);
}

void CanvasSearchState::clampSelection() {
  assertMainThread();
  if (m_results.isEmpty()) return resetSelection();
  setSelectedIndex(std::clamp<qint64>(m_selectedIndex, 0, m_results.size() - 1));
}

}  // namespace vorn
