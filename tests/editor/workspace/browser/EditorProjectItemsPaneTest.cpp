/*
 * Runs the project items pane over a real editor state and a library service whose storage is a
 * snapshot in memory, then checks what the pane shows and what it changes elsewhere. Tests call
 * the pane's own methods or find its rows and bars by object name, and read the outcome from the
 * pane, the canvas, the playback state or the drag broker. Time is under test control: the
 * scheduler runs library loading and message expiry, and a clock member decides which day counts
 * as today. The drag broker is shared by the whole process, so the fixture clears it around each
 * test.
 */
#include "EditorStateFixture.h"
#include "MediaBrowserTestData.h"
#include "editor/EditorPlayback.h"
#include "support/TestUuid.h"

#include "editor/TimelineExternalDragBroker.h"
#include "editor/workspace/browser/EditorLibraryItemRow.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "editor/workspace/browser/MediaBrowserDrag.h"
#include "library/service/LibraryService.h"

#include <QMimeData>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vorn::test {
namespace {

using Tab = EditorProjectBrowserTab;
using Filter = EditorMediaKindFilter;
using Content = EditorProjectItemsPane::ContentState;

// An open project with three video cards, two sticky notes and an image card built on demand, a Library of
// four items, and a pane over them.
class EditorProjectItemsPaneTest : public EditorStateFixture {
 protected:
  // The number appears as written in the last digits of the uuid, so card 60 is found under an
  // object name that ends in 000000000060.
  static constexpr int kImageCardID = 60;
  static constexpr int kNoteCardID = 71;
  static constexpr int kTextItemID = 83;
  static constexpr int kEmptyTextItemID = 84;

  void SetUp() override {
    EditorStateFixture::SetUp();
    m_previousRoot = qgetenv("VORN_LIBRARY_ROOT_FOR_TESTS");
    // Points the library root into the test's own directory before any editor or library is
    // created.
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path(QStringLiteral("home")).toLocal8Bit());
    TimelineExternalDragBroker::shared().current.reset();
  }

  // The pane goes first because it was given plain pointers to the editor state and the library
  // service, and neither may vanish under it.
  void TearDown() override {
    pane.reset();
    editor.reset();
    library.reset();
    TimelineExternalDragBroker::shared().current.reset();
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", m_previousRoot);
  }

  // Cards 50 to 52 are videos that share one asset, and 70 and 71 are notes, which makes five
  // cards. With the image there are six, so tests that count cards leave it out.
  Project browserProject(bool withImage = false) {
    Project project = sampleProject();
    // Drops the sample project's own cards so that the counts depend only on what is added here.
    project.canvas.cards.clear();
    for (int i = 0; i < 3; ++i) project.canvas.cards.append(browserCard(50 + i, CardKind::video, "Clip", kAssetID));
    for (int i = 0; i < 2; ++i) {
      project.canvas.cards.append(browserCard(70 + i, CardKind::stickyNote, QStringLiteral("Note %1").arg(i)));
    }
    if (withImage) {
      Asset image = browserAsset(61, QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
      image.type = Asset::AssetType::image;
      // The image asset points at a file that exists on disk, though its content is no real
      // picture; thumbnails are stubbed, so the pane gets none from it.
      image.url = QUrl::fromLocalFile(dir.write(QStringLiteral("media/still.png"), "png"));
      project.assets.append(image);
      project.canvas.cards.append(browserCard(kImageCardID, CardKind::image, QStringLiteral("Still"), 61));
    }
    return project;
  }

  // With load set to false the service is left as created, which lets a test see the pane while
  // the library is still loading.
  void makeLibrary(bool load = true) {
    using Kind = LibraryItem::Kind;
    using Origin = LibraryItem::Origin;
    LibrarySnapshot snapshot;
    snapshot.items = {
        browserLibraryItem(81, Kind::video, QStringLiteral("Clip"), Origin::userImport, browserDay(1)),
        browserLibraryItem(82, Kind::music, QStringLiteral("Theme"), Origin::vornPreset, browserDay(2)),
        browserLibraryItem(kTextItemID, Kind::text, QStringLiteral("Intro script"), Origin::savedFromCanvas,
                           browserDay(3)),
        browserLibraryItem(kEmptyTextItemID, Kind::text, QStringLiteral("Blank"), Origin::savedFromCanvas,
                           browserDay(4)),
    };
    // The indexes follow the order of the list above: 2 is the intro script and 3 the blank text.
    // Keep them in step when adding items.
    snapshot.items[2].textBody = QStringLiteral("Welcome to the show");
    // Blanks only, so the item exists and is counted but has no text worth placing on the canvas.
    snapshot.items[3].textBody = QStringLiteral("  ");
    LibraryServiceEnvironment environment;
    environment.scheduler = scheduler;
    // Both callbacks share this one copy and outlive the function, so a change made through the
    // update callback is what a later load returns.
    auto stored = std::make_shared<LibrarySnapshot>(snapshot);
    environment.loadSnapshot = [stored] { return *stored; };
    environment.updateSnapshot = [stored](const std::function<void(LibrarySnapshot&)>& change) {
      change(*stored);
      return *stored;
    };
    environment.writeVideoThumbnail = [](const QString&, const QString&, int) {};
    environment.reportFailure = [](const VornObservabilityEvent&, const std::exception_ptr&) {};
    library = std::make_unique<LibraryService>(std::move(environment));
    if (load) {
      // Asking for the load is not enough; it completes when the scheduler settles.
      library->ensureLoaded();
      scheduler->settle();
    }
  }

  // The bundle is written before the editor opens the project. A library is made only if the test
  // has not made one already, which is how a test slips in an unloaded one. Both must exist before
  // the pane receives their pointers.
  EditorProjectItemsPane& openPane(const Project& project, bool presentsEmptyContent = false) {
    writeBundle(project);
    openEditor(project);
    if (!library) makeLibrary();
    EditorProjectItemsPane::Options options;
    options.state = editor.get();
    options.presentsEmptyContent = presentsEmptyContent;
    options.libraryService = library.get();
    // Reads the member at each call, so a test moves the pane to another day by changing the clock
    // and refreshing.
    options.now = [this] { return clock; };
    // Both thumbnail sources answer at once with no image, so no row waits for decoding.
    options.cardThumbnail = [](const CanvasCard&) { return QtFuture::makeReadyFuture(std::optional<QImage>()); };
    options.libraryThumbnail = [](const LibraryItem&) { return QtFuture::makeReadyFuture(std::optional<QImage>()); };
    pane = std::make_unique<EditorProjectItemsPane>(options);
    return *pane;
  }

  LibraryItem libraryItem(int id) const {
    for (const LibraryItem& item : library->items()) {
      if (item.id == uuid(id)) return item;
    }
    // A fatal assertion cannot be used in a function that returns a value, so a missing id is
    // recorded as a failure and an empty item is returned.
    ADD_FAILURE() << "no library item " << id;
    return {};
  }

  // Noon leaves room on both sides: an hour earlier is still the same day.
  QDateTime clock = QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);
  std::unique_ptr<LibraryService> library;
  std::unique_ptr<EditorProjectItemsPane> pane;
  QByteArray m_previousRoot;
};

// The totals are 5 cards plus 4 library items, 9 in all, and must be the same in both passes, with
// no search and with a search that matches nothing.
TEST_F(EditorProjectItemsPaneTest, CountsTakeEveryCardAndItemWhateverTheSearch) {
  EditorProjectItemsPane& browser = openPane(browserProject());
  for (const auto& [query, filter] :
       {std::pair{QString(), Filter::all}, std::pair{QStringLiteral("zzz"), Filter::video}}) {
    browser.setSearchText(query);
    browser.setSelectedFilter(filter);
    EXPECT_EQ(browser.totalItemCount(), 9);
    EXPECT_EQ(browser.itemCount(Tab::canvasMedia), 5);
    EXPECT_EQ(browser.itemCount(Tab::library), 4);
  }
  // The query and filter of the second pass are still set here, so the list is empty because of
  // the search and not for lack of cards.
  EXPECT_EQ(browser.contentState(), Content::noMatchingMedia);
  browser.setSearchText(QString());
  browser.setSelectedFilter(Filter::all);
  EXPECT_EQ(browser.contentState(), Content::flatList);
}

// The project has five cards and the library four items, yet with the empty content option the
// pane must report none of them, on either tab.
TEST_F(EditorProjectItemsPaneTest, EmptyContentReadsNothing) {
  EditorProjectItemsPane& browser = openPane(browserProject(), true);
  EXPECT_EQ(browser.totalItemCount(), 0);
  EXPECT_EQ(browser.itemCount(Tab::library), 0);
  EXPECT_EQ(browser.contentState(), Content::noCanvasItems);
  browser.setSelectedTab(Tab::library);
  EXPECT_EQ(browser.contentState(), Content::libraryEmpty);
}

// Search, filter and both bars belong to the current tab and are reset on a change. The region
// sort mode and the collapsed groups are kept. Each is first moved off its default, so that a
// reset and a kept value can be told apart.
TEST_F(EditorProjectItemsPaneTest, ChoosingAnotherTabResetsSearchFilterAndBars) {
  EditorProjectItemsPane& browser = openPane(browserProject());
  EXPECT_EQ(browser.selectedTab(), Tab::canvasMedia);
  EXPECT_EQ(browser.regionSortMode(), EditorRegionSortMode::alphabetical);
  browser.setSearchText(QStringLiteral("clip"));
  browser.setSelectedFilter(Filter::video);
  browser.toggleFilterBar();
  browser.toggleSortBar();
  browser.setRegionSortMode(EditorRegionSortMode::creationOrder);
  browser.toggleGroupCollapsed(QStringLiteral("ungrouped"));

  browser.setSelectedTab(Tab::canvasMedia);
  EXPECT_EQ(browser.searchText(), QStringLiteral("clip")) << "the chosen tab again changes nothing";

  browser.setSelectedTab(Tab::library);
  EXPECT_EQ(browser.searchText(), QString());
  EXPECT_EQ(browser.selectedFilter(), Filter::all);
  EXPECT_FALSE(browser.isFilterBarVisible());
  EXPECT_FALSE(browser.isSortBarVisible());
  EXPECT_EQ(browser.regionSortMode(), EditorRegionSortMode::creationOrder);
  EXPECT_TRUE(browser.collapsedGroupIDs().contains(QStringLiteral("ungrouped")));
  EXPECT_EQ(browser.contentState(), Content::libraryList);
}

TEST_F(EditorProjectItemsPaneTest, ABarFadesOutBeforeItHides) {
  EditorProjectItemsPane& browser = openPane(browserProject());
  browser.show();
  auto* bar = browser.findChild<QWidget*>(QStringLiteral("editor.projectItems.filterBar"));
  ASSERT_NE(bar, nullptr);
  browser.toggleFilterBar();
  EXPECT_FALSE(bar->isHidden());
  browser.toggleFilterBar();
  EXPECT_FALSE(bar->isHidden()) << "still fading";
  // Looks among the bar's direct children only, so an animation that belongs to a control inside
  // the bar is not picked up by mistake.
  auto* fade = bar->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(fade, nullptr);
  // Jumping to the end finishes the fade without waiting for real time to pass.
  fade->setCurrentTime(fade->duration());
  EXPECT_TRUE(bar->isHidden());
  browser.toggleFilterBar();
  EXPECT_FALSE(bar->isHidden());
  // The same animation also runs when the bar fades in, so reaching its end must hide the bar only
  // after it was toggled off.
  fade->setCurrentTime(fade->duration());
  EXPECT_FALSE(bar->isHidden()) << "a bar that faded in stays";
}

TEST_F(EditorProjectItemsPaneTest, RegionBoardsGroupTheListAndTwoOfThemOfferTheSortControl) {
  Project project = browserProject();
  // The board holds the cards that lie inside it: the video cards.
  project.canvas.regionBoards = {
      browserBoard(90, QStringLiteral("Intro"), {uuid(50), uuid(51), uuid(52)}, QRectF(400, -200, 250, 400))};
  EditorProjectItemsPane& browser = openPane(project);
  // The sort bar is switched on while there is a single board, so nothing appears yet. The choice
  // is remembered, and the bar shows below as soon as a second board makes sorting meaningful.
  browser.toggleSortBar();
  EXPECT_EQ(browser.contentState(), Content::groupedList);
  EXPECT_FALSE(browser.showsRegionSortControl());
  auto* sortButton = browser.findChild<QWidget*>(QStringLiteral("editor.projectItems.sort"));
  ASSERT_NE(sortButton, nullptr);
  EXPECT_TRUE(sortButton->isHidden());
  EXPECT_TRUE(browser.findChild<QWidget*>(QStringLiteral("editor.projectItems.sortBar"))->isHidden());

  // Setting the boards replaces the whole list, so the existing board is copied and kept beside
  // the new one.
  QList<CanvasRegionBoard> boards = editor->canvasState().regionBoards();
  boards.append(browserBoard(91, QStringLiteral("Outro"), {}));
  editor->canvasState().setRegionBoards(boards);
  browser.refresh();
  EXPECT_TRUE(browser.showsRegionSortControl());
  EXPECT_FALSE(sortButton->isHidden());
  EXPECT_FALSE(browser.findChild<QWidget*>(QStringLiteral("editor.projectItems.sortBar"))->isHidden());

  // Collapsing hides the rows but keeps the header.
  const QString intro = QStringLiteral("00000000-0000-4000-8000-000000000090");
  // Starts at -1 so that a group that is not found fails the check below, just as an empty one
  // does.
  qsizetype introRows = -1;
  for (const EditorCanvasMediaGroup& group : browser.canvasMediaGroups()) {
    if (group.id == intro) introRows = group.cardIDs.size();
  }
  ASSERT_GT(introRows, 0);
  const qsizetype rowsBefore = browser.findChildren<EditorProjectItemRow*>().size();
  browser.toggleGroupCollapsed(intro);
  // Counted with no event pass after the collapse, so the rows must be gone from the pane at once;
  // one merely waiting for deferred deletion would still be found.
  EXPECT_EQ(browser.findChildren<EditorProjectItemRow*>().size(), rowsBefore - introRows);
  EXPECT_NE(browser.findChild<QWidget*>(QStringLiteral("editor.canvasMedia.regionHeader.") + intro), nullptr);
}

// Opening a note only selects it, and the monitor stays without solo media. An image card or a
// library video becomes the solo media, identified by its kind and id.
TEST_F(EditorProjectItemsPaneTest, RowsSelectAndOnlyMediaOpensInTheMonitor) {
  EditorProjectItemsPane& browser = openPane(browserProject(true));
  // A copy, so the card stays valid whatever opening it does to the canvas's own list.
  const CanvasCard note = *editor->canvasState().findCard(uuid(kNoteCardID));
  browser.openCardInMonitor(note);
  EXPECT_EQ(editor->canvasState().selectedCardIDs(), QSet<QUuid>{note.id});
  EXPECT_FALSE(editor->playback().programSoloMedia().has_value());

  const CanvasCard image = *editor->canvasState().findCard(uuid(kImageCardID));
  browser.openCardInMonitor(image);
  EXPECT_EQ(editor->playback().programSoloMedia(),
            (EditorPlayback::ProgramMonitorMedia{EditorPlayback::ProgramMonitorMedia::Kind::canvasCard, image.id}));

  browser.openLibraryItemInMonitor(libraryItem(kTextItemID));
  EXPECT_EQ(editor->selectedLibraryItem()->id, uuid(kTextItemID));
  browser.openLibraryItemInMonitor(libraryItem(81));
  EXPECT_EQ(
      editor->playback().programSoloMedia(),
      (EditorPlayback::ProgramMonitorMedia{EditorPlayback::ProgramMonitorMedia::Kind::libraryItem, uuid(81)}));
}

TEST_F(EditorProjectItemsPaneTest, RowsFollowSelectionLabelsAndTheDay) {
  Project project = browserProject();
  // One hour before noon on 15 March is 11:00 the same day, hence "Today". When the clock moves on
  // to 16 March, the same card reads "Yesterday".
  project.canvas.cards[0].metadata.generationCreatedAt = clock.addSecs(-3600);
  EditorProjectItemsPane& browser = openPane(project);
  // Looks the row up afresh each time, since the pane may replace its rows on an update and a
  // stored pointer could then dangle.
  const auto row = [&browser] {
    return browser.findChild<EditorProjectItemRow*>(QStringLiteral("editor.projectItem.") +
                                                    QStringLiteral("00000000-0000-4000-8000-000000000050"));
  };
  ASSERT_NE(row(), nullptr);
  EXPECT_FALSE(row()->isSelected());
  EXPECT_TRUE(row()->look().factsText.startsWith(QStringLiteral("Today")));

  browser.selectCard(uuid(50));
  // Lets queued updates reach the row before it is read.
  QApplication::processEvents();
  EXPECT_TRUE(row()->isSelected());

  editor->renameCard(uuid(50), QStringLiteral("Renamed"));
  QApplication::processEvents();
  EXPECT_EQ(row()->look().title, QStringLiteral("Renamed"));

  clock = clock.addDays(1);
  // Moving the clock sends no signal, so the pane has to be told to work out the day again.
  browser.refresh();
  EXPECT_TRUE(row()->look().factsText.startsWith(QStringLiteral("Yesterday")));
}

// The centre of the 1000 by 600 view is (500, 300). Less the offset (100, 60) that leaves (400,
// 240), and at a zoom limited to 2 it gives the world point (200, 120). With the requested zoom of
// 4 it would have been (100, 60).
TEST_F(EditorProjectItemsPaneTest, ALibraryTextItemLandsAtTheClampedCentreWithItsToast) {
  EditorProjectItemsPane& browser = openPane(browserProject());
  CanvasState& canvas = editor->canvasState();
  canvas.setCanvasScreenSize(QSizeF(1000, 600));
  canvas.setViewport(QPointF(100, 60), 4);
  const qsizetype before = canvas.cards().size();

  browser.addTextItemToCanvas(libraryItem(kTextItemID));
  ASSERT_EQ(canvas.cards().size(), before + 1);
  EXPECT_EQ(canvas.cards().back().worldPosition, (WorldPoint{200, 120}));
  ASSERT_TRUE(editor->transientMessage().has_value());
  EXPECT_EQ(editor->transientMessage()->text, QStringLiteral("Added Intro script to Canvas"));
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::success);
  // The message is removed by the test's scheduler, so advancing it by four seconds replaces a
  // real wait.
  scheduler->advance(std::chrono::milliseconds(4000));
  EXPECT_FALSE(editor->transientMessage().has_value());
}

// The blank text item gives nothing to place. The card count must not change, and the message that
// appears must be of another kind than success, so the pane may not add its own confirmation on
// top.
TEST_F(EditorProjectItemsPaneTest, ARefusedPlacementShowsNoConfirmation) {
  EditorProjectItemsPane& browser = openPane(browserProject());
  const qsizetype before = editor->canvasState().cards().size();
  browser.addTextItemToCanvas(libraryItem(kEmptyTextItemID));
  EXPECT_EQ(editor->canvasState().cards().size(), before);
  ASSERT_TRUE(editor->transientMessage().has_value()) << "the editor explains the refusal itself";
  EXPECT_NE(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::success);
}

TEST_F(EditorProjectItemsPaneTest, DragsPublishTheirItemToTheTimelineBroker) {
  EditorProjectItemsPane& browser = openPane(browserProject(true));
  auto* imageRow = browser.findChild<EditorProjectItemRow*>(QStringLiteral("editor.projectItem.") +
                                                            QStringLiteral("00000000-0000-4000-8000-000000000060"));
  ASSERT_NE(imageRow, nullptr);
  const CanvasCard image = imageRow->options().card;
  // Prepares the data without starting a drag, so the test needs no pointer or drop target. The
  // payload must end up in two places, the encoded data and the shared broker, and both are
  // compared with the card's own.
  const std::unique_ptr<QMimeData> data = imageRow->prepareDragData();
  ASSERT_NE(data, nullptr);
  const CanvasCardDragPayload payload = *image.timelineDragPayload(true);
  EXPECT_EQ(CanvasCardDragPayload::readFrom(*data), payload);
  EXPECT_EQ(TimelineExternalDragBroker::shared().current, TimelineExternalDropItem{payload});

  auto* noteRow = browser.findChild<EditorProjectItemRow*>(QStringLiteral("editor.projectItem.") +
                                                           QStringLiteral("00000000-0000-4000-8000-000000000071"));
  ASSERT_NE(noteRow, nullptr);
  EXPECT_FALSE(noteRow->canDrag());

  // Rows of library items are looked up after the switch to their tab.
  browser.setSelectedTab(Tab::library);
  auto* clipRow = browser.findChild<EditorLibraryItemRow*>(QStringLiteral("editor.libraryItem.") +
                                                           QStringLiteral("00000000-0000-4000-8000-000000000081"));
  ASSERT_NE(clipRow, nullptr);
  const std::unique_ptr<QMimeData> libraryData = clipRow->prepareDragData();
  const LibraryItemTimelineDragPayload libraryPayload{uuid(81), LibraryItem::Kind::video, QStringLiteral("Clip")};
  EXPECT_EQ(LibraryItemTimelineDragPayload::decode(libraryData->data(LibraryItemTimelineDragPayload::contentType())),
            libraryPayload);
  // The image card's payload from the first drag is still in the broker until this one replaces
  // it.
  EXPECT_EQ(TimelineExternalDragBroker::shared().current, TimelineExternalDropItem{libraryPayload});
  auto* textRow = browser.findChild<EditorLibraryItemRow*>(QStringLiteral("editor.libraryItem.") +
                                                           QStringLiteral("00000000-0000-4000-8000-000000000083"));
  ASSERT_NE(textRow, nullptr);
  // A text item offers an add button in place of a drag to the timeline.
  EXPECT_FALSE(textRow->canDrag());
  EXPECT_NE(textRow->addButton(), nullptr);
}

TEST_F(EditorProjectItemsPaneTest, APayloadThatFailsToEncodeCarriesNothingAndLeavesNoStaleItem) {
  const CanvasCardDragPayload earlier{uuid(1), CardKind::video, uuid(2), QStringLiteral("Earlier"), {}, {}};
  // Puts an earlier drag in the broker first. If encoding fails and this stayed there, a drop
  // could insert the earlier item in place of the one being dragged.
  TimelineExternalDragBroker::shared().current = TimelineExternalDropItem{earlier};
  const CanvasCardDragPayload failing{uuid(3), CardKind::image, uuid(4), QStringLiteral("Broken"), {}, {}};
  // Has to exist before the drag begins, or the message about the failure would be missed.
  LogCapture log;
  const std::unique_ptr<QMimeData> data =
      beginCanvasCardTimelineDrag(failing, []() -> QByteArray { throw std::runtime_error("no encoder"); });
  // The exception does not reach the caller; what comes back is a data object with no formats in
  // it.
  EXPECT_TRUE(data->formats().isEmpty());
  EXPECT_FALSE(TimelineExternalDragBroker::shared().current.has_value());
  ASSERT_EQ(log.messages().size(), 1);
  EXPECT_TRUE(
      log.messages().front().startsWith(QStringLiteral("Timeline media drag failed to encode "
                                                       "type=studio.vorn.canvascard")));
}

// Works on the drag data function alone, with no editor or pane. The timeline payload needs both a
// media kind and a file: a clip without its file carries only its name, and a text item gets no
// payload even with a file. Text stands in for the file when a snippet has none.
TEST_F(EditorProjectItemsPaneTest, TheLibraryPanelsDragsCarryPayloadAndFileWordsOrTheNameAndLeaveTheBrokerAlone) {
  // Cleared first, so that the check after the loop shows that none of these drags wrote to the
  // broker, unlike the row drags tested above.
  TimelineExternalDragBroker::shared().current.reset();
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/library/media/item"));
  LibraryItem clip;
  clip.id = uuid(81);
  clip.kind = LibraryItem::Kind::video;
  clip.name = QStringLiteral("Clip");
  LibraryItem snippet = clip;
  snippet.kind = LibraryItem::Kind::text;
  snippet.name = QStringLiteral("Intro");
  snippet.textBody = QStringLiteral("Welcome to the show.");
  const struct {
    const char* name;
    LibraryItem item;
    std::optional<QUrl> file;
    bool timelinePayload;
    QList<QUrl> urls;
    // Plain text of its own (a drag with a file offers the file's address as text as well).
    std::optional<QString> text;
  } cases[] = {
      {"a media item with its file", clip, file, true, {file}, {}},
      {"a media item whose file is gone", clip, std::nullopt, false, {}, {}},
      {"a text item with a file", snippet, file, false, {file}, {}},
      {"a text snippet", snippet, std::nullopt, false, {}, QStringLiteral("Welcome to the show.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QMimeData> data(libraryItemDragData(c.item, c.file));
    EXPECT_EQ(data->hasFormat(LibraryItemTimelineDragPayload::contentType()), c.timelinePayload);
    if (c.timelinePayload) {
      EXPECT_EQ(LibraryItemTimelineDragPayload::decode(data->data(LibraryItemTimelineDragPayload::contentType())),
                (LibraryItemTimelineDragPayload{c.item.id, c.item.kind, c.item.name}));
    }
    EXPECT_EQ(data->urls(), c.urls);
    if (c.text) {
      EXPECT_EQ(data->text(), *c.text);
    } else if (c.urls.isEmpty()) {
      // With neither file nor text, the data must not offer the name as plain text; the name
      // travels in its own format, checked below for each case.
      EXPECT_FALSE(data->hasText());
    }
    EXPECT_EQ(QString::fromUtf8(data->data(libraryDragSuggestedNameFormat())), c.item.name);
  }
  EXPECT_FALSE(TimelineExternalDragBroker::shared().current.has_value());
}

TEST_F(EditorProjectItemsPaneTest, LocatingARegionFramesItOnlyOnALaidOutCanvas) {
  Project project = browserProject();
  project.canvas.regionBoards = {browserBoard(90, QStringLiteral("Intro"), {uuid(50)})};
  EditorProjectItemsPane& browser = openPane(project);
  CanvasState& canvas = editor->canvasState();
  editor->setActiveSection(EditorSection::editor);
  // A canvas with no size has nothing to fit a region into. Locating still switches to the canvas
  // section and selects the board, but must leave offset and zoom alone.
  canvas.setCanvasScreenSize(QSizeF(0, 0));
  // Read after the size is set, so that any effect of the resize is not mistaken for one of
  // locating.
  const QPointF offset = canvas.viewportOffset();
  const double zoom = canvas.viewportZoom();
  browser.locateRegion(uuid(90), QRectF(0, 0, 400, 300));
  EXPECT_EQ(editor->activeSection(), EditorSection::canvas);
  EXPECT_EQ(canvas.selectedRegionBoardID(), uuid(90));
  EXPECT_EQ(canvas.viewportOffset(), offset);
  EXPECT_EQ(canvas.viewportZoom(), zoom);

  canvas.setCanvasScreenSize(QSizeF(1000, 600));
  // The region starts at (2000, 2000), far from the earlier view, so framing it on a canvas that
  // now has a size has to move the offset.
  browser.locateRegion(uuid(90), QRectF(2000, 2000, 400, 300));
  EXPECT_NE(canvas.viewportOffset(), offset);
}

TEST_F(EditorProjectItemsPaneTest, TheLibraryTabWaitsForTheLibraryToLoad) {
  // Made before the pane opens, because opening it would otherwise create a library that is
  // already loaded.
  makeLibrary(false);
  EditorProjectItemsPane& browser = openPane(browserProject());
  browser.setSelectedTab(Tab::library);
  EXPECT_EQ(browser.contentState(), Content::libraryLoading);
  EXPECT_NE(browser.findChild<QWidget*>(QStringLiteral("editor.projectItems.libraryLoading")), nullptr);
  browser.show();
  // The test never asks the service to load, so the request has to come from the pane; settling
  // the scheduler lets it finish.
  scheduler->settle();
  QApplication::processEvents();
  EXPECT_EQ(browser.contentState(), Content::libraryList);
  EXPECT_EQ(browser.findChildren<EditorLibraryItemRow*>().size(), 4);
  browser.setSearchText(QStringLiteral("nothing like this"));
  // Four items are loaded and none matches, which must be reported differently from an empty
  // library.
  EXPECT_EQ(browser.contentState(), Content::noMatchingLibraryItems);
}

}  // namespace
}  // namespace vorn::test
