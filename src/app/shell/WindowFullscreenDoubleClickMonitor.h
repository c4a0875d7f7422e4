#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;

namespace vorn {

// What a window's interaction layers make of a point: nothing (`base`), or one of their surfaces or
// backdrops, which then takes the click.
enum class WindowClickDisposition { base, surface };

enum class WindowFullscreenClickAction { none, fillVisibleScreen };

// A double click in the top band of the main window, where no in-app surface takes it, makes the
// window fill its screen's available area and goes no further; every other click passes on. Watches
// the application's mouse presses while it lives.
class WindowFullscreenDoubleClickMonitor : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTitleBandHeight = 48;

  using DispositionAt = std::function<WindowClickDisposition(QPoint windowPosition)>;

  explicit WindowFullscreenDoubleClickMonitor(QWidget* window, QObject* parent = nullptr);
  ~WindowFullscreenDoubleClickMonitor() override;

  // The window interaction coordinator's answer for a point; without one every point is `base`.
  void setDispositionProvider(DispositionAt provider) { m_dispositionAt = std::move(provider); }

  // The decision for one left press `distanceFromTop` points below the window's top edge.
  static WindowFullscreenClickAction decide(WindowClickDisposition disposition, int clickCount, double distanceFromTop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_window;
  DispositionAt m_dispositionAt;
};

}  // namespace vorn
