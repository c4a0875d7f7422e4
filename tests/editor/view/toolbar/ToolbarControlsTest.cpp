#include "design/controls/ActionButton.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/tokens/Palette.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "editor/view/toolbar/MissingMediaHeaderWarningButton.h"
#include "media/HardwareProfile.h"

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(MissingMediaWarningTexts, SingularPluralAndTheBadgeCap) {
  const struct {
    int count;
    const char* phrase;
    const char* badge;
    const char* offline;
  } cases[] = {
      {1, "1 missing media file", "1", "1 file is offline"},
      {2, "2 missing media files", "2", "2 files are offline"},
      {99, "99 missing media files", "99", "99 files are offline"},
      {100, "100 missing media files", "99+", "100 files are offline"},
      {1234, "1234 missing media files", "99+", "1234 files are offline"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MissingMediaHeaderWarningButton::missingFilesPhrase(c.count), QString::fromLatin1(c.phrase));
    EXPECT_EQ(MissingMediaHeaderWarningButton::badgeText(c.count), QString::fromLatin1(c.badge));
    EXPECT_EQ(MissingMediaHeaderWarningButton::offlineLine(c.count), QString::fromLatin1(c.offline));
  }
}

// A warning button in a window whose content is a popup portal container, as in the editor window.
class MissingMediaWarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    window.resize(500, 400);
    auto* content = new QWidget;
    button = new MissingMediaHeaderWarningButton(
        3, [this] { locatedWhileOpen.append(button->isPresented()); }, content);
    button->move(400, 8);
    container = new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, content, &window);
    container->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  MissingMediaHeaderWarningPopover* popover() const { return window.findChild<MissingMediaHeaderWarningPopover*>(); }
  void clickButton() { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

  QWidget window;
  VornFoundation::PopupPortalContainer* container = nullptr;
  MissingMediaHeaderWarningButton* button = nullptr;
  QList<bool> locatedWhileOpen;
};

TEST_F(MissingMediaWarningTest, TheButtonTogglesItsPopoverAndTellsTheFullNumber) {
  EXPECT_EQ(button->toolTip(), QStringLiteral("3 missing media files"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("3 missing media files"));
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Closed"));
  clickButton();
  ASSERT_TRUE(button->isPresented());
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("Open"));
  ASSERT_NE(popover(), nullptr);
  EXPECT_EQ(popover()->findChild<QLabel*>(QStringLiteral("editor.toolbar.missing-media-offline"))->text(),
            QStringLiteral("3 files are offline"));
  clickButton();
  EXPECT_FALSE(button->isPresented());
}

TEST_F(MissingMediaWarningTest, FewerFilesKeepThePopoverOpenAndNoneCloseIt) {
  clickButton();
  button->setCount(2);
  EXPECT_TRUE(button->isPresented());
  ASSERT_NE(popover(), nullptr);
  EXPECT_EQ(popover()->findChild<QLabel*>(QStringLiteral("editor.toolbar.missing-media-offline"))->text(),
            QStringLiteral("2 files are offline"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("2 missing media files"));
  button->setCount(0);
  EXPECT_FALSE(button->isPresented());
}

TEST_F(MissingMediaWarningTest, LocateClosesThePopoverBeforeTheLocateFlowStarts) {
  clickButton();
  ASSERT_NE(popover(), nullptr);
  auto* locate = popover()->findChild<VornFoundation::ActionButton*>(QStringLiteral("vorn-foundation-action-locate"));
  ASSERT_NE(locate, nullptr);
  EXPECT_EQ(locate->toolTip(), QStringLiteral("Reconnect missing media"));
  QTest::mouseClick(locate, Qt::LeftButton, {}, locate->rect().center());
  EXPECT_EQ(locatedWhileOpen, QList<bool>{false});
  EXPECT_FALSE(button->isPresented());
}

TEST_F(MissingMediaWarningTest, TheOpenPopoverKeepsTheAmberBackgroundUnderThePointer) {
  EXPECT_EQ(button->iconBackground().alpha(), 0);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->iconBackground(), Palette::withOpacity(Palette::surfaceRaised(), 0.72));
  clickButton();
  EXPECT_EQ(button->iconBackground(), Palette::withOpacity(Palette::warning(), 0.16));
}

TEST(CreditBalancePill, LooksByState) {
  const struct {
    bool selected;
    bool hovered;
    CreditBalanceButton::Look look;
  } cases[] = {
      {true,
       true,
       {Palette::withOpacity(Palette::accent(), 0.92), Palette::withOpacity(Palette::border(), 0), Palette::paper(),
        Palette::paper()}},
      {true,
       false,
       {Palette::withOpacity(Palette::accent(), 0.92), Palette::withOpacity(Palette::border(), 0), Palette::paper(),
        Palette::paper()}},
      {false,
       true,
       {Palette::surfaceRaised(), Palette::withOpacity(Palette::border(), 0.35), Palette::textPrimary(),
        Palette::textPrimary()}},
      {false,
       false,
       {Palette::withOpacity(Palette::surfaceRaised(), 0.72), Palette::withOpacity(Palette::border(), 0.35),
        Palette::textSecondary(), Palette::textPrimary()}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CreditBalanceButton::lookFor(c.selected, c.hovered), c.look) << c.selected << c.hovered;
}

TEST(CreditBalancePill, HelpValueAndAWidthThatGrowsWithTheText) {
  int clicks = 0;
  CreditBalanceButton pill({QStringLiteral("--"), true, false, [&clicks] { ++clicks; }});
  EXPECT_EQ(pill.toolTip(), QStringLiteral("View generation plans"));
  EXPECT_EQ(pill.accessibleName(), QStringLiteral("View generation plans"));
  EXPECT_EQ(pill.accessibilityValue(), QStringLiteral("--"));
  const int shortWidth = pill.width();
  EXPECT_EQ(pill.height(), 32);

  // Words on the pill are in its name.
  pill.setOptions({QStringLiteral("Get plan"), true, false, [&clicks] { ++clicks; }});
  EXPECT_EQ(pill.accessibleName(), QStringLiteral("Get plan, View generation plans"));

  pill.setOptions({QStringLiteral("1,234,567"), false, true, [&clicks] { ++clicks; }});
  EXPECT_EQ(pill.accessibleName(), QStringLiteral("Credits balance and history"));
  EXPECT_EQ(pill.toolTip(), QStringLiteral("Credits balance and history"));
  EXPECT_EQ(pill.accessibilityValue(), QStringLiteral("1,234,567"));
  EXPECT_GT(pill.width(), shortWidth);
  EXPECT_EQ(pill.height(), 32);
  pill.click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(pill.options().isSelected) << "a click does not change the selected look";
}

}  // namespace
}  // namespace vorn
