/*
 * Types into, clicks and refocuses the number, seed, line and text area fields, and checks which
 * edits reach the parent. The number and seed fields keep a free text draft and report a parsed
 * number only on a commit, such as Return or a button click, while the line field and text area
 * report text as it changes. Draft and reported number may differ on purpose, so most checks look
 * at both. The callbacks fill the fixture's lists, which keep growing unless a test clears them.
 */
#include "GenerationViewFixture.h"
#include "design/tokens/Palette.h"
#include "generation/GenerationPropertyText.h"
#include "generation/views/PropertyLineField.h"
#include "generation/views/PropertyNumberField.h"
#include "generation/views/PropertySeedField.h"
#include "generation/views/PropertySymbolButton.h"
#include "generation/views/PropertyTextArea.h"
#include "support/QtPrinters.h"

#include <QLineEdit>
#include <QTextEdit>

#include <limits>

namespace vorn {
namespace {

const double kFieldInfinity = std::numeric_limits<double>::infinity();

// A clock needs exactly two non-empty parts: "1::30" still has 1 and 30, giving 1 * 60 + 30 = 90,
// but ":30" has one part and "1:30:00" three. Text without a colon takes the plain reading even
// when the clock is on. Only the plain reading drops spaces, so " 1 2 " is 12 while " 1:30" fails.
// It also accepts hex and exponents, and refuses a number that overflows to infinity.
TEST(PropertyNumberFieldParse, ClockAndPlainReadings) {
  struct Case {
    const char* text;
    bool usesClock;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1:30", true, 90},
      {"1::30", true, 90},
      {":30", true, std::nullopt},
      {"1:30:00", true, std::nullopt},
      {"90", true, 90},
      {" 1:30", true, std::nullopt},
      {"1: 30", true, std::nullopt},
      {"1:30.5", true, 90.5},
      {"1:30", false, std::nullopt},
      {" 1 2 ", false, 12},
      {"1,5", false, std::nullopt},
      {"0x10", false, 16},
      {"", false, std::nullopt},
      {"10\u2009000", false, 10000},
      {"-2.5e1", false, -25},
      {"1e999", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PropertyNumberField::parse(QString::fromUtf8(c.text), c.usesClock), c.expected) << c.text;
  }
}

class PropertyFieldsTest : public GenerationViewFixture {
 protected:
  PropertyNumberField* makeNumberField(QString draft, std::optional<double> min, std::optional<double> max, double step,
                                       bool usesClock) {
    return place(new PropertyNumberField(
        {std::move(draft), min, max, step, usesClock, "duration", [this](double v) { m_numbers.append(v); }}));
  }

  QList<double> m_numbers;
  QStringList m_texts;
};

TEST_F(PropertyFieldsTest, TheNumberFieldCommitsOnReturnAndFocusLossAndKeepsTheTypedText) {
  PropertyNumberField* field = makeNumberField(QString(), 1, 100, 1, /*usesClock=*/true);
  EXPECT_EQ(field->lineEdit()->objectName(), "generation-property-number-duration");
  EXPECT_EQ(field->minusButton()->objectName(), "generation-property-number-minus-duration");
  EXPECT_EQ(field->plusButton()->objectName(), "generation-property-number-plus-duration");
  field->lineEdit()->setFocus();
  EXPECT_TRUE(field->isFocused());
  EXPECT_DOUBLE_EQ(field->background().borderWidth(), 1.0);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("1:30"));
  EXPECT_TRUE(m_numbers.isEmpty());  // typing alone commits nothing
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(m_numbers, QList<double>{90});

  // Clamping touches only the reported number. Rewriting the text as well would replace what the
  // user typed while it is still being edited.
  field->lineEdit()->setText(QStringLiteral("250"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(m_numbers, (QList<double>{90, 100}));
  EXPECT_EQ(field->draft(), "250");  // clamped, but the text stays as typed

  field->lineEdit()->setText(QStringLiteral("0"));
  // The line edit has held focus since the start of the test, so this loss of focus is what
  // commits: 0 is raised to the minimum, 1.
  field->lineEdit()->clearFocus();
  EXPECT_FALSE(field->isFocused());
  EXPECT_DOUBLE_EQ(field->background().borderWidth(), 0.5);
  EXPECT_EQ(m_numbers, (QList<double>{90, 100, 1}));
  EXPECT_EQ(field->draft(), "0");

  field->lineEdit()->setText(QStringLiteral("abc"));
  // Text that does not parse makes commit() a silent no-op: no report, and the draft is not reset.
  field->commit();
  EXPECT_EQ(m_numbers.size(), 3);
  EXPECT_EQ(field->draft(), "abc");

  // New options from the parent keep the draft.
  PropertyNumberFieldOptions options = field->options();
  // The draft option is only a starting text. If setOptions applied it, each refresh by the parent
  // would wipe out unfinished typing.
  options.draft = QStringLiteral("7");
  field->setOptions(options);
  EXPECT_EQ(field->draft(), "abc");
}

// A step starts from the number in the draft, or from min, or from 0 if there is no min, and the
// sum is then clamped. Empty with min 5 and step 5 gives 10 on plus; on minus, 5 - 5 = 0 goes back
// up to 5. The text drops fractions, so 7 + 0.5 shows "7" but reports 7.5.
TEST_F(PropertyFieldsTest, StepsRewriteTheDraftAndCommitTheExactNumber) {
  struct Case {
    const char* name;
    QString draft;
    std::optional<double> min, max;
    double step;
    bool usesClock;
    bool plus;
    QString shown;
    // Empty means that the callback must not run at all.
    std::optional<double> committed;
  };
  // Added to 1.7e308, this step exceeds the range of double and gives infinity, which must leave
  // the draft alone and report nothing.
  const double huge = std::numeric_limits<double>::max();
  const Case cases[] = {
      {"clock", "0:59", std::nullopt, std::nullopt, 1, true, true, "1:00", 60},
      {"empty plus from min", "", 5, std::nullopt, 5, false, true, "10", 10},
      {"empty minus from min", "", 5, std::nullopt, 5, false, false, "5", 5},
      {"empty without min", "", std::nullopt, std::nullopt, 2, false, false, "-2", -2},
      {"fractional step", "7", std::nullopt, std::nullopt, 0.5, false, true, "7", 7.5},
      {"capped at max", "9", std::nullopt, 10, 5, false, true, "10", 10},
      {"clock fraction", "1:30", std::nullopt, std::nullopt, 0.5, true, true, "1:30", 90.5},
      // Beyond any 64-bit integer: written with %g, never converted.
      {"huge", "1e300", std::nullopt, std::nullopt, 1, false, true, "1e+300", 1e300},
      {"huge clock", "1e300", std::nullopt, std::nullopt, 1, true, true, "1e+300", 1e300},
      // A step to infinity changes nothing.
      {"overflow", "1.7e308", std::nullopt, std::nullopt, huge, false, true, "1.7e308", std::nullopt},
      {"from infinity", "inf", std::nullopt, std::nullopt, 1, false, false, "inf", std::nullopt},
  };
  for (const Case& c : cases) {
    // The list outlives each field, so without this a case would also see the numbers of the cases
    // before it.
    m_numbers.clear();
    PropertyNumberField* field = makeNumberField(c.draft, c.min, c.max, c.step, c.usesClock);
    clickCentre(c.plus ? field->plusButton() : field->minusButton());
    EXPECT_EQ(field->draft(), c.shown) << c.name;
    EXPECT_EQ(m_numbers, c.committed ? QList<double>{*c.committed} : QList<double>{}) << c.name;
    delete field;
  }
}

TEST_F(PropertyFieldsTest, TheSeedFieldStartsCommitsAndRerolls) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The start text cuts towards zero, so -3.9 becomes "-3" and not "-4". The last entry is -2^63,
  // the lowest qint64, which still prints in full; 1e300 does not fit and falls back to the short
  // exponent form.
  const std::pair<std::optional<double>, const char*> starts[] = {
      {std::nullopt, ""},      {42.0, "42"}, {-3.9, "-3"},      {12.7, "12"},
      {kFieldInfinity, "inf"}, {nan, "nan"}, {1e300, "1e+300"}, {-9223372036854775808.0, "-9223372036854775808"},
  };
  for (const auto& [seed, text] : starts) EXPECT_EQ(PropertySeedField::startText(seed), text) << text;

  PropertySeedField* field =
      place(new PropertySeedField({std::nullopt, "seed", [this](double v) { m_numbers.append(v); }}));
  EXPECT_EQ(field->lineEdit()->placeholderText(), "Auto");
  EXPECT_EQ(field->lineEdit()->objectName(), "generation-property-seed-seed");
  EXPECT_EQ(field->lineEdit()->accessibleName(), "Seed");
  EXPECT_EQ(field->rerollButton()->objectName(), "generation-property-seed-reroll-seed");
  EXPECT_EQ(field->rerollButton()->accessibleName(), "Re-roll seed");
  EXPECT_EQ(field->rerollButton()->systemImage(), "die.face.5");

  // Unlike the start text, a typed fraction is kept: 12.7 is reported as 12.7. Spaces, thin ones
  // included, are dropped before parsing but stay in the draft.
  const std::pair<const char*, std::optional<double>> commits[] = {
      {"4 2", 42}, {"12.7", 12.7}, {"abc", std::nullopt}, {"", std::nullopt}, {"1\u2009000", 1000}};
  for (const auto& [text, expected] : commits) {
    m_numbers.clear();
    field->lineEdit()->setText(QString::fromUtf8(text));
    field->lineEdit()->setFocus();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(m_numbers, expected ? QList<double>{*expected} : QList<double>{}) << text;
    EXPECT_EQ(field->draft(), QString::fromUtf8(text));
  }

  // The draws vary, so the loop checks bounds instead of values: one to nine digits, hence at most
  // 999999999. Each click must commit at once, without Return.
  for (int i = 0; i < 20; ++i) {
    m_numbers.clear();
    clickCentre(field->rerollButton());
    const QString draft = field->draft();
    EXPECT_GE(draft.size(), 1);
    EXPECT_LE(draft.size(), 9);
    bool isNumber = false;
    const qint64 drawn = draft.toLongLong(&isNumber);
    ASSERT_TRUE(isNumber) << draft.toStdString();
    // Printing the number again rules out leading zeros or a plus sign: "007" would come back as
    // "7".
    EXPECT_EQ(QString::number(drawn), draft);
    ASSERT_EQ(m_numbers.size(), 1);
    EXPECT_EQ(m_numbers.front(), double(drawn));
    EXPECT_LT(m_numbers.front(), 1e9);
  }
}

TEST_F(PropertyFieldsTest, TheLineFieldReportsEveryChangeButNotItsStartText) {
  PropertyLineField* field =
      place(new PropertyLineField({"en", "voice", [this](const QString& t) { m_texts.append(t); }}));
  EXPECT_EQ(field->lineEdit()->objectName(), "generation-property-text-voice");
  EXPECT_EQ(field->lineEdit()->accessibleName(), "voice text");
  EXPECT_TRUE(m_texts.isEmpty());
  field->lineEdit()->setFocus();
  // Puts the cursor after "en" with nothing selected, so the typed keys extend the start text
  // instead of replacing it.
  field->lineEdit()->end(false);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("-GB"));
  EXPECT_EQ(m_texts, (QStringList{"en-", "en-G", "en-GB"}));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(m_texts.size(), 3);
  field->lineEdit()->selectAll();
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(m_texts.back(), "");
}

TEST_F(PropertyFieldsTest, TheTextAreaCountsCharactersAndStopsGrowing) {
  PropertyTextArea* area = place(new PropertyTextArea(
      {QString(), "What to avoid\u2026", "negative-prompt", [this](const QString& t) { m_texts.append(t); }}));
  EXPECT_EQ(area->editor()->objectName(), "generation-property-text-negative-prompt");
  EXPECT_TRUE(area->isPlaceholderShown());
  EXPECT_EQ(area->countText(), "0");
  EXPECT_DOUBLE_EQ(area->editorHeight(), PropertyTextArea::kEditorMinimumHeight);
  area->editor()->setFocus();
  QTest::keyClicks(area->editor(), QStringLiteral("b"));
  EXPECT_FALSE(area->isPlaceholderShown());
  EXPECT_EQ(area->countText(), "1");
  EXPECT_EQ(m_texts, QStringList{"b"});
  // A family emoji of seven code points is one character.
  area->editor()->insertPlainText(QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
  // The count follows what a reader sees as characters: "b" plus one joined family. QString::size
  // would give 9, since each of the three people takes two UTF-16 units and each of the two
  // joiners one.
  EXPECT_EQ(area->countText(), "2");

  const int heightBefore = area->height();
  area->editor()->setPlainText(QString("line\n").repeated(40));
  EXPECT_DOUBLE_EQ(area->editorHeight(), PropertyTextArea::kEditorMaximumHeight);
  EXPECT_GT(area->height(), heightBefore);
  // The whole widget stops growing with its editor. The 40 lines have 5 characters each, newline
  // included, which gives the count of 200 below.
  EXPECT_EQ(area->height(), int(PropertyTextArea::kEditorMaximumHeight + 12 + 1 + PropertyTextArea::kFooterHeight));
  EXPECT_EQ(area->countText(), "200");
}

}  // namespace
}  // namespace vorn
