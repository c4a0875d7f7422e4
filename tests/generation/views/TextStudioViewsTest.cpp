// Text Studio's views on their own: the figures they show, the property value control, the inputs section, the
// rewrite strip, the result panels, the version rail and where the reader floats its element.

#include "TextStudioViewFixture.h"

#include "design/ManualAnimationClock.h"
#include "design/controls/ActivityRing.h"

#include "generation/textstudio/TextStudioState.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioCreditButton.h"
#include "generation/views/textstudio/TextStudioFigures.h"
#include "generation/views/textstudio/TextStudioInputsSection.h"
#include "generation/views/textstudio/TextStudioPropertyValueControl.h"
#include "generation/views/textstudio/TextStudioReaderColumn.h"
#include "generation/views/textstudio/TextStudioResultPanels.h"
#include "generation/views/textstudio/TextStudioRewriteStrip.h"
#include "generation/views/textstudio/TextStudioVersionRail.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Value = GenerationPropertyValue;
using Reference = TextStudioRewriteInputs::Reference;
using Property = TextStudioRewriteInputs::Property;

// The text is the same whatever the range, so tests built on this scope can rely on location and
// length alone: scopeOf(0, 4) still carries the seven letters of "passage".
TextStudioScope scopeOf(qint64 location, qint64 length) {
  TextStudioScope scope;
  scope.range = {location, length};
  scope.text = QStringLiteral("passage");
  return scope;
}

// ---- Figures -------------------------------------------------------------------------------------------------------

TEST(TextStudioFiguresTest, StatisticsCountWordsGraphemesVersionsAndTheRequestModel) {
  // Words are runs between white space, while characters are counted by grapheme with white space
  // included. The first row has 2 + 3 + 3 + 3 + 1 + 5 + 2 = 19 characters but three words. The
  // joined emoji is five code points and eight UTF-16 units, so counting either of those instead
  // would fail its row. The version count joins the line from two versions on, and the model loses
  // everything up to its colon before it is upper-cased.
  const struct {
    const char* name;
    QString text;
    qsizetype versions;
    std::optional<QString> model;
    QString expected;
  } cases[] = {
      {"runs of white space and a line break", QStringLiteral("  one   two\nthree  "), 0, std::nullopt,
       QStringLiteral("3 WORDS  ·  19 CHARS")},
      {"empty", QString(), 0, std::nullopt, QStringLiteral("0 WORDS  ·  0 CHARS")},
      {"no-break and ideographic spaces are white space", QStringLiteral("a\u00A0b\u3000c"), 0, std::nullopt,
       QStringLiteral("3 WORDS  ·  5 CHARS")},
      {"an emoji of several code points is one character", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
       0, std::nullopt, QStringLiteral("1 WORDS  ·  1 CHARS")},
      {"one version leaves the count out", QStringLiteral("word"), 1, std::nullopt,
       QStringLiteral("1 WORDS  ·  4 CHARS")},
      {"two versions", QStringLiteral("word"), 2, std::nullopt, QStringLiteral("1 WORDS  ·  4 CHARS  ·  2 VERSIONS")},
      {"any request's model, short and upper-cased", QStringLiteral("word"), 3, QStringLiteral("openai:gpt-mini"),
       QStringLiteral("1 WORDS  ·  4 CHARS  ·  3 VERSIONS  ·  GPT-MINI")},
  };
  // The row's name is streamed into the failure message, since the loop's expectation has one
  // source position for all rows.
  for (const auto& each : cases)
    EXPECT_EQ(TextStudioFigures::statisticsLine(each.text, each.versions, each.model), each.expected) << each.name;
}

TEST(TextStudioFiguresTest, PricesAndTheirSpokenValues) {
  // The placeholder flag matters when there is no price: it chooses between a dash and no pill at
  // all. The spoken value ignores it and says "Price unavailable" both times. Zero is a real
  // price, so it must not be taken for a missing one, and 1 alone takes the singular.
  const struct {
    std::optional<qint64> credits;
    bool placeholder;
    std::optional<QString> pill;
    QString spoken;
  } cases[] = {
      {std::nullopt, true, QStringLiteral("— credits"), QStringLiteral("Price unavailable")},
      {std::nullopt, false, std::nullopt, QStringLiteral("Price unavailable")},
      {1, true, QStringLiteral("1 credit"), QStringLiteral("1 credit")},
      {0, false, QStringLiteral("0 credits"), QStringLiteral("0 credits")},
      {12, true, QStringLiteral("12 credits"), QStringLiteral("12 credits")},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.spoken.toStdString());
    EXPECT_EQ(TextStudioFigures::creditText(each.credits, each.placeholder), each.pill);
    EXPECT_EQ(TextStudioFigures::creditAccessibilityValue(each.credits), each.spoken);
    // The same row is checked through a real button, so the static texts and what the widget shows
    // cannot drift apart.
    TextStudioCreditButton button({QStringLiteral("Try again"), each.credits, each.placeholder,
                                   TextStudioCreditButton::Role::generate, true, false, {}});
    // The button is never shown here, so isVisible() would be false for every child. isVisibleTo()
    // asks whether the pill would appear if the button did.
    EXPECT_EQ(button.priceLabel()->parentWidget()->isVisibleTo(&button), each.pill.has_value());
    EXPECT_EQ(button.accessibilityValue(), each.spoken);
  }
}

TEST(TextStudioFiguresTest, TheVersionBadgeNamesTheCurrentVersionsPlace) {
  TextCardVersion a{QUuid::createUuid(), QStringLiteral("A"), {}, TextCardVersion::Origin::generated, {}, {}, {}};
  // The copy differs from the first version in its id alone, so the badge can tell the two apart
  // by id and not by text or origin.
  TextCardVersion b = a;
  b.id = QUuid::createUuid();
  // With no versions stored there is nothing to have been edited away from, so the badge starts at
  // V1 and not at EDITED.
  EXPECT_EQ(TextStudioFigures::versionBadge({}, std::nullopt), QStringLiteral("V1"));
  EXPECT_EQ(TextStudioFigures::versionBadge({a, b}, b.id), QStringLiteral("V2"));
  EXPECT_EQ(TextStudioFigures::versionBadge({a, b}, std::nullopt), QStringLiteral("EDITED"));
  // An id that matches no stored version reads the same as having no current version.
  EXPECT_EQ(TextStudioFigures::versionBadge({a, b}, QUuid::createUuid()), QStringLiteral("EDITED"));
}

// ---- Property value control ------------------------------------------------------------------------------------------

TEST(TextStudioPropertyValueControlTest, ValuesShowAndDraftsReadByTheirCase) {
  // Display keeps a string's outer spaces; trimming happens when a draft is committed, as the
  // table further down shows.
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::string(QStringLiteral("  hello "))),
            QStringLiteral("  hello "));
  // Numbers show at most two decimals and drop trailing zeros: 0.333 becomes 0.33 and 2.0 becomes
  // 2. The shown text can therefore hold less than the stored value, which is why a field must not
  // report text nobody edited.
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::number(0.333)), QStringLiteral("0.33"));
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::number(2.0)), QStringLiteral("2"));
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::number(1.5)), QStringLiteral("1.5"));
  // A large number shows neither digit grouping nor an exponent, so the text can be read back as a
  // draft. A grouped text would contain commas, and a draft such as "1,5" is refused.
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::number(-1234567.5)), QStringLiteral("-1234567.5"));
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::boolean(true)), QStringLiteral("on"));
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::boolean(false)), QStringLiteral("off"));
  EXPECT_EQ(TextStudioPropertyValueControl::displayText(Value::integer(-7)), QStringLiteral("-7"));

  // The current value's type decides how the draft is read, and nullopt means the draft is
  // refused. Strings lose outer spaces and tabs but keep a line break: " line\n" becomes "line\n".
  // An empty draft is a valid string and a false boolean, but no number or integer.
  const struct {
    Value current;
    const char* draft;
    std::optional<Value> committed;
  } cases[] = {
      {Value::string({}), "  hello\t", Value::string(QStringLiteral("hello"))},
      {Value::string({}), " line\n", Value::string(QStringLiteral("line\n"))},
      {Value::string({}), "", Value::string({})},
      {Value::number(1), "1.5", Value::number(1.5)},
      {Value::number(1), "-2", Value::number(-2)},
      {Value::number(1), "2e3", Value::number(2000)},
      {Value::number(1), "+0.5", Value::number(0.5)},
      {Value::number(1), "1,5", std::nullopt},
      {Value::number(1), "abc", std::nullopt},
      {Value::number(1), "", std::nullopt},
      {Value::integer(1), "+7", Value::integer(7)},
      {Value::integer(1), " -12 ", Value::integer(-12)},
      {Value::integer(1), "12.5", std::nullopt},
      {Value::integer(1), "1e3", std::nullopt},
      {Value::integer(1), "-", std::nullopt},
      {Value::integer(1), "", std::nullopt},
      {Value::integer(1), "9223372036854775808", std::nullopt},
      {Value::boolean(false), "on", Value::boolean(true)},
      {Value::boolean(false), "yes", Value::boolean(true)},
      {Value::boolean(false), "True", Value::boolean(true)},
      {Value::boolean(false), "-007", Value::boolean(true)},
      {Value::boolean(true), "off", Value::boolean(false)},
      {Value::boolean(true), "no", Value::boolean(false)},
      {Value::boolean(true), "0", Value::boolean(false)},
      {Value::boolean(true), "", Value::boolean(false)},
  };
  // The integer rows also cover the upper limit: 9223372036854775808 is one more than a signed
  // 64-bit integer can hold, so it is refused and neither wrapped nor clamped. For booleans a
  // non-zero integer counts as true, which is how "-007" turns the value on.
  for (const auto& each : cases) {
    EXPECT_EQ(TextStudioPropertyValueControl::committedValue(each.current, QString::fromUtf8(each.draft)),
              each.committed)
        << each.draft;
  }
}

class TextStudioWidgetTest : public ::testing::Test, public TextStudioViewFixture {
 protected:
  // Focus, popups and clicks need a real window, so each test gets its own, opened before its body
  // and closed after it.
  void SetUp() override { openWindow(); }
  void TearDown() override { closeWindow(); }
};

// A field that is only clicked through reports nothing: it would store the rounded or trimmed text it shows.
// Edited text is reported once per Return and once more when the field is left.
TEST_F(TextStudioWidgetTest, TheFieldCommitsOnlyEditedText) {
  // Each row would be damaged or needlessly rewritten by a report: 0.125 would be stored as 0.13,
  // and the string would lose its outer spaces to trimming.
  const struct {
    Value value;
    QString shown;
  } untouched[] = {
      {Value::number(0.125), QStringLiteral("0.13")},
      {Value::string(QStringLiteral("  hello ")), QStringLiteral("  hello ")},
      {Value::boolean(true), QStringLiteral("on")},
  };
  for (const auto& each : untouched) {
    QList<Value> reported;
    auto* control = placeInWindow(new TextStudioPropertyValueControl(
        {QStringLiteral("temperature"), each.value, false}, {}, [&](const Value& value) { reported.append(value); }));
    ASSERT_NE(control->field(), nullptr);
    EXPECT_EQ(control->field()->text(), each.shown);
    // The mask strips the vertical flags, so the comparison does not depend on how the text is
    // centred vertically.
    EXPECT_EQ(control->field()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    control->field()->setFocus();
    // Running the event loop once lets work queued by the focus change happen before the field is
    // left again.
    QTest::qWait(0);
    control->field()->clearFocus();
    // The key event goes straight to the field although it has lost focus, so this covers Return
    // on unedited text as well as leaving the field.
    QTest::keyClick(control->field(), Qt::Key_Return);
    EXPECT_TRUE(reported.isEmpty()) << each.shown.toStdString();
    delete control;
  }

  QList<Value> reported;
  auto* control = placeInWindow(new TextStudioPropertyValueControl({QStringLiteral("temperature"), Value::number(0.125), false},
                                                           {}, [&](const Value& value) { reported.append(value); }));
  QLineEdit* field = control->field();
  field->setFocus();
  // Selecting everything makes the typed text replace the shown "0.13" instead of being inserted
  // into it.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("0.5"));
  QTest::keyClick(field, Qt::Key_Return);
  // The report carries the parsed value in the property's own type, not the typed text.
  EXPECT_EQ(reported, QList<Value>{Value::number(0.5)});
  // The host stores it; the focused field keeps the user's text, and leaving it reports it again.
  control->setInput({QStringLiteral("temperature"), Value::number(0.5), false}, {});
  // The host has already stored 0.5, yet the edit still counts as one until the field is left, so
  // a second equal report is expected here.
  field->clearFocus();
  EXPECT_EQ(reported, (QList<Value>{Value::number(0.5), Value::number(0.5)}));

  // An unreadable number reverts without a report.
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("abc"));
  QTest::keyClick(field, Qt::Key_Return);
  // The count stays at the two reports made before: a refused draft puts the last stored value
  // back and calls nobody.
  EXPECT_EQ(reported.size(), 2);
  EXPECT_EQ(field->text(), QStringLiteral("0.5"));

  // An outside change shows while the field is unfocused, not while it is focused.
  field->clearFocus();
  control->setInput({QStringLiteral("temperature"), Value::number(0.75), false}, {});
  EXPECT_EQ(field->text(), QStringLiteral("0.75"));
  field->setFocus();
  // Nothing is selected this time, so the 9 lands at the end of "0.75". The text then reads
  // "0.759", and the 0.25 set from outside must not replace it while the user is typing.
  QTest::keyClicks(field, QStringLiteral("9"));
  control->setInput({QStringLiteral("temperature"), Value::number(0.25), false}, {});
  EXPECT_EQ(field->text(), QStringLiteral("0.759"));
  // The control goes before what its callback writes to.
  delete control;
}

TEST_F(TextStudioWidgetTest, AChipOffersTheOptionsAndReportsTheChosenText) {
  QList<Value> reported;
  // Handing the control a list of options gives it a chip with a menu in place of a text field.
  auto* control = placeInWindow(new TextStudioPropertyValueControl(
      {QStringLiteral("aspectRatio"), Value::number(1.0), false}, {QStringLiteral("0.5"), QStringLiteral("1")},
      [&](const Value& value) { reported.append(value); }));
  ASSERT_NE(control->chip(), nullptr);
  EXPECT_EQ(control->chip()->objectName(), QStringLiteral("text-studio-property-aspectRatio"));
  EXPECT_EQ(control->chip()->accessibleName(), QStringLiteral("aspectRatio"));
  // The number 1.0 is shown as "1", and that text is what matches it to the option "1". Comparing
  // against "1.0" would leave no menu row selected.
  EXPECT_EQ(control->chip()->accessibilityValue(), QStringLiteral("1"));
  clickCentre(control->chip());
  ASSERT_TRUE(control->isPickerOpen());
  auto* menu = popup(QStringLiteral("text-studio-property-menu-aspectRatio"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->width(), TextStudioPropertyValueControl::kMenuWidth);
  ASSERT_NE(popupRow(QStringLiteral("1")), nullptr);
  EXPECT_TRUE(popupRow(QStringLiteral("1"))->isRowSelected());
  EXPECT_FALSE(popupRow(QStringLiteral("0.5"))->isRowSelected());
  clickCentre(popupRow(QStringLiteral("0.5")));
  // The property held a number, yet the choice arrives as a string. Whoever receives it must not
  // expect the type of the value that was there before.
  EXPECT_EQ(reported, QList<Value>{Value::string(QStringLiteral("0.5"))}) << "a choice is always a text";
  EXPECT_FALSE(control->isPickerOpen());
}

// ---- Inputs section ----------------------------------------------------------------------------------------------

class TextStudioInputsSectionTest : public TextStudioWidgetTest {
 protected:
  // The binding reads the fixture's inputs and replaces them as a whole on each write, so tests
  // can check the section's effect in plain data. Tests fill inputs before calling this, so the
  // section is built from them. The last argument, 16, is the host's margin, which the divider
  // test measures against.
  TextStudioInputsSection* section(QList<TextStudioReferenceCandidate> references,
                                   QList<TextStudioPropertyCandidate> properties) {
    return placeInWindow(new TextStudioInputsSection(VornFoundation::Binding<TextStudioRewriteInputs>(
                                                 [this] { return inputs; },
                                                 [this](const TextStudioRewriteInputs& next) {
                                                   inputs = next;
                                                   ++writes;
                                                 }),
                                             std::move(references), std::move(properties), 16));
  }
  // The candidate's id, label and body all come from one label, so "Notes" gives the id
  // "text:Notes" and the body "Notes body". The reference is marked as not inherited.
  static TextStudioReferenceCandidate textCandidate(const QString& label) {
    return {QStringLiteral("text:") + label, label, Reference::text(label + QStringLiteral(" body"), label, false)};
  }
  // Every property candidate has the default 0.7, which is the value a test sees staged after
  // picking one from the menu.
  static TextStudioPropertyCandidate propertyCandidate(const QString& key, const QString& label,
                                                       QList<QString> options = {}) {
    return {key, label, QStringLiteral("thermometer.medium"), Value::number(0.7), std::move(options)};
  }

  TextStudioRewriteInputs inputs;
  // Counting writes also catches a write that puts back equal inputs, which comparing the inputs
  // would miss.
  int writes = 0;
};

TEST_F(TextStudioInputsSectionTest, AddButtonsAreFadedAndInertWithNothingToAdd) {
  // The staged property and the one candidate share the key "temperature" while the candidate's
  // label is "Temp", so what is left to add has to be worked out by key.
  inputs.properties = {{QStringLiteral("temperature"), Value::number(0.2), false}};
  TextStudioInputsSection* shown = section({}, {propertyCandidate(QStringLiteral("temperature"), QStringLiteral("Temp"))});
  EXPECT_FALSE(shown->addReferenceButton()->isEnabled());
  EXPECT_FALSE(shown->addPropertyButton()->isEnabled()) << "every candidate is staged already";
  // The clicks go through the pointer to show that a disabled button neither opens its picker nor
  // writes.
  clickCentre(shown->addReferenceButton());
  clickCentre(shown->addPropertyButton());
  EXPECT_FALSE(shown->isReferencePickerOpen());
  EXPECT_FALSE(shown->isPropertyPickerOpen());
  EXPECT_EQ(writes, 0);
  // Both bodies say "None" only when empty.
  EXPECT_EQ(shown->findChildren<QLabel*>(QStringLiteral("text-studio-inputs-none")).size(), 1);
}

TEST_F(TextStudioInputsSectionTest, ThePickersMarkWhatIsStagedAndAddTheRest) {
  const TextStudioReferenceCandidate notes = textCandidate(QStringLiteral("Notes"));
  const TextStudioReferenceCandidate brief = textCandidate(QStringLiteral("Brief"));
  // Notes is staged from the start and Brief is not, so the menu has one row of each kind to show.
  inputs.references = {notes.reference};
  TextStudioInputsSection* shown =
      section({notes, brief}, {propertyCandidate(QStringLiteral("temperature"), QStringLiteral("Temperature")),
                               propertyCandidate(QStringLiteral("seed"), QStringLiteral("Seed"))});
  clickCentre(shown->addReferenceButton());
  ASSERT_TRUE(shown->isReferencePickerOpen());
  ASSERT_NE(popupRow(QStringLiteral("Notes")), nullptr);
  // A staged reference stays in its menu and is marked as selected, unlike a staged property,
  // which leaves its menu.
  EXPECT_TRUE(popupRow(QStringLiteral("Notes"))->isRowSelected());
  EXPECT_FALSE(popupRow(QStringLiteral("Brief"))->isRowSelected());
  // Choosing a row that is already staged still closes the picker; it just adds nothing.
  clickCentre(popupRow(QStringLiteral("Notes")));
  EXPECT_EQ(inputs.references, QList<Reference>{notes.reference}) << "an added reference is not added twice";
  EXPECT_FALSE(shown->isReferencePickerOpen());

  clickCentre(shown->addPropertyButton());
  ASSERT_TRUE(shown->isPropertyPickerOpen());
  clickCentre(popupRow(QStringLiteral("Seed")));
  // A picked property takes the candidate's default value and is marked as added, not inherited.
  EXPECT_EQ(inputs.properties, (QList<Property>{{QStringLiteral("seed"), Value::number(0.7), false}}));
  EXPECT_FALSE(shown->isPropertyPickerOpen());
  clickCentre(shown->addPropertyButton());
  EXPECT_EQ(popupRow(QStringLiteral("Seed")), nullptr) << "a staged property leaves the picker";
  clickCentre(popupRow(QStringLiteral("Temperature")));
  // Seed and Temperature were the only two candidates, so with both staged the button falls back
  // to its disabled state.
  EXPECT_FALSE(shown->addPropertyButton()->isEnabled()) << "the last candidate was taken";
}

TEST_F(TextStudioInputsSectionTest, ChipsAndRowsSayWhereTheyCameFromAndRemoveEveryEntryOfTheirID) {
  const Reference inherited = Reference::image(QUuid::createUuid(), QStringLiteral("Poster"), true);
  const Reference added = Reference::text(QStringLiteral("Body"), QStringLiteral("Notes"), false);
  // The same inherited reference stands at both ends so that removing one chip must remove two
  // entries. The cfgScale property is doubled as well, with another value and another origin, to
  // show that its key alone identifies it.
  inputs.references = {inherited, added, inherited};
  inputs.properties = {{QStringLiteral("cfgScale"), Value::number(7), true},
                       {QStringLiteral("mystery"), Value::string(QStringLiteral("x")), false},
                       {QStringLiteral("cfgScale"), Value::number(8), false}};
  TextStudioInputsSection* shown = section({}, {propertyCandidate(QStringLiteral("cfgScale"), QStringLiteral("CFG Scale"))});

  const QList<TextStudioLook::RoundedSurface*> chips =
      shown->findChildren<TextStudioLook::RoundedSurface*>(QStringLiteral("text-studio-reference-chip"));
  // Duplicates are drawn one chip each, in list order, so the indices below match the list above.
  ASSERT_EQ(chips.size(), 3);
  // A dashed outline together with a badge marks an inherited reference; an added one has neither.
  EXPECT_TRUE(chips[0]->look().dashed);
  EXPECT_EQ(chips[0]->property("accessibilityValue").toString(), QStringLiteral("Inherited from the card"));
  EXPECT_NE(chips[0]->findChild<QWidget*>(QStringLiteral("text-studio-inherited-badge")), nullptr);
  EXPECT_FALSE(chips[1]->look().dashed);
  EXPECT_EQ(chips[1]->property("accessibilityValue").toString(), QStringLiteral("Added for this rewrite"));
  EXPECT_EQ(chips[1]->findChild<QWidget*>(QStringLiteral("text-studio-inherited-badge")), nullptr);

  // A property row: an inherited one keeps a solid border; the remove button speaks the raw key.
  auto* known = shown->findChild<TextStudioLook::RoundedSurface*>(QStringLiteral("text-studio-property-row-cfgScale"));
  ASSERT_NE(known, nullptr);
  EXPECT_FALSE(known->look().dashed);
  // The row's title comes from the candidate that has the same key, while the remove button's
  // spoken name uses the key itself.
  EXPECT_EQ(known->findChild<QLabel*>(QStringLiteral("text-studio-property-name"))->text(), QStringLiteral("CFG Scale"));
  EXPECT_EQ(known->findChild<QWidget*>(QStringLiteral("text-studio-remove"))->accessibleName(),
            QStringLiteral("Remove cfgScale"));
  auto* unknown = shown->findChild<QWidget*>(QStringLiteral("text-studio-property-row-mystery"));
  ASSERT_NE(unknown, nullptr);
  // No candidate describes "mystery", so the row falls back to the raw key as its title and to a
  // general slider symbol.
  EXPECT_EQ(unknown->findChild<QLabel*>(QStringLiteral("text-studio-property-name"))->text(), QStringLiteral("mystery"));
  EXPECT_EQ(unknown->findChild<GenerationViewPieces::Symbol*>(QStringLiteral("text-studio-property-glyph"))->name(),
            QStringLiteral("slider.horizontal.3"));
  EXPECT_NE(unknown->findChild<QLineEdit*>(QStringLiteral("text-studio-property-mystery")), nullptr)
      << "no options: a field";

  clickCentre(chips[0]->findChild<QWidget*>(QStringLiteral("text-studio-remove")));
  // Removing the first chip takes the third with it, because both carry the same id. What remains
  // is the single added reference.
  EXPECT_EQ(inputs.references, QList<Reference>{added});
  // The row is looked up again, not taken from the earlier pointer, so this step does not rely on
  // the row having outlived the write just made.
  clickCentre(shown->findChild<QWidget*>(QStringLiteral("text-studio-property-row-cfgScale"))
                  ->findChild<QWidget*>(QStringLiteral("text-studio-remove")));
  // Both cfgScale entries go, the inherited 7 and the added 8, although one button was clicked.
  EXPECT_EQ(inputs.properties, (QList<Property>{{QStringLiteral("mystery"), Value::string(QStringLiteral("x")), false}}));

  // The divider runs across the host: the section's content is inset by the host's margin, the divider is not.
  EXPECT_EQ(shown->divider()->width(), shown->width());
  // The button's right edge is mapped into the section's coordinates, where it must stop 16 short
  // of the full width that the divider spans.
  EXPECT_EQ(shown->addReferenceButton()->mapTo(shown, QPoint(shown->addReferenceButton()->width(), 0)).x(),
            shown->width() - 16);
}

TEST_F(TextStudioInputsSectionTest, ChangingAnInheritedValueKeepsItInheritedAndTheFieldItsFocus) {
  inputs.properties = {{QStringLiteral("temperature"), Value::number(0.2), true}};
  TextStudioInputsSection* shown = section({}, {});
  auto* field = shown->findChild<QLineEdit*>(QStringLiteral("text-studio-property-temperature"));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("0.9"));
  QTest::keyClick(field, Qt::Key_Return);
  // The value changes from 0.2 to 0.9 while the inherited flag stays true, so an edit does not
  // turn the property into one added for this rewrite.
  EXPECT_EQ(inputs.properties, (QList<Property>{{QStringLiteral("temperature"), Value::number(0.9), true}}));
  // Comparing pointers shows that the write did not rebuild the row. A new field with the same
  // name would satisfy a text check but would have cost the user the focus.
  EXPECT_EQ(shown->findChild<QLineEdit*>(QStringLiteral("text-studio-property-temperature")), field)
      << "the row was kept";
  EXPECT_TRUE(field->hasFocus());
}

// ---- Rewrite strip -------------------------------------------------------------------------------------------------

class TextStudioStripTest : public TextStudioWidgetTest {
 protected:
  // The studio is put into the composing phase before the strip is built. The loading flag stands
  // for an estimate still on its way, and the two callbacks just count, so tests can tell
  // submitting from cancelling.
  TextStudioRewriteStrip* strip(bool loading = false) {
    studio.setPhase(TextStudioPhase::composing(scopeOf(0, 4)));
    ModelOption a;
    a.label = QStringLiteral("Writer A");
    a.value = QStringLiteral("openai:a");
    ModelOption b;
    b.label = QStringLiteral("Writer B");
    b.value = QStringLiteral("openai:b");
    return placeInWindow(new TextStudioRewriteStrip(studio, {a, b}, loading, {}, {}, [this] { ++cancels; },
                                            [this] { ++submits; }));
  }

  TextStudioState studio{QUuid::createUuid(), QStringLiteral("openai:a")};
  int submits = 0;
  int cancels = 0;
};

TEST_F(TextStudioStripTest, RewriteNeedsAnInstructionAndAModelNotAPrice) {
  // The estimate stays in loading for the whole test, so the one enabled row shows that a missing
  // price does not hold the button back.
  TextStudioRewriteStrip* shown = strip(true);
  // An instruction made of spaces counts as empty, and a proper instruction without a model is not
  // enough either. Both conditions have to hold at once.
  const struct {
    const char* instruction;
    std::optional<QString> model;
    bool enabled;
  } cases[] = {
      {"", QStringLiteral("openai:a"), false},
      {"   ", QStringLiteral("openai:a"), false},
      {"Shorter", std::nullopt, false},
      {"Shorter", QStringLiteral("openai:a"), true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.instruction);
    studio.setModelID(each.model);
    shown->instructionField()->setFocus();
    shown->instructionField()->selectAll();
    // The strip is shared by all rows, so the text left by the row before is cleared first. The
    // empty row then types nothing at all.
    QTest::keyClick(shown->instructionField(), Qt::Key_Delete);
    QTest::keyClicks(shown->instructionField(), QString::fromUtf8(each.instruction));
    EXPECT_EQ(studio.instruction(), QString::fromUtf8(each.instruction));
    EXPECT_EQ(shown->rewriteButton()->isEnabled(), each.enabled);
    EXPECT_TRUE(shown->rewriteButton()->spinner()->isVisibleTo(shown)) << "the estimate loads";
    // The submit counter runs on across rows, so each row compares against its own starting value.
    const int before = submits;
    QTest::keyClick(shown->instructionField(), Qt::Key_Return);
    QTest::keyClick(shown->instructionField(), Qt::Key_Return, Qt::ControlModifier);
    // Return and Control+Return each submit once, which makes two. When the button is disabled,
    // neither key may get past it.
    EXPECT_EQ(submits - before, each.enabled ? 2 : 0);
  }
  EXPECT_EQ(shown->rewriteButton()->priceLabel()->text(), QStringLiteral("— credits"));
}

TEST_F(TextStudioStripTest, TheModelPickerShowsTheChosenModelAndClosesOnAChoice) {
  TextStudioRewriteStrip* shown = strip();
  // The chosen id is translated to its label through the list of options. An id that is not in the
  // list is shown as it stands, and no id at all reads "No model".
  EXPECT_EQ(shown->modelButton()->accessibilityValue(), QStringLiteral("Writer A"));
  studio.setModelID(QStringLiteral("openai:retired"));
  EXPECT_EQ(shown->modelButton()->accessibilityValue(), QStringLiteral("openai:retired"));
  studio.setModelID(std::nullopt);
  EXPECT_EQ(shown->modelButton()->accessibilityValue(), QStringLiteral("No model"));

  // No model is set at this point, so the choice below is what gives the studio its model, and the
  // button's text must follow from the studio.
  clickCentre(shown->modelButton());
  ASSERT_TRUE(shown->isModelPopupOpen());
  ASSERT_NE(popup(QStringLiteral("text-studio-model-menu")), nullptr);
  clickCentre(popupRow(QStringLiteral("Writer B")));
  EXPECT_EQ(studio.modelID(), QStringLiteral("openai:b"));
  EXPECT_FALSE(shown->isModelPopupOpen());
  EXPECT_EQ(shown->modelButton()->accessibilityValue(), QStringLiteral("Writer B"));
}

TEST_F(TextStudioStripTest, TheInputsToggleCountsAndOpensTheSectionAnew) {
  TextStudioRewriteStrip* shown = strip();
  // The count is references plus properties, so one of each gives "2 staged". It follows the
  // studio even while the section is closed.
  EXPECT_EQ(shown->inputsToggle()->accessibilityValue(), QStringLiteral("0 staged"));
  TextStudioRewriteInputs staged;
  staged.references = {Reference::text(QStringLiteral("B"), QStringLiteral("Brief"), false)};
  staged.properties = {{QStringLiteral("seed"), Value::integer(3), false}};
  studio.setInputs(staged);
  EXPECT_EQ(shown->inputsToggle()->accessibilityValue(), QStringLiteral("2 staged"));
  // A closed section does not exist at all, as opposed to being hidden, so code using this
  // accessor has to expect null.
  EXPECT_EQ(shown->inputsSection(), nullptr);
  clickCentre(shown->inputsToggle());
  ASSERT_NE(shown->inputsSection(), nullptr);
  EXPECT_TRUE(shown->inputsToggle()->accessibilitySelected());
  // The removal travels from the section's row into the studio's inputs and from there back to the
  // toggle's count, which drops from two to one.
  clickCentre(shown->findChild<QWidget*>(QStringLiteral("text-studio-property-row-seed"))
                  ->findChild<QWidget*>(QStringLiteral("text-studio-remove")));
  EXPECT_EQ(studio.inputs().properties.size(), 0);
  EXPECT_EQ(shown->inputsToggle()->accessibilityValue(), QStringLiteral("1 staged"));
  clickCentre(shown->inputsToggle());
  // Closing drops the section again, so the next opening builds it from the studio's current
  // inputs.
  EXPECT_EQ(shown->inputsSection(), nullptr);
  clickCentre(shown->findChild<QWidget*>(QStringLiteral("text-studio-rewrite-cancel")));
  EXPECT_EQ(cancels, 1);
}

// ---- Result panels -----------------------------------------------------------------------------------------------

TEST_F(TextStudioWidgetTest, TheProposalCutsALongSummaryButKeepsTheModelAndCallsBackOncePerClick) {
  // Two hundred wide letters cannot fit the panel, which forces the summary to be cut while the
  // model beside it competes for the same line.
  TextStudioProposal proposal{scopeOf(0, 4), QStringLiteral("A brighter opening line."), QStringLiteral("openai:txt-a"),
                              QStringLiteral("Rewrite — ") + QString(200, u'w'), 9};
  int keeps = 0, discards = 0, retries = 0;
  auto* panel = placeInWindow(new TextStudioProposalPanel(proposal, std::nullopt, [&] { ++keeps; }, [&] { ++discards; },
                                                  [&] { ++retries; }));
  // The frame keeps room around itself for its shadow. Adding both sides leaves the visible part
  // exactly 604 wide.
  panel->setFixedWidth(604 + TextStudioResultFrame::shadowRoom().left() + TextStudioResultFrame::shadowRoom().right());
  // The new width takes effect through posted layout events, and the cut text and the label widths
  // below are right only after those have run.
  QCoreApplication::processEvents();
  auto* summary = panel->findChild<GenerationViewPieces::ElidedText*>(QStringLiteral("text-studio-proposal-summary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->shownText().endsWith(QStringLiteral("…")));
  auto* model = panel->findChild<QLabel*>(QStringLiteral("text-studio-proposal-model"));
  EXPECT_TRUE(model->isVisible());
  // The summary is the part that gives way. If both texts shrank together, the model's width would
  // fall below its size hint.
  EXPECT_GE(model->width(), model->sizeHint().width()) << "the model is never cut";
  EXPECT_EQ(panel->retryButton()->priceLabel()->text(), QStringLiteral("— credits"));
  EXPECT_EQ(panel->retryButton()->accessibilityValue(), QStringLiteral("Price unavailable"));
  // A missing price changes the button's text but does not stop the user from trying again.
  EXPECT_TRUE(panel->retryButton()->isEnabled());
  // The proposal's own text has no digit in it, so a 9 in this label could come only from the
  // proposal's last field.
  EXPECT_FALSE(panel->findChild<QLabel*>(QStringLiteral("text-studio-proposal-text"))->text().contains(u'9'));
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-proposal-keep")));
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-proposal-discard")));
  clickCentre(panel->retryButton());
  // Comparing all three counters at once also shows that no button sets off another one's
  // callback.
  EXPECT_EQ(std::tuple(keeps, discards, retries), std::tuple(1, 1, 1));
}

TEST_F(TextStudioWidgetTest, TheFailureShowsNotChargedOnlyWhenNothingWasCharged) {
  // The false case comes first, and each pass builds a new panel from its flag. The counters start
  // at zero in each pass, so a click is counted for its own panel.
  for (const bool uncharged : {false, true}) {
    int retries = 0, dismissals = 0;
    auto* panel = placeInWindow(new TextStudioFailurePanel({scopeOf(0, 4), QStringLiteral("The model is busy."), uncharged}, 12,
                                                   [&] { ++retries; }, [&] { ++dismissals; }));
    // The notice is left out entirely when something was charged; a hidden widget would still be
    // found here and fail the check.
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("text-studio-failure-not-charged")) != nullptr, uncharged);
    EXPECT_EQ(panel->retryButton()->priceLabel()->text(), QStringLiteral("12 credits"));
    clickCentre(panel->retryButton());
    clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-failure-dismiss")));
    EXPECT_EQ(std::pair(retries, dismissals), std::pair(1, 1));
    // The callbacks hold references to this pass's counters, so the panel must not live on into
    // the next pass.
    delete panel;
  }
}

TEST_F(TextStudioWidgetTest, ADisabledPrimaryButtonIgnoresThePointer) {
  int clicks = 0;
  auto* button = placeInWindow(new TextStudioCreditButton(
      {QStringLiteral("Rewrite"), 1, true, TextStudioCreditButton::Role::primary, false, false, [&] { ++clicks; }}));
  // The move is sent to the window and not to the button, so it takes the path a real pointer
  // would, including Qt's own handling of disabled widgets.
  QTest::mouseMove(window->windowHandle(), button->mapTo(window.get(), button->rect().center()));
  clickCentre(button);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->isHovered());
  // A disabled primary button gives up its accent fill for the plain raised surface.
  EXPECT_EQ(TextStudioCreditButton::colours(TextStudioCreditButton::Role::primary, false, false).fill,
            TextStudioLook::raisedSurface());
}

// Enabling and disabling ease the face and the texts over the effects-scaled 0.15 s; with effects off they change at
// once.
TEST_F(TextStudioWidgetTest, TheCreditButtonEasesBetweenEnabledAndDisabled) {
  auto* button = placeInWindow(new TextStudioCreditButton(
      {QStringLiteral("Rewrite"), 3, true, TextStudioCreditButton::Role::primary, true, false, {}}));
  auto* title = button->findChild<QLabel*>();
  ASSERT_NE(title, nullptr);
  // The label's palette is read anew at each call, so the test sees the colour in use at that
  // moment of the animation.
  const auto titleAlpha = [&] { return title->palette().color(QPalette::WindowText).alphaF(); };
  const auto fill = [&] { return button->faceState(); };
  // The options are copied, one field is changed and the whole set is handed back, so a change in
  // looks can come from nothing but the enabled flag.
  const auto setEnabled = [&](bool enabled) {
    TextStudioCreditButtonOptions options = button->options();
    options.isEnabled = enabled;
    button->setOptions(std::move(options));
  };
  setEnabled(false);
  EXPECT_EQ(button->enabledness(), 0.0) << "effects off: at once";
  // A disabled title is drawn at 0.45 opacity. The tolerance allows for the rounding in how a
  // colour stores its alpha.
  EXPECT_NEAR(titleAlpha(), 0.45, 0.01);

  // The clock has to exist before the button is enabled again, because that is the change whose
  // animation it steps through.
  VornFoundation::ManualAnimationClock clock;
  // Nominal memory pressure turns the effects on. Until here the change was immediate, so there
  // was no halfway state to look at.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  setEnabled(true);
  // The widget is enabled as soon as the options are set; just the drawing lags behind. A click
  // during the fade must not be lost.
  EXPECT_TRUE(button->isEnabled()) << "clickable at once";
  clock.advanceBy(50);
  const double midway = fill().enabledness;
  // The bounds are open on purpose: 50 ms lies inside the 150 ms fade, and any easing curve passes
  // through some value strictly between the ends.
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  EXPECT_GT(titleAlpha(), 0.45);
  EXPECT_LT(titleAlpha(), 1.0);
  // This brings the total to 200 ms, past the end of the fade, so the exact end values can be
  // compared.
  clock.advanceBy(150);
  EXPECT_EQ(button->enabledness(), 1.0);
  EXPECT_EQ(title->palette().color(QPalette::WindowText),
            TextStudioCreditButton::colours(TextStudioCreditButton::Role::primary, true, false).title);
  // The hardware profile is shared by the whole process. Going back to critical pressure turns the
  // effects off again, so later tests still see immediate changes.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
}

// ---- Version rail --------------------------------------------------------------------------------------------------

TEST_F(TextStudioWidgetTest, TheRailListsNewestFirstAndRestoresAnyButTheCurrentVersion) {
  // A fixed time is used for the versions and given to the rail as its clock. Each version is 300
  // seconds older, so "5 minutes ago" holds whenever the test runs.
  const QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
  const auto version = [&](const char* text, std::optional<qint64> credits, std::optional<QString> model) {
    return TextCardVersion{QUuid::createUuid(), QString::fromUtf8(text), now.addSecs(-300),
                           TextCardVersion::Origin::rewrite, QStringLiteral("Rewrite — ") + QString::fromUtf8(text),
                           model, credits};
  };
  // The three versions cover an unknown price without a model, a price of zero, and a price of 12.
  // They are listed oldest first.
  const TextCardVersion a = version("A", std::nullopt, std::nullopt);
  const TextCardVersion b = version("B", 0, QStringLiteral("openai:txt-a"));
  const TextCardVersion c = version("C", 12, QStringLiteral("openai:txt-a"));
  QList<QString> restored;
  // The middle version is the current one, so there is a version to restore on either side of it.
  auto* rail = placeInWindow(new TextStudioVersionRail({a, b, c}, b.id,
                                               [&](const TextCardVersion& chosen) { restored.append(chosen.text); },
                                               [now] { return now; }));
  // The number in a row's name is its place in the list, starting at 1 for the oldest, and does
  // not depend on where the row is drawn.
  auto* v1 = rail->findChild<TextStudioLook::TextStudioButton*>(QStringLiteral("text-studio-version-1"));
  auto* v2 = rail->findChild<TextStudioLook::TextStudioButton*>(QStringLiteral("text-studio-version-2"));
  auto* v3 = rail->findChild<TextStudioLook::TextStudioButton*>(QStringLiteral("text-studio-version-3"));
  ASSERT_TRUE(v1 && v2 && v3);
  // A smaller y is higher up, so the last version in the list is drawn at the top.
  EXPECT_LT(v3->y(), v2->y());
  EXPECT_LT(v2->y(), v1->y());
  EXPECT_EQ(v2->accessibleDescription(), QStringLiteral("Current version"));
  EXPECT_EQ(v1->accessibleDescription(), QStringLiteral("Restore this version"));
  EXPECT_EQ(v3->accessibleName(), QStringLiteral("Version 3, Rewrite — C"));
  // Being current decides the mark before the price is looked at: the same version b yields
  // CURRENT here and nothing once it is not current, because its price is 0.
  EXPECT_EQ(TextStudioVersionRail::trailingMark(b, true), QStringLiteral("CURRENT"));
  EXPECT_EQ(TextStudioVersionRail::trailingMark(c, false), QStringLiteral("12 CR"));
  EXPECT_EQ(TextStudioVersionRail::trailingMark(b, false), std::nullopt) << "no badge for 0 credits";
  // The detail shows the model's full id, whereas the statistics line shortens it. Without a model
  // the separating dot goes too.
  EXPECT_EQ(v3->findChild<GenerationViewPieces::ElidedText*>(QStringLiteral("text-studio-version-detail"))->text(),
            QStringLiteral("5 minutes ago · openai:txt-a"));
  EXPECT_EQ(v1->findChild<GenerationViewPieces::ElidedText*>(QStringLiteral("text-studio-version-detail"))->text(),
            QStringLiteral("5 minutes ago"));
  clickCentre(v2);
  EXPECT_TRUE(restored.isEmpty()) << "the current version is not restored";
  clickCentre(v1);
  clickCentre(v3);
  // The order of the entries is the order of the clicks, and the restored version is passed on
  // whole, so its text can be read from it.
  EXPECT_EQ(restored, (QList<QString>{QStringLiteral("A"), QStringLiteral("C")}));

  auto* empty = placeInWindow(new TextStudioVersionRail({}, std::nullopt, {}));
  EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("text-studio-version-empty"))->text(),
            TextStudioVersionRail::kEmptyText);
}

// ---- Reader placement --------------------------------------------------------------------------------------------

TEST(TextStudioReaderPlacementTest, TheElementFollowsThePhaseAndTheAnchor) {
  TextStudioState studio(QUuid::createUuid(), QStringLiteral("openai:fast-model"));
  // The rows share one studio, so the phase is set back to reading each time. The selected text
  // stays "word" even for length 0, so a caret has to be recognised by the length of its range.
  const auto selecting = [&](qint64 length) {
    studio.setPhase(TextStudioPhase::reading());
    studio.setSelection(TextStudioSelection{{4, length}, QStringLiteral("word"), {}});
  };
  // Above the anchor the offset is its top minus 40: 300 gives 260, and 40 gives 0, which still
  // fits. A top of 25 would give -15, so the bar moves to 8 below the bottom edge: 25 + 20 + 8 =
  // 53. Running and failed always go below, 300 + 20 + 8 = 328. Sideways, -3 is raised to 0 and
  // 700 is held at 604.
  const struct {
    const char* name;
    std::function<void()> phase;
    QRectF anchor;
    std::optional<QPointF> offset;
  } cases[] = {
      {"reading with a selection", [&] { selecting(4); }, {120, 300, 80, 20}, QPointF(120, 260)},
      // Too near the top for the bar above it: the bar goes below, never over the selected words.
      {"on the first line", [&] { selecting(4); }, {120, 25, 80, 20}, QPointF(120, 53)},
      {"just room above", [&] { selecting(4); }, {120, 40, 80, 20}, QPointF(120, 0)},
      {"left of the column", [&] { selecting(4); }, {-3, 300, 80, 20}, QPointF(0, 260)},
      {"right of the column", [&] { selecting(4); }, {700, 300, 80, 20}, QPointF(604, 260)},
      {"a caret", [&] { selecting(0); }, {120, 300, 80, 20}, std::nullopt},
      {"no anchor", [&] { selecting(4); }, {}, std::nullopt},
      {"composing", [&] { studio.setPhase(TextStudioPhase::composing(scopeOf(4, 4))); }, {120, 300, 80, 20},
       std::nullopt},
      {"running", [&] { studio.setPhase(TextStudioPhase::running(scopeOf(4, 4))); }, {-3, 300, 80, 20},
       QPointF(0, 328)},
      {"failed", [&] { studio.setPhase(TextStudioPhase::failed({scopeOf(4, 4), QStringLiteral("x"), false})); },
       {40, 300, 80, 20}, QPointF(40, 328)},
  };
  for (const auto& each : cases) {
    // The phase is set here and not while the table is built, otherwise each row would see the
    // state left by the last one.
    each.phase();
    // The offset is computed from the state and the anchor alone, so no window is needed. An empty
    // result means that nothing floats over the text, as for a caret, an empty anchor or the
    // composing phase.
    EXPECT_EQ(TextStudioReaderColumn::overlayOffset(studio, each.anchor), each.offset) << each.name;
  }
  // The running chip shortens the id as the statistics line does, and without a model it has no
  // text at all.
  EXPECT_EQ(TextStudioRunningChip::modelText(QStringLiteral("openai:fast-model")), QStringLiteral("FAST-MODEL"));
  EXPECT_EQ(TextStudioRunningChip::modelText(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vorn::test
