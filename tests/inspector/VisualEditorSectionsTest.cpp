/*
 * Checks two visual details of the modifier editors: sections that open and close without a fade
 * under critical memory load, and the dimmer labels of pressed buttons. The section tests change
 * the shared hardware profile before they build their editors and restore it afterwards. The
 * button test renders widgets into an image and compares alpha values, so it needs no window on
 * screen.
 */
#include "VisualEditorTestSupport.h"

#include "inspector/modifiers/visual/BlurModifierView.h"
#include "inspector/modifiers/visual/ColorAdjustModifierView.h"
#include "inspector/modifiers/visual/FilmGrainModifierView.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "media/HardwareProfile.h"
#include "modifiers/visual/BlurModifier.h"
#include "modifiers/visual/ColorAdjustModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn::inspector {
namespace {

// With the machine under critical load the effects intensity is 0: sections appear and vanish at once.
class CriticalLoadSections : public ::testing::Test {
 protected:
  // The profile is shared by the whole process, so the level set here would carry over into later
  // tests if TearDown did not return it to nominal.
  void SetUp() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
};

// The same toggle is called twice per case: the first call must open the section, the second must
// close it. Visibility is checked right after each call without waiting, so an animated change
// would fail. No graphics effect may be left on the open section.
TEST_F(CriticalLoadSections, OpenAndCloseWithoutAFade) {
  testing::ShownEditor<ColorAdjustModifierView> color(QStringLiteral("image.brightnessContrast"),
                                                      ColorAdjustModifier::shared().defaultParameters());
  testing::ShownEditor<FilmGrainModifierView> grain(QStringLiteral("filter.filmGrain"),
                                                    FilmGrainModifier::shared().defaultParameters());
  testing::ShownEditor<BlurModifierView> blur(QStringLiteral("filter.blur"),
                                              BlurModifier::shared().defaultParameters());
  const struct {
    const char* name;
    std::function<void()> toggle;
    FadingSection* section;
  } cases[] = {
      {"color grade", [&] { color.click(QStringLiteral("inspector-color-adjust-grade-toggle")); },
       color.view->gradeSection()},
      {"grain character", [&] { grain.click(QStringLiteral("inspector-film-grain-character-toggle")); },
       grain.view->characterSection()},
      {"blur centre",
       [&] {
         // Two different buttons act as one toggle: a hidden section is opened by the zoom type, a
         // shown one is closed by the box type.
         blur.click(blur.view->centreSection()->isShown() ? QStringLiteral("inspector-blur-type-box")
                                                          : QStringLiteral("inspector-blur-type-zoom"));
       },
       blur.view->centreSection()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.section->isVisible());
    c.toggle();
    EXPECT_TRUE(c.section->isVisible());
    EXPECT_EQ(c.section->graphicsEffect(), nullptr);
    c.toggle();
    EXPECT_FALSE(c.section->isVisible());
  }
}

// Returns the highest alpha the widget paints, from 0 to 255. The image starts transparent and the
// render flags leave out the window background, so only what the widget and its children draw is
// counted.
int strongestAlpha(QWidget* widget) {
  QImage picture(widget->size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  widget->render(&picture, {}, {}, QWidget::DrawChildren);
  int strongest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) strongest = std::max(strongest, qAlpha(picture.pixel(x, y)));
  return strongest;
}

// The accepted ratio is 0.76 give or take 0.015. With a resting alpha of 255, for example, a
// pressed alpha from 190 to 197 passes.
TEST(VisualEditorButtonsTest, PressedButtonsDrawTheirLabelAtThreeQuartersOpacity) {
  ModifierInlineButton inlineButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset"),
                                    VisualEditorStyle::blue(), QStringLiteral("reset"), nullptr);
  DisclosureRow row(QStringLiteral("Character"), nullptr);
  row.setState(true, QStringLiteral("Color"), VisualEditorStyle::blue());
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(&inlineButton), static_cast<QAbstractButton*>(&row)}) {
    SCOPED_TRACE(button->metaObject()->className());
    button->resize(160, 28);
    const int resting = strongestAlpha(button);
    // Sets the pressed state directly, without a mouse press or a completed click.
    button->setDown(true);
    const int pressed = strongestAlpha(button);
    // Guards the division below: a label that was not drawn would give 0, and a faint one would
    // make the ratio too coarse.
    ASSERT_GT(resting, 200);
    EXPECT_NEAR(double(pressed) / resting, 0.76, 0.015);
  }
}

}  // namespace
}  // namespace vorn::inspector
