/*
 * Checks the bitrate text, the layout and the mode switching of a quality picker through a shown
 * control and two counting bindings that stand in for the stored selection and the Mbps value. The
 * fixture builds the control over those bindings, so a test can drive it by clicks and read the
 * result from the bindings, or write a binding and call refresh(). The layout tests pin exact
 * pixel limits, so a change to padding, gaps or row heights shows up here.
 */
#include "ShownWindowFixture.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/SegmentedControl.h"
#include "design/selection/QualityControl.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

// The value before rounding decides whether a decimal is shown: 9.96 is below 10, so it rounds to
// "10.0", while 10 itself gives "10".
TEST(QualityMbps, Formats) {
  struct Case {
    double mbps;
    const char* expected;
  };
  const Case cases[] = {{9.96, "10.0 Mbps"}, {10, "10 Mbps"}, {0, "0.0 Mbps"}, {150.4, "150 Mbps"}, {8.5, "8.5 Mbps"}};
  for (const Case& c : cases) EXPECT_EQ(formattedMbps(c.mbps).toStdString(), c.expected) << c.mbps;
}

class QualityControlTest : public ShownWindowFixture {
 protected:
  // presets may be 0 to 3, since names holds three entries. Only 3 includes "custom", the id that
  // switches the control to its stepper.
  QualityControlOptions options(int presets) {
    QList<Segment> segments;
    const QString names[] = {QStringLiteral("low"), QStringLiteral("high"), QStringLiteral("custom")};
    for (int i = 0; i < presets; ++i) segments.append({names[i], names[i], std::nullopt, false, std::nullopt});
    return {segments, m_selection.binding(), QStringLiteral("custom"), 8.5, m_mbps.binding(), 1, 100, std::nullopt};
  }
  // The selection is written before construction so the control starts in the right mode, and the
  // width is fixed before place() so the first layout already uses it.
  QualityControl* makeControl(int presets, const QString& selected, int width) {
    *m_selection.value = selected;
    auto* control = new QualityControl(options(presets));
    control->setFixedWidth(width);
    return place(control);
  }

  CountingBinding<QVariant> m_selection{QVariant(QStringLiteral("low"))};
  // Starts at the lower end of the 1 to 100 range given in options(), which the minus button check
  // relies on.
  CountingBinding<double> m_mbps{1.0};
};

TEST_F(QualityControlTest, TheFieldMovesBelowWhenTheWidthIsShort) {
  struct Case {
    int presets;
    int width;
    bool stacked;
    double sideMinimum;
    double stackedMinimum;
  };
  // The side-by-side minimum is inclusive: 274 still fits in one row and 273 stacks. Without
  // presets the same edge lies at 158 and 157.
  const Case cases[] = {
      {3, 274, false, 274, 180}, {3, 273, true, 274, 180}, {0, 158, false, 158, 64}, {0, 157, true, 158, 64}};
  for (const Case& c : cases) {
    QualityControl* control = makeControl(c.presets, QStringLiteral("low"), c.width);
    EXPECT_EQ(control->sideBySideMinimumWidth(), c.sideMinimum) << c.presets << " presets at " << c.width;
    EXPECT_EQ(control->stackedMinimumWidth(), c.stackedMinimum) << c.presets << " presets at " << c.width;
    EXPECT_EQ(control->isStacked(), c.stacked) << c.presets << " presets at " << c.width;
    const QRect field = control->readout()->geometry();
    const QRect picker = control->presetPicker()->geometry();
    if (c.stacked) {
      EXPECT_GE(field.top(), picker.bottom()) << c.width;
      // Picker row, gap and field row add up to 66.
      EXPECT_EQ(control->height(), 34 + 8 + 24) << c.width;
    } else {
      EXPECT_GT(field.left(), picker.right()) << c.width;
      EXPECT_EQ(control->height(), 34) << c.width;
    }
    // QRect::right() is left + width - 1, so the last usable column is c.width - 1.
    EXPECT_LE(field.right(), c.width - 1) << c.width;
    delete control;
  }
}

// The export screen's five levels in its narrowest details column: every label shows whole, shrunk
// or with less padding, and none is cut to "Custo…".
TEST_F(QualityControlTest, FiveLevelsInANarrowColumnShowEveryLabelWhole) {
  QList<Segment> segments;
  for (const char* name : {"Low", "Medium", "High", "Max", "Custom"}) {
    segments.append({QString::fromLatin1(name), QString::fromLatin1(name), std::nullopt, false, std::nullopt});
  }
  *m_selection.value = QStringLiteral("High");
  auto* made = new QualityControl(
      {segments, m_selection.binding(), QStringLiteral("Custom"), 8.5, m_mbps.binding(), 1, 100, std::nullopt});
  made->setFixedWidth(302);
  QualityControl* control = place(made);
  const double width = control->presetPicker()->segmentWidth();
  // Five segments sharing 302 pixels get at most 60.4 each, which confirms that the labels below
  // are tested in a tight space.
  EXPECT_LT(width, 62);
  for (const Segment& segment : segments) {
    for (const bool selected : {false, true}) {
      // Both states are tried because the fit takes the selected flag as an input.
      const auto fit = SegmentedControl::fitLabel(segment.label, selected, width, 0);
      EXPECT_EQ(fit.text, segment.label) << segment.label.toStdString() << " in " << width;
      EXPECT_GE(fit.padding, 4);
      EXPECT_GE(fit.scale, 0.85);
    }
  }
  // Where there is room nothing changes; in a far too narrow segment the label is still cut.
  EXPECT_EQ(SegmentedControl::fitLabel(QStringLiteral("Custom"), false, 120, 0).padding, 8);
  EXPECT_EQ(SegmentedControl::fitLabel(QStringLiteral("Custom"), false, 120, 0).scale, 1);
  EXPECT_TRUE(SegmentedControl::fitLabel(QStringLiteral("Custom"), false, 30, 0).text.endsWith(QChar(0x2026)));
}

TEST_F(QualityControlTest, ReadoutAndStepperNeverShowTogether) {
  QualityControl* control = makeControl(3, QStringLiteral("low"), 320);
  ASSERT_NE(control->readout(), nullptr);
  EXPECT_EQ(control->customStepper(), nullptr);
  EXPECT_EQ(control->readout()->text(), QStringLiteral("8.5 Mbps"));
  EXPECT_EQ(control->readout()->objectName(), QStringLiteral("vorn-quality-control.mbps-readout"));
  EXPECT_EQ(control->objectName(), QStringLiteral("vorn-quality-control"));

  // Index 2 is "custom", following the order of names in options().
  QAbstractButton* custom = control->presetPicker()->segmentButtons()[2];
  click(custom, custom->rect().center());
  EXPECT_EQ(*m_selection.value, QVariant(QStringLiteral("custom")));
  EXPECT_EQ(control->readout(), nullptr);
  ASSERT_NE(control->customStepper(), nullptr);
  EXPECT_TRUE(control->customStepper()->isVisible());
  EXPECT_EQ(control->customStepper()->objectName(), QStringLiteral("vorn-quality-control.custom-mbps"));
  // The stepper shows the bound value, not the 8.5 that the readout showed for the preset.
  EXPECT_EQ(control->customStepper()->valueText(), QStringLiteral("1.0"));

  // At the bottom of the range minus writes nothing.
  QAbstractButton* minus = control->customStepper()->minusButton();
  click(minus, minus->rect().center());
  EXPECT_EQ(*m_mbps.writes, 0);
  QAbstractButton* plus = control->customStepper()->plusButton();
  click(plus, plus->rect().center());
  EXPECT_EQ(*m_mbps.value, 2.0);

  *m_selection.value = QStringLiteral("high");
  // The binding was written directly, not by a click, so the control is told to read it again. The
  // custom value of 2.0 must survive the return to a preset.
  control->refresh();
  EXPECT_EQ(control->customStepper(), nullptr);
  ASSERT_NE(control->readout(), nullptr);
  EXPECT_EQ(*m_mbps.value, 2.0);
}

}  // namespace
}  // namespace vorn::VornFoundation
