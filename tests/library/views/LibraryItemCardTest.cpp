/*
 * Drives library cards, alone and inside a LibraryGrid, through hover, clicks, menus,
 * accessibility actions and changes of the files they show. Cards made by card() only note delete
 * requests and taps in lists, so a test sees what was asked for without anything being removed.
 * The picture tests change a real file, let MediaFileWatch notice it and read the shown version
 * back out of the drawn pixels. Decoding and file watching run beside the main thread, so those
 * results are waited for with a time limit instead of being checked at once.
 */
#include "LibraryViewsFixture.h"

#include "design/tokens/Palette.h"
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryItemCard.h"
#include "library/views/LibraryViewParts.h"
#include "mediasupport/ChangingPicture.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "support/FileChange.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

class LibraryCards : public LibraryViewsFixture {
 protected:
  LibraryItemCard* card(const LibraryItem& shown, bool selected = false) {
    LibraryItemCard::Options options;
    options.item = shown;
    options.isSelected = selected;
    // Only the name is noted; the item stays in the service and the card stays in place.
    options.onRequestDelete = [this](const LibraryItem& item) { deleted.append(item.name); };
    options.onTap = [this](LibraryItemCardTapEvent event) { taps.append(event); };
    options.service = service.get();
    auto* made = new LibraryItemCard(std::move(options));
    // A fixed width keeps the geometry the same from test to test, so clicks at fixed points such
    // as (60, 60) land on the tile.
    made->setFixedWidth(232);
    return place(made);
  }
  static QStringList menuTitles(LibraryItemCard* shown) {
    QStringList titles;
    for (const LibraryItemCard::MenuEntry& entry : shown->menuEntries()) {
      // Dividers get a marker of their own, so a comparison covers where they stand as well as the
      // titles.
      titles.append(entry.isDivider ? QStringLiteral("—divider—") : entry.title);
    }
    return titles;
  }

  QStringList deleted;
  QList<LibraryItemCardTapEvent> taps;
};

TEST_F(LibraryCards, SelectedAndHoveredShowsTheAccentBorderWithTheLift) {
  // Selection and hover are both on, which shows how they combine: the border is the one of a
  // selected card, and the scale and shadow are lifted.
  auto* shown = card(item(QStringLiteral("Still")), true);
  hover(shown, shown->tileRect().center().toPoint());
  EXPECT_TRUE(shown->isHovered());
  EXPECT_EQ(shown->borderColor(), Palette::accent());
  EXPECT_EQ(shown->borderWidth(), 2);
  EXPECT_DOUBLE_EQ(shown->liftScale(), 1.01);
  EXPECT_DOUBLE_EQ(shown->shadowOpacity(), 0.16);

  // Both states are taken away before looking again, since either one could account for a changed
  // look.
  shown->setSelected(false);
  shown->setHovered(false);
  EXPECT_EQ(shown->borderWidth(), 1);
  EXPECT_EQ(shown->borderColor(), Palette::withOpacity(Palette::border(), 0.4));
  EXPECT_DOUBLE_EQ(shown->liftScale(), 1);
}

TEST_F(LibraryCards, AnOpenMenuKeepsItsButtonAndTheShieldClosesItWithoutSelecting) {
  // The wide left margin leaves free window space beside the card, which the click on the shield
  // below needs.
  layout->setContentsMargins(300, 20, 0, 0);
  auto* shown = card(item(QStringLiteral("Still")));
  hover(shown, shown->tileRect().center().toPoint());
  ASSERT_TRUE(shown->actionsButton()->isVisible());
  clickCentre(shown->actionsButton());
  ASSERT_TRUE(shown->showsActions());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(shown->actionsButton())->text(QAccessible::Value),
            QStringLiteral("Expanded"));

  // With the pointer gone, the open menu is the one thing left that can keep the button visible.
  shown->setHovered(false);
  EXPECT_TRUE(shown->actionsButton()->isVisible()) << "the button stays while its menu is open";

  // Left of the card, where only the shield is.
  QWidget* shield = shown->shield();
  ASSERT_NE(shield, nullptr);
  // The card's left edge is carried over into the shield's coordinates through global ones, then
  // moved 40 pixels further left, off the card.
  const QPoint leftOfCard = shield->mapFromGlobal(shown->mapToGlobal(QPoint(0, 20))) - QPoint(40, 0);
  ASSERT_TRUE(shield->rect().contains(leftOfCard));
  // Sent to the window and not to the shield, so Qt's own hit test picks the receiver. A click
  // given straight to the shield would pass even if another widget lay on top.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, shield->mapTo(window.get(), leftOfCard));
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown->showsActions());
  // The hover was taken away earlier, so closing the menu hides the button too.
  EXPECT_FALSE(shown->actionsButton()->isVisible());
  EXPECT_TRUE(taps.isEmpty());
}

TEST_F(LibraryCards, MenuEntriesByOriginAndRenameOnlyCloses) {
  auto* own = card(item(QStringLiteral("Mine")));
  EXPECT_EQ(menuTitles(own), (QStringList{QStringLiteral("Favorite"), QStringLiteral("Open"),
                                          QStringLiteral("Rename\u2026"), QStringLiteral("Save copy to disk\u2026"),
                                          QStringLiteral("—divider—"), QStringLiteral("Delete")}));
  auto* preset = card(item(QStringLiteral("Preset"), Kind::image, Origin::vornPreset));
  // Two fewer than the six entries of the user's own item, divider included, and Delete is not
  // among them.
  EXPECT_EQ(menuTitles(preset).size(), 4);
  EXPECT_FALSE(menuTitles(preset).contains(QStringLiteral("Delete")));

  own->setShowsActions(true);
  auto rows = own->menu()->findChildren<QAbstractButton*>();
  // The button is found by its accessible name, which lacks the ellipsis that the entry's title
  // carries.
  auto rename = std::find_if(rows.begin(), rows.end(),
                             [](QAbstractButton* b) { return b->accessibleName() == QStringLiteral("Rename"); });
  ASSERT_NE(rename, rows.end());
  clickCentre(*rename);
  EXPECT_FALSE(own->showsActions());
  // Choosing Rename has no effect beyond closing the menu: no delete request and no favourite.
  EXPECT_TRUE(deleted.isEmpty());
  EXPECT_TRUE(service->favoriteIDs().isEmpty());

  own->setShowsActions(true);
  // Entry 0 is Favorite in the order checked above. Its action is called directly, so the click
  // path plays no part here; settle() then lets the change arrive before the button's symbol is
  // read.
  own->menuEntries()[0].action();
  settle();
  EXPECT_TRUE(service->favoriteIDs().contains(own->item().id));
  EXPECT_EQ(own->favoriteButton()->look().symbol, QStringLiteral("heart.fill"));
}

TEST_F(LibraryCards, AccessibilityOfAPresetRefusesDelete) {
  auto* preset = card(item(QStringLiteral("Intro"), Kind::music, Origin::vornPreset), true);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(preset);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Intro, Music"));
  element->actionInterface()->doAction(QStringLiteral("Toggle Favorite"));
  settle();
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Selected, Favorite, Vorn preset"));
  // Delete is listed for a preset as well, so the refusal shows only when the action is carried
  // out: no delete request arrives.
  EXPECT_EQ(element->actionInterface()->actionNames(),
            (QStringList{QStringLiteral("Select"), QStringLiteral("Open"), QStringLiteral("Toggle Favorite"),
                         QStringLiteral("Show Actions"), QStringLiteral("Delete")}));
  element->actionInterface()->doAction(QStringLiteral("Delete"));
  EXPECT_TRUE(deleted.isEmpty());
  element->actionInterface()->doAction(QStringLiteral("Show Actions"));
  // Asked for twice on purpose: the action opens the menu and leaves an open one open, where a
  // toggle would have closed it again.
  element->actionInterface()->doAction(QStringLiteral("Show Actions"));
  EXPECT_TRUE(preset->showsActions());
}

// A picture's tile shows its file as it is now: once the file has changed on disk, however it changed, the tile
// draws the new picture by itself. It drew the picture it first read until the application started again.
TEST_F(LibraryCards, APicturesTileShowsItsFileAsItIsNowAfterEachKindOfChange) {
  const QSize size(128, 96);
  const test::ChangingPictureKind kinds[] = {test::ChangingPictureKind::jpeg, test::ChangingPictureKind::svg,
                                             test::ChangingPictureKind::dng};
  for (const test::ChangingPictureKind kind : kinds) {
    SCOPED_TRACE(test::changingPictureSuffix(kind).toStdString());
    // A new folder for each kind, so the file names and changes of one round cannot touch the
    // next.
    test::TempDir dir;
    LibraryItem picture = item(QStringLiteral("Changing"));
    const QString path = dir.write(QStringLiteral("changing.") + test::changingPictureSuffix(kind),
                                   test::changingPictureBytes(kind, size, 0));
    picture.url = QUrl::fromLocalFile(path);
    auto* shown = card(picture);
    // The version the tile's picture (fitted into the thumbnail's area, centred) shows.
    const auto tileShows = [&] {
      const QImage grabbed = shown->grab().toImage();
      const QRectF area = shown->thumbnailRect();
      // Works out where the picture lies inside the area. For example, 128 by 96 in an area of 200
      // by 120 is drawn 160 by 120, which leaves 20 free on the left and on the right. Reading the
      // free strips along with the picture would disturb the recognition.
      const QSizeF drawn = QSizeF(size).scaled(area.size(), Qt::KeepAspectRatio);
      const QRectF target(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
      // The grabbed image counts device pixels while the rectangle counts logical ones. At a ratio
      // of 2, a target at (20, 0) of 160 by 120 is cut out at (40, 0) as 320 by 240.
      const double scale = grabbed.devicePixelRatio();
      return test::shownPictureVersion(grabbed.copy(QRectF(target.topLeft() * scale, target.size() * scale).toRect()));
    };
    // The first picture has to be there before any change is made, or a later match could be the
    // first decode arriving late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileShows() == 0; }, test::kHangMilliseconds));
    // The paints the tile receives from the window, as it draws itself again.
    struct PaintCount : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the card still paints while being counted.
        return false;
      }
    } painted;
    shown->installEventFilter(&painted);
    QSignalSpy changed(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged);
    // Waits out a look at the files that is already under way, so the first change does not fall
    // into the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([] { return !MediaFileWatch::shared().isLooking(); }, test::kHangMilliseconds));
    int version = 0;
    for (const auto& c : test::kEachFileChangeInTurn) {
      SCOPED_TRACE(c.name);
      // A touched file keeps its content, so the expected version stays, yet the change must still
      // be told and the tile must still paint again.
      if (c.change != test::FileChange::touched) ++version;
      ASSERT_EQ(test::changeFile(path, c.change, test::changingPictureBytes(kind, size, version), 10), QString());
      const auto toldOfIt = [&] {
        // The watch is shared by the whole process, so only reports that name this file are
        // counted.
        return std::count_if(changed.cbegin(), changed.cend(),
                             [&](const QList<QVariant>& told) { return told.at(0).toString() == path; });
      };
      const auto told = toldOfIt();
      const int paintsBefore = painted.paints;
      // Compared with the count before and not with a fixed number, so a change that is told more
      // than once passes too.
      ASSERT_TRUE(QTest::qWaitFor([&] { return toldOfIt() > told; }, test::kHangMilliseconds))
          << "the change was not found";
      // Waited for before tileShows() is called again, because grab() makes the card paint as well
      // and would raise the count by itself.
      EXPECT_TRUE(QTest::qWaitFor([&] { return painted.paints > paintsBefore; }, test::kHangMilliseconds))
          << "the tile did not draw itself again";
      // The drawn pictures are told apart as 0 or 1, so versions alternate: version 2 must read as
      // 0 and version 3 as 1. Two neighbouring versions therefore always differ.
      EXPECT_TRUE(QTest::qWaitFor([&] { return tileShows() == version % 2; }, test::kHangMilliseconds))
          << "shows version " << tileShows();
    }
    shown->removeEventFilter(&painted);
    // The card goes before the temporary folder, which is removed at the end of the round.
    delete shown;
  }
}

// Every thread of the quick jobs' pool held until let go (or the case ends): work handed there waits, and what the
// main thread shows meanwhile is what it has without decoding anything itself.
class HeldQuickJobs {
 public:
  // Queues the holds at once, ahead of any work asked for after this.
  HeldQuickJobs() : m_threads(workpools::quickJobs().maxThreadCount()) {
    for (int i = 0; i < m_threads; ++i) {
      // The job holds its own copies of the future and the counter, so it can finish after this
      // object is gone without reaching into it.
      workpools::quickJobs().start([released = m_released, holding = m_holding] {
        ++*holding;
        released.wait();
      });
    }
  }
  ~HeldQuickJobs() { letGo(); }
  // Waits until every thread holds.
  bool allHeld() const {
    // The wait keeps handling events, so the main thread's other work goes on meanwhile. It gives
    // false when the time runs out.
    return QTest::qWaitFor([&] { return *m_holding == m_threads; }, test::kHangMilliseconds);
  }
  void letGo() {
    // A promise accepts one value and throws on a second. The exchange turns later calls into
    // nothing, so letGo() followed by the destructor is fine.
    if (!std::exchange(m_let, true)) m_release.set_value();
  }

 private:
  std::promise<void> m_release;
  // Taken from m_release, so it has to be declared after it. A shared future lets every held
  // thread wait on the one promise.
  std::shared_future<void> m_released = m_release.get_future().share();
  std::shared_ptr<std::atomic<int>> m_holding = std::make_shared<std::atomic<int>>(0);
  int m_threads;
  bool m_let = false;
};

// A tile never decodes on the main thread: with the pool of quick jobs busy, a tile asking for its picture the first
// time draws its placeholder, and after its file changed it draws the picture it had, not an empty tile, until the new
// state's decode has run there. It decoded its file inside its paint, on the main thread, which waited for it.
TEST_F(LibraryCards, ATilesPictureDecodesOffTheMainThreadAndTheEarlierOneStaysUntilTheNewOneIsThere) {
  const QSize size(128, 96);
  test::TempDir dir;
  LibraryItem picture = item(QStringLiteral("Changing"));
  const QString path =
      dir.write(QStringLiteral("changing.png"), test::changingPictureBytes(test::ChangingPictureKind::png, size, 0));
  picture.url = QUrl::fromLocalFile(path);
  // Built in place because the class can be neither copied nor moved. Being optional, it can be
  // emptied and filled again for the second half of the test.
  std::optional<HeldQuickJobs> held(std::in_place);
  ASSERT_TRUE(held->allHeld());
  // Made once the pool is full, so the decode this card asks for has to queue behind the holds.
  auto* shown = card(picture);
  const auto tileShows = [&] {
    const QImage grabbed = shown->grab().toImage();
    const QRectF area = shown->thumbnailRect();
    const QSizeF drawn = QSizeF(size).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    const double scale = grabbed.devicePixelRatio();
    return test::shownPictureVersion(grabbed.copy(QRectF(target.topLeft() * scale, target.size() * scale).toRect()));
  };
  // Here -1 means that no version was recognised in the tile.
  EXPECT_EQ(tileShows(), -1) << "the tile decoded its picture on the main thread";
  held->letGo();
  // Emptied as well as let go, because the handler connected below takes the pool again only when
  // held has no value.
  held.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tileShows() == 0; }, test::kHangMilliseconds)) << tileShows();

  // The pool is held from the moment the change is told (the watch's look has ended by then), before the tile, which
  // heard first, has painted again.
  QObject hearing;
  // The context object is declared after the variables the handler refers to, so the connection
  // ends before they do.
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing, [&](const QString& changed) {
    if (changed == path && !held) held.emplace();
  });
  ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace,
                             test::changingPictureBytes(test::ChangingPictureKind::png, size, 1), 10),
            QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.has_value(); }, test::kHangMilliseconds)) << "the change was not found";
  // A filled optional only says that the holds are queued. The tile is checked once they occupy
  // every thread, so its new decode cannot slip through.
  ASSERT_TRUE(held->allHeld());
  EXPECT_EQ(tileShows(), 0) << "the tile did not keep its earlier picture while the new one decodes";
  // Destroying the holds releases the threads, and the waiting decode can run.
  held.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tileShows() == 1; }, test::kHangMilliseconds)) << tileShows();
  delete shown;
}

TEST_F(LibraryCards, TextPreviewShowsAtMostItsFirstCharactersInFourLines) {
  LibraryItem note = item(QStringLiteral("Note"), Kind::text);
  QString body;
  // 60 times three characters put the first z at character 181. The first 120 characters are 40
  // repeats of "wd ", so a z in a line means that text far past the limit was laid out.
  for (int index = 0; index < 60; ++index) body += QStringLiteral("wd ");
  body += QString(120, QLatin1Char('z'));
  note.textBody = body;  // 300 characters
  auto* shown = card(note);
  const QStringList lines = shown->textPreviewLines();
  EXPECT_LE(lines.size(), 4);
  EXPECT_FALSE(lines.join(QString()).contains(QLatin1Char('z'))) << "nothing past the first 120 characters is laid out";
}

TEST_F(LibraryCards, ClicksReportTheirModifiers) {
  auto* shown = card(item(QStringLiteral("Still")));
  // With both modifiers held Shift wins, and the tap counts as a range.
  click(shown, QPoint(60, 60), Qt::ShiftModifier | Qt::ControlModifier);
  click(shown, QPoint(60, 60), Qt::ControlModifier);
  click(shown, QPoint(2, 2));  // the margin around the tile is not the card
  EXPECT_EQ(taps, (QList<LibraryItemCardTapEvent>{LibraryItemCardTapEvent::shiftRange,
                                                  LibraryItemCardTapEvent::commandToggle}));
}

TEST_F(LibraryCards, GridColumnsAndLazyCards) {
  QList<LibraryItem> items;
  // Far more items than fit into the window, so building every card would show in the count below.
  for (int index = 0; index < 1000; ++index) items.append(item(QStringLiteral("item %1").arg(index)));
  auto selection = VornFoundation::Binding<QSet<QUuid>>::stored({});
  auto anchor = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
  auto* grid = place(new LibraryGrid({selection, anchor, {}, service.get()}));
  grid->setItems(items);
  // Columns are at least 200 wide with 12 between them, so n columns need 212n - 12 of the width
  // less 32. At a width of 1000, (1000 - 32 + 12) / 212 gives 4: four need 836 of the 968 left,
  // and five would need 1048.
  EXPECT_EQ(grid->columnCount(), (grid->viewport()->width() - 32 + 12) / 212);
  EXPECT_GE(grid->columnWidth(), 200);
  EXPECT_LE(grid->columnWidth(), 240);
  // The extra 1 belongs to QRect, whose right() is left() + width() - 1.
  EXPECT_EQ(grid->tileRect(1).left() - grid->tileRect(0).right() - 1, 12);
  // The tile at index columnCount() is the first of the second row, so its top is 16 of inset, one
  // tile of 166 and a gap of 12: 194.
  EXPECT_EQ(grid->tileRect(grid->columnCount()).top(), 16 + 166 + 12);
  // Fewer than ten rows of cards stand for the 1000 items; with four columns that is under 40.
  EXPECT_LT(grid->builtCardCount(), 10 * grid->columnCount());

  // The plain click sets the anchor and the Shift click selects from there, so item 2 is selected
  // without having been clicked.
  click(grid->cardFor(items[1].id), QPoint(40, 40));
  click(grid->cardFor(items[3].id), QPoint(40, 40), Qt::ShiftModifier);
  EXPECT_EQ(selection.get(), (QSet<QUuid>{items[1].id, items[2].id, items[3].id}));
  EXPECT_TRUE(grid->cardFor(items[2].id)->isSelected());

  // Empty space below the last column's inset changes nothing.
  const QSet<QUuid> before = selection.get();
  // The point (4, 4) lies within the inset of 16 and so on no tile. Going through the window
  // leaves it to Qt which widget the click reaches.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, grid->viewport()->mapTo(window.get(), QPoint(4, 4)));
  EXPECT_EQ(selection.get(), before);
  EXPECT_EQ(anchor.get(), items[1].id);

  LibraryItemCard* first = grid->cardFor(items[0].id);
  first->setShowsActions(true);
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  EXPECT_NE(grid->cardFor(items[999].id), nullptr);
  // An item scrolled out of view has no card. The pointer in first is still read on the next line,
  // which relies on the grid keeping the card object.
  EXPECT_EQ(grid->cardFor(items[0].id), nullptr);
  EXPECT_FALSE(first->showsActions()) << "a card leaving the view takes its menu with it";

  // Scrolled back, the items show as new cards would: unselected ones plain, the selection kept.
  grid->verticalScrollBar()->setValue(0);
  LibraryItemCard* again = grid->cardFor(items[2].id);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isSelected());
  EXPECT_EQ(again->item().id, items[2].id);
  EXPECT_EQ(again->objectName(), QStringLiteral("library.grid.item.") + LibraryItemText::identifier(items[2].id));
  EXPECT_FALSE(grid->cardFor(items[0].id)->isSelected());
  // The menu that was open on this item before scrolling does not come back with it.
  EXPECT_FALSE(grid->cardFor(items[0].id)->showsActions());
}

TEST_F(LibraryCards, AReusedCardTakesTheControlsOfItsNewKind) {
  auto* shown = card(item(QStringLiteral("Clip"), Kind::video));
  ASSERT_NE(shown->videoPreviewButton(), nullptr);
  hover(shown, shown->tileRect().center().toPoint());
  // Hover and an open menu are both put on the card first, to show that reuse() carries neither
  // over to the next item.
  shown->setShowsActions(true);
  LibraryItemCard::Options options;
  options.item = item(QStringLiteral("Still"));
  shown->reuse(std::move(options));
  EXPECT_EQ(shown->videoPreviewButton(), nullptr);
  EXPECT_FALSE(shown->isHovered());
  EXPECT_FALSE(shown->showsActions());
  EXPECT_FALSE(shown->actionsButton()->isVisible());
  // Back to a video: the preview button must return after the still item took it away, so its
  // removal is not final.
  LibraryItemCard::Options video;
  video.item = item(QStringLiteral("Other clip"), Kind::video);
  shown->reuse(std::move(video));
  ASSERT_NE(shown->videoPreviewButton(), nullptr);
  EXPECT_TRUE(shown->videoPreviewButton()->objectName().endsWith(QStringLiteral(".videoPreview")));
}

TEST_F(LibraryCards, DeleteFromTheMenuOfAGridCardRemovesTheCard) {
  QList<LibraryItem> items{item(QStringLiteral("Keep")), item(QStringLiteral("Drop"))};
  // Declared ahead of the grid itself, since the callback refers to it and runs only after it has
  // been assigned.
  LibraryGrid* grid = nullptr;
  LibraryGrid::Options options;
  options.selection = VornFoundation::Binding<QSet<QUuid>>::stored({});
  options.anchorID = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
  options.onRequestDelete = [&](const LibraryItem& gone) {
    items.removeIf([&](const LibraryItem& one) { return one.id == gone.id; });
    // Runs while the click on the card's own menu is still being handled, so the grid drops that
    // card in the middle of its event.
    grid->setItems(items);
  };
  options.service = service.get();
  grid = place(new LibraryGrid(std::move(options)));
  grid->setItems(items);
  // Copied before the deletion, because items[1] no longer exists afterwards.
  const QUuid dropped = items[1].id;
  LibraryItemCard* card = grid->cardFor(dropped);
  ASSERT_NE(card, nullptr);
  card->setShowsActions(true);
  auto rows = card->menu()->findChildren<QAbstractButton*>();
  auto remove = std::find_if(rows.begin(), rows.end(),
                             [](QAbstractButton* b) { return b->accessibleName() == QStringLiteral("Delete"); });
  ASSERT_NE(remove, rows.end());
  clickCentre(*remove);
  // Widgets given up with deleteLater() wait for the event loop; this carries the deletions out
  // now, so the lookups below run after them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(grid->cardFor(dropped), nullptr);
  EXPECT_EQ(items.size(), 1);
  EXPECT_NE(grid->cardFor(items[0].id), nullptr);
}

}  // namespace
}  // namespace vorn::test
