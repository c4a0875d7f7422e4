/*
 * Checks the region-limited item layout against the full one: each case lays out the whole list,
 * picks out the rectangles that touch the region, and expects the limited call to return the same
 * pairs of index and rectangle in the same order.
 */
#include "projects/ProjectLazyItemArea.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The rows worked out only as far as a region reaches put every item exactly where the whole layout puts it.
TEST(ProjectLazyItemArea, PlacesWithinARegionAreThePlacesOfTheWholeLayout) {
  struct Case {
    const char* what;
    qsizetype count;
    ProjectLazyItemArea::Shape shape;
    int width;
    QRect region;
  };
  const Case cases[] = {
      {"grid, first screens", 2000, {260, 16, 210}, 1392, QRect(0, -772, 1392, 2316)},
      {"grid, deep in the list", 2000, {260, 16, 210}, 1392, QRect(0, 40000, 1392, 2316)},
      {"grid, past the end", 2000, {260, 16, 210}, 1392, QRect(0, 70000, 1392, 9000)},
      {"grid, odd width", 97, {280, 16, 210}, 1181, QRect(0, 313, 1181, 1000)},
      {"grid, narrower than one column", 5, {280, 16, 210}, 200, QRect(0, 0, 200, 700)},
      {"rows", 500, {0, 8, 64}, 640, QRect(0, 3001, 640, 900)},
      {"fractional steps", 300, {133.3, 7.7, 41.35}, 777, QRect(0, 2222, 777, 1500)},
      {"a region that is one line", 40, {260, 16, 210}, 900, QRect(0, 226, 900, 1)},
      {"no items", 0, {260, 16, 210}, 900, QRect(0, 0, 900, 900)},
  };
  for (const Case& c : cases) {
    QList<std::pair<qsizetype, QRect>> expected;
    const QList<QRect> all = ProjectLazyItemArea::itemRects(c.count, c.shape, c.width);
    for (qsizetype i = 0; i < all.size(); ++i) {
      // QRect counts a single shared pixel as an intersection, so an item that only grazes the
      // region is expected too. With no items, or none touching the region, the expected list
      // stays empty.
      if (all[i].intersects(c.region)) expected.append({i, all[i]});
    }
    EXPECT_EQ(ProjectLazyItemArea::itemRectsWithin(c.count, c.shape, c.width, c.region), expected) << c.what;
  }
}

}  // namespace
}  // namespace vorn
