// The project list at 1440 × 900 over 2,000 projects whose cards show decoded 768-pixel thumbnails, scrolled
// a page at a time: each step scrolls and lets the list paint the new page once, into its backing store as on
// screen. Its floor paints the thumbnails of the cards then
// in view straight into their covers with QPainter. The goal is at most 2 times the floor and under 16 ms a
// step. Run: bench_projects --benchmark_filter=ProjectListGrid
#include "projects/ProjectCard.h"
#include "projects/ProjectListView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

constexpr QSize kWindow(1440, 900);
constexpr int kProjects = 2000;

// Widgets need an application; the benchmark main makes none.
void ensureProjectListBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_projects";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

QImage benchThumbnail() {
  QImage image(768, 432, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 768, 432);
  gradient.setColorAt(0, QColor(60, 90, 120));
  gradient.setColorAt(1, QColor(140, 60, 70));
  painter.fillRect(image.rect(), gradient);
  return image;
}

struct BenchList {
  std::unique_ptr<ProjectListState> state;
  std::unique_ptr<ProjectListView> view;
  QScrollBar* scrollBar = nullptr;
};

BenchList makeBenchList() {
  QList<ProjectStub> projects;
  projects.reserve(kProjects);
  for (int i = 0; i < kProjects; ++i) {
    ProjectStub stub;
    stub.name = QStringLiteral("Reel %1").arg(i);
    stub.id = QUuid::createUuidV5(QUuid(), stub.name);
    stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(stub.name));
    stub.libraryID = ProjectStub::LibraryID::make(stub.id, stub.url);
    stub.lastOpened = QStringLiteral("MAR 05");
    stub.resolution = {1920, 1080};
    projects.append(stub);
  }
  BenchList list;
  list.state = std::make_unique<ProjectListState>(ProjectListState::Actions{}, nullptr, std::move(projects));
  ProjectListView::Options options;
  const QImage thumbnail = benchThumbnail();
  options.thumbnailLoader = [thumbnail](const ProjectStub&, std::function<void(QImage)> done) { done(thumbnail); };
  list.view = std::make_unique<ProjectListView>(list.state.get(), std::move(options));
  list.view->resize(kWindow);
  // Shown without a window on screen, it still has a backing store: the events after a scroll paint it once,
  // as on screen (a render() on top would paint every card a second time).
  list.view->setAttribute(Qt::WA_DontShowOnScreen);
  list.view->show();
  QApplication::processEvents();
  list.scrollBar = list.view->findChild<QScrollArea*>()->verticalScrollBar();
  return list;
}

// Counts the paints the project cards receive.
struct PaintCounter : QObject {
  qint64 count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && qobject_cast<ProjectCard*>(watched)) ++count;
    return false;
  }
};

void nextPage(QScrollBar* scrollBar) {
  const int next = scrollBar->value() + scrollBar->pageStep();
  scrollBar->setValue(next > scrollBar->maximum() ? 0 : next);
}

void ProjectListGridPageStep(benchmark::State& state) {
  ensureProjectListBenchApplication();
  BenchList list = makeBenchList();
  PaintCounter cards;
  qApp->installEventFilter(&cards);
  qsizetype built = 0;
  for (auto _ : state) {
    nextPage(list.scrollBar);
    QApplication::processEvents();
    built = list.view->resultItems().size();
  }
  qApp->removeEventFilter(&cards);
  state.counters["built items"] = double(built);
  // About a page of cards (6 × 4 to 5) when each is painted once a step.
  state.counters["card paints per step"] = double(cards.count) / double(state.iterations());
}
BENCHMARK(ProjectListGridPageStep)->Unit(benchmark::kMillisecond);

void ProjectListGridFloor(benchmark::State& state) {
  ensureProjectListBenchApplication();
  BenchList list = makeBenchList();
  const QImage thumbnail = benchThumbnail();
  QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
  qsizetype drawn = 0;
  for (auto _ : state) {
    // The scroll and the covers of the cards now in view are outside the timing.
    state.PauseTiming();
    nextPage(list.scrollBar);
    QApplication::processEvents();
    QList<QRect> covers;
    for (QWidget* item : list.view->resultItems()) {
      const QRect card(item->mapTo(list.view.get(), QPoint()), item->size());
      if (card.intersects(list.view->rect())) covers.append(card.adjusted(0, 0, 0, -card.height() * 36 / 100));
    }
    state.ResumeTiming();
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& cover : covers) painter.drawImage(cover, thumbnail);
    painter.end();
    drawn = covers.size();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["thumbnails"] = double(drawn);
}
BENCHMARK(ProjectListGridFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
