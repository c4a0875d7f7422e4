#pragma once

#include <QObject>

namespace vorn {

// Whether the signed-in account's plan is a paid one, as the editor's views read it. The application state
// implements it; views that price or gate AI work (the generation panel) hold one and follow paidPlanChanged().
// Main thread.
class PaidPlanSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual bool hasPaidPlan() const = 0;

 Q_SIGNALS:
  // Sent whenever the plan may differ; readers read hasPaidPlan() again.
  void paidPlanChanged();
};

}  // namespace vorn
