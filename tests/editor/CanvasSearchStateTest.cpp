/*
 * Tests the search state without the overlay, then the button that opens the search. The state
 * holds the query, the results, a selected index and a flag asking for the selected row to be
 * scrolled into view. The tests set results first and then move the selection, since each move is
 * bounded by the current list. Several of them look at the index and the flag together, because
 * most operations change both.
 */
#include "editor/CanvasSearchButton.h"
#include "editor/CanvasSearchState.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Each call makes new ids, so two lists of the same length still differ; a test that needs equal
// lists has to keep one and copy it.
QList<CanvasSearchMatcher::Result> results(int count) {
  QList<CanvasSearchMatcher::Result> list;
  for (int i = 0; i < count; ++i) {
    CanvasSearchMatcher::Result result;
    result.cardID = QUuid::createUuid();
    result.primary = QStringLiteral("Result %1").arg(i);
    result.score = 100 - i;
    list.append(result);
  }
  return list;
}

TEST(CanvasSearchStateTest, KeyboardStepsWrapAndAskForReveal) {
  CanvasSearchState search;
  search.setResults(results(3));
  search.select(2, false);
  search.selectNextResult();
  EXPECT_EQ(search.selectedIndex(), 0);
  EXPECT_TRUE(search.shouldRevealSelectedResult());
  // Cleared by hand so that the step back has to raise the flag itself.
  search.setShouldRevealSelectedResult(false);
  search.selectPreviousResult();
  EXPECT_EQ(search.selectedIndex(), 2);
  EXPECT_TRUE(search.shouldRevealSelectedResult());
}

TEST(CanvasSearchStateTest, SelectClampsAndCarriesTheRevealFlag) {
  CanvasSearchState search;
  search.setResults(results(3));
  // Out of range is clamped, not wrapped as with the keyboard steps: with three results 7 becomes
  // 2 and -1 becomes 0.
  search.select(7, false);
  EXPECT_EQ(search.selectedIndex(), 2);
  EXPECT_FALSE(search.shouldRevealSelectedResult());
  search.select(-1, true);
  EXPECT_EQ(search.selectedIndex(), 0);
  EXPECT_TRUE(search.shouldRevealSelectedResult());
}

TEST(CanvasSearchStateTest, EmptyResultsResetTheSelection) {
  CanvasSearchState search;
  search.setResults(results(3));
  const std::function<void()> operations[] = {
      [&] { search.selectNextResult(); },
      [&] { search.selectPreviousResult(); },
      [&] { search.select(2, true); },
      [&] { search.clampSelection(); },
  };
  for (const auto& operation : operations) {
    // Every operation starts from the same state, with index 2 and the flag raised, and then loses
    // its results. Otherwise the reset made by one operation would hide a missing reset in the
    // next.
    search.setResults(results(3));
    search.select(2, true);
    search.setResults({});
    operation();
    EXPECT_EQ(search.selectedIndex(), 0);
    EXPECT_FALSE(search.shouldRevealSelectedResult());
    EXPECT_FALSE(search.selectedResult().has_value());
  }
}

TEST(CanvasSearchStateTest, ShrunkResultsClampOnReadAndOnClamp) {
  CanvasSearchState search;
  const QList<CanvasSearchMatcher::Result> ten = results(10);
  search.setResults(ten);
  search.select(9, true);
  search.setResults(ten.mid(0, 4));
  // Setting a shorter list leaves the stored index at 9. Reading the selected result clamps it to
  // the last entry, 3, without storing that; clampSelection does store it.
  EXPECT_EQ(search.selectedIndex(), 9);
  EXPECT_EQ(search.selectedResult()->cardID, ten.at(3).cardID);
  search.clampSelection();
  EXPECT_EQ(search.selectedIndex(), 3);
  EXPECT_TRUE(search.shouldRevealSelectedResult());  // clamping leaves the flag alone
}

TEST(CanvasSearchStateTest, QueryAndResultsNotifyOnlyOnChange) {
  CanvasSearchState search;
  const QList<CanvasSearchMatcher::Result> list = results(3);
  search.setResults(list);
  search.select(2, true);
  QSignalSpy queries(&search, &CanvasSearchState::queryChanged);
  QSignalSpy resultSpy(&search, &CanvasSearchState::resultsChanged);
  search.setQuery(QStringLiteral("b"));
  // A new query makes the old position meaningless, so both the index and the flag are reset.
  EXPECT_EQ(search.selectedIndex(), 0);
  EXPECT_FALSE(search.shouldRevealSelectedResult());
  search.select(1, true);
  search.setQuery(QStringLiteral("b"));  // same query: the selection stays
  EXPECT_EQ(search.selectedIndex(), 1);
  EXPECT_TRUE(search.shouldRevealSelectedResult());
  EXPECT_EQ(queries.count(), 1);
  // An equal list is compared by content and sends no signal. The spy was created after the first
  // setResults, so that one isn't counted.
  search.setResults(QList<CanvasSearchMatcher::Result>(list));
  EXPECT_EQ(resultSpy.count(), 0);
}

TEST(CanvasSearchButtonTest, ClickRunsTheActionAndHoverBrightensTheIcon) {
  int clicks = 0;
  CanvasSearchButton button([&clicks] { ++clicks; });
  double intensity = 0;
  // The provider reads the variable by reference, so the values set in the loop below take effect
  // without installing it again.
  button.setEffectsIntensityProvider([&intensity] { return intensity; });
  EXPECT_EQ(button.objectName(), QStringLiteral("canvas.search.open"));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Search canvas (Ctrl+F)"));
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Search canvas"));
  EXPECT_EQ(button.size(), QSize(52, 52));
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  // The click may have left the pointer over the pill: start from a known leave.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.isHovered());
  EXPECT_EQ(button.iconColor(), QColor::fromRgbF(0.725f, 0.694f, 0.655f));
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isHovered());
  EXPECT_EQ(button.iconColor(), QColor::fromRgbF(0.929f, 0.91f, 0.878f));  // effects off: no animation to wait for

  struct Case {
    double intensity;
    double seconds;
  };
  // The durations follow 0.15 seconds times the intensity, with a floor of 0.05: 0.5 gives 0.075,
  // while 0.2 would give 0.03 and is raised to 0.05. Intensity 0 skips the floor and gives 0.0001,
  // practically at once but not zero.
  for (const Case& c : {Case{0, 0.0001}, Case{1, 0.15}, Case{0.2, 0.05}, Case{0.5, 0.075}}) {
    intensity = c.intensity;
    EXPECT_DOUBLE_EQ(button.hoverAnimationDuration(), c.seconds) << c.intensity;
  }
}

}  // namespace
}  // namespace vorn
