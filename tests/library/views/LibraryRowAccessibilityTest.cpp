/*
 * Checks that a row widget presents itself to assistive technology as one button, whatever child
 * widgets it holds. The first two tests make one setRowAccessibility call and read role, name,
 * value, selected state and actions back through the QAccessible interface in process. The last
 * test reads the row over the accessibility bus instead, with a row that sets its description
 * again on refresh, and counts the name changes a listener hears.
 */
#include "library/views/LibraryRowAccessibility.h"

#include "support/AccessibilityBus.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// The label and the button give the row real child widgets, so a childCount() of 0 shows that they
// are kept out of the accessible tree, not that there were none.
class AccessibleRow : public LibraryAccessibleItem {
 public:
  AccessibleRow() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("visible text"), this));
    layout->addWidget(new QPushButton(QStringLiteral("inner"), this));
  }
};

TEST(LibraryRowAccessibility, OneButtonElementWithItsTextsStateAndActionsInOrder) {
  AccessibleRow row;
  QStringList ran;
  row.setRowAccessibility({QStringLiteral("library.list.item.A"),
                           QStringLiteral("Clip, Video"),
                           QStringLiteral("Selected, Favorite"),
                           true,
                           {{QStringLiteral("Select"), [&] { ran << QStringLiteral("select"); }},
                            {QStringLiteral("Open"), [&] { ran << QStringLiteral("open"); }},
                            {QStringLiteral("Open"), [&] { ran << QStringLiteral("second open"); }}}});
  EXPECT_EQ(row.objectName(), QStringLiteral("library.list.item.A"));

  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Clip, Video"));
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Selected, Favorite"));
  EXPECT_TRUE(element->state().selected);
  EXPECT_EQ(element->childCount(), 0);
  QAccessibleActionInterface* actions = element->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(),
            (QStringList{QStringLiteral("Select"), QStringLiteral("Open"), QStringLiteral("Open")}));
  // doAction() takes only a name, and two actions are called Open: the first in the list has to
  // win, so "second open" must not turn up in ran. The order in ran is that of the calls, not that
  // of the action list.
  actions->doAction(QStringLiteral("Open"));
  actions->doAction(QStringLiteral("Select"));
  EXPECT_EQ(ran, (QStringList{QStringLiteral("open"), QStringLiteral("select")}));
}

TEST(LibraryRowAccessibility, EmptyTextsAndNoActionsStayAsGiven) {
  AccessibleRow row;
  row.setRowAccessibility({QStringLiteral("library.grid.item.B"), QString(), QString(), false, {}});
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->role(), QAccessible::Button);
  // An empty name has to stay empty and must not be filled from the child label's "visible text".
  EXPECT_EQ(element->text(QAccessible::Name), QString());
  EXPECT_EQ(element->text(QAccessible::Value), QString());
  EXPECT_FALSE(element->state().selected);
  EXPECT_TRUE(element->actionInterface()->actionNames().isEmpty());
}

// A row that reads its description again at each question, as the media rows do.
class RereadRow : public AccessibleRow {
 public:
  QString label = QStringLiteral("Clip, Video");

 protected:
  // Rebuilds the whole description from label, so a new label reaches the row only at the next
  // refresh, and a refresh with an unchanged label sets equal texts.
  void refreshRowAccessibility() override { setRowAccessibility({QStringLiteral("row"), label, QString(), false, {}}); }
};

// A screen reader asks for the name it is told changed: reading the row tells it no change, or it would ask for ever.
// A name that did change is told once.
TEST(LibraryRowAccessibility, AScreenReaderReadingTheRowHearsNoChangeOfItsName) {
  // Outside a bus session the rest of this body is skipped, because the reader below needs a bus
  // to connect to.
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  RereadRow row;
  row.resize(240, 40);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  const std::optional<test::AtSpiNode> node = bus.nodeOf(&row);
  ASSERT_TRUE(node);
  // The name changes heard, "N: the last one heard".
  const auto nameChanges = [&] {
    // Count and last text are joined in one string, so a single comparison checks both; with
    // nothing heard it gives "0: ".
    QStringList heard;
    for (const test::AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.kind == QLatin1String("object:property-change:accessible-name")) heard << event.spoken();
    }
    return (QString::number(heard.size()) + QStringLiteral(": ") + (heard.isEmpty() ? QString() : heard.constLast()))
        .toStdString();
  };
  (void)bus.name(*node);
  // Drops whatever showing the row and the first read caused, so the counts below start from zero.
  bus.forgetHeardEvents();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bus.name(*node), QStringLiteral("Clip, Video"));
  EXPECT_EQ(nameChanges(), "0: ");
  // Assigning label announces nothing by itself. The first read after it finds a new text and
  // causes one event, the second finds the same text and adds none, hence the count of 1.
  row.label = QStringLiteral("Clip, Video, Favorite");
  EXPECT_EQ(bus.name(*node), QStringLiteral("Clip, Video, Favorite"));
  EXPECT_EQ(bus.name(*node), QStringLiteral("Clip, Video, Favorite"));
  EXPECT_EQ(nameChanges(), "1: object:property-change:accessible-name push button 'Clip, Video, Favorite'");
}

}  // namespace
}  // namespace vorn
