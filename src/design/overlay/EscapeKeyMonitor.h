#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace vorn::VornFoundation {

// Catches the Escape key for one widget's window: while the widget is shown, a key press of Escape delivered to
// any widget of that same window runs `onEscape` and goes no further (even without an action). Keys of other
// windows and other keys pass untouched. Lives as a child of the widget.
class EscapeKeyMonitor final : public QObject {
 public:
  static EscapeKeyMonitor* attach(QWidget* widget, std::function<void()> onEscape);
  ~EscapeKeyMonitor() override;

  void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
  void setEnabled(bool enabled) { m_enabled = enabled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  EscapeKeyMonitor(QWidget* widget, std::function<void()> onEscape);

  QWidget* m_widget;
  std::function<void()> m_onEscape;
  bool m_enabled = true;
};

}  // namespace vorn::VornFoundation
