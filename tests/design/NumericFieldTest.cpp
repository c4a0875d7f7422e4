/*
 * Checks how a numeric field reads, clamps, shows and announces its number. The parser is tested
 * first by a table, which is run again under a locale with a decimal comma. The field tests then
 * type a draft, commit it with Return or by leaving the field, and compare the bound value, the
 * number of writes and the haptic ticks. The rule behind most of them is that a draft belongs to
 * the user while it is edited and follows the bound value otherwise.
 */
#include "ShownWindowFixture.h"

#include "design/inputs/NumericField.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace vorn::VornFoundation {
namespace {

// An empty expected value means the text must be refused. That is not the same as NaN, which is a
// successful parse.
struct ParseCase {
  const char* text;
  std::optional<double> expected;
};

void expectParses(const ParseCase& c) {
  const std::optional<double> parsed = parseCLocaleNumber(QString::fromUtf8(c.text));
  // Settles first whether there is a number at all, so both optionals hold a value when they are
  // read below.
  ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
  if (!parsed) return;
  // NaN is not equal even to itself, so it needs its own check.
  if (std::isnan(*c.expected)) {
    EXPECT_TRUE(std::isnan(*parsed)) << c.text;
  } else {
    EXPECT_EQ(*parsed, *c.expected) << c.text;
  }
}

const ParseCase kParseCases[] = {
    {"42", 42.0},
    {"-3.5", -3.5},
    {"+0.25", 0.25},
    {".5", 0.5},
    {"7.", 7.0},
    {"1e3", 1000.0},
    {"2.5E-2", 0.025},
    {"0x1p4", 16.0},
    {"-0X1.8p1", -3.0},
    {"inf", std::numeric_limits<double>::infinity()},
    {"-Infinity", -std::numeric_limits<double>::infinity()},
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"", std::nullopt},
    {" 42", std::nullopt},
    {"\n42", std::nullopt},
    {"42\n", std::nullopt},
    {"12,5", std::nullopt},
    {"1,000", std::nullopt},
    {"3 px", std::nullopt},
    {"3px", std::nullopt},
    {"e3", std::nullopt},
    {"1e", std::nullopt},
    {"--1", std::nullopt},
    {"４２", std::nullopt},
};

TEST(NumericFieldParse, ReadsTheCLocaleFormsAndNothingElse) {
  for (const ParseCase& c : kParseCases) expectParses(c);
}

TEST(NumericFieldParse, IgnoresAProcessLocaleWithADecimalComma) {
  // Copied into a string, because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const bool switched =
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  // Runs even when no such locale could be set. The test is then marked as skipped only after the
  // table has passed.
  for (const ParseCase& c : kParseCases) expectParses(c);
  // The locale belongs to the whole process, so it is put back before GTEST_SKIP, which returns
  // from the test.
  std::setlocale(LC_NUMERIC, previous.c_str());
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

class NumericFieldTest : public ShownWindowFixture {
 protected:
  // Builds a field for 0 to 100 that shows one decimal, plus a plain line edit that tests use to
  // take the focus away. The caller's value must outlive the use of the field.
  NumericField* makeField(CountingBinding<double>& value) {
    NumericFieldOptions options;
    options.label = QStringLiteral("Opacity");
    options.value = value.binding();
    options.lowerBound = 0.0;
    options.upperBound = 100.0;
    options.unit = QStringLiteral("%");
    options.width = 160;
    options.formatter = [](double v) { return QString::number(v, 'f', 1); };
    auto* field = place(new NumericField(std::move(options)));
    m_other = place(new QLineEdit);
    return field;
  }
  // Clears the old draft first so the typed text replaces it. With empty text this commits an
  // empty draft.
  void typeAndReturn(NumericField* field, const QString& text) {
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  }
  QLineEdit* m_other = nullptr;
};

TEST_F(NumericFieldTest, ReturnWritesTheTrimmedNumberOnceWithOneTick) {
  CountingBinding<double> value(10.0);
  NumericField* field = makeField(value);
  EXPECT_EQ(field->draft(), QStringLiteral("10.0"));
  EXPECT_EQ(field->objectName(), QStringLiteral("vorn-foundation-numeric-opacity"));

  typeAndReturn(field, QStringLiteral(" 42 "));
  EXPECT_EQ(*value.value, 42.0);
  EXPECT_EQ(*value.writes, 1);
  EXPECT_EQ(field->draft(), QStringLiteral("42.0"));
  EXPECT_EQ(m_haptics.size(), 1);

  // A second Return commits the same number, 42, and so causes neither a write nor a tick.
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(*value.writes, 1);
  EXPECT_EQ(m_haptics.size(), 1);
  EXPECT_EQ(field->accessibilityValue(), QStringLiteral("42.0 %"));
}

TEST_F(NumericFieldTest, ClampsIntoTheRange) {
  // "1e3" is 1000 and comes down to 100, and infinity is clamped the same way. "0x10" is 16 and
  // already in range. Clamping counts as a normal commit, so none of these sets the error.
  const struct {
    const char* typed;
    double written;
  } cases[] = {{"1e3", 100.0}, {"-5", 0.0}, {"0x10", 16.0}, {"inf", 100.0}};
  for (const auto& c : cases) {
    CountingBinding<double> value(50.0);
    NumericField* field = makeField(value);
    typeAndReturn(field, QString::fromLatin1(c.typed));
    EXPECT_EQ(*value.value, c.written) << c.typed;
    EXPECT_EQ(field->draft(), QString::number(c.written, 'f', 1)) << c.typed;
    EXPECT_FALSE(field->hasError()) << c.typed;
  }
}

TEST_F(NumericFieldTest, UnparseableTextKeepsTheErrorUntilFocusedAgain) {
  const char* const typed[] = {"12,5", "3 px", "", "nan"};
  for (const char* text : typed) {
    CountingBinding<double> value(50.0);
    NumericField* field = makeField(value);
    typeAndReturn(field, QString::fromLatin1(text));
    EXPECT_EQ(*value.value, 50.0) << text;
    EXPECT_EQ(*value.writes, 0) << text;
    if (QByteArray(text) == "nan") {
      // A NaN parses but never reaches the number.
      EXPECT_FALSE(field->hasError());
      continue;
    }
    EXPECT_TRUE(field->hasError()) << text;
    EXPECT_EQ(field->fieldState(), FieldState::error) << text;
    EXPECT_EQ(field->draft(), QString::fromLatin1(text)) << text;

    // Leaving the field commits again and fails again: the error look stays.
    m_other->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(field->hasError()) << text;
    // An outside change refreshes the draft without clearing the error.
    *value.value = 20.0;
    // The field is not being edited at this point, so the draft may follow the new value. The
    // error goes only when the field is focused again.
    field->refresh();
    EXPECT_EQ(field->draft(), QStringLiteral("20.0")) << text;
    EXPECT_TRUE(field->hasError()) << text;

    click(field, field->boxRect().center().toPoint());
    EXPECT_TRUE(field->lineEdit()->hasFocus()) << text;
    EXPECT_FALSE(field->hasError()) << text;
    EXPECT_EQ(field->fieldState(), FieldState::focused) << text;
  }
}

TEST_F(NumericFieldTest, OutsideChangesDoNotTouchTheDraftWhileEditing) {
  CountingBinding<double> value(10.0);
  NumericField* field = makeField(value);
  field->lineEdit()->setFocus(Qt::MouseFocusReason);
  field->lineEdit()->selectAll();
  QTest::keyClicks(field->lineEdit(), QStringLiteral("7"));
  *value.value = 30.0;
  // The refresh brings 30 while "7" is being typed. The draft wins: it stays as it is, and leaving
  // the field writes 7 over the 30.
  field->refresh();
  EXPECT_EQ(field->draft(), QStringLiteral("7"));
  m_other->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(*value.value, 7.0);
  EXPECT_EQ(field->draft(), QStringLiteral("7.0"));
}

TEST_F(NumericFieldTest, AssistiveTechnologyAdjustsByExactlyOneWithinTheRange) {
  // The step is taken from the bound value, not from the rounded draft: 50.25 becomes 49.25. A
  // step past a limit is cut short, so 99.5 gives 100 and still ticks, while 100 stays at 100
  // without a tick.
  const struct {
    double start;
    bool increase;
    double expected;
    int ticks;
  } cases[] = {{50.0, true, 51.0, 1},  {50.25, false, 49.25, 1}, {100.0, true, 100.0, 0},
               {99.5, true, 100.0, 1}, {0.0, false, 0.0, 0},     {0.5, false, 0.0, 1}};
  for (const auto& c : cases) {
    CountingBinding<double> value(c.start);
    NumericField* field = makeField(value);
    // Ticks from earlier cases are still in the list, so it is emptied before counting.
    m_haptics.clear();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
    // Goes through Qt's accessibility interface, as a screen reader would, and not straight to the
    // field's own methods.
    actions->doAction(c.increase ? QAccessibleActionInterface::increaseAction()
                                 : QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(*value.value, c.expected) << c.start << c.increase;
    EXPECT_EQ(m_haptics.size(), c.ticks) << c.start << c.increase;
    EXPECT_EQ(field->draft(), QString::number(c.expected, 'f', 1)) << c.start << c.increase;
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(c.expected, 'f', 1) + QStringLiteral(" %"));
  }
}

TEST_F(NumericFieldTest, AnAdjustmentWhileTypingIsNotUndoneByTheDraft) {
  CountingBinding<double> value(20.0);
  NumericField* field = makeField(value);
  field->lineEdit()->setFocus(Qt::MouseFocusReason);
  field->lineEdit()->selectAll();
  QTest::keyClicks(field->lineEdit(), QStringLiteral("7"));
  // The step starts from the bound 20, not from the typed "7", and discards that draft. Otherwise
  // leaving the field would commit the 7 over the 21.
  field->accessibilityIncrement();
  EXPECT_EQ(*value.value, 21.0);
  m_other->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(*value.value, 21.0);
}

}  // namespace
}  // namespace vorn::VornFoundation
