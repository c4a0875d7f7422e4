#include "editor/view/toolbar/EditorToolbar.h"

#include "design/controls/GlyphButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/shared/Avatar.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "editor/view/toolbar/MissingMediaHeaderWarningButton.h"
#include "media/HardwareProfile.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vorn {
namespace {

UserDTO toolbarUser(const QString& displayName, std::optional<bool> canSubmitFeedback = true) {
  UserDTO user;
  user.id = QStringLiteral("u-1");
  user.email = QStringLiteral("river@example.com");
  user.displayName = displayName;
  user.canSubmitFeedback = canSubmitFeedback;
  return user;
}

// A toolbar across the top of a shown window, its actions counted.
class EditorToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  EditorToolbar* show(EditorToolbarState state, int width = 1280, bool withCloud = false) {
    EditorToolbarServices services;
    services.onBack = [this] { ++backs; };
    services.onSectionSelected = [this](EditorSection section) { picked.append(section); };
    services.onExportSelected = [this] { ++exports; };
    services.onCreditsSelected = [this] { ++credits; };
    services.onUndo = [this] { ++undos; };
    services.onRedo = [this] { ++redos; };
    services.onFeedbackSelected = [this] { ++feedbacks; };
    services.refreshCreditBalance = [this] { ++refreshes; };
    if (withCloud) {
      services.makeCloudGlyph = [](QWidget* parent) {
        auto* glyph = new QWidget(parent);
        glyph->setObjectName(QStringLiteral("cloud-glyph"));
        glyph->setFixedSize(34, 34);
        return glyph;
      };
    }
    toolbar = new EditorToolbar(std::move(services), std::move(state), &window);
    window.resize(width, 200);
    toolbar->setGeometry(0, 0, width, EditorToolbar::kHeight);
    toolbar->show();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return toolbar;
  }

  template <typename T = QWidget>
  T* control(const char* name) const {
    return toolbar->findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    QWidget* widget = control(name);
    return widget && widget->isVisibleTo(toolbar);
  }
  void click(const char* name) {
    auto* button = control<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  // The control's left edge in the toolbar's coordinates.
  int leftOf(const char* name) const { return control(name)->mapTo(toolbar, QPoint(0, 0)).x(); }
  int rightOf(const char* name) const { return leftOf(name) + control(name)->width(); }

  QWidget window;
  EditorToolbar* toolbar = nullptr;
  int backs = 0, exports = 0, credits = 0, undos = 0, redos = 0, feedbacks = 0, refreshes = 0;
  QList<EditorSection> picked;
};

TEST_F(EditorToolbarTest, TheProjectNameNeedsEightHundredTwentyPointsOfContent) {
  EXPECT_FALSE(EditorToolbar::showsProjectName(819.9));
  EXPECT_TRUE(EditorToolbar::showsProjectName(820));
  const struct {
    int barWidth;
    bool named;
  } cases[] = {{819 + 2 * EditorToolbar::kHorizontalPadding, false},
               {820 + 2 * EditorToolbar::kHorizontalPadding, true}};
  for (const auto& c : cases) {
    EditorToolbarState state;
    state.projectName = QStringLiteral("Summer trailer");
    show(state, c.barWidth);
    EXPECT_EQ(shown("editor.toolbar.project-name"), c.named) << c.barWidth;
    EXPECT_EQ(shown("editor.toolbar.experimental-badge"), c.named) << c.barWidth;
    EXPECT_EQ(control<QLabel>("editor.toolbar.project-name")->text(), QStringLiteral("Summer trailer"));
    delete toolbar;
  }
}

TEST_F(EditorToolbarTest, TheBarIsNamedAndThePickerSitsInTheMiddle) {
  show({}, 1280);
  EXPECT_EQ(toolbar->objectName(), QStringLiteral("editor.toolbar"));
  EXPECT_EQ(toolbar->accessibleName(), QStringLiteral("Editor toolbar"));
  EXPECT_EQ(toolbar->height(), 56);
  QWidget* picker = control("editor.toolbar.workspace");
  ASSERT_NE(picker, nullptr);
  EXPECT_NEAR(picker->geometry().center().x(), 640, 1);
  EXPECT_EQ(picker->height(), 32);
}

TEST_F(EditorToolbarTest, TheBackButtonClearsTheWindowButtonsUnlessFullScreen) {
  show({}, 1280);
  EXPECT_EQ(leftOf("editor.toolbar.back"), EditorToolbar::kHorizontalPadding + EditorToolbar::kWindowedLeadingInset);
  window.showFullScreen();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window.isFullScreen());
  EXPECT_EQ(leftOf("editor.toolbar.back"), EditorToolbar::kHorizontalPadding);
  click("editor.toolbar.back");
  EXPECT_EQ(backs, 1);
}

TEST_F(EditorToolbarTest, TheWarningShowsFromOneMissingFile) {
  EditorToolbarState state;
  show(state);
  EXPECT_FALSE(shown("editor.toolbar.missing-media-warning"));
  state.missingMediaWarningCount = 1;
  toolbar->setState(state);
  EXPECT_TRUE(shown("editor.toolbar.missing-media-warning"));
  EXPECT_EQ(rightOf("editor.toolbar.missing-media-warning") + 8, leftOf("editor.toolbar.undo"));
}

TEST_F(EditorToolbarTest, ReadOnlyMakesTheEditGroupInertAndNothingElse) {
  EditorToolbarState state;
  state.canUndo = true;
  state.canRedo = true;
  state.missingMediaWarningCount = 2;
  state.currentUser = toolbarUser(QStringLiteral("blue river"));
  show(state);
  VornFoundation::ViewEnvironment::set(&window, EditorEnvironment::isEditorReadOnly, true);
  QCoreApplication::processEvents();
  for (const char* inert : {"editor.toolbar.missing-media-warning", "editor.toolbar.undo", "editor.toolbar.redo"})
    EXPECT_FALSE(control(inert)->isEnabled()) << inert;
  for (const char* live : {"editor.toolbar.export", "editor.toolbar.credits", "editor.toolbar.profile",
                           "editor.toolbar.back", "editor.toolbar.feedback"})
    EXPECT_TRUE(control(live)->isEnabled()) << live;
  click("editor.toolbar.undo");
  EXPECT_EQ(undos, 0);

  VornFoundation::ViewEnvironment::set(&window, EditorEnvironment::isEditorReadOnly, false);
  QCoreApplication::processEvents();
  click("editor.toolbar.undo");
  click("editor.toolbar.redo");
  click("editor.toolbar.export");
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(redos, 1);
  EXPECT_EQ(exports, 1);
}

TEST_F(EditorToolbarTest, UndoAndRedoFollowTheirEnablementAndQuoteTheirShortcuts) {
  EditorToolbarState state;
  state.canUndo = false;
  state.canRedo = true;
  show(state);
  auto* undo = control<VornFoundation::GlyphButton>("editor.toolbar.undo");
  EXPECT_FALSE(undo->options().isEnabled);
  EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
  EXPECT_EQ(control("editor.toolbar.redo")->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));
  click("editor.toolbar.undo");
  click("editor.toolbar.redo");
  EXPECT_EQ(undos, 0);
  EXPECT_EQ(redos, 1);
}

TEST_F(EditorToolbarTest, WithoutAnAccountTheAvatarIsInertAndFeedbackAbsent) {
  show({});
  auto* avatar = control<VornFoundation::AvatarButton>("editor.toolbar.profile");
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->avatar()->options().initials, QStringLiteral("VS"));
  EXPECT_FALSE(avatar->isEnabled());
  EXPECT_EQ(avatar->toolTip(), QStringLiteral("Profile"));
  EXPECT_FALSE(shown("editor.toolbar.feedback"));
  avatar->click();
  EXPECT_FALSE(toolbar->isAccountPopoverPresented());
}

TEST_F(EditorToolbarTest, FeedbackIsOfferedOnlyToAccountsThatMaySendIt) {
  const struct {
    std::optional<bool> canSubmit;
    bool offered;
  } cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
  for (const auto& c : cases) {
    EditorToolbarState state;
    state.currentUser = toolbarUser(QStringLiteral("blue river"), c.canSubmit);
    show(state);
    EXPECT_EQ(shown("editor.toolbar.feedback"), c.offered);
    auto* avatar = control<VornFoundation::AvatarButton>("editor.toolbar.profile");
    EXPECT_TRUE(avatar->isEnabled());
    EXPECT_EQ(avatar->toolTip(), QStringLiteral("blue river"));
    EXPECT_EQ(avatar->avatar()->options().initials, QStringLiteral("BR"));
    if (c.offered) {
      click("editor.toolbar.feedback");
      EXPECT_EQ(feedbacks, 1);
      EXPECT_EQ(control("editor.toolbar.feedback")->toolTip(), QStringLiteral("Send Feedback"));
    }
    delete toolbar;
  }
}

TEST_F(EditorToolbarTest, TheAvatarTogglesTheAccountPopoverForASignedInUser) {
  EditorToolbarState state;
  state.currentUser = toolbarUser(QStringLiteral("blue river"));
  show(state);
  click("editor.toolbar.profile");
  EXPECT_TRUE(toolbar->isAccountPopoverPresented());
  click("editor.toolbar.profile");
  EXPECT_FALSE(toolbar->isAccountPopoverPresented());
}

TEST(EditorToolbarAccount, APasswordResetClosesThePopoverBeforeItIsAskedFor) {
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
  QWidget window;
  window.resize(1280, 600);
  auto* content = new QWidget;
  QList<std::pair<QString, bool>> resets;
  EditorToolbar* toolbar = nullptr;
  EditorToolbarServices services;
  services.onRequestPasswordReset = [&](const QString& email) {
    resets.append({email, toolbar->isAccountPopoverPresented()});
  };
  EditorToolbarState state;
  state.currentUser = toolbarUser(QStringLiteral("blue river"));
  toolbar = new EditorToolbar(std::move(services), state, content);
  toolbar->setGeometry(0, 0, 1280, EditorToolbar::kHeight);
  auto* container = new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, content, &window);
  container->setGeometry(window.rect());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  auto* avatar = toolbar->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.profile"));
  QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
  ASSERT_TRUE(toolbar->isAccountPopoverPresented());
  auto* popover = window.findChild<VornFoundation::AccountProfilePopover*>();
  ASSERT_NE(popover, nullptr);
  auto* reset = popover->findChild<QAbstractButton*>(QStringLiteral("account-profile-reset-password-button"));
  ASSERT_NE(reset, nullptr);
  reset->click();
  ASSERT_EQ(resets.size(), 1);
  EXPECT_EQ(resets.first(), std::make_pair(QStringLiteral("river@example.com"), false));
  EXPECT_FALSE(toolbar->isAccountPopoverPresented());
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
}

TEST(EditorToolbarInitials, FromTheFirstTwoSpaceSeparatedWords) {
  const struct {
    std::optional<QString> displayName;
    const char* initials;
  } cases[] = {
      {QStringLiteral("blue river"), "BR"}, {QStringLiteral("  Red  Oak Table "), "RO"}, {QStringLiteral("maple"), "M"},
      {QStringLiteral("   "), "VS"},        {QStringLiteral("blue\triver"), "B"},
  };
  for (const auto& c : cases) {
    const UserDTO user = toolbarUser(*c.displayName);
    EXPECT_EQ(EditorToolbar::accountInitials(user), QString::fromLatin1(c.initials)) << c.displayName->toStdString();
  }
  EXPECT_EQ(EditorToolbar::accountInitials(std::nullopt), QStringLiteral("VS"));
}

TEST_F(EditorToolbarTest, PickingMontageOnlyCallsBack) {
  show({});
  auto* montage = control<QAbstractButton>("vorn-foundation-segment-montage");
  ASSERT_NE(montage, nullptr);
  QTest::mouseClick(montage, Qt::LeftButton, {}, montage->rect().center());
  EXPECT_EQ(picked, QList<EditorSection>{EditorSection::editor});
  EXPECT_EQ(toolbar->state().selectedSection, EditorSection::canvas);
  auto* picker = control<VornFoundation::SegmentedControl>("editor.toolbar.workspace");
  EXPECT_EQ(picker->selectedIndex(), 0) << "the picker waits for the owner";

  EditorToolbarState state = toolbar->state();
  state.selectedSection = EditorSection::editor;
  toolbar->setState(state);
  EXPECT_EQ(picker->selectedIndex(), 1);
  QTest::mouseClick(montage, Qt::LeftButton, {}, montage->rect().center());
  EXPECT_EQ(picked.size(), 1) << "the selected segment is not picked again";
}

TEST_F(EditorToolbarTest, TheCreditPillAndItsOneRefresh) {
  const struct {
    bool canShow;
    std::optional<QString> balance;
    const char* text;
    const char* help;
    int refreshes;
  } cases[] = {
      {false, QStringLiteral("1,200"), "Get plan", "View generation plans", 0},
      {true, std::nullopt, "--", "Credits balance and history", 1},
      {true, QStringLiteral("1,200"), "1,200", "Credits balance and history", 1},
  };
  for (const auto& c : cases) {
    refreshes = 0;
    EditorToolbarState state;
    state.canShowCreditsAndBilling = c.canShow;
    state.creditBalanceText = c.balance;
    show(state);
    toolbar->hide();
    toolbar->show();
    state.canShowCreditsAndBilling = true;
    toolbar->setState(state);
    auto* pill = control<CreditBalanceButton>("editor.toolbar.credits");
    EXPECT_EQ(refreshes, c.refreshes) << c.text;
    EXPECT_EQ(toolbar->didRequestCreditRefresh(), c.refreshes == 1) << c.text;
    state.canShowCreditsAndBilling = c.canShow;
    toolbar->setState(state);
    EXPECT_EQ(pill->options().creditText, QString::fromUtf8(c.text));
    EXPECT_EQ(pill->toolTip(), QString::fromLatin1(c.help));
    click("editor.toolbar.credits");
    delete toolbar;
  }
  EXPECT_EQ(credits, 3);
}

TEST_F(EditorToolbarTest, AnAbsentCloudGlyphLeavesNoGap) {
  show({}, 1280, false);
  EXPECT_EQ(rightOf("editor.toolbar.redo") + 8, leftOf("editor.toolbar.export"));
  delete toolbar;
  show({}, 1280, true);
  EXPECT_EQ(rightOf("editor.toolbar.redo") + 8, leftOf("cloud-glyph"));
  EXPECT_EQ(rightOf("cloud-glyph") + 8, leftOf("editor.toolbar.export"));
}

}  // namespace
}  // namespace vorn
