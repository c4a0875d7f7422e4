/*
 * Checks which rows the board's context menu offers and what choosing a row does. Most tests build
 * a MenuFixture from a CanvasBoard::Options and a list of cards, ask it for the menu at a screen
 * point, then compare the rows as text or trigger one and look at what its callback recorded. The
 * point reaches the board through state.cursorScreenPoint, so it has to be set before a menu is
 * built or a paste is run. Callbacks record into locals declared ahead of the fixture, which
 * therefore outlive the board that calls them. The clipboard is shared by the whole process, so
 * each paste case fills it first.
 */
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasCardClipboard.h"
#include "editor/CanvasState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using GenerationPhase = CanvasCardMetadata::GenerationPhase;

// The position is the card's centre: a card at x 0 spans -50…50 × -40…40, so a click at (10, 10)
// hits it. A default GenerationRequest is enough to count as a request, because the rows depend on
// one being present.
CanvasCard menuCard(CardKind kind, double x, bool withRequest = false) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, 0};
  card.worldSize = WorldSize{100, 80};
  if (withRequest) card.metadata.pendingRequest = GenerationRequest{};
  return card;
}

// The menu's rows as text: "-" for a divider, "~" before a disabled row, "New >" for a submenu.
QStringList menuRows(const QMenu& menu) {
  QStringList rows;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      rows << QStringLiteral("-");
      continue;
    }
    // Both marks can apply to one row: a disabled submenu reads "~New >".
    QString row = action->isEnabled() ? action->text() : QStringLiteral("~") + action->text();
    if (action->menu()) row += QStringLiteral(" >");
    rows << row;
  }
  return rows;
}

// Matches the action's own text, without the marks menuRows adds, so the submenu row is found as
// "New" and not "New >". Gives null when no row matches; most callers dereference the result
// directly, so a renamed row crashes those tests instead of failing an expectation.
QAction* menuRow(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// A shown 800 × 600 board at zoom 1 with the world origin at the top left.
struct MenuFixture {
  // Declared before the board so that it exists when the board is built from it and is destroyed
  // after it.
  CanvasState state;
  std::unique_ptr<CanvasBoard> board;

  explicit MenuFixture(CanvasBoard::Options options = {}, const QList<CanvasCard>& cards = {}) {
    state.setCards(cards);
    state.setViewport(QPointF(0, 0), 1);
    board = std::make_unique<CanvasBoard>(state, std::move(options));
    board->resize(800, 600);
    board->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    // Set again so that the tests start from this viewport whatever the resize and the show did to
    // it.
    state.setViewport(QPointF(0, 0), 1);
  }

  // The menu for a canvas point, as the menu would open there.
  std::unique_ptr<QMenu> menuAt(const QPointF& point) {
    // buildContextMenu takes no argument: it reads the point from the state. The menu is only
    // built, not opened, and the caller owns it.
    state.cursorScreenPoint = point;
    return std::unique_ptr<QMenu>(board->buildContextMenu());
  }
};

// The table below expects these five rows, in this order, for the video, image and text cards; the
// sticky notes get none of them.
const QStringList kAttachRows{QStringLiteral("Attach to Video"), QStringLiteral("Attach to Image"),
                              QStringLiteral("Attach to Audio"), QStringLiteral("Attach to Music"),
                              QStringLiteral("Attach to Text")};

TEST(CanvasBoardContextMenu, CardMenusListTheirRowsByKindAndRequest) {
  // Takes the card by value, so the changed phase lands on a copy that goes straight into the
  // table.
  const auto generating = [](CanvasCard card) {
    card.metadata.generationPhase = GenerationPhase::generating(0.4);
    return card;
  };
  const auto failed = [](CanvasCard card) {
    card.metadata.generationPhase = GenerationPhase::failed(QStringLiteral("no"));
    return card;
  };
  // The rows are the whole expected menu, in order, so an extra row or a misplaced divider fails
  // the case too.
  struct Case {
    const char* name;
    CanvasCard card;
    bool panelOpen;
    QStringList rows;
  };
  // The cases set no callbacks, which shows the defaults: Add to Library, Continue Shot and Add to
  // Timeline are disabled until a predicate allows them, while the attach rows and Export stay
  // enabled with nothing to call.
  const QStringList videoRows =
      QStringList{QStringLiteral("~Add to Library"), QStringLiteral("Retry Generation"), QStringLiteral("Refine"),
                  QStringLiteral("~Continue Shot"), QStringLiteral("-")} +
      kAttachRows + QStringList{QStringLiteral("-"), QStringLiteral("~Add to Timeline"), QStringLiteral("Export…")};
  // Retry Generation and Refine appear only with a request. Generating disables both; an open
  // panel disables Refine alone, so a failed card can still be retried. A sticky note without a
  // request has an empty menu, but there must still be a menu object, since the loop dereferences
  // it.
  const Case cases[] = {
      {"a video with a request", menuCard(CardKind::video, 0, true), false, videoRows},
      {"a sticky note without a request", menuCard(CardKind::stickyNote, 0), false, {}},
      {"a sticky note with a request",
       menuCard(CardKind::stickyNote, 0, true),
       false,
       {QStringLiteral("Retry Generation"), QStringLiteral("Refine")}},
      {"a text card", menuCard(CardKind::text, 0, true), false,
       QStringList{QStringLiteral("~Add to Library"), QStringLiteral("Retry Generation"), QStringLiteral("Refine"),
                   QStringLiteral("-")} +
           kAttachRows},
      {"an image without a request", menuCard(CardKind::image, 0), false,
       QStringList{QStringLiteral("~Add to Library"), QStringLiteral("-")} + kAttachRows +
           QStringList{QStringLiteral("-"), QStringLiteral("~Add to Timeline"), QStringLiteral("Export…")}},
      {"a generating note",
       generating(menuCard(CardKind::stickyNote, 0, true)),
       false,
       {QStringLiteral("~Retry Generation"), QStringLiteral("~Refine")}},
      {"a failed note with the panel open",
       failed(menuCard(CardKind::stickyNote, 0, true)),
       true,
       {QStringLiteral("Retry Generation"), QStringLiteral("~Refine")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasBoard::Options options;
    options.isGenerationPanelOpen = c.panelOpen;
    MenuFixture fx(std::move(options), {c.card});
    // The point (10, 10) lies inside every card of the table, as each is centred on the origin.
    const std::unique_ptr<QMenu> menu = fx.menuAt(QPointF(10, 10));
    EXPECT_EQ(menuRows(*menu), c.rows);
  }
}

TEST(CanvasBoardContextMenu, CardRowsActOnTheCardUnderThePointer) {
  const CanvasCard below = menuCard(CardKind::video, 0, true);
  CanvasCard above = menuCard(CardKind::video, 20, true);
  // Selected but far from the click: a menu that acted on the selection would report this id
  // instead of the one under the pointer.
  const CanvasCard selected = menuCard(CardKind::image, 400);
  QList<QUuid> retried;
  QList<std::pair<QUuid, CardKind>> attached;
  QList<QUuid> exported;
  QList<QUuid> placed;
  CanvasBoard::Options options;
  options.canContextSaveGeneratedToLibrary = [](const QUuid&) { return true; };
  // The two predicates answer differently for the two video cards, so a menu that asked about the
  // wrong one would show a disabled row where an enabled one is expected.
  options.canContextPlaceOnTimeline = [&below](const QUuid& id) { return id != below.id; };
  options.onContextPlaceOnTimeline = [&](const QUuid& id) { placed << id; };
  options.canContextContinueShot = [&above](const QUuid& id) { return id == above.id; };
  options.onContextRetry = [&](const QUuid& id) { retried << id; };
  options.onContextAttachTo = [&](const QUuid& id, CardKind kind) { attached << std::make_pair(id, kind); };
  options.onContextExportCard = [&](const QUuid& id) { exported << id; };
  // The order of the list is the stacking order: "above" comes after "below" and so covers it
  // where they overlap, from x -30 to 50.
  MenuFixture fx(std::move(options), {below, above, selected});
  fx.state.setSelectedCardIDs({selected.id});

  // (30, 10) lies on both video cards; the later one is on top.
  const std::unique_ptr<QMenu> menu = fx.menuAt(QPointF(30, 10));
  EXPECT_TRUE(menuRow(*menu, QStringLiteral("Add to Library"))->isEnabled());
  EXPECT_TRUE(menuRow(*menu, QStringLiteral("Continue Shot"))->isEnabled());
  menuRow(*menu, QStringLiteral("Retry Generation"))->trigger();
  menuRow(*menu, QStringLiteral("Attach to Music"))->trigger();
  menuRow(*menu, QStringLiteral("Export…"))->trigger();
  EXPECT_EQ(retried, QList<QUuid>{above.id});
  // Stops the test here if nothing was recorded, as front() on an empty list is invalid.
  ASSERT_EQ(attached.size(), 1);
  EXPECT_EQ(attached.front(), std::make_pair(above.id, CardKind::music));
  EXPECT_EQ(exported, QList<QUuid>{above.id});
  // The row that places the card on the timeline shows its key, "E".
  QAction* place = menuRow(*menu, QStringLiteral("Add to Timeline"));
  EXPECT_TRUE(place->isEnabled());
  EXPECT_EQ(place->shortcut(), QKeySequence(Qt::Key_E));
  place->trigger();
  EXPECT_EQ(placed, QList<QUuid>{above.id});
  menuRow(*menu, QStringLiteral("Refine"))->trigger();  // no callback: nothing happens
  // (-40, 10) lies on the lower card alone.
  EXPECT_FALSE(menuRow(*fx.menuAt(QPointF(-40, 10)), QStringLiteral("Add to Timeline"))->isEnabled())
      << "a card that cannot go on the timeline";
}

// A row chosen while its menu is open (as a screen reader's press does, without the menu's own click handling)
// closes the menu before what it opens shows.
TEST(CanvasBoardContextMenu, ARowChosenWhileTheMenuIsOpenClosesIt) {
  const CanvasCard card = menuCard(CardKind::image, 0);
  // Starts as true so that the test also fails if the callback never runs.
  bool menuShownWhenExported = true;
  CanvasBoard::Options options;
  // The callback needs the fixture, but the fixture is built from the options that hold the
  // callback. The pointer breaks that circle and must be set before any row is triggered.
  MenuFixture* fixture = nullptr;
  options.onContextExportCard = [&](const QUuid&) {
    // openMenu() may already be null once the menu has closed, which counts as not shown.
    menuShownWhenExported = fixture->board->openMenu() && fixture->board->openMenu()->isVisible();
  };
  MenuFixture fx(std::move(options), {card});
  fixture = &fx;
  // openSelectedCardMenu takes no card, so the selection has to be in place first.
  fx.state.setSelectedCardIDs({card.id});
  fx.board->openSelectedCardMenu();
  QMenu* menu = fx.board->openMenu();
  ASSERT_NE(menu, nullptr);
  // The menu has to be really on screen before the row is triggered, or finding it hidden
  // afterwards would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  menuRow(*menu, QStringLiteral("Export…"))->trigger();
  EXPECT_FALSE(menuShownWhenExported);
  // The menu is read again after its row has run, so closing may hide it but must not delete it on
  // the spot.
  EXPECT_FALSE(menu->isVisible());
}

TEST(CanvasBoardContextMenu, TheBackgroundMenuOffersNewPasteAndTidyUp) {
  QTemporaryDir dir;
  // Nothing is written at either path, so whether Paste is offered has to follow from the URLs and
  // not from file contents.
  const QUrl png = QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.png")));
  const QUrl text = QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.txt")));
  // Returns a function instead of filling the clipboard at once: the table is built before the
  // loop, and otherwise its last entry would decide the clipboard for every case.
  const auto urls = [](QList<QUrl> list) {
    return [list] {
      // The clipboard takes ownership of the data, so each call needs a new object.
      auto* data = new QMimeData;
      data->setUrls(list);
      QGuiApplication::clipboard()->setMimeData(data);
    };
  };
  const auto words = [] { QGuiApplication::clipboard()->setText(QStringLiteral("words")); };
  struct Case {
    const char* name;
    QList<CanvasCard> cards;
    bool withBoard;
    CanvasState::CanvasTool tool;
    bool pasteEnabled;
    bool panelOpen;
    std::function<void()> clipboard;
    QStringList rows;
  };
  const QString tidy = QStringLiteral("Tidy Up");
  const QString noTidy = QStringLiteral("~Tidy Up");
  const QString create = QStringLiteral("New >");
  const QString noCreate = QStringLiteral("~New >");
  const QString paste = QStringLiteral("Paste");
  const QString divider = QStringLiteral("-");
  const QList<CanvasCard> one{menuCard(CardKind::image, 500)};
  const QList<CanvasCard> two{menuCard(CardKind::image, 500), menuCard(CardKind::image, 700)};
  using Tool = CanvasState::CanvasTool;
  // Tidy Up needs the select tool and something to arrange: one card is too few, two cards or a
  // single region board will do. Paste is left out together with its divider, not disabled, when
  // the clipboard holds only text, when one URL among several is not media, or when pasting is
  // switched off. The open panel disables New and leaves the other rows as they were.
  const Case cases[] = {
      {"one card, text only", one, false, Tool::select, true, false, words, {create, divider, noTidy}},
      {"one board, no cards", {}, true, Tool::select, true, false, words, {create, divider, tidy}},
      {"two cards, another tool", two, false, Tool::arrow, true, false, words, {create, divider, noTidy}},
      {"two cards, a pastable file",
       two,
       false,
       Tool::select,
       true,
       false,
       urls({png}),
       {create, divider, paste, divider, tidy}},
      {"a file that is not media", two, false, Tool::select, true, false, urls({png, text}), {create, divider, tidy}},
      {"pasting switched off", two, false, Tool::select, false, false, urls({png}), {create, divider, tidy}},
      {"the generation panel open",
       two,
       false,
       Tool::select,
       true,
       true,
       urls({png}),
       {noCreate, divider, paste, divider, tidy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.clipboard();
    CanvasBoard::Options options;
    options.isCanvasPasteEnabled = [&c] { return c.pasteEnabled; };
    options.isGenerationPanelOpen = c.panelOpen;
    MenuFixture fx(std::move(options), c.cards);
    if (c.withBoard) {
      CanvasRegionBoard board;
      board.id = QUuid::createUuid();
      board.worldOrigin = WorldPoint{600, 400};
      board.worldSize = WorldSize{100, 100};
      fx.state.setRegionBoards({board});
    }
    fx.state.setActiveTool(c.tool);
    // (5, 500) misses the cards, which start at x 450, and the region board at 600…700 × 400…500,
    // so this is the background menu.
    const std::unique_ptr<QMenu> menu = fx.menuAt(QPointF(5, 500));
    EXPECT_EQ(menuRows(*menu), c.rows);
  }
}

TEST(CanvasBoardContextMenu, NewRowsPassTheClickedScreenPoint) {
  QList<std::pair<CardKind, QPointF>> requests;
  CanvasBoard::Options options;
  options.onContextNewGenerationAt = [&](CardKind kind, const QPointF& at) { requests << std::make_pair(kind, at); };
  MenuFixture fx(std::move(options));
  // An offset and a zoom of 2 make screen and world points differ, so a callback handed the world
  // point would fail the checks below.
  fx.state.setViewport(QPointF(100, 50), 2);
  const std::unique_ptr<QMenu> menu = fx.menuAt(QPointF(300, 200));
  QMenu* create = menuRow(*menu, QStringLiteral("New"))->menu();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(menuRows(*create),
            (QStringList{QStringLiteral("New Video"), QStringLiteral("New Image"), QStringLiteral("New Audio"),
                         QStringLiteral("New Music"), QStringLiteral("New Text"), QStringLiteral("New Sticky Note")}));
  menuRow(*create, QStringLiteral("New Music"))->trigger();
  menuRow(*create, QStringLiteral("New Sticky Note"))->trigger();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0], std::make_pair(CardKind::music, QPointF(300, 200)));
  EXPECT_EQ(requests[1], std::make_pair(CardKind::stickyNote, QPointF(300, 200)));
}

TEST(CanvasBoardContextMenu, PasteHandsMediaFilesToTheDropOrPastesCardsAtThePointer) {
  QTemporaryDir dir;
  QList<std::pair<QList<QUrl>, QPointF>> drops;
  CanvasBoard::Options options;
  options.onFileDrop = [&](const QList<QUrl>& urls, const QPointF& at) { drops << std::make_pair(urls, at); };
  MenuFixture fx(std::move(options));
  // No menu is opened here: the paste itself takes its place from this point.
  fx.state.cursorScreenPoint = QPointF(120, 80);

  const QList<QUrl> files{QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.png"))),
                          QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.mov")))};
  auto* data = new QMimeData;
  data->setUrls(files);
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_TRUE(fx.board->pasteFromGeneralPasteboard());
  ASSERT_EQ(drops.size(), 1);
  EXPECT_EQ(drops.front(), std::make_pair(files, QPointF(120, 80)));

  // Replaces the files on the clipboard, so the second paste finds cards only.
  ASSERT_TRUE(CanvasCardClipboard::writeCards({menuCard(CardKind::stickyNote, 0)}, QGuiApplication::clipboard(), {}));
  EXPECT_TRUE(fx.board->pasteFromGeneralPasteboard());
  ASSERT_EQ(fx.state.cards().size(), 1);
  // The card was written at the origin and lands with its centre on the pointer. At offset 0 and
  // zoom 1 the screen point (120, 80) is also the world point.
  EXPECT_EQ(fx.state.cards().front().worldPosition, (WorldPoint{120, 80}));
  EXPECT_EQ(drops.size(), 1) << "cards are not handed to the drop";
}

TEST(CanvasBoardContextMenu, TidyUpEasesOverTheEffectsBudget) {
  struct Case {
    double intensity;
    double seconds;
  };
  // The duration is 0.22 s times the intensity, so 0.7 gives 0.154. It does not drop below 0.05
  // while there is some intensity: 0.2 would give 0.044 and is raised. Zero skips that floor and
  // gives 0.0001.
  const Case cases[] = {{1.0, 0.22}, {0.7, 0.154}, {0.35, 0.077}, {0.2, 0.05}, {0, 0.0001}};
  for (const Case& c : cases) EXPECT_NEAR(CanvasBoard::tidyUpDuration(c.intensity), c.seconds, 1e-12) << c.intensity;

  const QList<CanvasCard> cards{menuCard(CardKind::image, 0), menuCard(CardKind::image, 3000)};
  MenuFixture fx({}, cards);
  // Worked out before the tidy-up, from the positions the cards still have, to serve as the
  // expected result.
  const CanvasState::TidyLayout layout = CanvasState::tidyLayout(fx.state.cards(), fx.state.regionBoards());
  // With an empty layout the loop below would check nothing and pass.
  ASSERT_FALSE(layout.cardCenters.isEmpty());
  // No events are processed between this call and the checks, so the state must hold the final
  // positions when it returns; only the drawing may ease.
  fx.board->tidyUpAnimated();
  for (auto it = layout.cardCenters.cbegin(); it != layout.cardCenters.cend(); ++it) {
    EXPECT_EQ(fx.state.card(it.key())->worldPosition, it.value()) << "the arrangement lands at once";
  }
}

TEST(CanvasBoardContextMenu, ASecondaryClickOnTheCanvasOpensTheMenuForThatPoint) {
  const CanvasCard card = menuCard(CardKind::image, 200);
  MenuFixture fx({}, {card});
  struct Case {
    const char* name;
    QPoint at;
    const char* menu;
  };
  const Case cases[] = {
      {"on the card", QPoint(210, 10), "canvas.cardContextMenu"},
      {"on the empty canvas", QPoint(600, 400), "canvas.backgroundContextMenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The event goes to the innermost widget under the point, as a real click would, so its
    // position is mapped into that widget while the state is expected to hold the board's
    // coordinates.
    QWidget* view = fx.board->childAt(c.at);
    ASSERT_NE(view, nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, view->mapFrom(fx.board.get(), c.at), fx.board->mapToGlobal(c.at));
    QApplication::sendEvent(view, &event);
    EXPECT_EQ(fx.state.cursorScreenPoint, QPointF(c.at));
    // The object name tells the two menus apart; the search also requires the menu to be a
    // descendant of the board.
    QMenu* menu = fx.board->findChild<QMenu*>(QString::fromLatin1(c.menu));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    // Carries out any deletion that closing has put off, as no event loop runs here to do it,
    // before the next case searches the board.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace vorn
