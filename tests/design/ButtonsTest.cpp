/*
 * Checks the three foundation buttons by what they paint, which input they accept, how they are
 * sized and what they tell accessibility. The colour tests build the expected pixel by stacking
 * border, fill and shadow as premultiplied colours, then compare it with one sampled from a render
 * at four times scale. The fixture puts buttons in a real window, since hover depends on the enter
 * and leave events that window dispatches. Tests that loop over cases delete each button before
 * placing the next.
 */
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/IconButton.h"
#include "design/tokens/Palette.h"
#include "media/HardwareProfile.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::VornFoundation {
namespace {

// Premultiplied RGBA in 0…1, so translucent colours compare without their undefined hue.
struct Premultiplied {
  // With premultiplied values a fully transparent colour is four zeros whatever its hue, so
  // comparing channel by channel is enough.
  double r, g, b, a;
};

Premultiplied premultiplied(const QColor& color, double opacity = 1.0) {
  const double a = color.alphaF() * opacity;
  return {color.redF() * a, color.greenF() * a, color.blueF() * a, a};
}

// Ordinary source-over blending. A top of alpha 0.25 lets 0.75 of the bottom through, so over a
// bottom of alpha 0.5 the result has alpha 0.25 + 0.375 = 0.625. The order of the arguments
// matters.
Premultiplied over(const Premultiplied& top, const Premultiplied& bottom) {
  const double k = 1.0 - top.a;
  return {top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k};
}

// Fades an already stacked result as one piece. Two layers of alpha 0.5 stack to 0.75 and fade by
// half to 0.375; halving each layer before stacking would give about 0.44 instead. The expected
// colours of disabled buttons depend on this order.
Premultiplied scaled(const Premultiplied& p, double opacity) {
  return {p.r * opacity, p.g * opacity, p.b * opacity, p.a * opacity};
}

::testing::AssertionResult near(const Premultiplied& actual, const Premultiplied& expected, double tolerance = 0.025) {
  // The worst channel decides, so a large error in one is not averaged away. The default tolerance
  // of 0.025 is about 6 steps of 255, room for rounding and smoothing.
  const double d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g),
                             std::abs(actual.b - expected.b), std::abs(actual.a - expected.a)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                       << actual.a << ") expected (" << expected.r << ", " << expected.g << ", "
                                       << expected.b << ", " << expected.a << ")";
}

// Shared by grabAtScale and sample, which must agree for a position in points to hit the intended
// device pixel.
constexpr double kScale = 4.0;

// The button drawn over nothing at four device pixels per point, so a one-point border and the half-point highlight
// inside it land on separate device pixels.
QImage grabAtScale(QWidget* widget) {
  // A new QImage holds undefined pixels, so it has to be filled before rendering. The pixel ratio
  // must also be set before the render call, or the widget would cover just a quarter of the width
  // and height.
  QImage image(widget->size() * kScale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kScale);
  image.fill(Qt::transparent);
  // Leaving out DrawWindowBackground keeps the area around the face transparent, so the measured
  // alpha belongs to the button alone.
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Takes points, not device pixels: 0.8 becomes 3.2 and is cut to pixel 3, the last one inside a
// one-point border. For this image format pixel() returns the stored premultiplied values, whereas
// pixelColor() would divide by alpha and no longer match the expected colours.
Premultiplied sample(const QImage& image, double x, double y) {
  const QRgb p = image.pixel(int(x * kScale), int(y * kScale));
  return {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0, qAlpha(p) / 255.0};
}

// Widgets shown in a window, state changes settled at once (effects off), QTest input sent to that window.
class FoundationButtons : public ::testing::Test {
 protected:
  // The hardware profile is shared by the whole process, so the pressure set here must be put back
  // in TearDown or later tests would run with effects off too.
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    m_window.resize(400, 120);
    m_layout = new QHBoxLayout(&m_window);
  }
  void TearDown() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  // Adds the button to the window and returns once it is exposed and laid out. The window becomes
  // its parent, so a button that a test does not delete is destroyed with the fixture.
  template <typename Button>
  Button* place(Button* button) {
    m_layout->addWidget(button, 0, Qt::AlignLeft);
    // A widget added to a shown layout is shown later through a queued call; show it now.
    button->show();
    m_window.show();
    // This helper returns a value, so the fatal ASSERT form, which needs a void function, cannot
    // be used here.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // Applies the pending layout now; otherwise hover could aim at the button's old position and a
    // grab could see its old size.
    m_layout->activate();
    return button;
  }

  // Moves through the window, as the platform would: enter and leave events come from the window's dispatch.
  void hover(QWidget* widget) {
    leave();  // the pointer may rest where the next button appears, and a move to the same point is no move
    // The centre is mapped to window coordinates because the event goes to the window, which then
    // finds the widget under the point.
    QTest::mouseMove(m_window.windowHandle(), widget->mapTo(&m_window, QRect(QPoint(), widget->size()).center()));
  }
  // Two points in from the bottom right corner is still inside the window, but clear of the
  // left-aligned buttons.
  void leave() { QTest::mouseMove(m_window.windowHandle(), QPoint(m_window.width() - 2, m_window.height() - 2)); }

  QWidget m_window;
  // Owned by m_window, which receives it as its layout in SetUp.
  QHBoxLayout* m_layout = nullptr;
};

// Fills in neutral values for what most tests do not care about. Tests that need a symbol, an
// action, a minimum width or their own label change that field on the returned copy.
ActionButtonOptions actionOptions(const QString& title, ActionButtonRole role, bool enabled = true,
                                  bool loading = false, ActionButtonSize size = ActionButtonSize::regular) {
  return {title, role, std::nullopt, QImage(), size, enabled, loading, 0, false, std::nullopt, std::nullopt, {}};
}

// The fill is sampled at x = 5, left of the title, and the border at x = 0.8. The expected face is
// the fill over its shadow, because a translucent fill lets the shadow show through. A disabled
// button is then faded as a whole to 0.48, so a fill of alpha 0.4 is expected at 0.192.
TEST_F(FoundationButtons, ActionButtonFillAndBorderFollowRoleAndState) {
  using namespace Palette;
  const QColor clear(Qt::transparent);
  enum class State { idle, hovered, disabled };
  const struct {
    ActionButtonRole role;
    State state;
    QColor fill;
    QColor border;  // invalid: no border to check (a translucent face over its own shadow)
    QColor shadow;
  } cases[] = {
      {ActionButtonRole::primary, State::idle, accent(), withOpacity(accentDeep(), 0.76), clear},
      {ActionButtonRole::primary, State::hovered, accent(), withOpacity(accentDeep(), 0.92), clear},
      {ActionButtonRole::primary, State::disabled, withOpacity(surface(), 0.4), withOpacity(border(), 0.38), clear},
      {ActionButtonRole::secondary, State::idle, withOpacity(controlFill(), 0.84), withOpacity(border(), 0.54), clear},
      {ActionButtonRole::ghost, State::hovered, withOpacity(controlFill(), 0.98), withOpacity(border(), 0.78), clear},
      {ActionButtonRole::exportRole, State::idle, withOpacity(controlFill(), 0.84), withOpacity(border(), 0.54), clear},
      {ActionButtonRole::destructive, State::idle, withOpacity(controlFill(), 0.62), QColor(),
       withOpacity(danger(), 0.12)},
      {ActionButtonRole::destructive, State::hovered, withOpacity(controlFill(), 0.88), QColor(),
       withOpacity(danger(), 0.2)},
      {ActionButtonRole::destructive, State::disabled, withOpacity(surface(), 0.4), withOpacity(border(), 0.38), clear},
      {ActionButtonRole::text, State::idle, clear, clear, clear},
      {ActionButtonRole::text, State::hovered, withOpacity(controlFill(), 0.5), clear, clear},
      {ActionButtonRole::text, State::disabled, clear, clear, clear},
      {ActionButtonRole::accentText, State::hovered, withOpacity(accent(), 0.1), clear, clear},
  };
  for (const auto& c : cases) {
    auto* button = place(new ActionButton(actionOptions(QStringLiteral("Go"), c.role, c.state != State::disabled)));
    // Disabled buttons get the pointer as well, so their cases also show that hovering does not
    // change a disabled face.
    if (c.state != State::idle) hover(button);
    const QImage image = grabAtScale(button);
    const double opacity = c.state == State::disabled ? 0.48 : 1.0;
    const double centreY = button->height() / 2.0;
    const Premultiplied face = over(premultiplied(c.fill), premultiplied(c.shadow));
    EXPECT_TRUE(near(sample(image, 5, centreY), scaled(face, opacity)))
        << "fill of role " << int(c.role) << " state " << int(c.state);
    if (c.border.isValid()) {
      EXPECT_TRUE(near(sample(image, 0.8, centreY), scaled(over(premultiplied(c.border), face), opacity)))
          << "border of role " << int(c.role) << " state " << int(c.state);
    }
    // Frees the layout and the window for the next case.
    delete button;
  }
}

// Every case here expects a border, and all but the disabled one a visible shadow. The stacking
// order is border over fill over shadow, with the fade for disabled buttons applied last.
TEST_F(FoundationButtons, IconButtonFillAndBorderFollowVariantAndState) {
  using namespace Palette;
  const QColor black(Qt::black);
  const struct {
    IconButtonVariant variant;
    bool enabled;
    bool hovered;
    QColor fill;
    QColor border;
    QColor shadow;
  } cases[] = {
      {IconButtonVariant::plain, true, false, withOpacity(controlFill(), 0.34), withOpacity(border(), 0.26),
       withOpacity(black, 0.18)},
      {IconButtonVariant::plain, true, true, withOpacity(controlFill(), 0.76), withOpacity(border(), 0.56),
       withOpacity(black, 0.3)},
      {IconButtonVariant::selected, true, false, withOpacity(accent(), 0.22), withOpacity(accent(), 0.62),
       withOpacity(accent(), 0.16)},
      {IconButtonVariant::tinted, true, true, withOpacity(info(), 0.18), withOpacity(info(), 0.68),
       withOpacity(black, 0.3)},
      {IconButtonVariant::destructive, true, false, withOpacity(danger(), 0.07), withOpacity(danger(), 0.42),
       withOpacity(danger(), 0.08)},
      {IconButtonVariant::selected, false, false, withOpacity(controlFill(), 0.32), withOpacity(border(), 0.3),
       QColor(Qt::transparent)},
  };
  for (const auto& c : cases) {
    auto* button =
        place(new IconButton({QStringLiteral("xmark"), c.variant, c.enabled, std::nullopt, std::nullopt, {}}));
    if (c.hovered) hover(button);
    // Checked before the colours, so a missed pointer move is reported as such and not just as a
    // wrong fill. The selected case follows a hovered one and must still start out without hover.
    EXPECT_EQ(button->isHovered(), c.hovered);
    const QImage image = grabAtScale(button);
    const double opacity = c.enabled ? 1.0 : 0.48;
    const Premultiplied face = over(premultiplied(c.fill), premultiplied(c.shadow));
    // The border is sampled at half a point in, where the shadow's blurred edge is half covered: a loose bound.
    EXPECT_TRUE(near(sample(image, 4, 18), scaled(face, opacity), 0.03)) << "variant " << int(c.variant);
    const Premultiplied edge =
        over(premultiplied(c.border), over(premultiplied(c.fill), scaled(premultiplied(c.shadow), 0.5)));
    EXPECT_TRUE(near(sample(image, 0.5, 18), scaled(edge, opacity), 0.06)) << "border of variant " << int(c.variant);
    delete button;
  }
}

// Loading separates the classes: an ActionButton still runs its action while loading, a
// GlyphButton does not. The cases share one counter through the count lambda, which holds a
// reference to clicks.
TEST_F(FoundationButtons, ClicksReachTheActionOnlyWhenTheButtonTakesThem) {
  int clicks = 0;
  const auto count = [&clicks] { ++clicks; };
  const struct {
    const char* name;
    // A factory and not a finished button, so that a widget exists just while its own case runs.
    std::function<QAbstractButton*()> make;
    int expected;
  } cases[] = {
      {"action enabled",
       [&] {
         auto o = actionOptions(QStringLiteral("Go"), ActionButtonRole::primary);
         o.action = count;
         return new ActionButton(o);
       },
       1},
      {"action disabled",
       [&] {
         auto o = actionOptions(QStringLiteral("Go"), ActionButtonRole::primary, false);
         o.action = count;
         return new ActionButton(o);
       },
       0},
      // An enabled action button keeps taking clicks while it shows its spinner.
      {"action loading",
       [&] {
         auto o = actionOptions(QStringLiteral("Go"), ActionButtonRole::primary, true, true);
         o.action = count;
         return new ActionButton(o);
       },
       1},
      {"icon enabled",
       [&] {
         return new IconButton({QStringLiteral("xmark"), IconButtonVariant::plain, true, {}, {}, count});
       },
       1},
      {"icon disabled",
       [&] {
         return new IconButton({QStringLiteral("xmark"), IconButtonVariant::plain, false, {}, {}, count});
       },
       0},
      {"glyph enabled",
       [&] {
         return new GlyphButton({QStringLiteral("plus"), 24, 13, VornTypography::Weight::regular,
                                 GlyphButtonRole::standard, true, false, false, std::nullopt, Palette::accent(),
                                 QStringLiteral("Add"), std::nullopt, count});
       },
       1},
      {"glyph loading",
       [&] {
         return new GlyphButton({QStringLiteral("plus"), 24, 13, VornTypography::Weight::regular,
                                 GlyphButtonRole::standard, true, false, true, std::nullopt, Palette::accent(),
                                 QStringLiteral("Add"), std::nullopt, count});
       },
       0},
  };
  for (const auto& c : cases) {
    // Without this reset the clicks of earlier cases would add up and the expected counts would be
    // wrong.
    clicks = 0;
    QAbstractButton* button = place(c.make());
    // A corner of the widget counts: the whole frame takes hits.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, c.expected) << c.name;
    // Disabled buttons are held to the same focus policy; it is the enabled state, not the policy,
    // that keeps focus away from them.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << c.name;
    delete button;
  }
}

// A loading ActionButton ignores hover although it still accepts clicks, so hover must not be used
// as a sign that a click will work. The three buttons stand side by side, and moving from one to
// the next also tests that the first lets go of its hover.
TEST_F(FoundationButtons, HoverCountsOnlyWhileTheButtonTakesInput) {
  auto* enabled = place(new ActionButton(actionOptions(QStringLiteral("On"), ActionButtonRole::secondary)));
  auto* disabled = place(new ActionButton(actionOptions(QStringLiteral("Off"), ActionButtonRole::secondary, false)));
  auto* loading =
      place(new ActionButton(actionOptions(QStringLiteral("Busy"), ActionButtonRole::secondary, true, true)));
  hover(enabled);
  EXPECT_TRUE(enabled->isHovered());
  hover(disabled);
  EXPECT_FALSE(enabled->isHovered());
  EXPECT_FALSE(disabled->isHovered());
  hover(loading);
  EXPECT_FALSE(loading->isHovered());
  // Hovers again first, so that the leave that follows has something to clear.
  hover(enabled);
  leave();
  EXPECT_FALSE(enabled->isHovered());

  // An icon button disabled under the pointer stays hovered until the pointer moves, drawn in disabled colours.
  auto* icon = place(new IconButton({QStringLiteral("xmark"), IconButtonVariant::plain, true, {}, {}, {}}));
  hover(icon);
  ASSERT_TRUE(icon->isHovered());
  // The pointer has not moved since the hover, so this isolates the effect of the option change.
  // The foreground colour shows that the disabled look takes precedence over the hover that
  // remains.
  icon->setOptions({QStringLiteral("xmark"), IconButtonVariant::plain, false, {}, {}, {}});
  EXPECT_TRUE(icon->isHovered());
  EXPECT_EQ(icon->shownLook().foreground, Palette::textTertiary());
}

// The clickable height can exceed the painted face, with the difference split evenly: a regular
// button takes 44 points, paints 36 and starts its face at (44 - 36) / 2 = 4.
TEST_F(FoundationButtons, FacesAreCentredInTheirHitHeight) {
  const struct {
    ActionButtonSize size;
    int hitHeight;
    double faceHeight;
  } cases[] = {
      {ActionButtonSize::mini, 26, 24},
      {ActionButtonSize::compact, 30, 28},
      {ActionButtonSize::regular, 44, 36},
      {ActionButtonSize::auth, 44, 44},
  };
  for (const auto& c : cases) {
    ActionButton button(actionOptions(QStringLiteral("Size"), ActionButtonRole::secondary, true, false, c.size));
    // These buttons are not in a layout, so they must be given their preferred size by hand before
    // the face is measured.
    button.resize(button.sizeHint());
    EXPECT_EQ(button.height(), c.hitHeight);
    EXPECT_DOUBLE_EQ(button.faceRect().height(), c.faceHeight);
    EXPECT_DOUBLE_EQ(button.faceRect().top(), (c.hitHeight - c.faceHeight) / 2);
    const QImage image = grabAtScale(&button);
    if (c.hitHeight > c.faceHeight) {
      // Device pixel (40, 0) is 10 points in from the left, on the top row. The auth size is
      // skipped because its face fills the whole height and has nothing above it.
      EXPECT_EQ(qAlpha(image.pixel(40, 0)), 0) << "above the face is hit area only";
    }
  }
}

// The symbol case adds 18 + 8 and loses 1 of padding on each side, so the width grows by 26 - 2 =
// 24, with a tolerance of 1 because size hints are whole numbers.
TEST_F(FoundationButtons, PaddingAndMinimumWidthFollowTheOptions) {
  auto titleOnly =
      actionOptions(QStringLiteral("Same"), ActionButtonRole::secondary, true, false, ActionButtonSize::mini);
  auto withSymbol = titleOnly;
  withSymbol.systemImage = QStringLiteral("plus");
  // An 18-point symbol and 8 of spacing come in, and the padding drops from 9 to 8 on each side.
  EXPECT_NEAR(ActionButton(withSymbol).sizeHint().width() - ActionButton(titleOnly).sizeHint().width(), 24, 1);
  auto textRole = titleOnly;
  textRole.role = ActionButtonRole::text;
  // The mini size would use 9 without a symbol; the text role brings it to 8 by itself.
  EXPECT_DOUBLE_EQ(ActionButton::horizontalPadding(textRole), 8);

  const int natural = ActionButton(titleOnly).sizeHint().width();
  // Zero, negative, infinite and not-a-number minimums all count as no minimum, so the width stays
  // that of the content.
  for (double minimum : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    auto options = titleOnly;
    options.minimumWidth = minimum;
    EXPECT_EQ(ActionButton(options).sizeHint().width(), natural) << minimum;
  }
  titleOnly.minimumWidth = 200;
  EXPECT_EQ(ActionButton(titleOnly).sizeHint().width(), 200);

  auto* filling = new ActionButton(actionOptions(QStringLiteral("Wide"), ActionButtonRole::primary));
  auto options = filling->options();
  options.fillWidth = true;
  filling->setOptions(options);
  // Added without an alignment, unlike in place, because a left-aligned widget is held to its
  // preferred width and could not show that it fills the row.
  m_layout->addWidget(filling);
  filling->show();
  m_window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
  EXPECT_GT(filling->width(), filling->sizeHint().width());
}

// The expected opacity is a range, not a value. With an idle alpha of 0.84 and an opacity of 0.82,
// the pressed alpha may lie between about 0.669 and 0.773. The upper bound rules out a face that
// does not fade at all.
TEST_F(FoundationButtons, PressedFacesShrinkAndFade) {
  const struct {
    QAbstractButton* button;
    double opacity;
    double x;
    double y;
  } cases[] = {
      {new ActionButton(actionOptions(QStringLiteral("Export Video"), ActionButtonRole::secondary)), 0.82, 5, 22},
      {new IconButton({QStringLiteral("xmark"), IconButtonVariant::selected, true, {}, {}, {}}), 0.78, 4, 18},
  };
  for (const auto& c : cases) {
    place(c.button);
    const Premultiplied idle = sample(grabAtScale(c.button), c.x, c.y);
    // Holds the button down without a release, so the pressed look can be grabbed and no click is
    // sent.
    c.button->setDown(true);
    const QImage pressedImage = grabAtScale(c.button);
    // The face fades as a whole: a translucent fill over its own shadow fades a little less than the opacity.
    EXPECT_GE(sample(pressedImage, c.x, c.y).a, idle.a * c.opacity - 0.02);
    EXPECT_LE(sample(pressedImage, c.x, c.y).a, idle.a * (c.opacity + 0.1));
    // At x = 0.2 the sample is the leftmost device pixel, which the idle face covers and the
    // shrunken one should have left.
    EXPECT_LT(sample(pressedImage, 0.2, c.y).a, 0.3 * idle.a)
        << c.button->metaObject()->className() << ": the scaled face leaves the widget's edge";
    c.button->setDown(false);
    // The look must return fully, so a fade or scale that stuck after the release would be caught
    // here.
    EXPECT_NEAR(sample(grabAtScale(c.button), c.x, c.y).a, idle.a, 0.01);
    delete c.button;
  }
}

// Object names come from the visible text unless the caller sets an identifier. An IconButton has
// no title and uses its label, or the symbol name when there is none. Changing these rules renames
// widgets for anyone who finds them by name.
TEST_F(FoundationButtons, IdentifiersLabelsAndAccessibleValues) {
  auto exportVideo = actionOptions(QStringLiteral("Export Video"), ActionButtonRole::primary);
  ActionButton button(exportVideo);
  EXPECT_EQ(button.objectName(), QStringLiteral("vorn-foundation-action-export-video"));
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Export Video"));
  exportVideo.accessibilityLabel = QStringLiteral("Export the timeline");
  // Set but empty, which differs from unset: the object name becomes empty and is not built from
  // the title.
  exportVideo.accessibilityIdentifier = QString();
  button.setOptions(exportVideo);
  EXPECT_EQ(button.objectName(), QString());
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Export the timeline"));
  // An empty title still yields a usable name through the slug's fallback word.
  EXPECT_EQ(ActionButton(actionOptions(QString(), ActionButtonRole::text)).objectName(),
            QStringLiteral("vorn-foundation-action-control"));

  EXPECT_EQ(IconButton({QStringLiteral("xmark"), IconButtonVariant::plain, true, {}, {}, {}}).objectName(),
            QStringLiteral("vorn-foundation-icon-xmark"));
  EXPECT_EQ(
      IconButton({QStringLiteral("xmark"), IconButtonVariant::plain, true, QStringLiteral("Close credits"), {}, {}})
          .objectName(),
      QStringLiteral("vorn-foundation-icon-close-credits"));

  GlyphButtonOptions glyphOptions{QStringLiteral("plus"),
                                  24,
                                  13,
                                  VornTypography::Weight::regular,
                                  GlyphButtonRole::standard,
                                  true,
                                  false,
                                  false,
                                  std::nullopt,
                                  Palette::accent(),
                                  QStringLiteral("Add Clip!"),
                                  std::nullopt,
                                  {}};
  GlyphButton glyph(glyphOptions);
  EXPECT_EQ(glyph.objectName(), QStringLiteral("vorn-foundation-glyph-add-clip"));
  // The same interface is kept and read again after setOptions, so it has to report the button's
  // current state and not a copy from when it was queried.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&glyph);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Add Clip!"));
  EXPECT_EQ(accessible->text(QAccessible::Value), QString());
  EXPECT_FALSE(accessible->state().selected);
  glyphOptions.isLoading = true;
  glyphOptions.isActive = true;
  glyph.setOptions(glyphOptions);
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Working"));
  EXPECT_TRUE(accessible->state().selected);
  // Loading turns the widget itself off, which fits the zero clicks expected of a loading glyph
  // button in the click test.
  EXPECT_FALSE(glyph.isEnabled());

  int pressed = 0;
  auto pressable = actionOptions(QStringLiteral("Go"), ActionButtonRole::secondary);
  pressable.action = [&pressed] { ++pressed; };
  ActionButton goButton(pressable);
  QAccessibleInterface* goAccessible = QAccessible::queryAccessibleInterface(&goButton);
  ASSERT_NE(goAccessible, nullptr);
  EXPECT_EQ(goAccessible->role(), QAccessible::Button);
  QAccessibleActionInterface* actions = goAccessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The count is read straight after this call with no wait for events, so the press has to run
  // the action before doAction returns. A delayed press would fail here.
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 1);
}

// Repeats the main facts for one ordinary button in a single place: its name, its height and where
// its face begins. The face is 36 points high within 44, so y = 4.3 falls on its second device
// row, while y = 2 lies halfway up the strip above it and must be nearly clear.
TEST_F(FoundationButtons, PrimaryExportVideoButtonAsACallerSeesIt) {
  auto* button = place(new ActionButton(actionOptions(QStringLiteral("Export Video"), ActionButtonRole::primary)));
  EXPECT_EQ(button->objectName(), QStringLiteral("vorn-foundation-action-export-video"));
  EXPECT_EQ(button->height(), 44);
  const QImage image = grabAtScale(button);
  EXPECT_TRUE(near(sample(image, 5, 22), premultiplied(Palette::accent())));
  EXPECT_GT(sample(image, 5, 4.3).a, 0.9) << "the face starts 4 points down";
  EXPECT_LT(sample(image, 5, 2).a, 0.2);
}

}  // namespace
}  // namespace vorn::VornFoundation
