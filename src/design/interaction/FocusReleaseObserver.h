#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace vorn::VornFoundation {

// Lets a text input give up the keyboard focus by itself: while active and on screen it watches its window's event
// stream (an application event filter) and calls `onRelease` when the user presses Escape in that window, which it
// consumes, or presses any mouse button in that window outside the field, which still goes on to its target. Clicks
// release only in windows with a registered interaction coordinator. The multi-line editor attaches one to itself
// and clears its focus on release.
class FocusReleaseObserver final : public QObject {
 public:
  // The observer lives as a child of `field`, whose rectangle is the area that keeps the focus.
  FocusReleaseObserver(QWidget* field, std::function<void()> onRelease, bool isActive = false);
  ~FocusReleaseObserver() override;

  void setOnRelease(std::function<void()> onRelease) { m_onRelease = std::move(onRelease); }
  bool isActive() const { return m_isActive; }
  // Turning it on while the field is on screen starts the watch; off stops it.
  void setActive(bool active);
  // Whether the application filter is installed.
  bool isWatching() const { return m_isWatching; }
  // Whether the release being reported (or the last one) came from Escape rather than a click.
  bool releasedByKey() const { return m_releasedByKey; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startWatching();
  void stopWatching();
  bool isOwnWindow(const QObject* receiver) const;

  QWidget* m_field;
  std::function<void()> m_onRelease;
  bool m_isActive = false;
  bool m_isWatching = false;
  bool m_releasedByKey = false;
};

}  // namespace vorn::VornFoundation
