#pragma once

#include "editor/CanvasSearchMatcher.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vorn {

// The canvas search of one open project: whether the dialog is shown, the query, the current results
// and the highlighted row. The editor owns it and refreshes the results when it opens the search; the
// search overlay binds to it. Setters notify only on change. Main thread only.
class CanvasSearchState : public QObject {
  Q_OBJECT

 public:
  explicit CanvasSearchState(QObject* parent = nullptr);
  ~CanvasSearchState() override;

  bool isPresented() const { return m_isPresented; }
  void setPresented(bool presented);
  const QString& query() const { return m_query; }
  // A different query starts the highlight over at the first row; results are not recomputed here.
  void setQuery(const QString& query);
  qint64 selectedIndex() const { return m_selectedIndex; }
  void setSelectedIndex(qint64 index);
  bool shouldRevealSelectedResult() const { return m_shouldRevealSelectedResult; }
  void setShouldRevealSelectedResult(bool reveal);
  const QList<CanvasSearchMatcher::Result>& results() const { return m_results; }
  // Does not touch the selection: callers follow it with clampSelection().
  void setResults(const QList<CanvasSearchMatcher::Result>& results);

  // The highlighted result, with the index clamped into the results on read.
  std::optional<CanvasSearchMatcher::Result> selectedResult() const;
  void selectNextResult();
  void selectPreviousResult();
  void select(qint64 index, bool reveal);
  void clampSelection();

 Q_SIGNALS:
  void isPresentedChanged();
  void queryChanged();
  void selectedIndexChanged();
  void shouldRevealSelectedResultChanged();
  void resultsChanged();

 private:
  void resetSelection();

  bool m_isPresented = false;
  QString m_query;
  qint64 m_selectedIndex = 0;
  bool m_shouldRevealSelectedResult = false;
  QList<CanvasSearchMatcher::Result> m_results;
};

}  // namespace vorn
