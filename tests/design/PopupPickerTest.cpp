#include "OverlayTestSupport.h"
#include "ShownWindowFixture.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/inputs/SearchField.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/Popup.h"
#include "design/overlay/PopupPicker.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "support/AccessibilityBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <QAccessible>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

QStringList labelsOf(const QList<PopupOption>& options) {
  QStringList labels;
  for (const PopupOption& option : options) labels << option.label;
  return labels;
}

TEST(PopupPickerFilter, MatchesAnywhereInLabelOrDetailIgnoringCase) {
  const QList<PopupOption> options = {
      popupOption(1, QStringLiteral("Built-in Speakers")),
      popupOption(2, QStringLiteral("Studio Monitors"), QStringLiteral("USB audio")),
      popupOption(3, QStringLiteral("AirPods")),
  };
  struct Case {
    const char* search;
    QStringList expected;
  } cases[] = {
      {"", {"Built-in Speakers", "Studio Monitors", "AirPods"}},
      {"   ", {"Built-in Speakers", "Studio Monitors", "AirPods"}},
      {"\t ", {"Built-in Speakers", "Studio Monitors", "AirPods"}},
      {"pe", {"Built-in Speakers"}},  // "Speakers": inside a word, upper case in the label
      {"  iRp ", {"AirPods"}},        // trimmed, case-insensitive
      {"usb", {"Studio Monitors"}},   // only in the detail
      {"xyz", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(labelsOf(PopupPicker::filteredOptions(options, QString::fromUtf8(c.search))), c.expected) << c.search;
}

TEST(PopupPickerRows, HeadersFollowTheFilteredList) {
  const QList<PopupOption> options = {
      popupOption(1, QStringLiteral("One"), std::nullopt, false, QStringLiteral("A")),
      popupOption(2, QStringLiteral("Two"), std::nullopt, false, QStringLiteral("A")),
      popupOption(3, QStringLiteral("Three"), std::nullopt, false, QStringLiteral("B")),
  };
  EXPECT_EQ(PopupPicker::rowsFor(options),
            (QList<PopupPickerRow>{{QStringLiteral("A"), 0, 0}, {std::nullopt, 0, 1}, {QStringLiteral("B"), 8, 2}}));
  EXPECT_EQ(PopupPicker::rowsFor(PopupPicker::filteredOptions(options, QStringLiteral("thr"))),
            (QList<PopupPickerRow>{{QStringLiteral("B"), 0, 0}}));
}

// An "Output Device" picker at the top of a portal container, with a second picker under it.
class PopupPickerTest : public OverlayWindowFixture {
 protected:
  void SetUp() override {
    OverlayWindowFixture::SetUp();
    auto* content = new QWidget;
    PopupPickerOptions options{
        QStringLiteral("Output Device"),
        {popupOption(QStringLiteral("builtin"), QStringLiteral("Built-in Speakers")),
         popupOption(QStringLiteral("usb"), QStringLiteral("Studio Monitors"), QStringLiteral("USB audio")),
         popupOption(QStringLiteral("hdmi"), QStringLiteral("Display"), std::nullopt, true)},
        popupSelection(selection.binding()),
        false,
        220,
        [this](const QVariant& value) { chosen << value.toString(); },
        std::nullopt,
        QStringLiteral("Search devices"),
        std::nullopt,
        {},
        std::nullopt,
        std::nullopt};
    picker = new PopupPicker(options, content);
    picker->setGeometry(20, 20, 240, 28);
    options.label = QStringLiteral("Input Device");
    other = new PopupPicker(options, content);
    other->setGeometry(20, 200, 240, 28);
    portal = new PopupPortal;
    container = new PopupPortalContainer(portal, content, &window);
    container->setGeometry(window.rect());
    showWindow();
  }
  QWidget* list() const { return container->host() ? container->host()->content() : nullptr; }
  QAbstractButton* option(const char* identifier) const {
    return list() ? list()->findChild<QAbstractButton*>(QString::fromUtf8(identifier)) : nullptr;
  }
  QPoint centreOf(const QWidget* widget) const { return widget->mapTo(&window, widget->rect().center()); }

  CountingBinding<QString> selection{QStringLiteral("builtin")};
  QStringList chosen;
  PopupPicker* picker = nullptr;
  PopupPicker* other = nullptr;
  PopupPortal* portal = nullptr;
  PopupPortalContainer* container = nullptr;
};

TEST_F(PopupPickerTest, OpensBelowTheTriggerWithItsIdentifiers) {
  EXPECT_EQ(picker->trigger()->objectName(), QStringLiteral("vorn-popup-picker-output-device"));
  EXPECT_EQ(picker->trigger()->height(), 28);
  EXPECT_EQ(picker->displayText(), QStringLiteral("Built-in Speakers"));
  click(centreOf(picker->trigger()));
  ASSERT_TRUE(picker->isPresented());
  ASSERT_TRUE(list());
  EXPECT_EQ(container->host()->surfaceFrame().topLeft(), QPointF(20, 20 + 28 + 3));
  // The whole list shows: search (44 + 4), two 30-point rows, one 40-point row, margins of 4.
  EXPECT_EQ(container->host()->surfaceFrame().size(), QSizeF(220, 4 + 48 + 30 + 40 + 30 + 4));
  EXPECT_TRUE(option("vorn-popup-option-output-device-built-in-speakers"));
  EXPECT_TRUE(list()->findChild<SearchField*>(QStringLiteral("vorn-popup-search-output-device")));
  EXPECT_EQ(option("vorn-popup-option-output-device-display")->accessibleDescription(), QStringLiteral("Disabled"));
  EXPECT_TRUE(option("vorn-popup-option-output-device-built-in-speakers")->property("accessibilitySelected").toBool());
  // A click on the open trigger closes it.
  click(centreOf(picker->trigger()));
  EXPECT_FALSE(picker->isPresented());
  EXPECT_FALSE(portal->isPresented());
}

// A screen reader hears the picker's name and the chosen option as its value, and the value follows a new choice.
TEST_F(PopupPickerTest, TheTriggerExposesTheChosenOptionAsItsValue) {
  QAccessibleInterface* trigger = QAccessible::queryAccessibleInterface(picker->trigger());
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->text(QAccessible::Name), QStringLiteral("Output Device"));
  EXPECT_EQ(trigger->text(QAccessible::Value), QStringLiteral("Built-in Speakers"));
  *selection.value = QStringLiteral("usb");
  picker->refresh();
  EXPECT_EQ(trigger->text(QAccessible::Value), QStringLiteral("Studio Monitors"));
}

// What a screen reader reads on the accessibility bus: a combo box named for the picker whose description is the
// chosen option, opened and chosen through the bus as a screen reader's user does.
TEST_F(PopupPickerTest, AScreenReaderHearsTheChosenOptionOnTheBus) {
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  test::AtSpiReader bus;
  const std::optional<test::AtSpiNode> app = bus.application();
  ASSERT_TRUE(app) << bus.error().toStdString();
  const std::optional<test::AtSpiNode> trigger = bus.find(*app, QStringLiteral("combo box"), QStringLiteral("Output Device"));
  ASSERT_TRUE(trigger) << bus.dump(*app).toStdString();
  EXPECT_EQ(bus.description(*trigger), QStringLiteral("Built-in Speakers"));
  ASSERT_TRUE(bus.doAction(*trigger, QStringLiteral("Press"))) << bus.actionNames(*trigger).join(u',').toStdString();
  const std::optional<test::AtSpiNode> monitors =
      bus.waitFor(*app, QStringLiteral("push button"), QStringLiteral("Studio Monitors"));
  ASSERT_TRUE(monitors) << bus.dump(*app).toStdString();
  ASSERT_TRUE(bus.doAction(*monitors, QStringLiteral("Press")));
  EXPECT_EQ(*selection.value, QStringLiteral("usb"));
  EXPECT_EQ(bus.description(*trigger), QStringLiteral("Studio Monitors"));
  EXPECT_EQ(bus.name(*trigger), QStringLiteral("Output Device"));
}

TEST_F(PopupPickerTest, TypingFiltersAndAChoiceWritesTellsAndCloses) {
  click(centreOf(picker->trigger()));
  auto* search = list()->findChild<SearchField*>();
  ASSERT_TRUE(search);
  QTest::keyClicks(search->lineEdit(), QStringLiteral("usb"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // the event loop would place the surface
  EXPECT_EQ(picker->search(), QStringLiteral("usb"));
  EXPECT_FALSE(option("vorn-popup-option-output-device-built-in-speakers"));
  QAbstractButton* monitors = option("vorn-popup-option-output-device-studio-monitors");
  ASSERT_TRUE(monitors);
  click(centreOf(monitors));
  EXPECT_EQ(*selection.value, QStringLiteral("usb"));
  EXPECT_EQ(chosen, QStringList{QStringLiteral("usb")});
  EXPECT_FALSE(picker->isPresented());
  EXPECT_FALSE(portal->isPresented());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(picker->search().isEmpty());  // closing cleared the search
  EXPECT_EQ(picker->trigger()->text(), QStringLiteral("Studio Monitors"));
}

TEST_F(PopupPickerTest, DisabledOptionsAndNoMatches) {
  click(centreOf(picker->trigger()));
  QAbstractButton* display = option("vorn-popup-option-output-device-display");
  ASSERT_TRUE(display);
  click(centreOf(display));
  EXPECT_EQ(*selection.writes, 0);
  EXPECT_TRUE(picker->isPresented());
  QTest::keyClicks(list()->findChild<SearchField*>()->lineEdit(), QStringLiteral("zzz"));
  bool shown = false;
  for (QLabel* label : list()->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("No matches")) shown = label->isVisible();
  EXPECT_TRUE(shown);
}

TEST_F(PopupPickerTest, OutsideClickClosesAndLandsAndOnlyOnePopupIsOpen) {
  click(centreOf(picker->trigger()));
  ASSERT_TRUE(picker->isPresented());
  // Another picker's trigger: the click lands, closes the first and opens the second.
  click(centreOf(other->trigger()));
  EXPECT_FALSE(picker->isPresented());
  EXPECT_TRUE(other->isPresented());
  EXPECT_TRUE(portal->isPresenting(other->popup()->popupID()));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(other->isPresented());
  EXPECT_EQ(*selection.writes, 0);
}

// From the keyboard: Tab reaches the trigger (a click leaves the focus where it was), Space opens the list with the
// chosen option focused, the arrows go down and up its options (the disabled one is passed), Return chooses and
// the focus goes back to the trigger; Escape closes without choosing, the focus back on the trigger as well.
TEST_F(PopupPickerTest, TheKeyboardOpensWalksAndChoosesAndTheFocusComesBack) {
  // Return presses a focused button through the application's keyboard access, as in the application.
  const KeyboardFocusIndicator keyboard;
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other->trigger()->setFocus(Qt::TabFocusReason);
  click(centreOf(picker->trigger()));
  ASSERT_TRUE(picker->isPresented());
  EXPECT_TRUE(other->trigger()->hasFocus()) << "a click takes no focus";
  EXPECT_FALSE(list()->isAncestorOf(QApplication::focusWidget())) << "nor gives the list the focus";
  QTest::keyClick(handle(), Qt::Key_Escape);
  ASSERT_FALSE(picker->isPresented());
  picker->trigger()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(picker->trigger()->hasFocus());

  QTest::keyClick(handle(), Qt::Key_Space);
  ASSERT_TRUE(picker->isPresented());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QAbstractButton* speakers = option("vorn-popup-option-output-device-built-in-speakers");
  QAbstractButton* monitors = option("vorn-popup-option-output-device-studio-monitors");
  ASSERT_TRUE(speakers && monitors);
  EXPECT_TRUE(speakers->hasFocus()) << "the chosen option takes the focus";
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(handle(), Qt::Key_Tab);
    EXPECT_TRUE(list()->isAncestorOf(QApplication::focusWidget())) << "Tab stays in the open list";
    EXPECT_FALSE(option("vorn-popup-option-output-device-display")->hasFocus()) << "a disabled option is no stop";
  }
  speakers->setFocus(Qt::TabFocusReason);
  QTest::keyClick(handle(), Qt::Key_Down);
  EXPECT_TRUE(monitors->hasFocus());
  QTest::keyClick(handle(), Qt::Key_Return);
  EXPECT_EQ(chosen, QStringList{QStringLiteral("usb")});
  EXPECT_FALSE(picker->isPresented());
  EXPECT_TRUE(picker->trigger()->hasFocus()) << "the focus comes back to the trigger";

  QTest::keyClick(handle(), Qt::Key_Return);
  ASSERT_TRUE(picker->isPresented());
  QTest::keyClick(handle(), Qt::Key_Escape);
  EXPECT_FALSE(picker->isPresented());
  EXPECT_TRUE(picker->trigger()->hasFocus());
  EXPECT_EQ(chosen, QStringList{QStringLiteral("usb")});
}

// A choice made with the keys that lays out what lies around the trigger (here: moves the trigger, as a notice that
// appears above it would) gives the keyboard straight back to the trigger: the only widget that takes the focus
// after the key is the trigger, not a new list's row nor anything behind. The picker's choice and a menu of its own
// (rows in a popup that close it) alike.
TEST_F(PopupPickerTest, AChoiceThatMovesTheTriggerGivesTheKeyboardStraightBackToIt) {
  const KeyboardFocusIndicator keyboard;
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // A menu of its own under the second picker: one row, which moves its trigger down and closes the menu.
  bool menuOpen = false;
  auto* menuTrigger = new QPushButton(QStringLiteral("Sort"), other->parentWidget());
  menuTrigger->setGeometry(20, 100, 100, 28);
  menuTrigger->show();
  QPointer<QPushButton> menuRow;
  Popup* menu =
      Popup::attach(menuTrigger, {Binding<bool>([&] { return menuOpen; }, [&](const bool& open) { menuOpen = open; }),
                                  Qt::AlignLeft | Qt::AlignTop,
                                  QSizeF(0, 31),
                                  {},
                                  false,
                                  std::nullopt,
                                  false,
                                  [&]() -> QWidget* {
                                    auto* content = new QWidget;
                                    content->setFixedSize(120, 40);
                                    menuRow = new QPushButton(QStringLiteral("Name"), content);
                                    menuRow->setGeometry(0, 0, 120, 30);
                                    QObject::connect(menuRow, &QPushButton::clicked, menuTrigger, [&, menuTrigger] {
                                      menuTrigger->move(menuTrigger->x(), menuTrigger->y() + 40);
                                      menuOpen = false;
                                      menu->refresh();
                                    });
                                    return content;
                                  }});
  QList<QWidget*> focused;
  struct FocusIns final : QObject {
    QList<QWidget*>* into;
    explicit FocusIns(QList<QWidget*>* list) : into(list) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::FocusIn && watched->isWidgetType()) into->append(static_cast<QWidget*>(watched));
      return false;
    }
  } focusIns(&focused);

  const struct {
    const char* choice;
    std::function<QWidget*()> open;
  } choices[] = {
      {"the picker's",
       [&]() -> QWidget* {
         picker->setOptions([&] {
           PopupPickerOptions options = picker->options();
           options.onSelect = [&](const QVariant&) { picker->move(picker->x(), picker->y() + 40); };
           return options;
         }());
         picker->trigger()->setFocus(Qt::TabFocusReason);
         QTest::keyClick(handle(), Qt::Key_Space);
         QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
         QAbstractButton* monitors = option("vorn-popup-option-output-device-studio-monitors");
         if (monitors) monitors->setFocus(Qt::TabFocusReason);
         return picker->trigger();
       }},
      {"a menu's",
       [&]() -> QWidget* {
         menuTrigger->setFocus(Qt::TabFocusReason);
         menuOpen = true;
         menu->refresh();
         QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
         QCoreApplication::processEvents();
         if (menuRow) menuRow->setFocus(Qt::TabFocusReason);
         return menuTrigger;
       }},
  };
  for (const auto& row : choices) {
    SCOPED_TRACE(row.choice);
    QWidget* trigger = row.open();
    ASSERT_NE(QApplication::focusWidget(), trigger) << "the list has not the keyboard";
    focused.clear();
    qApp->installEventFilter(&focusIns);
    QTest::keyClick(handle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&focusIns);
    EXPECT_TRUE(trigger->hasFocus());
    EXPECT_EQ(focused, QList<QWidget*>{trigger});
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
