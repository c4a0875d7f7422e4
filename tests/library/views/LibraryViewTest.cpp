/*
 * Checks the library screen through a LibraryView in a shown window: filtering and ordering, empty
 * states, import, deletion, text snippets, selection, and the sidebar and toolbar that drive them.
 * A test that needs items stores them and loads the service first, then calls makeView, which
 * hands the view a plain pointer to the service of that moment. File work and its continuations go
 * through the fixture's scheduler, so a test that imports, deletes or saves drains it before
 * judging the outcome. Filtering and kind inference are static functions, and are called without a
 * view.
 */
#include "LibraryViewsFixture.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/Modals.h"
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryItemCard.h"
#include "library/views/LibraryList.h"
#include "library/views/LibraryListRow.h"
#include "library/views/LibrarySidebar.h"
#include "library/views/LibraryTextEditorSheet.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryView.h"
#include "mediasupport/TestAudio.h"
#include "platform/image/PictureReader.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

// Adds the screen under test to the library fixture. The view belongs to its parent widget in the
// window, so deleting view->parentWidget() takes the screen down, and `view` dangles until
// makeView runs again.
class LibraryScreen : public LibraryViewsFixture {
 protected:
  // Needs a service, whose plain pointer goes into the options, so a test that makes another
  // service has to build another view as well. chosenFiles is read when the view asks for files,
  // not here, so a test may fill it after the view is up.
  LibraryView* makeView() {
    LibraryView::Options options;
    options.onBack = [this] { ++backs; };
    options.service = service.get();
    options.chooseImportFiles = [this](QWidget*) { return chosenFiles; };
    // A plain widget takes the bar's place, so these tests need no asset pack service. What they
    // check is whether the view has a bar at all, not what the bar shows.
    options.makeDownloadBar = [](QWidget* parent) {
      auto* bar = new QWidget(parent);
      bar->setObjectName(QStringLiteral("download-bar"));
      bar->setFixedHeight(40);
      return bar;
    };
    view = new LibraryView(std::move(options));
    portal = new VornFoundation::PopupPortal;
    // The window's layout receives the container, not the view itself, which is why a test tears
    // down the view's parent rather than the view.
    place(new VornFoundation::PopupPortalContainer(portal, view));
    return view;
  }
  // A higher `minute` means a newer item: minute 9 is 540 seconds after the time that stored()
  // gives. Two items of the same minute tie only as long as stored() starts them from the same
  // time, which the ordering test relies on.
  LibraryItem at(const QString& name, int minute, Kind kind = Kind::image, Origin origin = Origin::userImport) {
    LibraryItem made = stored(name, kind, origin);
    made.addedAt = made.addedAt.addSecs(60 * minute);
    return made;
  }
  // Runs held file work and the continuations it queues until nothing is left.
  void drain() {
    // One pass is not enough: background work can queue a continuation, and that can queue more
    // background work. Each round runs both and then delivers Qt's events. The number of rounds is
    // fixed, so a longer chain of hand-overs would need a higher count.
    for (int round = 0; round < 20; ++round) {
      scheduler->runBackground();
      scheduler->settle();
      QCoreApplication::processEvents();
    }
  }
  QStringList shownNames() const { return names(view->filteredItems()); }

  LibraryView* view = nullptr;
  VornFoundation::PopupPortal* portal = nullptr;
  QList<QUrl> chosenFiles;
  int backs = 0;
};

// Symbols are looked up by string at run time, so a misspelt name would compile and show up only
// on screen. Neither lookup needs a service or a window, hence the plain TEST.
TEST(LibraryScreenSymbols, EverySymbolTheLibraryScreensNameIsDrawn) {
  const QStringList names = {"square.grid.2x2",
                             "heart",
                             "photo",
                             "film",
                             "waveform",
                             "music.note",
                             "text.alignleft",
                             "speaker.wave.2",
                             "music.quarternote.3",
                             "arrow.left",
                             "magnifyingglass",
                             "xmark.circle.fill",
                             "list.bullet",
                             "plus",
                             "square.and.arrow.down",
                             "text.badge.plus",
                             "tray",
                             "xmark",
                             "sparkles",
                             "trash"};
  for (const QString& name : names) EXPECT_TRUE(VornIcon::exists(name)) << name.toStdString();
  // These symbols are worked out from the section, so they are checked through the function that
  // chooses them instead of being spelled out in the list above.
  for (const LibrarySection& section : {LibrarySection::all(), LibrarySection::favorites(),
                                        LibrarySection::ofKind(Kind::music), LibrarySection::preset(Kind::audio)}) {
    EXPECT_TRUE(VornIcon::exists(LibraryView::emptyStateSymbol(section))) << section.id().toStdString();
  }
}

TEST_F(LibraryScreen, FiltersBySectionAndNameNewestFirstKeepingTheServiceOrderOfTies) {
  // The newest item, with "sunset" in its body but not in its name. It must stay out of the
  // results for "sun", which shows that the search looks at names alone.
  LibraryItem snippet = at(QStringLiteral("Greeting"), 9, Kind::text);
  snippet.textBody = QStringLiteral("sunset in the body only");
  // The list is deliberately not in time order. By minutes the result must read 9, 6, 4, 4, 1,
  // with the two ties left as they stand here. The preset of minute 8 is absent from the section
  // for all items and turns up only under its own preset kind.
  const QList<LibraryItem> items = {
      at(QStringLiteral("Beach Sunset"), 1),
      at(QStringLiteral("Pack Sunset"), 8, Kind::image, Origin::vornPreset),
      at(QStringLiteral("Tie first"), 4, Kind::video),
      at(QStringLiteral("Tie second"), 4, Kind::video),
      at(QStringLiteral("SUNNY"), 6, Kind::music),
      snippet,
  };
  struct Case {
    LibrarySection section;
    QString search;
    QStringList names;
  };
  // Spaces and tabs around the query are dropped and case is ignored. "  SuN " is therefore
  // searched as "sun" and finds SUNNY (minute 6), then Beach Sunset (minute 1). Pack Sunset
  // matches the text too, but the section has already ruled it out.
  const std::vector<Case> cases = {
      {LibrarySection::all(), QString(), {"Greeting", "SUNNY", "Tie first", "Tie second", "Beach Sunset"}},
      {LibrarySection::all(), QStringLiteral(" \t "), {"Greeting", "SUNNY", "Tie first", "Tie second", "Beach Sunset"}},
      {LibrarySection::all(), QStringLiteral("  SuN "), {"SUNNY", "Beach Sunset"}},
      // A line break is not trimmed, so it is part of the query.
      {LibrarySection::all(), QStringLiteral("sun\n"), {}},
      {LibrarySection::ofKind(Kind::text), QStringLiteral("body"), {}},
      {LibrarySection::ofKind(Kind::image), QString(), {"Beach Sunset"}},
      {LibrarySection::preset(Kind::image), QString(), {"Pack Sunset"}},
      {LibrarySection::preset(Kind::video), QString(), {}},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(names(LibraryView::filteredItems(items, {}, one.section, one.search)), one.names)
        << one.section.id().toStdString() << " '" << one.search.toStdString() << "'";
  }
}

// The library stays empty while a single view moves through the sections, so the symbol, the
// message and the bar have to be updated by setSection rather than fixed when the view is built.
TEST_F(LibraryScreen, ShowsEachSectionsEmptyStateAndTheDownloadBarOnlyOverPresets) {
  struct Case {
    LibrarySection section;
    const char* symbol;
    const char* message;
    bool downloadBar;
  };
  const char* media = "Save generations from the Canvas or import a file to get started.";
  // The kind picks the symbol for the user's own items, while preset sections show the same symbol
  // and message whatever their kind: audio gives "waveform" as a kind and "sparkles" as a preset.
  const std::vector<Case> cases = {
      {LibrarySection::all(), "square.grid.2x2", media, false},
      {LibrarySection::favorites(), "heart", "Mark items as favorite to find them quickly here.", false},
      {LibrarySection::ofKind(Kind::image), "photo", media, false},
      {LibrarySection::ofKind(Kind::video), "film", media, false},
      {LibrarySection::ofKind(Kind::audio), "waveform", media, false},
      {LibrarySection::ofKind(Kind::music), "music.note", media, false},
      {LibrarySection::ofKind(Kind::text), "text.alignleft", "Create a text snippet you can reuse across projects.",
       false},
      {LibrarySection::preset(Kind::audio), "sparkles", "Download the Vorn starter pack to see curated assets here.",
       true},
      {LibrarySection::preset(Kind::video), "sparkles", "Download the Vorn starter pack to see curated assets here.",
       true},
  };
  makeView();
  for (const Case& one : cases) {
    view->setSection(one.section);
    EXPECT_EQ(view->shownItemsView(), view->emptyState());
    EXPECT_EQ(view->emptyState()->symbol(), QString::fromUtf8(one.symbol)) << one.section.id().toStdString();
    EXPECT_EQ(view->emptyState()->title(), QStringLiteral("Nothing here yet"));
    EXPECT_EQ(view->emptyState()->message(), QString::fromUtf8(one.message));
    // Compared as presence against absence: outside the preset sections downloadBar() must be
    // null, not merely hidden.
    EXPECT_EQ(view->downloadBar() != nullptr, one.downloadBar) << one.section.id().toStdString();
  }
}

TEST_F(LibraryScreen, ReadsLoadingUntilTheLibraryHasLoaded) {
  // The hold has to be in place before make(), or the new service's first load could finish before
  // the view is looked at. The view comes after make() because it must point at this service and
  // not at the one from SetUp.
  scheduler->holdBackground = true;
  make();
  makeView();
  EXPECT_EQ(view->emptyState()->title(), QStringLiteral("Loading\u2026"));
  // Runs the held load; the view, already on screen, then has to change its title by itself.
  drain();
  EXPECT_EQ(view->emptyState()->title(), QStringLiteral("Nothing here yet"));
}

// Nothing creates these files, so the answer has to come from the name. Case does not matter
// ("clip.MP4" is a video), and a name that suggests neither picture nor video, such as "notes.pdf"
// or "noextension", falls back to audio.
TEST_F(LibraryScreen, InfersTheKindFromTheExtensionThenTheFileType) {
  struct Case {
    const char* file;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"clip.MP4", Kind::video},    {"photo.JPG", Kind::image}, {"voice.m4a", Kind::audio}, {"sound.aac", Kind::audio},
      {"track.flac", Kind::audio},  {"scan.tif", Kind::image},  {"old.mpg", Kind::video},   {"shot.heif", Kind::image},
      {"noextension", Kind::audio}, {"notes.pdf", Kind::audio},
      // Cameras' raw files and HEIF bursts whose types the system does not name, and AVIF: photos, not sounds.
      {"shot.SRW", Kind::image},    {"back.iiq", Kind::image},  {"frame.3fr", Kind::image}, {"burst.heics", Kind::image},
      {"photo.avif", Kind::image},  {"photo.DNG", Kind::image},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(LibraryView::inferredKind(QUrl::fromLocalFile(QStringLiteral("/media/") + QString::fromUtf8(one.file))),
              one.kind)
        << one.file;
  }
  // Whatever the picture reader takes for a picture by its name is a photo, and the import dialog's pictures name it.
  const QStringList filters = LibraryView::importNameFilters();
  const auto images = std::find_if(filters.begin(), filters.end(),
                                   [](const QString& filter) { return filter.startsWith(QStringLiteral("Images (")); });
  // Must be fatal: the next statement dereferences the iterator.
  ASSERT_NE(images, filters.end());
  // Takes the patterns out of the filter text. mid(8) drops the eight characters of "Images (" and
  // chopped(1) the closing bracket, so "Images (*.png *.jpg)" would give "*.png" and "*.jpg".
  const QStringList patterns = images->mid(8).chopped(1).split(QLatin1Char(' '));
  for (const QString& suffix : PictureReader::fileSuffixes()) {
    EXPECT_EQ(LibraryView::inferredKind(QUrl::fromLocalFile(QStringLiteral("/media/picture.") + suffix)), Kind::image)
        << suffix.toStdString();
    EXPECT_TRUE(patterns.contains(QStringLiteral("*.") + suffix)) << suffix.toStdString();
    // The first filter has to offer the picture patterns too. The space after the suffix stops a
    // short one from matching the start of a longer one, as "*.heic" would inside "*.heics". It
    // also means that no picture pattern may come last in that filter.
    EXPECT_TRUE(filters.first().contains(QStringLiteral("*.") + suffix + QLatin1Char(' '))) << suffix.toStdString();
  }
}

TEST_F(LibraryScreen, ImportsTheChosenFilesInTurnSkippingOneThatFails) {
  makeView();
  // Real files: an import refuses one that does not read as the media its name says.
  const QString first = dir.write(QStringLiteral("in/first.png"), "");
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // QImage::save does not create folders. It can write here because dir.write has already put an
  // empty file at this path, which the picture now replaces.
  ASSERT_TRUE(picture.save(first, "PNG"));
  const QString third = dir.path(QStringLiteral("in/third.wav"));
  // writeTestAudio reports success as an empty string and is compared with one for that reason.
  ASSERT_EQ(test::writeTestAudio(third, std::vector<float>(4800, 0.25f), 1, 48000), QString());
  // The missing file stands between two good ones, so the third can arrive only if the import
  // carries on after a failure.
  chosenFiles = {QUrl::fromLocalFile(first), QUrl::fromLocalFile(dir.path(QStringLiteral("in/missing.png"))),
                 QUrl::fromLocalFile(third)};
  view->importFromDisk();
  drain();
  QStringList imported;
  for (const LibraryItem& one : service->items())
    imported.append(one.name + QLatin1Char('/') + JsonEnumTraits<Kind>::toText(one.kind));
  // Names come without their extension and kinds follow from it. The order also has to be that of
  // the chosen files.
  EXPECT_EQ(imported, (QStringList{QStringLiteral("first/image"), QStringLiteral("third/audio")}));
  EXPECT_EQ(view->shownItemsView(), view->grid());

  // A cancelled dialog changes nothing.
  chosenFiles.clear();
  view->importFromDisk();
  drain();
  EXPECT_EQ(service->items().size(), 2);
}

TEST_F(LibraryScreen, ConfirmsADeletionButNeverOffersOneForPresets) {
  const LibraryItem preset = at(QStringLiteral("pack"), 1, Kind::audio, Origin::vornPreset);
  const LibraryItem mine = at(QStringLiteral("mine"), 2);
  store({preset, mine});
  loaded();
  makeView();

  // For a preset the request ends at once, leaving neither a dialog nor an item waiting for an
  // answer.
  view->requestDelete(preset);
  EXPECT_EQ(view->deleteConfirmation(), nullptr);
  EXPECT_FALSE(view->pendingDeleteItem());

  view->requestDelete(mine);
  ASSERT_NE(view->deleteConfirmation(), nullptr);
  EXPECT_EQ(view->deleteConfirmation()->options().title, QStringLiteral("Delete \"mine\"?"));
  clickCentre(view->deleteConfirmation()->cancelButton());
  EXPECT_EQ(view->deleteConfirmation(), nullptr);
  // Gives a removal started by mistake the chance to happen, so that the count of 2 below really
  // shows that cancelling deleted nothing.
  drain();
  EXPECT_EQ(service->items().size(), 2);

  view->requestDelete(mine);
  clickCentre(view->deleteConfirmation()->confirmButton());
  // The confirmation goes at once; the item goes when the service has removed it.
  EXPECT_EQ(view->deleteConfirmation(), nullptr);
  EXPECT_FALSE(view->pendingDeleteItem());
  drain();
  EXPECT_EQ(names(service->items()), QStringList{QStringLiteral("pack")});
  // The service still holds "pack", yet the view reads as empty, because it is on the section for
  // all items and that one leaves presets out.
  EXPECT_EQ(view->shownItemsView(), view->emptyState());
}

TEST_F(LibraryScreen, TheSnippetSheetClosesOnlyOnceTheServiceHasAnswered) {
  makeView();
  view->showTextSheet();
  LibraryTextEditorSheet* sheet = view->textSheet();
  ASSERT_NE(sheet, nullptr);
  // Cancelling needs no answer from the service, so the sheet is gone without any draining.
  clickCentre(sheet->cancelButton());
  EXPECT_FALSE(view->isTextSheetShown());

  // The service answers only once its first load is done; until then the sheet stays up.
  scheduler->holdBackground = true;
  // The old view goes first. If make() ran before this, a live view could be left pointing at a
  // service that has been replaced. From here until makeView, both `view` and `sheet` dangle.
  delete view->parentWidget();
  make();
  makeView();
  view->showTextSheet();
  view->saveTextSnippet(QStringLiteral("Intro"), QStringLiteral("Hello"));
  // Delivers Qt's events but leaves the held background work alone. A sheet that closed without
  // waiting for the service would be gone by the next check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->isTextSheetShown());
  drain();
  EXPECT_FALSE(view->isTextSheetShown());
  EXPECT_TRUE(names(service->items()).contains(QStringLiteral("Intro")));
}

TEST_F(LibraryScreen, KeepsTheSelectionAcrossLayoutsAndStartsAfreshWhenShownAgain) {
  const LibraryItem first = at(QStringLiteral("first"), 1);
  const LibraryItem second = at(QStringLiteral("second"), 2);
  store({first, second});
  loaded();
  makeView();
  // Selects through the grid, so that the check on the list's rows shows the selection being kept
  // by the view and not by one layout.
  view->grid()->handleTap(LibraryItemCardTapEvent::plain, first.id);
  clickCentre(view->toolbar()->listSegment());
  EXPECT_EQ(view->layoutMode(), LibraryLayoutMode::list);
  ASSERT_EQ(view->shownItemsView(), view->list());
  ASSERT_NE(view->list()->rowFor(first.id), nullptr);
  EXPECT_TRUE(view->list()->rowFor(first.id)->isSelected());
  EXPECT_FALSE(view->list()->rowFor(second.id)->isSelected());
  // Changing the section or the search keeps the selection.
  view->setSearch(QStringLiteral("sec"));
  view->setSection(LibrarySection::ofKind(Kind::image));
  EXPECT_EQ(view->selection(), QSet<QUuid>{first.id});

  view->setSearch(QString());
  // The search was cleared so that both rows are in the picture. The image is there for people to
  // look at; the test checks only that it could be saved, in a folder below the current directory.
  const QImage picture = view->window()->grab().toImage();
  const QString folder = QDir::current().absoluteFilePath(QStringLiteral("artefacts"));
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + QStringLiteral("/library-screen-list-selection.png")));

  clickCentre(view->toolbar()->backButton());
  EXPECT_EQ(backs, 1);
  // The back callback here only counts, so the test takes the screen down itself. The service
  // lives on, which means that whatever is back at its default below was held by the view.
  delete view->parentWidget();
  makeView();
  EXPECT_EQ(view->section(), LibrarySection::all());
  EXPECT_EQ(view->layoutMode(), LibraryLayoutMode::grid);
  EXPECT_EQ(view->search(), QString());
  EXPECT_TRUE(view->selection().isEmpty());
  EXPECT_TRUE(view->sidebar()->rowFor(LibrarySection::all())->isSelected());
}

TEST_F(LibraryScreen, TheSidebarAndToolbarDriveTheItems) {
  const LibraryItem song = at(QStringLiteral("Song"), 1, Kind::music);
  const LibraryItem photo = at(QStringLiteral("Photo"), 2);
  store({song, photo});
  loaded();
  makeView();
  clickCentre(view->sidebar()->rowFor(LibrarySection::ofKind(Kind::music)));
  EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Song")});
  // The grid must have received the filtered items; the check before it asks only the view.
  EXPECT_EQ(view->grid()->items().size(), 1);
  // Back to all items before typing: with the music section still chosen, "PHO" would match
  // nothing.
  clickCentre(view->sidebar()->rowFor(LibrarySection::all()));
  view->toolbar()->searchField()->setFocus();
  // Typing has to reach the view's search as it stands, capitals included, while matching ignores
  // case and so finds "Photo".
  QTest::keyClicks(view->toolbar()->searchField(), QStringLiteral("PHO"));
  EXPECT_EQ(view->search(), QStringLiteral("PHO"));
  EXPECT_EQ(names(view->grid()->items()), QStringList{QStringLiteral("Photo")});
}

TEST_F(LibraryScreen, TheSidebarCountsFollowTheLibraryButNotTheSearch) {
  const LibraryItem song = at(QStringLiteral("Song"), 1, Kind::music);
  const LibraryItem photo = at(QStringLiteral("Photo"), 2);
  store({song, photo});
  loaded();
  makeView();
  LibrarySidebar* sidebar = view->sidebar();
  EXPECT_EQ(sidebar->rowFor(LibrarySection::all())->count(), 2);
  EXPECT_EQ(sidebar->rowFor(LibrarySection::favorites())->count(), 0);

  // The search hides the song from the items, but the rows still count it: 2 for all items and 1
  // for music.
  view->setSearch(QStringLiteral("PHO"));
  EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Photo")});
  EXPECT_EQ(sidebar->rowFor(LibrarySection::all())->count(), 2);
  EXPECT_EQ(sidebar->rowFor(LibrarySection::ofKind(Kind::music))->count(), 1);

  // The song is hidden by the search at this moment. Its toggle must still raise the favourites
  // count from 0 to 1, without bringing the song back among the shown items.
  service->toggleFavorite(song);
  settle();
  EXPECT_EQ(sidebar->rowFor(LibrarySection::favorites())->count(), 1);
  EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Photo")});
}

}  // namespace
}  // namespace vorn::test
