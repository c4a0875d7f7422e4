/*
 * Drives a PropertyTileGrid in the fixture's window and checks how it lays out fields, opens and
 * closes the property editor, and reports edits. makeGrid() connects the grid to members of the
 * test class, so a test clicks a tile and then reads what was recorded. Which editor is open is
 * not kept by the tests in the grid but in one shared menu value that the grid reads and writes
 * through a binding. A test that assigns this value directly does so before building the grid or
 * calls refresh() afterwards. The pairing of fields into rows is checked on a static function,
 * without a window.
 */
#include "generation/views/PropertyTileGrid.h"

#include "GenerationViewFixture.h"
#include "design/tokens/Palette.h"
#include "generation/GenerationTestFields.h"
#include "generation/views/PropertySymbolButton.h"
#include "generation/views/PropertyValueTile.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>

#include <memory>

namespace vorn {
namespace {

using V = GenerationPropertyValue;
using Menu = std::optional<GenerationPromptMenuID>;

// Reduces each row to its id so that a whole layout compares as one list; the id of a pair joins
// both keys with a plus sign, as in "steps+loop".
QStringList rowIDs(const QList<PropertyTileGrid::Row>& rows) {
  QStringList ids;
  for (const PropertyTileGrid::Row& row : rows) ids.append(row.id);
  return ids;
}

TEST(PropertyTileGridRows, PairsFieldsAndGivesLongTextsRowsOfTheirOwn) {
  const CanonicalField a = testField("voice", CanonicalFieldType::text);   // short text
  const CanonicalField b = testField("prompt", CanonicalFieldType::text);  // long text
  const CanonicalField c = numberField("steps", 1, 4);
  const CanonicalField d = testField("loop", CanonicalFieldType::boolean);
  const CanonicalField e = numberField("guidance", std::nullopt, std::nullopt);
  const CanonicalField f = testField("negativePrompt", CanonicalFieldType::text);  // long text
  struct Case {
    QList<CanonicalField> fields;
    QStringList ids;
  };
  // Fields are paired in their given order, and a pair never reaches across a long text. In the
  // first case voice stays alone because prompt follows it, steps then takes loop, and guidance is
  // left over.
  const Case cases[] = {
      {{a, b, c, d, e}, {"voice", "prompt", "steps+loop", "guidance"}},
      {{}, {}},
      {{c}, {"steps"}},
      {{c, d, e}, {"steps+loop", "guidance"}},
      {{b, f}, {"prompt", "negativePrompt"}},
      {{numberField("duration", 1, 4), enumField("aspectRatio", QList<QString>{"16:9", "1:1"})},
       {"duration+aspectRatio"}},
  };
  // The loop variable hides the field of the same name above; the table already holds its own
  // copies of the fields by now.
  for (const Case& c : cases) EXPECT_EQ(rowIDs(PropertyTileGrid::rows(c.fields)), c.ids);
}

// Keeps every report of the grid in lists and counters, so a test can also prove that a click
// reported nothing.
class PropertyTileGridTest : public GenerationViewFixture {
 protected:
  PropertyTileGrid* makeGrid(QList<CanonicalField> fields, QMap<QString, V> values = {}) {
    // The braces fill the options by position. The last two callbacks have the same signature, so
    // swapping them would still compile and would mix up m_autos and m_removed.
    auto* grid = new PropertyTileGrid({std::move(fields), std::move(values),
                                       VornFoundation::Binding<Menu>([this] { return *m_menu; },
                                                                     [this](const Menu& next) {
                                                                       *m_menu = next;
                                                                       // Counts writes that come through the binding only.
                                                                       // A test that assigns *m_menu itself leaves the
                                                                       // counter alone.
                                                                       ++m_menuWrites;
                                                                     }),
                                       [this](const QString& key, const V& value) {
                                         m_changes.append({key, value});
                                       },
                                       [this](const QString& key) { m_autos.append(key); },
                                       [this](const QString& key) { m_removed.append(key); }});
    return place(grid);
  }

  // Suits tiles that open an editor. The face of a switch tile has "toggle" in its name instead of
  // "open" and is not found here.
  QAbstractButton* openButton(const QString& slug) {
    return find<QAbstractButton>(QStringLiteral("generation-property-open-") + slug);
  }

  // Starts as an empty optional, which stands for no open menu.
  std::shared_ptr<Menu> m_menu = std::make_shared<Menu>();
  int m_menuWrites = 0;
  QList<std::pair<QString, V>> m_changes;
  QStringList m_autos;
  QStringList m_removed;
};

TEST_F(PropertyTileGridTest, EmptyFieldsShowOnlyTheEmptyState) {
  PropertyTileGrid* grid = makeGrid({});
  ASSERT_TRUE(grid->emptyState());
  EXPECT_EQ(grid->emptyState()->objectName(), "generation-properties-empty");
  EXPECT_EQ(grid->emptyState()->accessibleName(), "No active properties");
  EXPECT_TRUE(grid->findChildren<PropertyValueTile*>().isEmpty());
  EXPECT_EQ(grid->objectName(), "generation-property-tiles");
  EXPECT_EQ(grid->accessibleName(), "Properties");
}

TEST_F(PropertyTileGridTest, ALoneTileTakesHalfTheRowAndALongTextTheWholeRow) {
  // steps pairs with guidance, while fps is left alone because prompt needs a full row, so one
  // grid shows all the widths. The value "ignored" belongs to no field and must not produce a
  // tile.
  PropertyTileGrid* grid = makeGrid({numberField("steps", 1, 4), numberField("guidance", std::nullopt, 9),
                                     numberField("fps", 1, 4), testField("prompt", CanonicalFieldType::text)},
                                    {{"guidance", V::integer(3)}, {"ignored", V::string("not a field")}});
  // Lets the pending layout work run; the widths and positions below are meaningless before it.
  QApplication::processEvents();
  const int width = grid->width();
  const PropertyValueTile* steps = grid->tileFor("steps");
  const PropertyValueTile* fps = grid->tileFor("fps");
  const PropertyValueTile* prompt = grid->tileFor("prompt");
  ASSERT_TRUE(steps && fps && prompt);
  // Two halves share a row with a gap of 8 between them: a grid 408 wide gives tiles of 200. The
  // tolerance of 1 covers odd widths, where the halves cannot be equal.
  EXPECT_NEAR(steps->width(), (width - 8) / 2, 1);
  EXPECT_NEAR(fps->width(), (width - 8) / 2, 1);  // alone on its row, beside the filler
  EXPECT_EQ(prompt->width(), width);
  EXPECT_GT(prompt->mapTo(grid, QPoint()).y(), fps->mapTo(grid, QPoint()).y());
  EXPECT_EQ(grid->tileFor("ignored"), nullptr);
  EXPECT_EQ(steps->displayText(), "Auto");
  EXPECT_EQ(grid->tileFor("guidance")->displayText(), "3");
  // The anchor is the tile's rectangle in the coordinates of the widget passed in, here the window
  // and not the grid.
  EXPECT_EQ(grid->anchorFrame("fps", &m_window), QRect(fps->mapTo(&m_window, QPoint()), fps->size()));
}

TEST_F(PropertyTileGridTest, ATapOpensSwitchesAndClosesTheEditor) {
  *m_menu = GenerationPromptMenuID::model();
  PropertyTileGrid* grid = makeGrid({numberField("duration", 1, 4), numberField("steps", 1, 4)});
  // The model menu is open at this point, so this click must replace another menu and not just
  // fill an empty value.
  clickCentre(openButton("duration"));
  EXPECT_EQ(*m_menu, GenerationPromptMenuID::propertyEditor("duration"));
  EXPECT_TRUE(grid->tileFor("duration")->options().isOpen);
  clickCentre(openButton("steps"));
  EXPECT_EQ(*m_menu, GenerationPromptMenuID::propertyEditor("steps"));
  // One value holds the open menu, so writing steps into it closes duration without a separate
  // step. The test calls no refresh(): after a click the grid updates its tiles itself.
  EXPECT_FALSE(grid->tileFor("duration")->options().isOpen);
  EXPECT_TRUE(grid->tileFor("steps")->options().isOpen);
  // A click on the tile whose editor is already open clears the menu instead of writing the same
  // id again.
  clickCentre(openButton("steps"));
  EXPECT_EQ(*m_menu, std::nullopt);
  EXPECT_FALSE(grid->tileFor("steps")->options().isOpen);
  EXPECT_TRUE(m_changes.isEmpty() && m_removed.isEmpty() && m_autos.isEmpty());
}

TEST_F(PropertyTileGridTest, RemovingTheOpenFieldClosesItsEditorAndOnlyThat) {
  CanonicalField required = numberField("duration", 1, 4);
  required.required = true;
  PropertyTileGrid* grid = makeGrid({required, numberField("steps", 1, 4), numberField("fps", 1, 4)});
  // A required field offers no way to remove it: the accessor gives null and no widget of that
  // name exists.
  EXPECT_EQ(grid->tileFor("duration")->removeButton(), nullptr);
  EXPECT_EQ(find<QWidget>("generation-property-remove-duration"), nullptr);

  *m_menu = GenerationPromptMenuID::propertyEditor("steps");
  // The assignment above goes past the binding's setter, so the grid has to be told to read the
  // menu again.
  grid->refresh();
  clickCentre(find<QWidget>("generation-property-remove-fps"));
  EXPECT_EQ(m_removed, QStringList{"fps"});
  // Removing fps must leave the editor of steps open, because the menu is cleared only for the
  // field it belongs to.
  EXPECT_EQ(*m_menu, GenerationPromptMenuID::propertyEditor("steps"));

  // Taken just before the click, so the check below proves exactly one write for closing the
  // editor.
  const int writes = m_menuWrites;
  clickCentre(find<QWidget>("generation-property-remove-steps"));
  EXPECT_EQ(m_removed, (QStringList{"fps", "steps"}));
  EXPECT_EQ(*m_menu, std::nullopt);
  EXPECT_EQ(m_menuWrites, writes + 1);
  EXPECT_TRUE(m_changes.isEmpty());
}

TEST_F(PropertyTileGridTest, ASwitchTileFlipsItsValueAndNeverOpensAnEditor) {
  struct Case {
    std::optional<V> value;
    bool reported;
  };
  // Only a boolean true counts as on. A missing value, false, the text "on" and the integer 1 are
  // all treated as off, so their first flip reports true.
  const Case cases[] = {{std::nullopt, true},
                        {V::boolean(false), true},
                        {V::string("on"), true},
                        {V::integer(1), true},
                        {V::boolean(true), false}};
  for (const Case& c : cases) {
    m_changes.clear();
    QMap<QString, V> values;
    // An unset field is a key missing from the map, not a key with an empty value.
    if (c.value) values.insert("loop", *c.value);
    PropertyTileGrid* grid = makeGrid({testField("loop", CanonicalFieldType::boolean, "Loop")}, values);
    QWidget* face = find<QWidget>("generation-property-toggle-loop");
    ASSERT_TRUE(face);
    clickCentre(face);
    ASSERT_EQ(m_changes.size(), 1);
    EXPECT_EQ(m_changes.front().first, "loop");
    EXPECT_EQ(m_changes.front().second, V::boolean(c.reported));
    EXPECT_EQ(*m_menu, std::nullopt);
    // Each round builds a face with the same object name, so the old grid must go before find()
    // runs again.
    delete grid;
  }
}

TEST_F(PropertyTileGridTest, NewFieldsRebuildTheRowsAndKeepTheTilesOfFieldsThatStay) {
  PropertyTileGrid* grid = makeGrid({numberField("steps", 1, 4), numberField("fps", 1, 4)});
  PropertyValueTile* steps = grid->tileFor("steps");
  PropertyTileGridOptions options = grid->options();
  options.fields = {numberField("steps", 1, 4), testField("prompt", CanonicalFieldType::text)};
  options.values = {{"steps", V::number(2)}};
  grid->setOptions(options);
  // Compares pointers: a field that stays keeps its very widget, with new values applied to it,
  // while the rows around it are rebuilt.
  EXPECT_EQ(grid->tileFor("steps"), steps);
  EXPECT_EQ(grid->tileFor("fps"), nullptr);
  EXPECT_EQ(rowIDs(grid->shownRows()), (QStringList{"steps", "prompt"}));
  EXPECT_EQ(steps->displayText(), "2");
  options.fields = {};
  grid->setOptions(options);
  ASSERT_TRUE(grid->emptyState());
  // Widgets given to deleteLater() remain children until their DeferredDelete event is delivered,
  // so it is delivered here before the tiles are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(grid->findChildren<PropertyValueTile*>().isEmpty());
}

// A grid of the four looks a draft shows most: an unset options tile, a changed number, a switch and a fixed
// parameter, with the options tile's editor open.
TEST_F(PropertyTileGridTest, TheGridAsItIsDrawn) {
  CanonicalField style = enumField("style", QList<QString>{"vivid", "natural", "cinematic"});
  CanonicalField duration = numberField("duration", 2, 12, 1);
  duration.unit = QStringLiteral("seconds");
  // The value passed below is 8, so this default of 5 is what makes the duration tile count as
  // modified.
  duration.defaultValue = V::number(5);
  CanonicalField loop = testField("generateAudio", CanonicalFieldType::boolean, "Generate Audio");
  // With a single option there is nothing to choose, which makes this the fixed tile with a
  // disabled face.
  CanonicalField quality = enumField("quality", QList<QString>{"standard"});
  quality.required = true;
  *m_menu = GenerationPromptMenuID::propertyEditor("style");
  // The tile widths, and with them the area scanned for text below, depend on this size.
  m_window.resize(400, 200);
  PropertyTileGrid* grid =
      makeGrid({style, duration, loop, quality}, {{"duration", V::number(8)}, {"generateAudio", V::boolean(true)}});
  QApplication::processEvents();
  const QImage picture = m_window.grab().toImage();
  const QString folder = QDir::current().absoluteFilePath(QStringLiteral("artefacts"));
  // mkpath() also succeeds when the folder is already there, so repeated runs simply replace the
  // picture.
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/generation-property-tiles.png")));

  // The open options tile is lit, the others rest, the fixed one is muted.
  const auto pixelAt = [&](const PropertyValueTile* tile, QPoint point) {
    // The grabbed picture is measured in device pixels. At a ratio of 2, window point (4, 29) is
    // read at pixel (8, 58).
    return picture.pixelColor(tile->mapTo(&m_window, point) * picture.devicePixelRatio());
  };
  const PropertyValueTile* styleTile = grid->tileFor("style");
  const PropertyValueTile* durationTile = grid->tileFor("duration");
  const PropertyValueTile* qualityTile = grid->tileFor("quality");
  // Samples the fill near the left edge, outside the area scanned for text below, which starts at
  // 8.
  EXPECT_EQ(pixelAt(styleTile, QPoint(4, 29)).rgb(), Palette::surfaceStrong().rgb());
  EXPECT_EQ(pixelAt(durationTile, QPoint(4, 29)).rgb(), Palette::surfaceRaised().rgb());
  EXPECT_EQ(pixelAt(qualityTile, QPoint(4, 29)).rgb(), Palette::surface().rgb());
  EXPECT_EQ(styleTile->displayText(), "Auto");
  EXPECT_EQ(durationTile->displayText(), "8");
  EXPECT_EQ(durationTile->unitSuffix(), QStringLiteral("s"));
  EXPECT_TRUE(durationTile->isModified());
  EXPECT_FALSE(qualityTile->face()->isEnabled());
  // Text was drawn on every tile: pixels in the primary or secondary text colour range.
  const PropertyValueTile* drawn[] = {styleTile, durationTile, qualityTile, grid->tileFor("generateAudio")};
  for (const PropertyValueTile* tile : drawn) {
    // Looks at the left half of the tile only. For a tile 196 wide that is 90 columns by 42 rows,
    // or 3780 pixels, of which more than 20 must be light.
    int light = 0;
    for (int y = 8; y < 50; ++y) {
      for (int x = 8; x < tile->width() / 2; ++x) light += pixelAt(tile, QPoint(x, y)).lightness() > 140 ? 1 : 0;
    }
    EXPECT_GT(light, 20) << tile->objectName().toStdString();
  }
}

}  // namespace
}  // namespace vorn
