#pragma once

#include "billing/CreditHistory.h"

#include <QWidget>

namespace vorn {

// One row of the credits history, 62 points tall: the kind's symbol in a tinted circle, the title over the detail
// line (the reason, and "· Job …" when the movement belongs to a job), the time, and the signed amount coloured by
// its sign, with a hairline along the bottom. Screen readers read it as one element: title, detail, time and amount.
class CreditHistoryRowView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 62;

  explicit CreditHistoryRowView(CreditHistoryRow row, QWidget* parent = nullptr);

  const CreditHistoryRow& row() const { return m_row; }
  QSize sizeHint() const override { return {480, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CreditHistoryRow m_row;
};

}  // namespace vorn
