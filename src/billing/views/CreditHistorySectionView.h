#pragma once

#include "billing/CreditHistory.h"

#include <QList>
#include <QWidget>

namespace vorn {

class CreditHistoryRowView;

// One day of the credits history: a 36-point header with the day's title on a dark wash, then the day's rows. The
// list makes it only once the day scrolls into view.
class CreditHistorySectionView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeaderHeight = 36;

  explicit CreditHistorySectionView(CreditHistorySection section, QWidget* parent = nullptr);

  const CreditHistorySection& section() const { return m_section; }
  const QList<CreditHistoryRowView*>& rowViews() const { return m_rows; }
  // The header and every row.
  static int heightFor(const CreditHistorySection& section);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CreditHistorySection m_section;
  QList<CreditHistoryRowView*> m_rows;
};

}  // namespace vorn
