/*
 * Checks how a parameter's shape picks the control inside a tile editor, and how that control's
 * texts and numbers become typed values for the parent. The editor takes field, shape, value and
 * callbacks as one options struct; changes leave through onChange, and header buttons appear only
 * for callbacks that are set. The overlay wraps such an editor, looks up its value by field key in
 * a map, and decides from field and value which header actions to offer. Neither is expected to
 * store a change itself: the parent answers with setOptions.
 */
#include "generation/views/PropertyTileEditor.h"

#include "GenerationViewFixture.h"
#include "generation/GenerationTestFields.h"
#include "generation/views/PropertyChips.h"
#include "generation/views/PropertyEditorOverlay.h"
#include "generation/views/PropertyLineField.h"
#include "generation/views/PropertyNumberField.h"
#include "generation/views/PropertySeedField.h"
#include "generation/views/PropertySlider.h"
#include "generation/views/PropertyTextArea.h"
#include "support/QtPrinters.h"

#include <QLineEdit>

namespace vorn {
namespace {

using V = GenerationPropertyValue;
using Shape = GenerationPropertyShape;

class PropertyTileEditorTest : public GenerationViewFixture {
 protected:
  PropertyTileEditor* makeEditor(CanonicalField field, std::optional<V> value) {
    PropertyTileEditorOptions options;
    // The shape must be read before the next line moves the field away; swapped, it would be
    // worked out from a moved-from field.
    options.shape = Shape::of(field);
    options.field = std::move(field);
    options.value = std::move(value);
    // The header callbacks stay unset, so editors made here start without Auto, Reset and Remove
    // buttons.
    options.onChange = [this](const V& changed) { m_changes.append(changed); };
    return place(new PropertyTileEditor(std::move(options)));
  }

  QList<V> m_changes;
};

// One enum option or a boolean leaves nothing to edit below the header. Options that read as
// ratios get ratio chips. A number with few values gets chips, as 1 to 4 does, while 0 to 10 in
// steps of 1 has 11 values and gets a slider. A clock unit or the seed key overrides that: the
// seed has the same range as the slider row but gets its own field.
TEST_F(PropertyTileEditorTest, TheShapeChoosesTheControl) {
  CanonicalField clock = numberField("duration", 0, 600, 1);
  clock.unit = QStringLiteral("seconds");
  struct Case {
    CanonicalField field;
    const char* control;  // the class name, or null for the header alone
  };
  const Case cases[] = {
      {enumField("quality", QList<QString>{"standard"}), nullptr},
      {testField("loop", CanonicalFieldType::boolean), nullptr},
      {enumField("style", QList<QString>{"vivid", "auto"}), "vorn::PropertyOptionChips"},
      {enumField("aspectRatio", QList<QString>{"16:9", "1:1"}), "vorn::PropertyRatioChips"},
      {numberField("steps", 1, 4), "vorn::PropertyOptionChips"},
      {numberField("steps", 0, 10, 1), "vorn::PropertySlider"},
      {clock, "vorn::PropertyNumberField"},
      {numberField("seed", 0, 10), "vorn::PropertySeedField"},
      {testField("voice", CanonicalFieldType::text), "vorn::PropertyLineField"},
      {testField("negativePrompt", CanonicalFieldType::text), "vorn::PropertyTextArea"},
  };
  for (const Case& c : cases) {
    PropertyTileEditor* editor = makeEditor(c.field, std::nullopt);
    if (c.control) {
      ASSERT_TRUE(editor->control()) << c.control;
      // className() names the nearest class that has Q_OBJECT, namespace included. A control
      // without the macro would report its base class and fail here.
      EXPECT_STREQ(editor->control()->metaObject()->className(), c.control);
    } else {
      EXPECT_EQ(editor->control(), nullptr) << c.field.key.toStdString();
    }
    delete editor;
  }
}

TEST_F(PropertyTileEditorTest, TheHeaderShowsTheGivenActions) {
  CanonicalField field = numberField("steps", 1, 4);
  // The label differs from the key "steps" on purpose: the object names below must come from the
  // label, in lower case with a hyphen for the space.
  field.label = QStringLiteral("Sampling Steps");
  PropertyTileEditor* editor = makeEditor(field, std::nullopt);
  EXPECT_EQ(editor->objectName(), "generation-property-editor-sampling-steps");
  EXPECT_EQ(editor->accessibleName(), "Sampling Steps editor");
  EXPECT_FALSE(editor->autoButton()->isVisible() || editor->resetButton()->isVisible() ||
               editor->removeButton()->isVisible());
  QStringList calls;
  PropertyTileEditorOptions options = editor->options();
  options.onSetAuto = [&] { calls.append("auto"); };
  options.onReset = [&] { calls.append("reset"); };
  options.onRemove = [&] { calls.append("remove"); };
  // The same editor must pick up callbacks that arrive later; its buttons were hidden until now
  // and have to become clickable.
  editor->setOptions(options);
  EXPECT_EQ(editor->autoButton()->objectName(), "generation-property-auto-sampling-steps");
  EXPECT_EQ(editor->resetButton()->objectName(), "generation-property-reset-sampling-steps");
  EXPECT_EQ(editor->removeButton()->objectName(), "generation-property-remove-sampling-steps");
  clickCentre(editor->autoButton());
  clickCentre(editor->resetButton());
  clickCentre(editor->removeButton());
  EXPECT_EQ(calls, (QStringList{"auto", "reset", "remove"}));
}

// Selection compares numbers across cases, so the integer 5 selects the chip "5". Writing uses one
// case only: a click stores the double 5.0, even on the chip that is already selected.
TEST_F(PropertyTileEditorTest, ADiscreteChipMatchesAnIntAndStoresADouble) {
  PropertyTileEditor* editor = makeEditor(numberField("steps", 3, 7, 1), V::integer(5));
  auto* chips = qobject_cast<PropertyOptionChips*>(editor->control());
  ASSERT_TRUE(chips);
  EXPECT_EQ(chips->options().options, (QList<QString>{"3", "4", "5", "6", "7"}));
  QAbstractButton* five = find<QAbstractButton>("generation-property-option-steps-5");
  ASSERT_TRUE(five);
  EXPECT_TRUE(five->isChecked());
  EXPECT_EQ(chips->chips().size(), 5);
  for (const PropertyChip* chip : chips->chips()) EXPECT_EQ(chip->isSelected(), chip == five);
  clickCentre(five);
  ASSERT_EQ(m_changes.size(), 1);
  EXPECT_EQ(m_changes.front(), V::number(5.0));
  EXPECT_EQ(m_changes.front().valueCase(), V::Case::double_);
}

TEST_F(PropertyTileEditorTest, DiscreteClockNumbersCarryTheUnitAfterTheClock) {
  // 30 to 120 in steps of 30 gives four values, shown as clocks. The unit is added to the chip's
  // text only, not to the option, so clicking "1:30s" sends "1:30" back through the clock reading
  // and stores 90.
  CanonicalField duration = numberField("duration", 30, 120, 30);
  duration.unit = QStringLiteral("seconds");
  PropertyTileEditor* editor = makeEditor(duration, std::nullopt);
  auto* chips = qobject_cast<PropertyOptionChips*>(editor->control());
  ASSERT_TRUE(chips);
  EXPECT_EQ(chips->options().options, (QList<QString>{"0:30", "1:00", "1:30", "2:00"}));
  EXPECT_EQ(chips->chips().at(2)->text(), "1:30s");
  clickCentre(chips->chips().at(2));
  EXPECT_EQ(m_changes, (QList<V>{V::number(90)}));
}

TEST_F(PropertyTileEditorTest, ChoicesAndTextsWriteStringsAndIgnoreOtherCases) {
  // A stored value of the wrong case counts as no value: a number selects no enum option, a string
  // leaves the seed empty, and an integer leaves the line empty. It is neither converted nor
  // shown, and the next edit replaces it with the right case.
  PropertyTileEditor* options = makeEditor(enumField("style", QList<QString>{"vivid", "auto"}), V::number(1));
  auto* chips = qobject_cast<PropertyOptionChips*>(options->control());
  ASSERT_TRUE(chips);
  EXPECT_EQ(chips->options().selected, std::nullopt);
  clickCentre(chips->chips().at(0));
  EXPECT_EQ(m_changes, (QList<V>{V::string("vivid")}));

  PropertyTileEditor* seed = makeEditor(numberField("seed", 0, 10), V::string("abc"));
  EXPECT_EQ(qobject_cast<PropertySeedField*>(seed->control())->draft(), "");
  PropertyTileEditor* line = makeEditor(testField("voice", CanonicalFieldType::text), V::integer(3));
  EXPECT_EQ(qobject_cast<PropertyLineField*>(line->control())->draft(), "");
  PropertyTileEditor* area = makeEditor(testField("negativePrompt", CanonicalFieldType::text), V::string("blur"));
  auto* text = qobject_cast<PropertyTextArea*>(area->control());
  EXPECT_EQ(text->draft(), "blur");
  EXPECT_EQ(text->options().placeholder, QString::fromUtf8("What to avoid\u2026"));
  PropertyTileEditor* slider = makeEditor(numberField("steps", 2, 20, 2), std::nullopt);
  // Without a value the slider starts at its minimum, 2, so it has a position to draw.
  EXPECT_EQ(qobject_cast<PropertySlider*>(slider->control())->options().value, 2.0);
}

TEST_F(PropertyTileEditorTest, TextControlsKeepTheirDraftWhenTheEditorIsRebuilt) {
  PropertyTileEditor* editor = makeEditor(numberField("guidance", std::nullopt, std::nullopt), V::number(7));
  auto* field = qobject_cast<PropertyNumberField*>(editor->control());
  ASSERT_TRUE(field);
  EXPECT_EQ(field->draft(), "7");
  field->lineEdit()->setText(QStringLiteral("12"));
  // Only the value changes here, so the control must be the same object and keep the typed "12".
  // Rebuilding it would lose the draft in the middle of typing.
  PropertyTileEditorOptions options = editor->options();
  options.value = V::number(9);
  editor->setOptions(options);
  EXPECT_EQ(editor->control(), field);
  EXPECT_EQ(field->draft(), "12");
  // Another parameter brings a control of its own.
  options.field = numberField("scale", std::nullopt, std::nullopt);
  // Shape and field are separate options, so they have to be replaced together; a shape left from
  // the old field could pick the wrong control.
  options.shape = Shape::of(options.field);
  editor->setOptions(options);
  // The old pointer is only compared here, not dereferenced, as the control it points to has been
  // replaced. The new one starts from the value still in the options, 9.
  EXPECT_NE(editor->control(), field);
  EXPECT_EQ(qobject_cast<PropertyNumberField*>(editor->control())->draft(), "9");
}

class PropertyEditorOverlayTest : public GenerationViewFixture {
 protected:
  // All callbacks write into one list of strings, so a test can check the order between different
  // callbacks, such as remove before close. The 280 is the width the editor must take.
  PropertyEditorOverlay* makeOverlay(CanonicalField field, QMap<QString, V> values) {
    return place(new PropertyEditorOverlay(
        {std::move(field), std::move(values), 280,
         [this](const QString& key, const V& value) { m_calls.append("change " + key + " " + value.displayText()); },
         [this](const QString& key) { m_calls.append("auto " + key); },
         [this](const QString& key) { m_calls.append("remove " + key); }, [this] { m_calls.append("close"); }}));
  }

  QStringList m_calls;
};

// Auto needs a stored value. Reset needs a value and a default that differs from it. Remove
// depends only on the field not being required, so it is offered even without a value.
TEST_F(PropertyEditorOverlayTest, OffersAutoResetAndRemoveByTheDraftsValue) {
  CanonicalField withDefault = numberField("steps", 0, 100, 1);
  withDefault.defaultValue = V::number(5.0);
  // Copied after the default is set, so the required rows differ from the others in that one flag.
  CanonicalField required = withDefault;
  required.required = true;
  const CanonicalField noDefault = numberField("steps", 0, 100, 1);
  struct Case {
    const char* name;
    const CanonicalField* field;
    std::optional<V> value;
    bool autoShown, resetShown, removeShown;
  };
  // Equality here includes the case: the integer 5 differs from the default 5.0, so Reset is
  // offered, although a chip would treat them as the same number.
  const Case cases[] = {
      {"no value", &withDefault, std::nullopt, false, false, true},
      {"value equal to default", &withDefault, V::number(5.0), true, false, true},
      {"value differs from default", &withDefault, V::number(6.0), true, true, true},
      {"int against a double default", &withDefault, V::integer(5), true, true, true},
      {"no default", &noDefault, V::number(6.0), true, false, true},
      {"required without value", &required, std::nullopt, false, false, false},
      {"required with value", &required, V::number(6.0), true, true, false},
  };
  for (const Case& c : cases) {
    // The unrelated entry keeps the map from being empty in the "no value" rows. An overlay that
    // tested for an empty map instead of its own key would wrongly show Auto.
    QMap<QString, V> values{{"other", V::number(1)}};
    if (c.value) values.insert("steps", *c.value);
    PropertyEditorOverlay* overlay = makeOverlay(*c.field, values);
    const PropertyTileEditor* editor = overlay->editor();
    // In Qt isVisible() is true only when the ancestors are shown too, so these checks need the
    // overlay to be on screen and not merely built.
    EXPECT_EQ(editor->autoButton()->isVisible(), c.autoShown) << c.name;
    EXPECT_EQ(editor->resetButton()->isVisible(), c.resetShown) << c.name;
    EXPECT_EQ(editor->removeButton()->isVisible(), c.removeShown) << c.name;
    EXPECT_EQ(editor->width(), 280) << c.name;
    delete overlay;
  }
}

TEST_F(PropertyEditorOverlayTest, RemoveClosesAndNothingElseDoes) {
  CanonicalField field = numberField("steps", 0, 100, 1);
  field.defaultValue = V::number(5.0);
  PropertyEditorOverlay* overlay = makeOverlay(field, {{"steps", V::number(8)}});
  // Reset has no callback of its own: it goes out as a change to the default, 5. The overlay still
  // holds 8 afterwards, so Auto remains there for the next click.
  clickCentre(overlay->editor()->resetButton());
  clickCentre(overlay->editor()->autoButton());
  EXPECT_EQ(m_calls, (QStringList{"change steps 5", "auto steps"}));
  m_calls.clear();
  clickCentre(overlay->editor()->removeButton());
  // The order matters to the parent: the removal is reported while the overlay is still open, and
  // closing follows.
  EXPECT_EQ(m_calls, (QStringList{"remove steps", "close"}));

  // Given the draft again without the value, the actions follow.
  PropertyEditorOverlayOptions options = overlay->options();
  options.values = {};
  overlay->setOptions(options);
  EXPECT_FALSE(overlay->editor()->autoButton()->isVisible());
  EXPECT_FALSE(overlay->editor()->resetButton()->isVisible());
}

}  // namespace
}  // namespace vorn
