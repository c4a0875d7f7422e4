/*
 * Checks that a widget placed in a window reports that window's number through onChange, on a
 * later turn of the event loop, and reports none once it is taken out.
 */
#include "canvas/board/CanvasWindowNumberReader.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

TEST(CanvasWindowNumberReader, ReportsTheHostWindowLaterAndNoneOutsideAnyWindow) {
  QWidget host;
  host.resize(200, 100);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const WId hostNumber = host.windowHandle()->winId();

  std::vector<std::optional<WId>> reports;
  auto* reader = new CanvasWindowNumberReader;
  reader->onChange = [&reports](std::optional<WId> number) { reports.push_back(number); };
  reader->setParent(&host);
  EXPECT_TRUE(reports.empty()) << "delivered on a later turn, not inside the change";
  QCoreApplication::processEvents();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), hostNumber);

  reports.clear();
  reader->setParent(nullptr);
  QCoreApplication::processEvents();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::nullopt) << "out of its window";

  reports.clear();
  reader->setParent(&host);
  // Deleting a child detaches it from its parent, so the host does not delete it again; the report
  // still pending from setParent must vanish with it.
  delete reader;
  QCoreApplication::processEvents();
  EXPECT_TRUE(reports.empty()) << "a reader gone before delivery reports nothing";
}

}  // namespace
}  // namespace vorn
