#pragma once

#include "billing/CreditHistory.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace vorn {

class CreditHistorySectionView;
class CreditHistoryStatusView;

// The credits history's scrolling list: the day sections, then a footer for "loading more" or a failed page, on a
// rounded raised wash. Lazy: a day's view is made only once the day scrolls into view, so a long ledger costs only
// what has been looked at. Each time the row named as the last one comes into view, the list tells its owner, which
// decides whether to load another page; a row that stays in view is not reported again.
class CreditHistoryListView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFooterMinimumHeight = 54;

  struct Footer {
    QString message;
    QString systemImage;
    friend bool operator==(const Footer&, const Footer&) = default;
  };

  explicit CreditHistoryListView(QWidget* parent = nullptr);

  // What to list; the views of days whose rows are unchanged are kept.
  void setContent(const QList<CreditHistorySection>& sections, const std::optional<QString>& lastRowID,
                  const std::optional<Footer>& footer);
  // Called with the last row when it comes into view.
  std::function<void(const CreditHistoryRow& row)> onLastRowShown;

  // The day views made so far, in list order.
  QList<CreditHistorySectionView*> madeSections() const;
  // The footer's status view while it shows one.
  CreditHistoryStatusView* footer() const;
  QScrollArea* scrollArea() const { return m_scroll; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void relayout();

  QScrollArea* m_scroll;
  QWidget* m_content;
  QList<CreditHistorySection> m_sections;
  std::optional<QString> m_lastRowID;
  QMap<QDate, QPointer<CreditHistorySectionView>> m_views;
  CreditHistoryStatusView* m_footer = nullptr;
  // The rows in view after the last layout, so that a row is reported only as it comes into view.
  QSet<QString> m_rowsInView;
  bool m_laying = false;
};

}  // namespace vorn
