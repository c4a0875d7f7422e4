/*
 * Drives the project and library rows as real widgets and checks clicks, accessibility actions,
 * the drag handle and the loading of thumbnails. Callbacks count into local variables, and
 * thumbnail loads are promises that the test finishes itself, so it decides the order in which
 * pictures arrive. The last test finishes a promise on another thread while the row is being
 * deleted. Pending events must be run before a delivered picture can be checked.
 */
#include "MediaBrowserTestData.h"

#include "editor/workspace/browser/EditorLibraryItemRow.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/MediaBrowserIconButton.h"
#include "support/HeldFinish.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn::test {
namespace {

// The row callbacks hold this by reference, so it is declared before the row that uses it and
// outlives it.
struct RowCalls {
  int actions = 0;
  int opens = 0;
};

TEST(MediaBrowserItemRow, DoubleClickOpensInTheMonitor) {
  RowCalls card;
  EditorProjectItemRow::Options cardOptions;
  cardOptions.card = browserCard(1, CardKind::image, QStringLiteral("Still"));
  cardOptions.action = [&] { ++card.actions; };
  cardOptions.onOpenInMonitor = [&] { ++card.opens; };
  EditorProjectItemRow cardRow(cardOptions);
  cardRow.resize(288, EditorProjectItemRow::kHeight);
  cardRow.show();
  // The first click, then the second press that the system reports as a double click.
  QTest::mouseClick(&cardRow, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseDClick(&cardRow, Qt::LeftButton, {}, QPoint(100, 20));
  // Each click of the pair still selects; the pair opens once.
  EXPECT_EQ(card.actions, 2);
  // The project row counts the double click as a selection as well as an open, giving two actions
  // and one open. The library row below differs: the second press opens without selecting again.
  EXPECT_EQ(card.opens, 1);
  QTest::mouseClick(&cardRow, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(card.actions, 3);
  // A single click after a finished pair must not be taken as the second half of another one.
  EXPECT_EQ(card.opens, 1);
  // The accessibility action reaches the same callback as the double click, so the monitor can be
  // opened without a pointer.
  EXPECT_TRUE(cardRow.rowAccessibility().perform(QStringLiteral("Show in program monitor")));
  EXPECT_EQ(card.opens, 2);

  RowCalls item;
  EditorLibraryItemRow::Options itemOptions;
  itemOptions.item = browserLibraryItem(2, LibraryItem::Kind::video, QStringLiteral("clip01"),
                                        LibraryItem::Origin::userImport, browserDay(1));
  itemOptions.action = [&] { ++item.actions; };
  itemOptions.onOpenInMonitor = [&] { ++item.opens; };
  EditorLibraryItemRow itemRow(itemOptions);
  itemRow.resize(288, EditorLibraryItemRow::kHeight);
  itemRow.show();
  QTest::mouseClick(&itemRow, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseDClick(&itemRow, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(item.actions, 1) << "only the first click of the pair selects";
  EXPECT_EQ(item.opens, 1);
  EXPECT_EQ(itemRow.look().accessibleLabel, QStringLiteral("clip01, Video, Imported"));
  EXPECT_EQ(itemRow.rowAccessibility().value, QStringLiteral("Not selected"));
  // With no onAddToCanvas callback set yet, opening in the monitor is the one action offered.
  EXPECT_EQ(itemRow.rowAccessibility().actionNames(), QStringList{QStringLiteral("Show in program monitor")});

  int adds = 0;
  itemOptions.item.kind = LibraryItem::Kind::text;
  itemOptions.isSelected = true;
  itemOptions.onAddToCanvas = [&] { ++adds; };
  // Updates the existing row in place: the new kind, selection and callback all have to show up in
  // the accessibility data without building a new widget.
  itemRow.setOptions(itemOptions);
  EXPECT_EQ(itemRow.rowAccessibility().value, QStringLiteral("Selected"));
  EXPECT_TRUE(itemRow.rowAccessibility().perform(QStringLiteral("Add clip01 to Canvas")));
  QTest::mouseClick(itemRow.addButton(), Qt::LeftButton);
  // One call comes from the accessibility action and one from the button.
  EXPECT_EQ(adds, 2);
}

TEST(MediaBrowserItemRow, HandleShowsUnderThePointerOnlyForItemsThatCanBeDragged) {
  EditorProjectItemRow::Options options;
  options.card = browserCard(1, CardKind::video, QStringLiteral("Beach"));
  EditorProjectItemRow eligible(options);
  // Set after the first row was built, so that only the second row is given a reason against
  // dragging.
  options.timelineDragIneligibilityReason = CanvasCard::TimelineDragIneligibilityReason::missingAsset;
  EditorProjectItemRow missing(options);
  for (EditorProjectItemRow* row : {&eligible, &missing}) row->setHovered(true);
  EXPECT_TRUE(eligible.showsDragHandleNow());
  EXPECT_FALSE(missing.showsDragHandleNow());
  eligible.setHovered(false);
  EXPECT_FALSE(eligible.showsDragHandleNow());
}

// The picture follows the card's asset: a new asset reloads it, anything else does not, and a load overtaken by
// a newer one never replaces the newer picture.
TEST(MediaBrowserItemRow, ThumbnailFollowsTheAssetAndIgnoresOvertakenLoads) {
  // Kept in request order, so loads[i] can be finished in whatever order a case needs. The size
  // also tells how often the loader was called.
  std::vector<std::shared_ptr<QPromise<std::optional<QImage>>>> loads;
  const auto loader = [&loads] {
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    // A promise has to be started before its future counts as running, as a real load in progress
    // would.
    promise->start();
    loads.push_back(promise);
    return promise->future();
  };
  const auto picture = [](QColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
  };
  EditorProjectItemRow::Options options;
  options.card = browserCard(1, CardKind::image, QStringLiteral("Still"), 40);
  EditorProjectItemRow row(options);
  row.loadThumbnail(QStringLiteral("asset-40"), loader);
  // The same key while the first load is still running must not start a second one.
  row.loadThumbnail(QStringLiteral("asset-40"), loader);
  ASSERT_EQ(loads.size(), 1u) << "a label or selection change keeps the picture";
  loads[0]->addResult(picture(Qt::red));
  loads[0]->finish();
  QApplication::processEvents();
  ASSERT_TRUE(row.thumbnail().has_value());
  EXPECT_EQ(row.thumbnail()->pixelColor(0, 0), QColor(Qt::red));

  row.loadThumbnail(QStringLiteral("asset-41"), loader);
  // Two requests are now outstanding, and the one for asset-42 is the current one.
  row.loadThumbnail(QStringLiteral("asset-42"), loader);
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(row.thumbnail()->pixelColor(0, 0), QColor(Qt::red)) << "the old picture stays until a new one arrives";
  loads[2]->addResult(picture(Qt::blue));
  loads[2]->finish();
  QApplication::processEvents();
  // The overtaken asset-41 load finishes last. Taking whatever arrives last would turn the picture
  // green.
  loads[1]->addResult(picture(Qt::green));
  loads[1]->finish();
  QApplication::processEvents();
  EXPECT_EQ(row.thumbnail()->pixelColor(0, 0), QColor(Qt::blue));
}

// The editor closes its rows while their pictures are still coming in: a row destroyed just as a worker finishes its
// picture, at each moment of the hand-over in turn, is sent nothing once it is gone.
TEST(MediaBrowserItemRow, ARowClosedAsItsPictureArrivesIsSentNothing) {
  RacingFinish racer;
  EditorProjectItemRow::Options options;
  options.card = browserCard(1, CardKind::image, QStringLiteral("Still"), 40);
  for (int i = 0; i < 1500; ++i) {
    auto* row = new EditorProjectItemRow(options);
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    promise->start();
    row->loadThumbnail(QStringLiteral("asset-40"), [promise] { return promise->future(); });
    // The closure shares ownership of the promise, so the promise stays alive on the finishing
    // thread whether the row or the worker is done first.
    racer.finishSoon([promise] {
      promise->addResult(QImage(2, 2, QImage::Format_RGB32));
      promise->finish();
    });
    // Varies the delay before the delete. 7919 leaves 319 modulo 400, which shares no factor with
    // 400, so the delays run 0, 319, 238, 157 and so on through every value from 0 to 399 before
    // repeating. 1500 rounds cover each delay at least three times.
    spin((i * 7919) % 400);
    // Deleted directly and not through deleteLater, so that the destructor itself can overlap with
    // the finishing thread.
    delete row;
    // Ends the round before racer is used again, and turns a deadlock between destructor and
    // worker into a test failure.
    ASSERT_TRUE(racer.waitDone()) << "the finishing thread is stuck handing the picture over";
    // Runs whatever the hand-over left queued, so a delivery aimed at the deleted row would
    // surface in this round and not in a later one.
    QCoreApplication::sendPostedEvents();
  }
}

}  // namespace
}  // namespace vorn::test
