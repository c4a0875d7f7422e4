/*
 * Checks a single PropertyValueTile: the text, colours, names and buttons that follow from its
 * options, and the callbacks that its clicks reach. makeTile() derives the shape from the field
 * and installs callbacks that count taps and removals and record switch flips. To change a tile, a
 * test copies its options, edits the copy and hands it back through setOptions(), which keeps the
 * callbacks in place. Shape and field are separate options, so replacing one leaves the other as
 * it was.
 */
#include "generation/views/PropertyValueTile.h"

#include "GenerationViewFixture.h"
#include "design/controls/Switch.h"
#include "design/tokens/Palette.h"
#include "generation/GenerationPropertyText.h"
#include "generation/GenerationTestFields.h"
#include "generation/views/PropertySymbolButton.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>

namespace vorn {
namespace {

using V = GenerationPropertyValue;
using Shape = GenerationPropertyShape;

class PropertyValueTileTest : public GenerationViewFixture {
 protected:
  PropertyValueTile* makeTile(CanonicalField field, std::optional<V> value, bool removable = false) {
    PropertyValueTileOptions options;
    // Has to come before the next line, which moves the field away and leaves nothing reliable to
    // derive a shape from.
    options.shape = Shape::of(field);
    options.field = std::move(field);
    options.value = std::move(value);
    options.onTap = [this] { ++m_taps; };
    // Set only on request; tests that use the remove button must pass removable.
    if (removable) options.onRemove = [this] { ++m_removes; };
    // Only a toggle shape gets this callback. onTap is set for every tile, which lets a test prove
    // that a switch does not use it.
    if (options.shape.kind() == Shape::Kind::toggle) options.onToggle = [this](bool on) { m_toggles.append(on); };
    return place(new PropertyValueTile(std::move(options)));
  }

  int m_taps = 0;
  int m_removes = 0;
  QList<bool> m_toggles;
};

TEST_F(PropertyValueTileTest, AnUnsetOptionsTileRestsWithAutoAndTheCaret) {
  PropertyValueTile* tile =
      makeTile(enumField("aspectRatio", QList<QString>{"16:9", "auto"}), std::nullopt, /*removable=*/true);
  EXPECT_EQ(tile->displayText(), "Auto");
  // On an options tile the word Auto is blue; an unset switch shows the same word in the secondary
  // text colour.
  EXPECT_EQ(tile->displayTextColor(), Palette::tintBlue());
  EXPECT_FALSE(tile->isModified());
  EXPECT_TRUE(tile->showsCaret());
  EXPECT_EQ(tile->fillColor(), Palette::surfaceRaised());
  // A resting tile has a fully transparent border, so its alpha is compared and its colour does
  // not matter.
  EXPECT_EQ(tile->borderColor().alpha(), 0);
  EXPECT_EQ(tile->drawnFillColor(), Palette::surfaceRaised());
  EXPECT_EQ(tile->height(), 58);
  // Identifiers take the slug of the label, not of the key.
  CanonicalField labelled = enumField("aspectRatio", QList<QString>{"16:9", "auto"});
  labelled.label = QStringLiteral("Aspect Ratio");
  PropertyValueTileOptions options = tile->options();
  // The shape copied with the options stays valid, since only the label of the field differs.
  options.field = labelled;
  tile->setOptions(options);
  EXPECT_EQ(tile->objectName(), "generation-property-tile-aspect-ratio");
  EXPECT_EQ(tile->accessibleName(), "Aspect Ratio");
  EXPECT_EQ(tile->accessibleDescription(), "Auto");
  EXPECT_EQ(tile->face()->objectName(), "generation-property-open-aspect-ratio");
  ASSERT_TRUE(tile->removeButton());
  EXPECT_EQ(tile->removeButton()->objectName(), "generation-property-remove-aspect-ratio");
  EXPECT_EQ(tile->removeButton()->accessibleName(), "Remove Aspect Ratio");
  clickCentre(tile->face());
  clickCentre(tile->removeButton());
  // One click each on the face and on the remove button: a count of 1 shows that removing does not
  // also tap the tile.
  EXPECT_EQ(m_taps, 1);
  EXPECT_EQ(m_removes, 1);
}

TEST_F(PropertyValueTileTest, TheModifiedDotFollowsTheDefault) {
  CanonicalField withDefault = numberField("steps", 0, 100, 1);
  withDefault.defaultValue = V::number(30);
  struct Case {
    const CanonicalField* field;
    std::optional<V> value;
    bool modified;
  };
  const CanonicalField withoutDefault = numberField("steps", 0, 100, 1);
  // A tile is modified when it has a value that differs from the default. The comparison includes
  // the kind of value, so the integer 30 differs from the number 30. Without a default a set value
  // counts as modified, and an unset one never does in either field.
  const Case cases[] = {{&withDefault, V::number(30), false},   {&withDefault, V::number(31), true},
                        {&withDefault, V::integer(30), true},   {&withDefault, std::nullopt, false},
                        {&withoutDefault, V::number(30), true}, {&withoutDefault, std::nullopt, false}};
  for (const Case& c : cases) {
    PropertyValueTile* tile = makeTile(*c.field, c.value);
    EXPECT_EQ(tile->isModified(), c.modified) << tile->displayText().toStdString();
    delete tile;
  }
}

TEST_F(PropertyValueTileTest, AFixedTileIsMutedAndDoesNotOpen) {
  // The value is not among the options, yet the tile shows "standard", the only option there is.
  PropertyValueTile* tile = makeTile(enumField("quality", QList<QString>{"standard"}), V::integer(1));
  EXPECT_EQ(tile->displayText(), "standard");
  EXPECT_EQ(tile->fillColor(), Palette::surface());
  EXPECT_FALSE(tile->showsCaret());
  EXPECT_FALSE(tile->face()->isEnabled());
  // The face is disabled, so the click must not reach onTap.
  clickCentre(tile->face());
  EXPECT_EQ(m_taps, 0);
}

TEST_F(PropertyValueTileTest, OpenInvalidAndHoverLooks) {
  PropertyValueTile* tile = makeTile(numberField("steps", 1, 4), V::number(2), true);
  PropertyValueTileOptions options = tile->options();
  options.isOpen = true;
  tile->setOptions(options);
  EXPECT_EQ(tile->fillColor(), Palette::surfaceStrong());
  EXPECT_EQ(tile->borderColor(), Palette::textSecondary());
  options.isInvalid = true;
  tile->setOptions(options);
  // Invalid wins over open for the border, while the fill keeps showing that the tile is open.
  EXPECT_EQ(tile->borderColor(), Palette::danger());
  EXPECT_EQ(tile->fillColor(), Palette::surfaceStrong());

  // Both flags are cleared first so that the change of fill below can come from hovering alone.
  options.isOpen = false;
  options.isInvalid = false;
  tile->setOptions(options);
  EXPECT_EQ(tile->removeButton()->color(), Palette::textTertiary());
  move(tile, QPoint(20, 20));
  EXPECT_TRUE(tile->isHovering());
  EXPECT_EQ(tile->fillColor(), Palette::surfaceHighlight());
  // Hovering over the tile also brightens its remove button, although the pointer need not be on
  // the button.
  EXPECT_EQ(tile->removeButton()->color(), Palette::textSecondary());
  options.isOpen = true;
  tile->setOptions(options);
  // The pointer has not left the tile: open takes precedence over hover for the fill.
  EXPECT_EQ(tile->fillColor(), Palette::surfaceStrong());
}

TEST_F(PropertyValueTileTest, UnitSuffixesAndValueFonts) {
  CanonicalField shortSeconds = numberField("duration", 0, 10, 1);
  shortSeconds.unit = QStringLiteral("seconds");
  CanonicalField longSeconds = numberField("duration", 0, 120, 1);
  longSeconds.unit = QStringLiteral("seconds");
  CanonicalField fps = numberField("fps", 12, 30, 6);
  fps.unit = QStringLiteral("fps");
  CanonicalField emptyUnit = numberField("n", 0, 10, 1);
  emptyUnit.unit = QString();
  CanonicalField textWithUnit = testField("voice", CanonicalFieldType::text);
  // A text field ignores its unit even when one is set, as the last row of the table shows.
  textWithUnit.unit = QStringLiteral("s");
  struct Case {
    const CanonicalField* field;
    V value;
    QString text;
    std::optional<QString> suffix;
  };
  // The unit "seconds" is shortened to "s" beside a plain number. The value 90 in the longer range
  // is written as 1:30, one minute and 30 seconds, and such a time carries no suffix.
  const Case cases[] = {{&shortSeconds, V::number(5), "5", QStringLiteral("s")},
                        {&longSeconds, V::number(90), "1:30", std::nullopt},
                        {&fps, V::number(24), "24", QStringLiteral("fps")},
                        {&emptyUnit, V::number(3), "3", std::nullopt},
                        {&textWithUnit, V::string("x"), "x", std::nullopt}};
  for (const Case& c : cases) {
    PropertyValueTile* tile = makeTile(*c.field, c.value);
    EXPECT_EQ(tile->displayText(), c.text);
    EXPECT_EQ(tile->unitSuffix(), c.suffix) << c.text.toStdString();
    delete tile;
  }

  // A seed shows in the small type from ten characters on ("12 345 678" has ten).
  const std::pair<std::optional<V>, bool> seeds[] = {
      {V::number(1234567), false},     {V::number(12345678), true}, {V::string("abcdefghi"), false},
      {V::string("abcdefghij"), true}, {std::nullopt, false},
  };
  // Length is counted on the text as shown, including group spaces: 1234567 becomes "1 234 567"
  // with nine characters and keeps the normal type. Strings follow the same limit, nine letters
  // against ten. An unset seed shows Auto and stays normal.
  for (const auto& [value, small] : seeds) {
    PropertyValueTile* tile = makeTile(numberField("seed", 0, 1e9), value);
    EXPECT_EQ(tile->usesSmallValueFont(), small) << tile->displayText().toStdString();
    delete tile;
  }
  PropertyValueTile* longText = makeTile(testField("prompt", CanonicalFieldType::text), V::string("a"));
  // A long text uses the small type whatever its length, here a single letter.
  EXPECT_TRUE(longText->usesSmallValueFont());
}

TEST_F(PropertyValueTileTest, ASwitchTileShowsAndFlipsItsValue) {
  PropertyValueTile* on = makeTile(testField("loop", CanonicalFieldType::boolean, "Loop"), V::boolean(true));
  EXPECT_EQ(on->face()->objectName(), "generation-property-toggle-loop");
  EXPECT_EQ(on->displayText(), "On");
  EXPECT_EQ(on->displayTextColor(), Palette::textPrimary());
  ASSERT_TRUE(on->switchControl());
  EXPECT_TRUE(on->switchControl()->isOn());
  clickCentre(on->face());
  // A click on the drawn switch goes to the face too.
  clickCentre(on->switchControl());
  // Both clicks report false because the tile does not change its own value. It still holds true
  // until new options arrive, so the owner has to apply the report.
  EXPECT_EQ(m_toggles, (QList<bool>{false, false}));
  EXPECT_EQ(m_taps, 0);

  PropertyValueTile* unset = makeTile(testField("loop", CanonicalFieldType::boolean, "Loop"), std::nullopt);
  EXPECT_EQ(unset->displayText(), "Auto");
  EXPECT_EQ(unset->displayTextColor(), Palette::textSecondary());
  EXPECT_FALSE(unset->switchControl()->isOn());
  // Flips without a click. An unset switch counts as off, so the report is true.
  unset->toggle();
  EXPECT_EQ(m_toggles.back(), true);

  // A tile that becomes a switch gets one, and loses it again.
  PropertyValueTileOptions options = unset->options();
  // Only the shape changes; the field is still loop.
  options.shape = Shape::of(numberField("n", 1, 4));
  unset->setOptions(options);
  EXPECT_EQ(unset->switchControl(), nullptr);
  // The prefix follows the shape and the ending follows the field, hence "open" together with
  // "loop".
  EXPECT_EQ(unset->face()->objectName(), "generation-property-open-loop");
}

}  // namespace
}  // namespace vorn
