#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>

namespace vorn {

// Lets the track lanes of a newly opened timeline show their initial content together: each lane
// registers, later reports that its content is ready, and `shouldReveal` turns true once every
// registered lane is ready or at the latest `timeout` after the first registration.
class TimelineTrackRevealCoordinator : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{2500};

  explicit TimelineTrackRevealCoordinator(std::chrono::milliseconds timeout = kDefaultTimeout,
                                          QObject* parent = nullptr);
  ~TimelineTrackRevealCoordinator() override;

  void registerTrack(const QUuid& trackID);
  void markReady(const QUuid& trackID);

  bool shouldReveal() const { return m_shouldReveal; }
  const QSet<QUuid>& registered() const { return m_registered; }
  const QSet<QUuid>& ready() const { return m_ready; }
  // The pending timeout, at most one; left set after it fired.
  const QTimer* timeoutTask() const { return m_timeoutTask; }
  std::chrono::milliseconds timeout() const { return m_timeout; }

 Q_SIGNALS:
  void shouldRevealChanged();
  void registeredChanged();
  void readyChanged();
  void timeoutTaskChanged();

 private:
  void setShouldReveal();

  bool m_shouldReveal = false;
  QSet<QUuid> m_registered;
  QSet<QUuid> m_ready;
  QPointer<QTimer> m_timeoutTask;
  const std::chrono::milliseconds m_timeout;
};

}  // namespace vorn
