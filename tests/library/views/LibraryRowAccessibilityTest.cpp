#include "library/views/LibraryRowAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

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
  EXPECT_EQ(element->text(QAccessible::Name), QString());
  EXPECT_EQ(element->text(QAccessible::Value), QString());
  EXPECT_FALSE(element->state().selected);
  EXPECT_TRUE(element->actionInterface()->actionNames().isEmpty());
}

}  // namespace
}  // namespace vorn
