#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

namespace vorn {

// The process-wide record of which card playback sessions are playing. Sessions report each start and
// stop; open editors ask whether any card plays (their idle work waits while one does) and hear about
// every reported edge. Sessions are held weakly, so one released without reporting its stop stops
// counting at the next query. Main thread only.
class CardPlaybackActivityRegistry {
 public:
  using EdgeObserver = std::function<void()>;

  struct WeakSession {
    QPointer<QObject> object;
  };

  static CardPlaybackActivityRegistry& shared();

  // Records the session as playing or stopped, then runs every edge observer once, changed or not.
  void setPlaying(bool playing, QObject* session);
  // One callback per owner; registering again replaces the owner's earlier callback.
  void addEdgeObserver(const void* owner, EdgeObserver callback);
  void removeEdgeObserver(const void* owner);
  // Drops sessions that are gone, then answers whether any still plays.
  bool hasActivePlayback();

  qsizetype playingCount() const { return m_playing.size(); }

  CardPlaybackActivityRegistry() = default;
  CardPlaybackActivityRegistry(const CardPlaybackActivityRegistry&) = delete;
  CardPlaybackActivityRegistry& operator=(const CardPlaybackActivityRegistry&) = delete;

 private:
  QHash<const void*, WeakSession> m_playing;
  QHash<const void*, EdgeObserver> m_edgeObservers;
};

}  // namespace vorn
