// The Library grid of 10,000 image items at 1440 × 900, scrolled a page at a time and painted, next to its
// floor: the same visible thumbnails, decoded at display size once, painted straight with QPainter. The goal is
// at most 2 times the floor and under 16 ms a step, with cards existing only near the visible area.
// Run: bench_library_views --benchmark_filter=LibraryGrid
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryItemCard.h"
#include "library/views/LibraryViewParts.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr QSize kViewport(1440, 900);
constexpr int kItems = 10'000;
// The items share these files: item 64 shows picture 0 again, so 10,000 items need only 64 files
// on disk.
constexpr int kPictures = 64;

void ensureGridBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_library_views";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

// Camera-sized pictures, so decoding at display size matters.
const QStringList& picturePaths() {
  // Declared before the paths because their initialiser writes into it. Statics are destroyed in
  // reverse order, so the folder and its files go after the list.
  static QTemporaryDir folder;
  static const QStringList paths = [] {
    QStringList made;
    for (int index = 0; index < kPictures; ++index) {
      QImage picture(1920, 1080, QImage::Format_RGB32);
      QPainter painter(&picture);
      QLinearGradient wash(0, 0, 1920, 1080);
      // 37 shares no factor with 360, so the 64 starting hues all differ: picture 10 gets 370 %
      // 360 = 10, and its second colour 100.
      wash.setColorAt(0, QColor::fromHsv((index * 37) % 360, 120, 200));
      wash.setColorAt(1, QColor::fromHsv((index * 37 + 90) % 360, 160, 90));
      painter.fillRect(picture.rect(), wash);
      painter.end();
      const QString path = folder.filePath(QStringLiteral("picture-%1.jpg").arg(index));
      picture.save(path, "JPG", 85);
      made.append(path);
    }
    return made;
  }();
  return paths;
}

QList<LibraryItem> gridItems() {
  QList<LibraryItem> items;
  items.reserve(kItems);
  for (int index = 0; index < kItems; ++index) {
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.kind = LibraryItem::Kind::image;
    item.name = QStringLiteral("Picture %1.jpg").arg(index);
    item.url = QUrl::fromLocalFile(picturePaths()[index % kPictures]);
    item.addedAt = QDateTime::currentDateTimeUtc();
    items.append(item);
  }
  return items;
}

// A step covers moving the scroll bar, rendering the viewport into an image and deleting discarded
// widgets. The cards counter keeps the highest number built at any step; a value that grew towards
// 10,000 would mean that cards are no longer limited to the visible area.
void LibraryGridPageStep(benchmark::State& state) {
  ensureGridBenchApplication();
  LibraryGrid::Options options;
  options.selection = VornFoundation::Binding<QSet<QUuid>>::stored({});
  options.anchorID = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
  LibraryGrid grid(std::move(options));
  grid.resize(kViewport);
  grid.setItems(gridItems());
  QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = grid.verticalScrollBar();
  int maximumCards = 0;
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    // A step past the end returns to the top instead of stopping at the maximum. With a maximum of
    // 1000 and a page of 300 the positions are 0, 300, 600, 900 and 0 again.
    bar->setValue(next > bar->maximum() ? 0 : next);
    grid.render(&frame);
    maximumCards = std::max(maximumCards, grid.builtCardCount());
    // No event loop runs here, so widgets released with deleteLater() would pile up over the
    // iterations unless their deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["cards"] = maximumCards;
  state.counters["columns"] = grid.columnCount();
}
BENCHMARK(LibraryGridPageStep)->Unit(benchmark::kMillisecond);

void LibraryGridFloor(benchmark::State& state) {
  ensureGridBenchApplication();
  const QList<LibraryItem> items = gridItems();
  // Margins of 16 on both sides and gaps of 12 leave room for 1420 / 212 = 6 columns. Each is then
  // (1408 - 60) / 6 = 224 wide, below the cap of 240. These figures must follow the grid's own
  // layout for the comparison to hold; the columns counter of LibraryGridPageStep helps to check
  // that.
  const int columns = (kViewport.width() - 32 + 12) / 212;
  const int width = std::min(240, (kViewport.width() - 32 - (columns - 1) * 12) / columns);
  const int pitch = LibraryItemCard::kHeight + 12;
  // The division drops a partly visible row, so the two extra rows cover the bottom edge.
  const int rowsShown = kViewport.height() / pitch + 2;
  QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
  int firstRow = 0;
  for (auto _ : state) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    for (int row = 0; row < rowsShown; ++row) {
      for (int column = 0; column < columns; ++column) {
        const int index = (firstRow + row) * columns + column;
        // Row 1666 holds only items 9,996 to 9,999, so it stops at column 4; rows after it stop at
        // their first column.
        if (index >= items.size()) break;
        const QRectF area(16 + column * (width + 12), 16 + row * pitch, width, LibraryItemCard::kThumbnailHeight);
        // All areas have the same size, so the loop asks for at most 64 different combinations of
        // file and size.
        const QImage picture = LibraryThumbnails::fitted(items[index].url->toLocalFile(), area.size().toSize());
        LibraryPaint::fittedImage(painter, picture, area);
      }
    }
    painter.end();
    // Moves on by the rows that fit whole. The remainder by 10,000 / 6 = 1666 keeps the top row a
    // full one.
    firstRow = (firstRow + kViewport.height() / pitch) % (kItems / columns);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(LibraryGridFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The two halves of a page step: building and placing the cards, and painting them.
void LibraryGridScrollOnly(benchmark::State& state) {
  // Nothing is rendered, so painting stays out of the figure, while deleting discarded cards
  // counts as part of scrolling. The stepping must match LibraryGridPageStep for the halves to be
  // comparable.
  ensureGridBenchApplication();
  LibraryGrid::Options options;
  options.selection = VornFoundation::Binding<QSet<QUuid>>::stored({});
  options.anchorID = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
  LibraryGrid grid(std::move(options));
  grid.resize(kViewport);
  grid.setItems(gridItems());
  QScrollBar* bar = grid.verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(LibraryGridScrollOnly)->Unit(benchmark::kMillisecond);

// The scroll position never changes, so each iteration paints the top of the grid again and no
// scrolling is timed.
void LibraryGridPaintOnly(benchmark::State& state) {
  ensureGridBenchApplication();
  LibraryGrid::Options options;
  options.selection = VornFoundation::Binding<QSet<QUuid>>::stored({});
  options.anchorID = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
  LibraryGrid grid(std::move(options));
  grid.resize(kViewport);
  grid.setItems(gridItems());
  QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    grid.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(LibraryGridPaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
