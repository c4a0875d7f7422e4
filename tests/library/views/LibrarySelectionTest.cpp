/*
 * Checks how clicks on library items change the selection and the anchor from which ranges are
 * measured. Each case starts from a selection and an optional anchor, hands its clicks one by one
 * to applyLibraryTap and carries the returned selection and anchor into the next click; only the
 * end state is compared. Items are written as small numbers, which ids() turns into UUIDs that
 * stay fixed for the run. A separate table checks which kind of click each set of keyboard
 * modifiers stands for.
 */
#include "library/views/LibraryItemViewSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QSet>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vorn {
namespace {

using Event = LibraryItemCardTapEvent;

// Items 0 to 9; steps name items by number, and may hide or reorder items before they click.
struct Step {
  Event event;
  int item;
  // Holds for this step alone: a later step without a list sees all ten items again.
  std::vector<int> shown = {};  // empty: all ten in order
};

// The cases fill this by position, so a new field belongs at the end with a default value, or the
// values of the existing cases shift.
struct SelectionCase {
  std::string name;
  std::vector<int> initialSelection;
  std::optional<int> initialAnchor;
  std::vector<Step> steps;
  std::vector<int> expectedSelection;
  std::optional<int> expectedAnchor;
  // Ids of items that exist but are never shown (hidden by a filter).
  std::vector<int> hidden = {};
};

class LibrarySelectionRules : public ::testing::TestWithParam<SelectionCase> {};

// Made once, on the first call. Fresh UUIDs on each call would leave shown items, selections and
// anchors with ids that never match.
QList<QUuid> ids() {
  static const QList<QUuid> made = [] {
    QList<QUuid> out;
    // Two more ids than the ten items shown by default: 11 can thus be selected without being in
    // view.
    for (int index = 0; index < 12; ++index) out.append(QUuid::createUuid());
    return out;
  }();
  return made;
}

QList<LibraryItem> shownItems(const std::vector<int>& order) {
  QList<LibraryItem> items;
  std::vector<int> numbers = order;
  // Because empty means all ten, a step cannot describe a view with no items.
  if (numbers.empty()) {
    for (int index = 0; index < 10; ++index) numbers.push_back(index);
  }
  for (int number : numbers) {
    LibraryItem item;
    item.id = ids()[number];
    item.name = QString::number(number);
    items.append(item);
  }
  return items;
}

// A set, so the order of the numbers in a case does not matter: {4, 8, 2} and {2, 4, 8} are the
// same selection.
QSet<QUuid> idSet(const std::vector<int>& numbers) {
  QSet<QUuid> out;
  for (int number : numbers) out.insert(ids()[number]);
  return out;
}

TEST_P(LibrarySelectionRules, FollowTheClicks) {
  const SelectionCase& c = GetParam();
  QSet<QUuid> selection = idSet(c.initialSelection);
  std::optional<QUuid> anchor;
  if (c.initialAnchor) anchor = ids()[*c.initialAnchor];
  for (const Step& step : c.steps) {
    // Both results are fed back: without the returned anchor, a later range would still start from
    // the initial one.
    const LibrarySelectionChange change =
        applyLibraryTap(shownItems(step.shown), selection, anchor, step.event, ids()[step.item]);
    selection = change.selection;
    anchor = change.anchorID;
  }
  EXPECT_EQ(selection, idSet(c.expectedSelection));
  // Has to stop the test on a mismatch, since the comparison below dereferences expectedAnchor
  // whenever anchor is set.
  ASSERT_EQ(anchor.has_value(), c.expectedAnchor.has_value());
  if (anchor) {
    EXPECT_EQ(*anchor, ids()[*c.expectedAnchor]);
  }
}

// A plain click selects one item and anchors there. A command click toggles one item and moves the
// anchor even when it deselects. A shift click replaces the selection with the range from anchor
// to item, both included, and keeps the anchor: from 2, a click on 5 gives 2 to 5, then one on 1
// gives 1 and 2. Ranges follow the shown order, so 9, 4, 8, 2, 0 with anchor 2 and a click on 4
// gives 4, 8, 2. With no anchor in view, shift acts as plain. Case names become test names and
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySelectionRules,
    ::testing::Values(
        SelectionCase{"ShiftWithoutAnchorSelectsOnlyTheItem", {}, std::nullopt, {{Event::shiftRange, 3}}, {3}, 3},
        SelectionCase{"RangeThenRangeFromTheSameAnchor",
                      {},
                      std::nullopt,
                      {{Event::plain, 2}, {Event::shiftRange, 5}},
                      {2, 3, 4, 5},
                      2},
        SelectionCase{"SecondRangeUpwardsReplacesTheFirst",
                      {},
                      std::nullopt,
                      {{Event::plain, 2}, {Event::shiftRange, 5}, {Event::shiftRange, 1}},
                      {1, 2},
                      2},
        SelectionCase{"CommandClickMovesTheAnchorAndRangeDropsTheRest",
                      {},
                      std::nullopt,
                      {{Event::plain, 2}, {Event::commandToggle, 7}, {Event::shiftRange, 4}},
                      {4, 5, 6, 7},
                      7},
        SelectionCase{"CommandDeselectStillMovesTheAnchor",
                      {},
                      std::nullopt,
                      {{Event::plain, 2}, {Event::commandToggle, 5}, {Event::commandToggle, 5}},
                      {2},
                      5},
        SelectionCase{"RangeFromADeselectedAnchor",
                      {},
                      std::nullopt,
                      {{Event::plain, 2}, {Event::commandToggle, 5}, {Event::commandToggle, 5}, {Event::shiftRange, 7}},
                      {5, 6, 7},
                      5},
        SelectionCase{
            "AnchorFilteredOutMakesRangeAPlainClick", {2}, 2, {{Event::shiftRange, 6, {0, 1, 3, 4, 5, 6}}}, {6}, 6},
        SelectionCase{"RangeOnTheAnchorSelectsOnlyIt", {1, 2, 3}, 2, {{Event::shiftRange, 2}}, {2}, 2},
        SelectionCase{"HiddenIdsSurviveCommandClicks", {11}, std::nullopt, {{Event::commandToggle, 3}}, {3, 11}, 3},
        SelectionCase{"HiddenIdsDroppedByAPlainClick", {11, 4}, 4, {{Event::plain, 3}}, {3}, 3},
        SelectionCase{"HiddenIdsDroppedByARangeClick", {11, 4}, 4, {{Event::shiftRange, 6}}, {4, 5, 6}, 4},
        SelectionCase{"PlainClickOnTheOnlySelectedItemKeepsIt", {4}, 4, {{Event::plain, 4}}, {4}, 4},
        SelectionCase{"ReorderingBetweenClicksChangesTheRange",
                      {},
                      std::nullopt,
                      {{Event::plain, 2}, {Event::shiftRange, 4}, {Event::shiftRange, 4, {9, 4, 8, 2, 0}}},
                      {4, 8, 2},
                      2}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(LibraryTapEvent, ShiftWinsAndOtherModifiersAreIgnored) {
  struct Row {
    Qt::KeyboardModifiers modifiers;
    Event expected;
  };
  // Qt reports the Command key as ControlModifier on macOS and the Control key there as
  // MetaModifier, which is why the toggle hangs on Control and Meta counts as plain. Shift
  // together with Control gives a range, so Shift has to be tested first.
  const std::vector<Row> rows = {
      {Qt::NoModifier, Event::plain},
      {Qt::ShiftModifier, Event::shiftRange},
      {Qt::ControlModifier, Event::commandToggle},
      {Qt::ShiftModifier | Qt::ControlModifier, Event::shiftRange},
      {Qt::AltModifier, Event::plain},
      {Qt::MetaModifier, Event::plain},
      {Qt::AltModifier | Qt::ControlModifier, Event::commandToggle},
  };
  for (const Row& row : rows) EXPECT_EQ(libraryTapEvent(row.modifiers), row.expected) << row.modifiers.toInt();
}

}  // namespace
}  // namespace vorn
