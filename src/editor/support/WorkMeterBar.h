#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vorn {

// A thin horizontal progress bar: a faint full-width track with a fill from the left to `value`, or, when
// indeterminate, a short segment sweeping across while shown. The work indicator's list draws one under every
// running task.
class WorkMeterBar : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    double value = 0;  // 0 to 1; clamped, NaN counts as 0
    bool indeterminate = false;
    double height = 3;
  };

  explicit WorkMeterBar(const Options& options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setOptions(const Options& options);
  bool isSweeping() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateSweep();

  Options m_options;
  QVariantAnimation* m_sweep;
  double m_sweepPosition = 0;
};

}  // namespace vorn
