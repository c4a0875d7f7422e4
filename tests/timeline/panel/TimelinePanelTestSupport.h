#pragma once

#include "TrackRowTestSupport.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "editor/TimelineState.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::test {

inline Track panelTrack(Track::TrackType type, const QString& name, QList<Clip> clips = {}) {
  return trackOf(type).named(name).holding(std::move(clips));
}

// A scheduler whose jobs run only when the test moves its clock on. Its name differs from the shared
// test::ManualScheduler, which other tests of this executable use: two classes of one name in one program break
// the one-definition rule, and the linker keeps one class's out-of-line members for both.
class PanelScheduler {
 public:
  struct Job {
    std::chrono::milliseconds due;
    std::function<void()> run;
  };
  std::chrono::milliseconds now{0};
  std::vector<Job> jobs;

  auto function() {
    return [this](std::chrono::milliseconds delay, std::function<void()> job) {
      jobs.push_back({now + delay, std::move(job)});
    };
  }
  void advance(std::chrono::milliseconds by) {
    now += by;
    std::vector<Job> due;
    std::erase_if(jobs, [&](Job& job) {
      if (job.due > now) return false;
      due.push_back(std::move(job));
      return true;
    });
    for (Job& job : due) job.run();
  }
};

// An editor stand-in around a timeline panel shown in its own window: the timeline records one undo step per
// commit, and the window has an interaction coordinator so popups and modals can cover the panel.
class PanelFixture {
 public:
  explicit PanelFixture(QList<Track> tracks, QSize size = {1288, 480}) {
    state = makeState(std::move(tracks));
    state->onWillMutate = [this] {
      history.push_back(state->timeline());
      return true;
    };
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new TimelineView(*state, services, true, false, window.get());
    layout->addWidget(view);
    coordinator = new VornFoundation::WindowInteractionCoordinator(window.get());
    VornFoundation::WindowInteractionRegistry::registerCoordinator(coordinator, window.get());
    window->show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window.get());
  }

  void undo() {
    state->replaceTimeline(history.back());
    history.pop_back();
  }

  QStringList trackNames() const {
    QStringList names;
    for (const Track& track : state->timeline().tracks) names << track.name;
    return names;
  }

  QWindow* handle() const { return window->windowHandle(); }
  // A point of the timeline area in window coordinates.
  QPointF areaPoint(double x, double y) const { return view->frameStore().frame.topLeft() + QPointF(x, y); }

  // Covers a window rectangle with a popup's surface.
  void coverWithPopup(const QRectF& rect) {
    coordinator->setSurface(rect, QUuid::createUuid(), QUuid::createUuid(), VornFoundation::InteractionLevel::popup,
                            window.get());
  }

  FakeTrackRowServices services;
  std::unique_ptr<TimelineState> state;
  std::vector<Timeline> history;
  std::unique_ptr<QWidget> window;
  VornFoundation::WindowInteractionCoordinator* coordinator = nullptr;
  TimelineView* view = nullptr;
};

}  // namespace vorn::test
