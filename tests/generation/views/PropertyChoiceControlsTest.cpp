/*
 * Simulates clicks and drags on option chips, ratio chips and a slider, then compares what each
 * control shows with what it reports. Callbacks append to the fixture's lists, so order is checked
 * as well as content. The controls leave the choice to the parent: input runs the callback, and
 * the selection or value stays as given until new options arrive. The slider's arithmetic is
 * tested apart from input, with track widths passed in.
 */
#include "GenerationViewFixture.h"
#include "generation/views/PropertyChips.h"
#include "generation/views/PropertySlider.h"
#include "support/QtPrinters.h"

#include <limits>

namespace vorn {
namespace {

// The longer side becomes 26 and the shorter is scaled and rounded: 16:9 gives 26 * 9 / 16 =
// 14.625, so 15. No side goes below 4, so 1:100 is 4 wide instead of 0.26, and 0:0 or infinity
// ends as 4 by 4.
TEST(PropertyRatioChipsGlyph, FitsTheRatioIntoItsSquare) {
  struct Case {
    double width, height;
    QSizeF glyph;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{16, 9, {26, 15}}, {9, 16, {15, 26}}, {1, 1, {26, 26}}, {21, 9, {26, 11}},
                        {4, 5, {21, 26}},  {1, 100, {4, 26}}, {0, 0, {4, 4}},   {inf, 1, {4, 4}}};
  for (const Case& c : cases) EXPECT_EQ(PropertyRatioChips::glyphSize(c.width, c.height), c.glyph) << c.width;
}

class PropertyChoiceControlsTest : public GenerationViewFixture {
 protected:
  QStringList m_picked;
  QList<double> m_values;
};

TEST_F(PropertyChoiceControlsTest, OptionChipsShowTheUnitAndReportTheOption) {
  PropertyOptionChips* chips =
      place(new PropertyOptionChips({{"5", "10", "a rather long option text"},
                                     QStringLiteral("10"),
                                     "duration",
                                     QStringLiteral("s"),
                                     [this](const QString& option) { m_picked.append(option); },
                                     PropertyChipColumns{}}));
  ASSERT_EQ(chips->chips().size(), 3);
  PropertyChip* five = find<PropertyChip>("generation-property-option-duration-5");
  ASSERT_TRUE(five);
  EXPECT_EQ(five->text(), "5s");
  EXPECT_EQ(five->size(), QSize(78, 34));
  EXPECT_FALSE(five->isSelected());
  EXPECT_TRUE(find<PropertyChip>("generation-property-option-duration-10")->isSelected());
  clickCentre(five);
  EXPECT_EQ(m_picked, QStringList{"5"});
  EXPECT_FALSE(five->isSelected());  // a click does not select: the next options do
  // Cells are laid out side by side, 6 points apart.
  EXPECT_EQ(chips->chips().at(1)->x() - chips->chips().at(0)->x(), 84);

  // The options are copied, edited and handed back whole, so the callback and names carry over. A
  // selected text missing from the list is no error; it just matches no chip.
  PropertyOptionChipsOptions options = chips->options();
  options.selected = QStringLiteral("nothing listed");
  chips->setOptions(options);
  for (const PropertyChip* chip : chips->chips()) EXPECT_FALSE(chip->isSelected());
  options.options = {};
  chips->setOptions(options);
  EXPECT_TRUE(chips->chips().isEmpty());
}

TEST_F(PropertyChoiceControlsTest, RatioChipsReportTheRawText) {
  PropertyRatioChips* chips = place(new PropertyRatioChips({{{" 4 : 3", 4, 3}, {"16:9", 16, 9}},
                                                            QStringLiteral("16:9"),
                                                            "aspect-ratio",
                                                            [this](const QString& raw) { m_picked.append(raw); },
                                                            PropertyChipColumns{71, 6}}));
  // The spaces and colon of the raw text shrink to one hyphen in the object name. The callback
  // still gets the text untouched, leading space included, so a parent can match it against its
  // own list.
  PropertyChip* fourThree = find<PropertyChip>("generation-property-ratio-aspect-ratio-4-3");
  ASSERT_TRUE(fourThree);
  EXPECT_EQ(fourThree->accessibleName(), " 4 : 3");
  EXPECT_EQ(fourThree->size(), QSize(71, 52));
  EXPECT_TRUE(find<PropertyChip>("generation-property-ratio-aspect-ratio-16-9")->isSelected());
  clickCentre(fourThree);
  EXPECT_EQ(m_picked, QStringList{" 4 : 3"});
  EXPECT_EQ(chips->chips().size(), 2);
}

TEST_F(PropertyChoiceControlsTest, SliderTicksFillAndSnapping) {
  // Each call yields an unparented temporary that dies with its statement. Returning it by value
  // relies on C++17's guaranteed elision, since a QObject can be neither copied nor moved.
  const auto slider = [this](double value, double min, double max, double step) {
    return PropertySlider({value, min, max, step, std::nullopt, "steps", [this](double v) { m_values.append(v); }});
  };
  EXPECT_EQ(slider(0, 0, 10, 1).tickCount(200), 11);
  // Steps of 0.1 would mean 101 ticks only 2 points apart, and the count drops to 0; the 11 ticks
  // above are 20 points apart.
  EXPECT_EQ(slider(0, 0, 10, 0.1).tickCount(200), 0);
  EXPECT_EQ(slider(5, 5, 5, 1).tickCount(200), 0);
  EXPECT_EQ(slider(5, 5, 5, 1).fillWidth(200), 0);
  EXPECT_EQ(slider(5, 5, 5, 1).valueAt(150, 200), 5);
  EXPECT_EQ(slider(0, 0, 1, 0.25).valueAt(100, 200), 0.5);
  EXPECT_EQ(slider(0, 0, 1, 0.25).valueAt(-30, 200), 0);
  EXPECT_EQ(slider(0, 0, 1, 0.25).valueAt(260, 200), 1);
  // Snapping comes before clamping. At the right end the raw value is 10: 10 / 3 rounds to 3
  // steps, giving 9, while 10 / 4 = 2.5 rounds up to 12, which is cut back to 10.
  EXPECT_EQ(slider(0, 0, 10, 3).valueAt(200, 200), 9);
  EXPECT_EQ(slider(0, 0, 10, 4).valueAt(200, 200), 10);
  EXPECT_EQ(slider(0, 0, 10, 1).valueAt(100, 0), std::nullopt);
  EXPECT_EQ(slider(15, 0, 10, 1).fillWidth(200), 300);  // not clamped; only the drawing is
  EXPECT_EQ(slider(0, 0, 10, 0).tickCount(200), 0);     // no step count

  // Whole numbers keep all their digits up to a point, as 15000000 does; fractions get six
  // significant digits, and negative zero loses its sign.
  const std::pair<double, const char*> labels[] = {{0.5, "0.5"},
                                                   {3.0, "3"},
                                                   {12.3456789, "12.3457"},
                                                   {1234567.5, "1.23457e+06"},
                                                   {15000000.0, "15000000"},
                                                   {1e300, "1e+300"},
                                                   {std::numeric_limits<double>::infinity(), "inf"},
                                                   {-0.0, "0"}};
  for (const auto& [value, text] : labels) EXPECT_EQ(slider(value, 0, 10, 1).valueText(), text) << text;
}

TEST_F(PropertyChoiceControlsTest, DraggingTheSliderReportsSnappedNumbers) {
  PropertySlider* slider = place(
      new PropertySlider({0.5, 0, 1, 0.25, QStringLiteral("s"), "strength", [this](double v) { m_values.append(v); }}));
  EXPECT_EQ(slider->objectName(), "generation-property-slider-strength");
  EXPECT_EQ(slider->accessibleName(), "Value");
  EXPECT_EQ(slider->accessibleDescription(), "0.500000");
  const QRectF track = slider->trackRect();
  // The int casts below shift a point by less than 1. On a track wider than 50 a step of 0.25
  // covers over 12 points, so the shift cannot change the snapped value.
  ASSERT_GT(track.width(), 50);
  const int y = int(track.center().y());
  press(slider, QPoint(int(track.left()), y));
  move(slider, QPoint(int(track.center().x()), y));
  move(slider, QPoint(int(track.right()) + 40, y));
  release(slider, QPoint(int(track.right()) + 40, y));
  EXPECT_EQ(m_values, (QList<double>{0, 0.5, 1}));
  EXPECT_EQ(slider->options().value, 0.5);  // the parent gives the new number
}

}  // namespace
}  // namespace vorn
