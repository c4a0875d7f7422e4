#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace vorn {

// Whether the signed-in account's plan is a paid one, and the way to the plans, as the editor's views read them.
// The application state implements it; views that price or gate AI work (the generation panel) hold one and follow
// its signals. Main thread.
class PaidPlanSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual bool hasPaidPlan() const = 0;
  // Whether the plans dialog is being prepared (its data loading).
  virtual bool isLoadingPlansDialog() const = 0;
  // Sends the user to sign-in when nobody is signed in, else opens the plans dialog on its plans.
  virtual QCoro::Task<void> openPlansDialog() = 0;

 Q_SIGNALS:
  // Sent whenever the plan may differ; readers read hasPaidPlan() again.
  void paidPlanChanged();
  void plansDialogLoadingChanged();
};

}  // namespace vorn
