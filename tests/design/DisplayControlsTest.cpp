/*
 * Pins the small display controls to exact sizes, colours and texts. Widgets that need a window,
 * hover or clicks go through place(), click() and move() of the fixture; the measuring rules of
 * text and flow rows are checked as plain functions, from tables of inputs and results. Sizes are
 * worked out from font metrics, or from fixed paddings and gaps, so a change to one of those
 * constants shows up here as a failed number.
 */
#include "ShownWindowFixture.h"

#include "design/controls/Badge.h"
#include "design/controls/ColorSwatch.h"
#include "design/controls/FlowLayout.h"
#include "design/controls/LimitedText.h"
#include "design/controls/SelectableChip.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::VornFoundation {
namespace {

class DisplayControlsTest : public ShownWindowFixture {};

TEST_F(DisplayControlsTest, BadgeIsItsTitlePlusPaddingAndNeverSqueezed) {
  for (const QString& title : {QStringLiteral("Pro"), QStringLiteral("A much longer plan name than fits")}) {
    auto* container = place(new QWidget);
    container->setFixedSize(60, 30);
    auto* badge = new Badge({title, BadgeStyle::plan}, container);
    const QFontMetricsF metrics(VornTypography::system10Semibold.font());
    // The badge is as wide as its text plus 16 px in all, rounded up to whole pixels: an advance
    // of 21.3 gives ceil(37.3) = 38. Rounding down could cut the last glyph.
    EXPECT_EQ(badge->width(), int(std::ceil(metrics.horizontalAdvance(title) + 16))) << title.toStdString();
    EXPECT_EQ(badge->height(), 20);
    // Asks for a size both narrower and taller than the hint; the badge has to refuse both
    // directions.
    badge->resize(30, 40);
    EXPECT_EQ(badge->size(), badge->sizeHint()) << "the badge keeps its size in a narrow container";
    EXPECT_EQ(badge->accessibleName(), title);
    // The badge is a child of the container and goes with it, so the next title starts in a fresh
    // one.
    delete container;
  }
}

TEST_F(DisplayControlsTest, SwatchHexCodesClampEveryComponent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    ModifierColor color;
    const char* hex;
  } cases[] = {
      {{1, 0.5, 0, 1}, "#FF8000"},                                           // 127.5 rounds away from zero
      {{1, 1, 1, 0.3}, "#FFFFFF"},                                           // alpha is not shown
      {{0.2, 0.4, 0.6, 1}, "#336699"},    {{1.7, -0.2, nan, 1}, "#FF0000"},  // outside 0…1 clamps, not-a-number is 0
      {{inf, -inf, 0.999, 1}, "#FF00FF"},
  };
  // Components are clamped before they are scaled to 0…255: 1.7 becomes 1 and reads FF, -0.2
  // becomes 0, the infinities land on the two ends, and 0.999 × 255 = 254.7 rounds to FF.
  for (const auto& c : cases) EXPECT_EQ(ColorSwatch::hexCode(c.color), QString::fromLatin1(c.hex));
  // The painted colour is clamped the same way but keeps its alpha, which the hex code leaves out.
  EXPECT_EQ(ColorSwatch::fillColor({2, nan, -1, 0.3}), QColor::fromRgbF(1, 0, 0, 0.3f));
}

TEST_F(DisplayControlsTest, SwatchWithAnActionIsAButtonAndWithoutOneAStaticElement) {
  int clicks = 0;
  ColorSwatchOptions options{ModifierColor{1, 1, 1, 1},          [&clicks] { ++clicks; },
                             QStringLiteral("Opens the picker"), QStringLiteral("inspector-text-color"),
                             QStringLiteral("Text colour"),      QStringLiteral("No colour")};
  QWidget* clickable = place(ColorSwatch::makeColorSwatch(options));
  // makeColorSwatch returns a plain QWidget, and whether an action is set decides its real type,
  // so the cast is itself the check.
  auto* button = qobject_cast<ColorSwatchButton*>(clickable);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), QStringLiteral("inspector-text-color"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Text colour #FFFFFF"));
  EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Opens the picker"));
  EXPECT_GE(button->height(), 28);
  // Three pixels from the top right corner, to show that the whole button takes clicks and not
  // just the chip drawn in it.
  click(button, QPoint(button->width() - 3, 3));
  EXPECT_EQ(clicks, 1);
  move(button, QPoint(10, 10));
  EXPECT_EQ(button->shownLook().fill, Palette::panel());

  // Reuses the same options without action and colour. The accessible name then switches from
  // label plus hex code to the text for an unset colour.
  options.action = {};
  options.color.reset();
  QWidget* still = place(ColorSwatch::makeColorSwatch(options));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(still), nullptr);
  EXPECT_EQ(still->accessibleName(), QStringLiteral("No colour"));
  // Asks the accessibility interface as well, since that is where assistive tools read the name.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(still);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("No colour"));
  // The unset chip shows the checkerboard: a filled square at the top left, an empty one beside it.
  QImage image(still->size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without the fill the alpha checks below would read
  // garbage.
  image.fill(Qt::transparent);
  // Empty render flags leave out the window background that render() draws by default. With it the
  // empty square would not stay transparent.
  still->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  // The chip is 26 px tall and centred vertically, so in a 28 px widget it starts at y = 1 and the
  // pixels are read at y = 4.
  const int top = (still->height() - 26) / 2;
  EXPECT_GT(qAlpha(image.pixel(3, top + 3)), 60);
  EXPECT_EQ(qAlpha(image.pixel(9, top + 3)), 0);
}

TEST_F(DisplayControlsTest, ChipWrapsToTwoLinesAndReportsItsSelection) {
  int taps = 0;
  const QString longText = QStringLiteral("Bold Italic with a shadow, an outline, a glow and a long tail of words");
  auto* chip =
      place(new Input::SelectableChip({QStringLiteral("Bold Italic!"), true, [&taps] { ++taps; }, std::nullopt}),
            Qt::Alignment());
  // The identifier is made from the title in lower case, with the space as a dash and the
  // exclamation mark dropped.
  EXPECT_EQ(chip->objectName(), QStringLiteral("vorn-foundation-selectable-chip-bold-italic"));
  EXPECT_GT(chip->width(), 300) << "the chip takes the width it is offered";
  EXPECT_GE(chip->height(), 28);
  click(chip, QPoint(chip->width() - 3, 3));
  EXPECT_EQ(taps, 1);
  chip->setEnabled(false);
  EXPECT_DOUBLE_EQ(chip->shownLook().opacity, 0.56);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
  ASSERT_NE(accessible, nullptr);
  EXPECT_TRUE(accessible->state().selected) << "a disabled chip still reports its selection";

  // This chip is never shown or laid out, so the test gives it a width and asks the chip for the
  // matching height. At 80 px the text needs far more than two lines.
  Input::SelectableChip narrow({longText, false, {}, std::nullopt});
  narrow.resize(80, narrow.heightForWidth(80));
  const QStringList lines = narrow.shownLines();
  // Stops the test here on a wrong count, because last() must not be called on an empty list.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
  // Reachable with the Tab key, while a mouse click does not move the focus to it.
  EXPECT_EQ(narrow.focusPolicy(), Qt::TabFocus);
}

TEST(LimitedTextLines, NaturalWidthShowsTheWholeTextAndLessCutsIt) {
  const QFont font = VornTypography::control12Medium.font();
  for (const QString& text : {QStringLiteral("Monitor input"), QStringLiteral("Frame rate"),
                              QStringLiteral("Seconds before recording starts")}) {
    LimitedText label(text, font, Palette::textSecondary(), 1);
    // The size hint has to be wide enough for the whole text. A hint rounded down would cut a
    // label in its own natural size.
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.shownLines().truncated) << text.toStdString();
    EXPECT_EQ(label.shownLines().lines, QStringList{text});
    // Two pixels less must already cut the text, which keeps the hint from hiding spare width.
    label.resize(label.sizeHint().width() - 2, label.height());
    EXPECT_TRUE(label.shownLines().truncated) << text.toStdString();
  }
  // An empty text gives no lines at all, not one empty line, and does not count as cut.
  const LimitedTextLines empty = limitTextLines(QString(), font, 100, 3);
  EXPECT_TRUE(empty.lines.isEmpty());
  EXPECT_FALSE(empty.truncated);
}

// Gaps are 4 px between children and 6 px between rows throughout. A child wraps when the row so
// far, the gap and its own width exceed the limit: 48 + 4 + 48 = 100 still fits in 100, while 40 +
// 4 + 150 does not and moves to y = 10 + 6 = 16.
TEST(FlowLayoutMeasure, MeasuresAndPlacesRowsLikeWords) {
  const auto sizes = [](std::initializer_list<QSizeF> list) { return QList<QSizeF>(list); };
  const struct {
    const char* name;
    QList<QSizeF> children;
    std::optional<double> width;
    QSizeF measured;
    QList<QPointF> placed;  // in bounds of the measured width at the origin
  } cases[] = {
      {"no children", {}, 200.0, {200, 0}, {}},
      {"no children, no width", {}, std::nullopt, {0, 0}, {}},
      {"no width: one row", sizes({{50, 10}, {30, 20}}), std::nullopt, {84, 20}, {{0, 0}, {54, 0}}},
      {"infinite width: one row",
       sizes({{50, 10}, {30, 20}}),
       std::numeric_limits<double>::infinity(),
       {84, 20},
       {{0, 0}, {54, 0}}},
      {"a finite width is reported even when the row is narrower", sizes({{20, 10}}), 300.0, {300, 10}, {{0, 0}}},
      {"an overflowing child sits alone on its row",
       sizes({{40, 10}, {150, 20}, {30, 10}}),
       100.0,
       {100, 10 + 6 + 20 + 6 + 10},
       {{0, 0}, {0, 16}, {0, 42}}},
      {"a first child wider than the width does not wrap",
       sizes({{150, 20}, {30, 10}}),
       100.0,
       {100, 36},
       {{0, 0}, {0, 26}}},
      {"an exact fit stays on the row", sizes({{48, 10}, {48, 10}}), 100.0, {100, 10}, {{0, 0}, {52, 0}}},
      {"rows as tall as their tallest child",
       sizes({{30, 12}, {30, 30}, {30, 8}, {30, 5}}),
       70.0,
       {70, 30 + 6 + 8},
       {{0, 0}, {34, 0}, {0, 36}, {34, 36}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FlowLayout::measure(c.children, c.width, 4, 6), c.measured) << c.name;
    // Placing gets the width that measuring returned. For the cases without a finite limit that is
    // 50 + 4 + 30 = 84, an exact fit, so both functions must agree on when to wrap or the single
    // row would break.
    const double width = c.measured.width();
    EXPECT_EQ(FlowLayout::place(c.children, QRectF(0, 0, width, 500), 4, 6), c.placed) << c.name;
  }
  // Placing starts at the bounds' origin.
  EXPECT_EQ(FlowLayout::place(sizes({{40, 10}, {40, 10}}), QRectF(10, 20, 60, 100), 4, 6),
            QList<QPointF>({{10, 20}, {10, 36}}));
}

class FlowLayoutTest : public ShownWindowFixture {};

TEST_F(FlowLayoutTest, WrapsWidgetsAndReportsHeightForWidth) {
  auto* host = place(new QWidget, Qt::Alignment());
  auto* flow = new FlowLayout(4, 6, host);
  for (int i = 0; i < 5; ++i) {
    auto* child = new QWidget(host);
    child->setFixedSize(100, 20);
    flow->addWidget(child);
    // The host is already placed, and a child added to a visible parent stays hidden until it is
    // shown. Hidden children are skipped by the layout, so without this call the heights below
    // would be wrong.
    child->show();
  }
  auto* hidden = new QWidget(host);
  hidden->setFixedSize(100, 20);
  flow->addWidget(hidden);
  hidden->hide();
  EXPECT_TRUE(flow->hasHeightForWidth());
  // 100 + 4 + 100 = 204 fits in 210 and a third child would need 308, so five children make rows
  // of two, two and one.
  EXPECT_EQ(flow->heightForWidth(210), 20 + 6 + 20 + 6 + 20) << "two a row at 210, the hidden child left out";
  EXPECT_EQ(flow->heightForWidth(1000), 20);
  // The preferred size puts the visible children in one row.
  EXPECT_EQ(flow->sizeHint(), QSize(5 * 100 + 4 * 4, 20));
  // Sets the rectangle directly, so the positions below do not depend on the size of the host.
  flow->setGeometry(QRect(0, 0, 210, 200));
  EXPECT_EQ(flow->itemAt(1)->geometry(), QRect(104, 0, 100, 20));
  EXPECT_EQ(flow->itemAt(2)->geometry(), QRect(0, 26, 100, 20));
}

}  // namespace
}  // namespace vorn::VornFoundation
