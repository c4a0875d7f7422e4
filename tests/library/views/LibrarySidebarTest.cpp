/*
 * Checks the library's sections as plain values and as rows of the sidebar. The value tests cover
 * which items a section admits, its id, and its equality and hash. The view tests build a sidebar
 * on a binding that reads and writes the fixture's selection: a click on a row goes through the
 * setter into that member, and row state, accessible texts and painted fill are then read back. A
 * test that assigns selection directly goes round the setter and has to call refresh() itself.
 */
#include "LibraryViewsFixture.h"

#include "design/tokens/Palette.h"
#include "library/views/LibrarySection.h"
#include "library/views/LibrarySidebar.h"

#include <QAccessible>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

class LibrarySectionRule : public LibraryServiceFixture {};

// In these cases all() and ofKind() admit only the user's own items and preset() only preset ones,
// while favorites() looks at the id set and not at origin. That is why the preset image is refused
// by all() and still admitted by favorites().
TEST_F(LibrarySectionRule, AdmitsItemsByOriginKindAndFavourites) {
  LibraryItem userImage = item(QStringLiteral("mine"), Kind::image, Origin::userImport);
  LibraryItem presetImage = item(QStringLiteral("pack"), Kind::image, Origin::vornPreset);
  LibraryItem presetAudio = item(QStringLiteral("sfx"), Kind::audio, Origin::vornPreset);
  const QSet<QUuid> favorites = {presetImage.id};
  struct Case {
    LibrarySection section;
    // Points at the items declared above, which therefore have to outlive the table.
    const LibraryItem* item;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {LibrarySection::all(), &userImage, true},
      {LibrarySection::all(), &presetImage, false},
      {LibrarySection::favorites(), &presetImage, true},
      {LibrarySection::favorites(), &userImage, false},
      {LibrarySection::ofKind(Kind::image), &userImage, true},
      {LibrarySection::ofKind(Kind::image), &presetImage, false},
      {LibrarySection::preset(Kind::image), &presetImage, true},
      {LibrarySection::preset(Kind::image), &userImage, false},
      {LibrarySection::ofKind(Kind::audio), &presetAudio, false},
      {LibrarySection::preset(Kind::audio), &presetAudio, true},
      {LibrarySection::preset(Kind::music), &presetAudio, false},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(one.section.matches(*one.item, favorites), one.admitted)
        << one.section.id().toStdString() << " " << one.item->name.toStdString();
  }
}

TEST_F(LibrarySectionRule, NamesEverySectionAndComparesKindsOnlyWhereTheyCount) {
  EXPECT_EQ(LibrarySection::all().id(), QStringLiteral("all"));
  EXPECT_EQ(LibrarySection::favorites().id(), QStringLiteral("favorites"));
  EXPECT_EQ(LibrarySection::ofKind(Kind::image).id(), QStringLiteral("kind.image"));
  EXPECT_EQ(LibrarySection::preset(Kind::music).id(), QStringLiteral("preset.music"));
  EXPECT_EQ(LibrarySection::preset(Kind::text).id(), QStringLiteral("preset.text"));
  // A stray kind on a case without one changes nothing.
  EXPECT_EQ((LibrarySection{LibrarySection::Case::all, Kind::video}), LibrarySection::all());
  // Values that compare equal must hash equal, or a QHash or QSet keyed by section could miss an
  // entry; the stray kind has to be left out of both.
  EXPECT_EQ(qHash(LibrarySection{LibrarySection::Case::all, Kind::video}), qHash(LibrarySection::all()));
  // Where a section has a kind, both parts count: the first pair differs only in its case, the
  // second only in its kind.
  EXPECT_NE(LibrarySection::ofKind(Kind::music), LibrarySection::preset(Kind::music));
  EXPECT_NE(LibrarySection::ofKind(Kind::music), LibrarySection::ofKind(Kind::audio));
}

class LibrarySidebarView : public LibraryViewsFixture {
 protected:
  // The binding's functions capture this, so the sidebar may use them only while the fixture is
  // alive. The getter reads selection afresh at each call, which makes the fixture's member the
  // one source of the selected section.
  LibrarySidebar* makeSidebar(QList<LibraryItem> items, QSet<QUuid> favorites) {
    LibrarySidebar::Options options;
    options.selection = VornFoundation::Binding<LibrarySection>([this] { return selection; },
                                                                [this](const LibrarySection& next) {
                                                                  selection = next;
                                                                  ++writes;
                                                                });
    options.items = std::move(items);
    options.favoriteIDs = std::move(favorites);
    auto* sidebar = new LibrarySidebar(std::move(options));
    sidebar->setFixedWidth(200);
    return place(sidebar);
  }
  // Goes through the accessible interface, so the tests see the text that is reported to a screen
  // reader and not the widget's own state.
  static QString valueOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
  }

  LibrarySection selection = LibrarySection::all();
  int writes = 0;
};

TEST_F(LibrarySidebarView, ListsBothGroupsWithLiveCountsAndValues) {
  LibraryItem presetAudio = item(QStringLiteral("whoosh"), Kind::audio, Origin::vornPreset);
  LibraryItem ownAudio = item(QStringLiteral("voice"), Kind::audio);
  LibraryItem ownImage = item(QStringLiteral("photo"), Kind::image);
  // A favourite id of no item adds nothing.
  LibrarySidebar* sidebar = makeSidebar({presetAudio, ownAudio, ownImage}, {presetAudio.id, QUuid::createUuid()});
  EXPECT_EQ(sidebar->objectName(), QStringLiteral("library.sidebar"));

  struct Row {
    const char* identifier;
    const char* label;
    const char* value;
  };
  // Rows in display order. Of the three items, voice and photo make up the 2 of All, while whoosh,
  // a preset, counts only under Favorites and preset audio. Music and Video each label two rows,
  // so only the identifier tells the groups apart. The noun is singular for 1 and plural for 0 and
  // 2.
  const std::vector<Row> expected = {
      {"library.sidebar.section.all", "Library section: All", "Selected, 2 items"},
      {"library.sidebar.section.favorites", "Library section: Favorites", "Not selected, 1 item"},
      {"library.sidebar.section.kind.image", "Library section: Images", "Not selected, 1 item"},
      {"library.sidebar.section.kind.video", "Library section: Video", "Not selected, 0 items"},
      {"library.sidebar.section.kind.audio", "Library section: Audio", "Not selected, 1 item"},
      {"library.sidebar.section.kind.music", "Library section: Music", "Not selected, 0 items"},
      {"library.sidebar.section.kind.text", "Library section: Text", "Not selected, 0 items"},
      {"library.sidebar.section.preset.audio", "Library section: SFX & Voice", "Not selected, 1 item"},
      {"library.sidebar.section.preset.music", "Library section: Music", "Not selected, 0 items"},
      {"library.sidebar.section.preset.video", "Library section: Video", "Not selected, 0 items"},
  };
  // Stops here on a wrong number of rows, since the loop indexes rows() by the length of the
  // table.
  ASSERT_EQ(sidebar->rows().size(), qsizetype(expected.size()));
  for (size_t index = 0; index < expected.size(); ++index) {
    LibrarySidebarRow* row = sidebar->rows().at(qsizetype(index));
    EXPECT_EQ(row->objectName(), QString::fromUtf8(expected[index].identifier));
    EXPECT_EQ(row->accessibleName(), QString::fromUtf8(expected[index].label));
    EXPECT_EQ(valueOf(row), QString::fromUtf8(expected[index].value)) << expected[index].identifier;
  }
  // The selected state is a flag of its own beside the "Selected" in the value text, so both have
  // to be right.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(sidebar->rows().first())->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(sidebar->rows().at(1))->state().selected);

  // The counts follow the Library the owner hands over.
  sidebar->setLibrary({ownImage}, {});
  // The new Library replaces the old one whole: only photo is left and no favourites, so All falls
  // from 2 to 1 and Favorites from 1 to 0. The selected section stays as it was.
  EXPECT_EQ(valueOf(sidebar->rowFor(LibrarySection::all())), QStringLiteral("Selected, 1 item"));
  EXPECT_EQ(valueOf(sidebar->rowFor(LibrarySection::favorites())), QStringLiteral("Not selected, 0 items"));
}

TEST_F(LibrarySidebarView, AClickSelectsTheRowsSectionAndHoverNeverDrawsOverTheSelection) {
  LibrarySidebar* sidebar = makeSidebar({}, {});
  // Music has a row in both groups, which shows that a click selects by the whole section and not
  // by kind alone.
  LibrarySidebarRow* presetMusic = sidebar->rowFor(LibrarySection::preset(Kind::music));
  clickCentre(presetMusic);
  EXPECT_EQ(selection, LibrarySection::preset(Kind::music));
  // No refresh() is needed here, because the click wrote through the sidebar's own binding.
  EXPECT_TRUE(presetMusic->isSelected());
  EXPECT_FALSE(sidebar->rowFor(LibrarySection::ofKind(Kind::music))->isSelected());
  EXPECT_EQ(valueOf(presetMusic), QStringLiteral("Selected, 0 items"));

  // Another row under the pointer takes the hover fill; the selected row keeps its selected fill and nothing else.
  auto fillOf = [](LibrarySidebarRow* row) {
    // Takes one pixel at the middle of the width, two logical pixels below the top. The grabbed
    // image is in device pixels, so the height is scaled: at a ratio of 2 the sample is at y = 4.
    // The point must show bare fill; text or a border reaching it would change the colour.
    const QImage picture = row->grab().toImage();
    return picture.pixelColor(picture.width() / 2, 2 * int(row->devicePixelRatioF())).name();
  };
  LibrarySidebarRow* ownMusic = sidebar->rowFor(LibrarySection::ofKind(Kind::music));
  hover(ownMusic, ownMusic->rect().center());
  EXPECT_TRUE(ownMusic->isHovered());
  EXPECT_EQ(fillOf(ownMusic), Palette::surfaceRaised().name());
  hover(presetMusic, presetMusic->rect().center());
  EXPECT_TRUE(presetMusic->isHovered());
  // The hover has to leave the first row when the pointer reaches another one.
  EXPECT_FALSE(ownMusic->isHovered());
  EXPECT_EQ(fillOf(presetMusic), Palette::tintBlue().name());

  // A host may select a section with no row: every row is then plain.
  selection = LibrarySection::preset(Kind::image);
  // selection was assigned directly, so nothing told the sidebar; refresh() makes it read the
  // binding again. Without it the preset music row would still be drawn as selected.
  sidebar->refresh();
  for (LibrarySidebarRow* row : sidebar->rows()) EXPECT_FALSE(row->isSelected()) << row->objectName().toStdString();
}

}  // namespace
}  // namespace vorn::test
