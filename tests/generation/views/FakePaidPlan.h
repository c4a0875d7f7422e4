#pragma once

#include "editor/PaidPlanSource.h"

namespace vorn::test {

// A plan the test sets: paid or not, and whether the plans dialog is being prepared. Opening the plans counts the
// presses and marks the dialog as loading, as the application's plans flow does while it fetches.
class FakePaidPlan : public PaidPlanSource {
 public:
  explicit FakePaidPlan(bool paid = true) : m_paid(paid) {}

  bool hasPaidPlan() const override { return m_paid; }
  bool isLoadingPlansDialog() const override { return m_loading; }
  QCoro::Task<void> openPlansDialog() override {
    ++openCount;
    setLoading(true);
    co_return;
  }

  void setPaid(bool paid) {
    m_paid = paid;
    Q_EMIT paidPlanChanged();
  }
  void setLoading(bool loading) {
    m_loading = loading;
    Q_EMIT plansDialogLoadingChanged();
  }

  int openCount = 0;

 private:
  bool m_paid;
  bool m_loading = false;
};

}  // namespace vorn::test
