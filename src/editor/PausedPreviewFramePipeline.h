#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Renders the program monitor's picture while the timeline is paused. Only the newest request is kept;
// one driver renders at a time, and every render draws a sequence number so that a result older than
// the one on screen is dropped. A request that comes while a render runs hurries that render (the playhead has
// left its time: it may finish from a nearer frame it has reached) and is rendered next. Live stills of the editor
// draw from the same sequence and pass the same acceptance rule (`offer`). Main thread only.
class PausedPreviewFramePipeline {
 public:
  struct Request {
    double seconds = 0;
    int tierReduction = 0;
    // A still near the time will do (the playhead is being dragged).
    bool nearby = false;
  };
  using Produce =
      std::function<void(double seconds, int tierReduction, bool nearby, std::function<void(std::optional<QImage>)>)>;
  using Present = std::function<void(const QImage&)>;
  using Hurry = std::function<void()>;

  PausedPreviewFramePipeline(Produce produce, Present present, Hurry hurry = {});
  ~PausedPreviewFramePipeline();
  // Renders in flight refer back to the pipeline: it stays where it was made.
  PausedPreviewFramePipeline(const PausedPreviewFramePipeline&) = delete;
  PausedPreviewFramePipeline& operator=(const PausedPreviewFramePipeline&) = delete;

  // Replaces the pending request; starts the driver unless one runs.
  void request(double seconds, int tierReduction, bool nearby = false);
  // The acceptance rule for a still rendered under `sequence`: suspended, out of order, shown or missed.
  void offer(std::uint64_t sequence, const std::optional<QImage>& image);
  // The sequence number of a render that starts now.
  std::uint64_t drawSequence() { return ++nextSequence; }

  bool isDriving() const { return m_driving; }

  std::uint64_t nextSequence = 0;
  std::uint64_t lastDisplayedSequence = 0;
  std::optional<Request> pending;
  bool isSuspended = false;
  int missCount = 0;
  int outOfOrderDropCount = 0;
  int deliveredCount = 0;
  int suspendedDropCount = 0;
  int driversStarted = 0;

 private:
  void drive();

  Produce m_produce;
  Present m_present;
  Hurry m_hurry;
  bool m_driving = false;
  // Lets a render that completes after the pipeline is gone find out.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vorn
