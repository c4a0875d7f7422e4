/*
 * Tests the library panel from its static helpers up to the widget. Filtering, subtitles and drag
 * contents are checked as plain functions of their input, while chips, hover, loading and
 * scrolling need a panel placed on screen. Tests with stored items call store(), then loaded(),
 * and only then build the panel, so its rows can be looked up at once. What the panel reports to
 * its host ends up in addedNames and closes.
 */
#include "LibraryViewsFixture.h"

#include "library/views/LibraryItemViewSupport.h"
#include "library/views/LibraryPanelView.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryViewParts.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;
using Section = LibraryPanelView::PanelSection;

class LibraryPanel : public LibraryViewsFixture {
 protected:
  // Without a provider the panel gets an empty function, the case in which rows build their own
  // drag contents.
  LibraryPanelView* makePanel(LibraryDragItemProvider provider = {}) {
    LibraryPanelView::Options options;
    options.onAddToCanvas = [this](const LibraryItem& added) { addedNames.append(added.name); };
    options.onClose = [this] { ++closes; };
    // The application passes libraryItemDragData of the media browser (ApplicationEditorFactories).
    options.dragItemProvider = std::move(provider);
    options.service = service.get();
    return place(new LibraryPanelView(std::move(options)));
  }
  // Shifts the added date by whole minutes, so a larger minute means a newer item and an earlier
  // place in the list.
  LibraryItem at(const QString& name, int minute, Kind kind = Kind::image, Origin origin = Origin::userImport) {
    LibraryItem made = item(name, kind, origin);
    made.addedAt = made.addedAt.addSecs(60 * minute);
    return made;
  }

  QStringList addedNames;
  int closes = 0;
};

// The subtitle depends on the item alone, so this suite builds no panel.
class LibraryPanelSubtitle : public LibraryServiceFixture {};

// The test for a usable duration looks at the raw value, not the rounded one: 0.4 seconds is
// positive and prints 0:00, while exactly 0 drops the time. NaN and infinity drop it as well. An
// image shows none even when it carries 12 seconds.
TEST_F(LibraryPanelSubtitle, NamesTheKindAndTheRoundedDuration) {
  struct Case {
    Kind kind;
    std::optional<double> duration;
    const char* subtitle;
  };
  const std::vector<Case> cases = {
      {Kind::video, 59.5, "Video \u00b7 1:00"},
      {Kind::video, 0.4, "Video \u00b7 0:00"},
      {Kind::video, std::nullopt, "Video"},
      {Kind::audio, 3725, "Audio \u00b7 62:05"},
      {Kind::music, 0, "Music"},
      {Kind::music, std::numeric_limits<double>::quiet_NaN(), "Music"},
      {Kind::audio, std::numeric_limits<double>::infinity(), "Audio"},
      {Kind::image, 12, "Image"},
      {Kind::text, std::nullopt, "Text"},
  };
  for (const Case& one : cases) {
    LibraryItem shown = item(QStringLiteral("x"), one.kind);
    shown.duration = one.duration;
    EXPECT_EQ(LibraryPanelRow::subtitle(shown), QString::fromUtf8(one.subtitle));
  }
}

// The minutes 5, 3, 2, 2 and 1 fix the expected order. The two items of minute 2 keep their input
// order, so the sort has to be stable.
TEST_F(LibraryPanel, ChipsFilterTheSectionAndTheSearchNewestFirst) {
  const QList<LibraryItem> items = {
      at(QStringLiteral("Beach Sunset"), 1),
      at(QStringLiteral("pack sunrise"), 5, Kind::image, Origin::vornPreset),
      at(QStringLiteral("Sunny loop"), 3, Kind::music),
      at(QStringLiteral("Same time A"), 2, Kind::video),
      at(QStringLiteral("Same time B"), 2, Kind::video),
  };
  // The one favorite is a preset, which also shows that the favorites chip lists presets.
  const QSet<QUuid> favorites = {items[1].id};
  struct Case {
    Section section;
    QString search;
    QStringList names;
  };
  const std::vector<Case> cases = {
      {Section::all, QString(), {"Sunny loop", "Same time A", "Same time B", "Beach Sunset"}},
      {Section::all, QStringLiteral("   "), {"Sunny loop", "Same time A", "Same time B", "Beach Sunset"}},
      {Section::all, QStringLiteral("  SUN "), {"Sunny loop", "Beach Sunset"}},
      // The kind chips list presets; All never does.
      {Section::image, QString(), {"pack sunrise", "Beach Sunset"}},
      {Section::favorites, QString(), {"pack sunrise"}},
      // Only the name is searched, never the kind.
      {Section::all, QStringLiteral("music"), {}},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(names(LibraryPanelView::filteredItems(items, favorites, one.section, one.search)), one.names)
        << LibraryPanelView::title(one.section).toStdString() << " '" << one.search.toStdString() << "'";
  }
}

TEST_F(LibraryPanel, ShowsLoadingUntilLoadedAndNothingHereAfter) {
  // The hold must be in place before the service and panel are made, or the load could finish
  // before the first text is read.
  scheduler->holdBackground = true;
  make();
  LibraryPanelView* panel = makePanel();
  EXPECT_EQ(panel->emptyText(), QStringLiteral("Loading\u2026"));
  // The order matters: the held load runs, its result is delivered, and then Qt's pending events
  // reach the panel.
  scheduler->runBackground();
  scheduler->settle();
  QCoreApplication::processEvents();
  EXPECT_TRUE(service->isLoaded());
  EXPECT_EQ(panel->emptyText(), QStringLiteral("Nothing here"));
  EXPECT_GE(panel->minimumWidth(), LibraryPanelView::kMinimumWidth);
}

TEST_F(LibraryPanel, ChipsCarryTheirIdentifiersAndSelectedValue) {
  LibraryPanelView* panel = makePanel();
  // Listed in the order of panelSections(), since the loop pairs both by index. The image
  // section's identifier is the plural "images".
  const QStringList identifiers = {"all", "favorites", "images", "video", "audio", "music", "text"};
  for (int index = 0; index < identifiers.size(); ++index) {
    LibraryToolbarButton* chip = panel->chip(LibraryPanelView::panelSections().at(index));
    EXPECT_EQ(chip->objectName(), QStringLiteral("library.panel.section.") + identifiers[index]);
    // A new panel starts on All, the first section.
    EXPECT_EQ(chip->accessibilityValue(), index == 0 ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
  }
  clickCentre(panel->chip(Section::image));
  EXPECT_EQ(panel->section(), Section::image);
  EXPECT_EQ(panel->chip(Section::image)->accessibilityValue(), QStringLiteral("Selected"));
  // The selection has to appear in the accessibility state as well as in the value text.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(panel->chip(Section::image))->state().selected);
  EXPECT_EQ(panel->closeButton()->objectName(), QStringLiteral("library.panel.close"));
  clickCentre(panel->closeButton());
  EXPECT_EQ(closes, 1);
}

TEST_F(LibraryPanel, TheAddButtonShowsOnlyUnderThePointer) {
  LibraryItem song = stored(QStringLiteral("Theme.mp3"), Kind::music);
  song.duration = 61;
  store({song});
  loaded();
  LibraryPanelView* panel = makePanel();
  LibraryPanelRow* row = panel->rowFor(song.id);
  ASSERT_NE(row, nullptr);
  const QString identifier = QStringLiteral("library.panel.item.") + LibraryItemText::identifier(song.id);
  EXPECT_EQ(row->objectName(), identifier);
  // Uppercasing everything and then restoring the prefix gives back the same string only if the
  // UUID part was already in capitals.
  EXPECT_EQ(identifier,
            identifier.toUpper().replace(QStringLiteral("LIBRARY.PANEL.ITEM."), QStringLiteral("library.panel.item.")));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Theme.mp3, Music"));
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Music \u00b7 1:01"));
  EXPECT_EQ(element->actionInterface()->actionNames(), QStringList{QStringLiteral("Add to Canvas")});

  EXPECT_FALSE(row->addButton()->isVisible());
  // The hover has to come before the click, because the add button stays hidden until the pointer
  // is over its row.
  hover(row, row->rect().center());
  ASSERT_TRUE(row->addButton()->isVisible());
  EXPECT_EQ(row->addButton()->objectName(), identifier + QStringLiteral(".add"));
  EXPECT_EQ(row->addButton()->accessibleName(), QStringLiteral("Add Theme.mp3 to Canvas"));
  clickCentre(row->addButton());
  EXPECT_EQ(addedNames, QStringList{QStringLiteral("Theme.mp3")});
  // Moving the pointer to another widget of the panel ends the row's hover and hides the button
  // again.
  hover(panel->searchField(), panel->searchField()->rect().center());
  EXPECT_FALSE(row->addButton()->isVisible());

  // The accessibility action works while the button is hidden, which makes this the second entry
  // in addedNames.
  element->actionInterface()->doAction(QStringLiteral("Add to Canvas"));
  EXPECT_EQ(addedNames.size(), 2);
}

TEST_F(LibraryPanel, BuildsRowsOnlyNearTheVisibleAreaAsItScrolls) {
  QList<LibraryItem> many;
  for (int index = 0; index < 200; ++index) many.append(at(QStringLiteral("Item %1").arg(index), index));
  store(many);
  loaded();
  LibraryPanelView* panel = makePanel();
  // Newest first: the last stored item heads the list, the first ends it.
  ASSERT_NE(panel->rowFor(many.last().id), nullptr);
  EXPECT_EQ(panel->rowFor(many.first().id), nullptr);
  auto* list = panel->findChild<QAbstractScrollArea*>(QStringLiteral("library.panel.list"));
  ASSERT_NE(list, nullptr);
  // Jumps to the far end, where rows for the oldest items must be built and those at the top given
  // up.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  LibraryPanelRow* last = panel->rowFor(many.first().id);
  ASSERT_NE(last, nullptr);
  // height() is one past the row's last pixel, so equality means that the last row ends exactly at
  // the viewport's lower edge, neither cut off nor followed by a gap.
  EXPECT_EQ(last->mapTo(list->viewport(), QPoint(0, last->height())).y(), list->viewport()->height());
  EXPECT_EQ(panel->rowFor(many.last().id), nullptr);
}

// The contents come from one of three sources: the file's URL if the file exists, the bare name if
// it does not, or the host's provider, which takes over in both cases when given.
TEST_F(LibraryPanel, DragsTheFileTheNameOrWhatTheHostBuilds) {
  LibraryItem present = stored(QStringLiteral("here.png"));
  LibraryItem missing = item(QStringLiteral("gone.png"));
  // The item has a URL but no file behind it, so the checks below depend on what is on disk and
  // not on whether a URL is set.
  missing.url = QUrl::fromLocalFile(dir.path(QStringLiteral("Library/media/gone.png")));

  // The caller owns the returned data, hence the unique_ptr around each result.
  std::unique_ptr<QMimeData> withFile(LibraryPanelRow::dragContents(present, {}));
  EXPECT_EQ(withFile->urls(), QList<QUrl>{*present.url});
  std::unique_ptr<QMimeData> withoutFile(LibraryPanelRow::dragContents(missing, {}));
  EXPECT_TRUE(withoutFile->urls().isEmpty());
  // The name travels as UTF-8 bytes under a format of its own, not as a URL or plain text.
  EXPECT_EQ(QString::fromUtf8(withoutFile->data(LibraryPanelRow::suggestedNameFormat())), QStringLiteral("gone.png"));

  QList<std::optional<QUrl>> asked;
  LibraryDragItemProvider provider = [&](const LibraryItem& dragged, const std::optional<QUrl>& file) {
    asked.append(file);
    auto* made = new QMimeData;
    made->setText(dragged.name);
    return made;
  };
  std::unique_ptr<QMimeData> hosted(LibraryPanelRow::dragContents(present, provider));
  std::unique_ptr<QMimeData> hostedMissing(LibraryPanelRow::dragContents(missing, provider));
  EXPECT_EQ(hosted->text(), QStringLiteral("here.png"));
  // For the missing file the provider receives nullopt although the item's own url is set, so a
  // host can rely on the argument to learn whether there is a file.
  EXPECT_EQ(asked, (QList<std::optional<QUrl>>{present.url, std::nullopt}));
}

}  // namespace
}  // namespace vorn::test
