#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class DisplayLink;

// Frame pacing and view refresh rates of the canvas, for the performance heads-up display. While enabled it takes
// the target time of every display refresh, keeps the last 480 frame intervals and publishes the frame rate, the
// frame-time percentiles and the per-second rates of the counters that canvas views bump, every 0.5 s of display
// time. Disabled it runs no display link and shows zeros, except the card counts and the last interaction. The
// editor owns one per open project, created disabled; nothing of it is saved. Main thread only.
class CanvasPerfMonitor : public QObject {
  Q_OBJECT

 public:
  // Starts a display link that calls `tick` with the target time (seconds) of each refresh on the main thread, or
  // none when there is no screen to pace it.
  using LinkFactory = std::function<std::unique_ptr<DisplayLink>(std::function<void(double)> tick)>;

  static constexpr int kFrameWindow = 480;
  static constexpr double kFlushInterval = 0.5;

  // Plain counts since the last flush. Views bump them inside their own drawing without causing a refresh, and
  // only while the monitor is enabled.
  struct Counters {
    int cardBodies = 0;
    int hostBodies = 0;
    int layerBodies = 0;
    int boardBodies = 0;
    int backdropBodies = 0;
    int doodleBodies = 0;
    int displayListBuilds = 0;
    int cullCacheHits = 0;
    int cullCacheMisses = 0;
  };

  // Published values; the display redraws when changed() fires.
  struct Statistics {
    double fps = 0;
    double frameTimeMsP50 = 0;
    double frameTimeMsP95 = 0;
    double frameTimeMsP99 = 0;
    int visibleCardCount = 0;
    int totalCardCount = 0;
    double cullQueryMsLast = 0;
    double cullQueryMsP95 = 0;
    double cardBodiesPerSecond = 0;
    double hostBodiesPerSecond = 0;
    double layerBodiesPerSecond = 0;
    double boardBodiesPerSecond = 0;
    double backdropBodiesPerSecond = 0;
    double doodleBodiesPerSecond = 0;
    double displayListBuildsPerSecond = 0;
    double cullCacheHitRate = 0;
    int admittedCardCount = 0;
    int pendingAdmissionCount = 0;
    QString lastInteraction = QStringLiteral("idle");

    friend bool operator==(const Statistics&, const Statistics&) = default;
  };

  // A main-thread display link on the primary screen; none without a screen.
  static LinkFactory standardLinkFactory();

  explicit CanvasPerfMonitor(LinkFactory linkFactory = standardLinkFactory(), QObject* parent = nullptr);
  ~CanvasPerfMonitor() override;

  const Statistics& statistics() const { return m_stats; }

  bool isEnabled() const { return m_isEnabled; }
  // Switching on starts sampling from empty; switching off stops the link and zeroes what it measured. Storing the
  // current value does nothing.
  void setEnabled(bool enabled);
  // The keyboard shortcut's action.
  void toggleEnabled() { setEnabled(!m_isEnabled); }

  // Set by the canvas board from the canvas state: "idle", "pan" or "zoom".
  void setLastInteraction(const QString& interaction);
  void setCardCounts(int visible, int total);
  void setAdmissionCounts(int admitted, int pending);
  // One cull query of `milliseconds`; its percentile is published at the next flush.
  void recordCullQuery(double milliseconds);

  Counters& counters() { return m_counters; }
  const Counters& counters() const { return m_counters; }
  const std::vector<double>& frameIntervals() const { return m_frameIntervals; }
  bool hasDisplayLink() const { return m_displayLink != nullptr; }

  // One display refresh whose frame is shown at `timestamp` seconds.
  void recordFrame(double timestamp);
  // Publishes the window's statistics and the rates of the `elapsed` seconds since the last flush.
  void flushStatistics(double elapsed);

 Q_SIGNALS:
  // A published value changed.
  void changed();
  void isEnabledChanged(bool enabled);

 private:
  void start();
  void stop();
  void flushRates(double elapsed);
  void publish(const Statistics& next);

  LinkFactory m_linkFactory;
  Statistics m_stats;
  bool m_isEnabled = false;
  Counters m_counters;
  std::vector<double> m_frameIntervals;
  std::vector<double> m_cullQueryIntervals;
  double m_lastFrameTimestamp = 0;
  double m_lastStatFlush = 0;
  std::unique_ptr<DisplayLink> m_displayLink;
};

}  // namespace vorn
