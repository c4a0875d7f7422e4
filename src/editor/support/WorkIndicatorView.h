#pragma once

#include "design/controls/ActivityRing.h"
#include "editor/support/WorkIndicatorModel.h"
#include "platform/WorkActivityRegistry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class RingSpin;
}

class WorkIndicatorList;

// The small ring among the timeline's controls that shows the editor's running work: dimmed when nothing runs,
// turning when running work tells no fraction, filling with the first reported fraction, with a pip when more
// than one task runs. A click opens a list of the tasks with their percentages and bars. Work shows only once it
// has run for the registry's reveal delay: the view sleeps on a single-shot timer until the next item comes of
// age instead of polling, and hears every other change from the registry. The timeline view makes one over the
// editor's registry. Main thread.
class WorkIndicatorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  static constexpr double kRingDiameter = 14;
  static constexpr double kRingLineWidth = 1.5;
  static constexpr double kIdleOpacity = 0.16;
  static constexpr int kListWidth = 232;
  static constexpr int kListOffset = 32;

  explicit WorkIndicatorView(WorkActivityRegistry* registry, QWidget* parent = nullptr);
  ~WorkIndicatorView() override;

  const WorkIndicatorModel& model() const { return m_model; }
  // The ring as drawn now (its value is the animation's target).
  VornFoundation::Surface::ActivityRingOptions ringOptions() const;
  std::optional<QString> helpText() const;
  QString accessibilityValue() const;

  bool isShowingList() const { return m_isShowingList; }
  void setShowingList(bool showing);
  // The open list, none while closed.
  WorkIndicatorList* list() const { return m_list; }
  // Armed while a registered item is still too young to show, for the instant it comes of age.
  const QTimer* revealTimer() const { return m_revealTimer; }

  QSize sizeHint() const override;

 public Q_SLOTS:
  // What the reveal timer runs: shows the work that has come of age and sleeps until the next.
  void revealDueWork();

 Q_SIGNALS:
  void modelChanged();
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void registryChanged();
  void refresh();
  void scheduleReveal();
  void applyModel(bool animated);
  void placeList();

  QPointer<WorkActivityRegistry> m_registry;
  WorkIndicatorModel m_model;
  QList<WorkActivityRegistry::Item> m_visible;
  bool m_isShowingList = false;
  bool m_pressed = false;
  double m_shownFraction = 0;
  QTimer* m_revealTimer;
  QVariantAnimation* m_fractionAnimation;
  VornFoundation::RingSpin* m_spin;
  QPointer<WorkIndicatorList> m_list;
};

// The list of running work under the indicator: one row per visible item with its label, its percentage and a
// thin bar. It lives in the indicator's window, above the other views.
class WorkIndicatorList : public QWidget {
  Q_OBJECT

 public:
  explicit WorkIndicatorList(QWidget* parent = nullptr);
  void setItems(const QList<WorkActivityRegistry::Item>& items);
  int rowCount() const { return static_cast<int>(m_items.size()); }
  // The percentage text of each row, in order.
  QStringList percentageTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<WorkActivityRegistry::Item> m_items;
  QVBoxLayout* m_rows;
};

}  // namespace vorn
