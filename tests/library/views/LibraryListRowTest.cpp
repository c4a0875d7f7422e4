/*
 * Drives the list's rows and the list itself through clicks, hover and accessibility actions. Rows
 * report deletes and taps through callbacks that append to the fixture's lists, while favorites
 * and previews go through the shared service, which is how one row's preview can end another's.
 * The last test covers the list as a whole: which row class an item gets, which rows exist at a
 * scroll position, and how clicks change the selection and anchor bindings.
 */
#include "LibraryViewsFixture.h"

#include "library/views/LibraryList.h"
#include "library/views/LibraryListRow.h"
#include "library/views/LibraryViewParts.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollBar>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

class LibraryRows : public LibraryViewsFixture {
 protected:
  // Builds either row class from the same options, so a test differs only in the type it names.
  // The minimum width of 800 leaves room for all columns and for clicks at fixed points.
  template <typename Row>
  Row* row(const LibraryItem& shown, bool selected = false) {
    LibraryListRow::Options options;
    options.item = shown;
    options.isSelected = selected;
    options.onRequestDelete = [this](const LibraryItem& item) { deleted.append(item.name); };
    options.onTap = [this](LibraryItemCardTapEvent event) { taps.append(event); };
    options.service = service.get();
    auto* made = new Row(std::move(options));
    made->setMinimumWidth(800);
    return place(made);
  }
  // Reads the value as a screen reader would get it, through the accessibility interface and not a
  // getter of the row.
  static QString valueOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
  }
  static void perform(QWidget* widget, const QString& action) {
    QAccessible::queryAccessibleInterface(widget)->actionInterface()->doAction(action);
  }

  QStringList deleted;
  QList<LibraryItemCardTapEvent> taps;
};

TEST_F(LibraryRows, DescribeThemselvesWithTheirStateAndActions) {
  LibraryItem song = stored(QStringLiteral("Theme.mp3"), Kind::music);
  song.duration = 59.5;
  // A size of zero has to read as a dash in the value below, while 59.5 seconds reads 1:00.
  song.fileSize = 0;
  auto* audio = row<LibraryAudioRow>(song, true);
  EXPECT_EQ(audio->objectName(), QStringLiteral("library.list.item.") + LibraryItemText::identifier(song.id));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(audio);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Theme.mp3, Music"));
  EXPECT_EQ(element->text(QAccessible::Value),
            QStringLiteral("Selected, Not favorite, Paused, Duration 1:00, Size \u2014, Added ") + audio->dateText());
  EXPECT_EQ(element->actionInterface()->actionNames(),
            (QStringList{QStringLiteral("Select"), QStringLiteral("Open"), QStringLiteral("Toggle Favorite"),
                         QStringLiteral("Toggle Preview"), QStringLiteral("Delete")}));

  LibraryItem note = item(QStringLiteral("Note"), Kind::text);
  auto* standard = row<LibraryStandardRow>(note);
  perform(standard, QStringLiteral("Toggle Favorite"));
  // The toggle's effect is read only after settling, because the row's text follows the changed
  // favorite state.
  settle();
  // "Not selected, Favorite" is exactly 22 characters, so the duration, size and date after it do
  // not matter here.
  EXPECT_EQ(valueOf(standard).left(22), QStringLiteral("Not selected, Favorite"));
  EXPECT_EQ(standard->findChild<QWidget*>(standard->objectName() + QStringLiteral(".favorite"))->accessibleName(),
            QStringLiteral("Unfavorite Note"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(standard)->actionInterface()->actionNames(),
            (QStringList{QStringLiteral("Select"), QStringLiteral("Open"), QStringLiteral("Toggle Favorite"),
                         QStringLiteral("Delete")}));
}

// The button needs both a deletable origin and the pointer over the row, whereas the accessibility
// action looks at the origin alone. An import without hover therefore ignores the button and still
// deletes through the action.
TEST_F(LibraryRows, DeleteWorksOnlyUnderThePointerAndNeverForPresets) {
  struct Case {
    Origin origin;
    bool hovered;
    bool buttonDeletes;
    bool actionDeletes;
  };
  const std::vector<Case> cases = {
      {Origin::userImport, true, true, true},
      {Origin::userImport, false, false, true},
      {Origin::vornPreset, true, false, false},
      {Origin::vornPreset, false, false, false},
  };
  for (const Case& c : cases) {
    deleted.clear();
    auto* shown = row<LibraryStandardRow>(item(QStringLiteral("Still"), Kind::image, c.origin));
    shown->setHovered(c.hovered);
    auto* trash = shown->findChild<QAbstractButton*>(shown->objectName() + QStringLiteral(".delete"));
    // The button exists in all four cases, also for presets, so a missing delete means that the
    // click was refused.
    ASSERT_NE(trash, nullptr);
    clickCentre(trash);
    EXPECT_EQ(deleted.size(), c.buttonDeletes ? 1 : 0) << int(c.origin) << c.hovered;
    // Emptied again so that the action is counted apart from the button click.
    deleted.clear();
    perform(shown, QStringLiteral("Delete"));
    EXPECT_EQ(deleted.size(), c.actionDeletes ? 1 : 0) << int(c.origin) << c.hovered;
    delete shown;
  }
}

// Previews are exclusive: starting the second row stops the first without a click on it. The first
// row must then drop its progress track, its pause symbol and its extra height together.
TEST_F(LibraryRows, PlayTogglesThePreviewAndAnotherRowsPreviewTakesTheBar) {
  auto* first = row<LibraryAudioRow>(stored(QStringLiteral("a.wav"), Kind::audio));
  auto* second = row<LibraryAudioRow>(stored(QStringLiteral("b.wav"), Kind::audio));
  EXPECT_TRUE(first->progressTrack().isEmpty());

  clickCentre(first->previewButton());
  EXPECT_TRUE(first->isPlaying());
  // A playing row grows by 9 pixels, from 44 to 53, and returns to 44 when its preview ends.
  EXPECT_EQ(first->height(), 53);
  EXPECT_EQ(first->previewButton()->look().symbol, QStringLiteral("pause.fill"));
  EXPECT_EQ(first->progressFill().width(), 2) << "the fill keeps a visible sliver at the start";

  clickCentre(second->previewButton());
  EXPECT_FALSE(first->isPlaying());
  EXPECT_TRUE(first->progressTrack().isEmpty());
  EXPECT_EQ(first->height(), 44);
  EXPECT_EQ(first->previewButton()->look().symbol, QStringLiteral("play.fill"));
  EXPECT_TRUE(second->isPlaying());

  clickCentre(second->previewButton());
  EXPECT_FALSE(second->isPlaying());
}

// Shift wins when Control is held as well, and Alt alone counts as a plain click.
TEST_F(LibraryRows, ClicksReportTheirModifiers) {
  auto* shown = row<LibraryStandardRow>(item(QStringLiteral("Still")));
  click(shown, QPoint(200, 20));
  click(shown, QPoint(200, 20), Qt::ControlModifier);
  click(shown, QPoint(200, 20), Qt::ShiftModifier | Qt::ControlModifier);
  click(shown, QPoint(200, 20), Qt::AltModifier);
  EXPECT_EQ(taps,
            (QList<LibraryItemCardTapEvent>{LibraryItemCardTapEvent::plain, LibraryItemCardTapEvent::commandToggle,
                                            LibraryItemCardTapEvent::shiftRange, LibraryItemCardTapEvent::plain}));
}

TEST_F(LibraryRows, ListBuildsTheRowKindPerItemAndOnlyNearTheView) {
  QList<LibraryItem> items;
  for (int index = 0; index < 400; ++index) {
    // Even indexes are videos and get the standard row; odd ones are music and get the audio row.
    items.append(item(QStringLiteral("item %1").arg(index), index % 2 ? Kind::music : Kind::video));
  }
  // The test keeps both bindings and reads back from them what the list writes on a click.
  auto selection = VornFoundation::Binding<QSet<QUuid>>::stored({});
  auto anchor = VornFoundation::Binding<std::optional<QUuid>>::stored(std::nullopt);
  auto* list = place(new LibraryList({selection, anchor, {}, service.get()}));
  list->setItems(items);
  EXPECT_EQ(list->header()->objectName(), QStringLiteral("library.list.header"));
  // A loose bound, since the number depends on the view height; it only has to stay far below 400.
  EXPECT_LT(list->builtRowCount(), 40);
  EXPECT_NE(qobject_cast<LibraryStandardRow*>(list->rowFor(items[0].id)), nullptr);
  EXPECT_NE(qobject_cast<LibraryAudioRow*>(list->rowFor(items[1].id)), nullptr);
  EXPECT_EQ(list->rowFor(items[399].id), nullptr);

  click(list->rowFor(items[2].id), QPoint(300, 20));
  // The plain click on item 2 sets the anchor. The Shift click on item 5 selects 2 through 5 and
  // leaves the anchor at 2, so a further range would start from the same item.
  click(list->rowFor(items[5].id), QPoint(300, 20), Qt::ShiftModifier);
  EXPECT_EQ(selection.get(), (QSet<QUuid>{items[2].id, items[3].id, items[4].id, items[5].id}));
  EXPECT_EQ(anchor.get(), items[2].id);
  EXPECT_TRUE(list->rowFor(items[4].id)->isSelected());

  list->body()->verticalScrollBar()->setValue(list->body()->verticalScrollBar()->maximum());
  EXPECT_NE(list->rowFor(items[399].id), nullptr);
  // Rows that scroll far out of view are no longer found, so look a row up again after scrolling
  // instead of keeping its pointer.
  EXPECT_EQ(list->rowFor(items[0].id), nullptr);
}

}  // namespace
}  // namespace vorn::test
