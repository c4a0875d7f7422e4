/*
 * Checks the widgets through which a user attaches cards to a generation draft: the staging chip,
 * the attachment tiles and their grid, the frame slot, the section around them and the cue shown
 * while picking. Cards are made in memory, and only some get a file, which the fixture's resolver
 * finds by asset id. The widgets report clicks through callbacks that the tests count, and take
 * new state through set. Pictures arrive some time after set, so the tests wait for a state
 * instead of reading it at once.
 */
#include "GenerationViewFixture.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ReduceMotion.h"
#include "generation/views/GenerationAttachmentTile.h"
#include "generation/views/GenerationAttachmentsSection.h"
#include "generation/views/GenerationPickActiveCue.h"
#include "generation/views/InputSelectionChip.h"
#include "generation/views/VideoFrameSlot.h"
#include "model/JsonCoding.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>

namespace vorn {
namespace {

using Status = InputSelectionChip::StatusText;
using R = Status::Role;

// Gives every card a fresh id and a separate asset id, so a widget that mixed the two up would
// fail the lookups below. No file stands behind the asset unless imageOnDisk or movieOnDisk adds
// one.
CanvasCard inputCard(CardKind kind, const QString& label = QStringLiteral("Card")) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = label;
  return card;
}

QColor light() { return Palette::srgb(0.929, 0.910, 0.878); }
QColor muted() { return Palette::srgb(0.725, 0.694, 0.655); }
QColor cancel() { return InputSelectionChip::defaultCancelColor(); }

TEST(InputSelectionChipStatus, TellsWhatIsStagedAndWarnsAtTheImageCapacity) {
  const CanvasCard imageA = inputCard(CardKind::image), imageB = inputCard(CardKind::image);
  const CanvasCard imageC = inputCard(CardKind::image), text = inputCard(CardKind::text);
  const QList<CanvasCard> cards = {imageA, imageB, imageC, text};
  const QUuid deleted = QUuid::createUuid();
  // A capacity of -1 stands for no limit, and with 0 the chip counts text cards instead of
  // references. Only a frame pick sets videoFrameTarget.
  const auto mode = [](int capacity, QList<QUuid> picked, QSet<CardKind> kinds = {CardKind::image, CardKind::text},
                       bool frame = false) {
    InputSelectionMode value;
    value.acceptedInputKinds = std::move(kinds);
    value.imageCapacity = capacity;
    value.picked = std::move(picked);
    if (frame) value.videoFrameTarget = InputSelectionMode::VideoFrameTarget::startFrame;
    return value;
  };
  // For references the total counts every picked id, but the warning compares only images found
  // among the cards with the capacity. Two images and a text card at capacity 2 read 3 with "max
  // 2" in the cancel colour, while one deleted card at capacity 1 reads a plain 1, since no image
  // is found for it. At capacity 0 only found text cards count, so a deleted card and a text card
  // together read 1.
  const struct {
    const char* name;
    InputSelectionMode mode;
    QList<Status> texts;
  } cases[] = {
      {"nothing staged", mode(2, {}), {{"Click cards to add", R::small, muted()}}},
      {"one image", mode(2, {imageA.id}), {{"1", R::count, light()}, {"reference staged", R::small, muted()}}},
      {"the capacity reached",
       mode(2, {imageA.id, imageB.id}),
       {{"2", R::count, cancel()}, {"references staged", R::small, muted()}, {"· max 2", R::small, cancel()}}},
      {"a text card beyond it",
       mode(2, {imageA.id, imageB.id, text.id}),
       {{"3", R::count, cancel()}, {"references staged", R::small, muted()}, {"· max 2", R::small, cancel()}}},
      {"no limit",
       mode(-1, {imageA.id, imageB.id, imageC.id}),
       {{"3", R::count, light()}, {"references staged", R::small, muted()}}},
      {"capacity 0 counts text cards", mode(0, {text.id}), {{"1", R::count, light()}, {"text card", R::small, muted()}}},
      {"a deleted card counts in the total only",
       mode(1, {deleted}),
       {{"1", R::count, light()}, {"reference staged", R::small, muted()}}},
      {"deleted cards are no text cards",
       mode(0, {deleted, text.id}, {CardKind::text}),
       {{"1", R::count, light()}, {"text card", R::small, muted()}}},
      {"a frame", mode(1, {imageA.id}, {CardKind::image, CardKind::video}, true),
       {{"1", R::count, cancel()}, {"/ 1", R::plainCount, muted()}, {"frame", R::small, muted()}}},
      {"a frame not yet picked", mode(1, {}, {CardKind::image}, true), {{"Click cards to add", R::small, muted()}}},
      {"other kinds", mode(-1, {imageA.id}, {CardKind::video}), {{"1 selected", R::plainCount, light()}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputSelectionChip::statusTexts(c.mode, cards, cancel()), c.texts) << c.name;
  }
}

class GenerationInputViews : public GenerationViewFixture {
 protected:
  // A resolver over files written into the test's folder.
  GenerationAssetResolver resolver() {
    // Looks the table up at call time, so files added after a widget received the resolver are
    // found too, which the tile picture test depends on. An asset without an entry gives nullopt.
    // The lambda holds the fixture's this pointer and must not be called after the fixture is
    // gone.
    return [this](const QUuid& assetID) -> std::optional<QUrl> {
      const auto found = files.constFind(assetID);
      return found == files.cend() ? std::nullopt : std::optional(QUrl::fromLocalFile(*found));
    };
  }
  CanvasCard imageOnDisk(QSize size = {640, 360}) {
    CanvasCard card = inputCard(CardKind::image, QStringLiteral("Harbour"));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir.path(uuidText(card.assetID) + QStringLiteral(".png"));
    // A failed save is an EXPECT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(image.save(path));
    files.insert(card.assetID, path);
    return card;
  }
  // The file exists and resolves, but its 4096 bytes of value 1 are no picture, so decoding it
  // yields nothing.
  CanvasCard movieOnDisk() {
    CanvasCard card = inputCard(CardKind::video, QStringLiteral("Pier"));
    files.insert(card.assetID, dir.write(uuidText(card.assetID) + QStringLiteral(".mp4"), QByteArray(4096, '\x01')));
    return card;
  }

  test::TempDir dir;
  QHash<QUuid, QString> files;
};

TEST_F(GenerationInputViews, TheChipsButtonsOnlyCallBack) {
  int cancels = 0, confirms = 0;
  auto* chip = place(new InputSelectionChip([&] { ++cancels; }, [&] { ++confirms; }));
  InputSelectionMode mode;
  mode.acceptedInputKinds = {CardKind::image};
  mode.imageCapacity = 1;
  const CanvasCard image = inputCard(CardKind::image);
  const int narrow = chip->sizeHint().width();
  mode.picked = {image.id};
  chip->set(mode, {image});
  // A longer status widens the chip at once, so the row that places it never cuts Done off.
  EXPECT_GT(chip->sizeHint().width(), narrow);
  QStringList shown;
  // Only visible labels count, and findChildren returns them in child order, so this checks the
  // order of the pieces as well as their text.
  for (QLabel* label : chip->findChildren<QLabel*>()) {
    if (label->isVisible()) shown << label->text();
  }
  EXPECT_EQ(shown, (QStringList{"1", "reference staged", "· max 1"}));
  clickCentre(chip->cancelButton());
  clickCentre(chip->confirmButton());
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(confirms, 1);
}

TEST_F(GenerationInputViews, TilesShowTheirCardsInDraftOrderNamedByTheUpperCaseId) {
  const CanvasCard first = imageOnDisk(), second = inputCard(CardKind::stickyNote, QStringLiteral("Note"));
  const CanvasCard movie = movieOnDisk();
  auto* grid = place(new GenerationAttachmentTileGrid(resolver()));
  // Three tiles of 96 leave 300 - 288 = 12 points for two gaps of 6, so the second column starts
  // at 96 + 6 = 102.
  grid->setFixedWidth(300);
  QList<QUuid> removed;
  // Four ids go in and three tiles come out: the second id belongs to no card and is skipped
  // without leaving a gap. The cards are passed in another order, so the tiles can only be
  // following the ids.
  grid->set({second.id, QUuid::createUuid(), first.id, movie.id}, {first, movie, second},
            [&](const QUuid& id) { removed << id; });
  ASSERT_EQ(grid->tiles().size(), 3);
  EXPECT_EQ(grid->tiles()[0]->card().id, second.id);
  EXPECT_EQ(grid->tiles()[1]->card().id, first.id);
  GenerationAttachmentTile* tile = find<GenerationAttachmentTile>(QStringLiteral("generation-attached-input-") +
                                                                  first.id.toString(QUuid::WithoutBraces).toUpper());
  ASSERT_EQ(tile, grid->tiles()[1]);
  EXPECT_EQ(tile->accessibleName(), QStringLiteral("Attached input Harbour"));
  EXPECT_EQ(grid->tiles()[0]->accessibilityValue(), QStringLiteral("Text"));
  // Three columns of 96 in 300 points.
  EXPECT_EQ(tile->geometry(), QRect(102, 0, 96, 96));

  // The picture comes scaled from the shared cache; a movie and a note keep their symbols.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tile->hasPicture(); }, test::kHangMilliseconds));
  // Runs answers that are already queued, so a picture wrongly given to the other tiles has a
  // chance to show up before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(grid->tiles()[0]->hasPicture());
  EXPECT_FALSE(grid->tiles()[2]->hasPicture());

  // The remove button shows while hovered and hands back the card's id.
  EXPECT_FALSE(tile->removeButton()->isVisible());
  tile->setHovered(true);
  ASSERT_TRUE(tile->removeButton()->isVisible());
  EXPECT_EQ(tile->removeButton()->objectName(),
            QStringLiteral("generation-attached-input-remove-") + uuidText(first.id));
  clickCentre(tile->removeButton());
  tile->performAccessibilityAction(QStringLiteral("Remove"));
  EXPECT_EQ(removed, (QList<QUuid>{first.id, first.id}));

  // Without a remove action there is no button and the action does nothing.
  grid->set({first.id}, {first}, {});
  ASSERT_EQ(grid->tiles().size(), 1);
  grid->tiles()[0]->setHovered(true);
  EXPECT_FALSE(grid->tiles()[0]->removeButton()->isVisible());
  grid->tiles()[0]->performAccessibilityAction(QStringLiteral("Remove"));
  // Still the two removals from before, so the action was ignored rather than calling an empty
  // function.
  EXPECT_EQ(removed.size(), 2);
}

TEST_F(GenerationInputViews, ATilesPictureFollowsItsCurrentAsset) {
  // Scaled to a width of 240 this one would be 240 by 135, so the square size expected below tells
  // the second asset's picture from it.
  CanvasCard card = imageOnDisk({1600, 900});
  auto* grid = place(new GenerationAttachmentTileGrid(resolver()));
  grid->set({card.id}, {card}, {});
  GenerationAttachmentTile* tile = grid->tiles().first();
  // The asset changes before the first picture arrives: only the new asset's picture is shown.
  const CanvasCard other = imageOnDisk({300, 300});
  // The card keeps its id and changes only its asset, so the grid keeps the tile, which must then
  // load a new picture.
  card.assetID = other.assetID;
  grid->set({card.id}, {card}, {});
  EXPECT_FALSE(tile->hasPicture());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->hasPicture(); }, test::kHangMilliseconds));
  // The first asset's decode lands too, and is dropped: once no decode of the tile is left waiting for its answer,
  // nothing can replace the picture any more.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return tile->findChildren<QFutureWatcherBase*>().isEmpty(); }, test::kHangMilliseconds));
  // Read scaled to cover the widest tile (120 points, twice over for a 2:1 picture), never at full size.
  EXPECT_EQ(tile->picture()->size(), QSize(240, 240));
  card.assetID = imageOnDisk({1200, 800}).assetID;
  grid->set({card.id}, {card}, {});
  // A leftover picture would end this wait at once, and the next check would then read 240 by 240.
  // The two lines together therefore also prove that the old picture is dropped when the asset
  // changes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->hasPicture(); }, test::kHangMilliseconds));
  EXPECT_EQ(tile->picture()->size(), QSize(240, 160));
  // Every set used the same card id, so the tile must have been reused; the pointer taken after
  // the first set relies on that.
  EXPECT_EQ(grid->tiles().first(), tile);
}

TEST_F(GenerationInputViews, AFrameSlotStartsPicksOnlyWhileEmptyAndNeverSpinsForEver) {
  int selects = 0, removes = 0;
  auto* slot = place(new VideoFrameSlot(QStringLiteral("End frame"), QStringLiteral("stop.fill"), [&] { ++selects; },
                                        [&] { ++removes; }, resolver()));
  ASSERT_EQ(find(QStringLiteral("generation-video-frame-end-frame")), slot->tile());
  EXPECT_EQ(slot->tile()->accessibleName(), QStringLiteral("End frame video frame"));
  EXPECT_EQ(slot->face(), VideoFrameSlot::Face::empty);
  EXPECT_EQ(slot->tile()->accessibilityValue(), QStringLiteral("Empty"));
  clickCentre(slot->tile());
  EXPECT_EQ(selects, 1);

  // A chosen card that is not on the canvas, or whose file is no picture, ends without a spinner.
  const CanvasCard movie = movieOnDisk();
  // One id is tried twice: first with no card of that id, so nothing can be resolved, then with
  // the movie card, whose file resolves but holds no picture. Both have to end on the unavailable
  // face.
  const struct {
    const char* name;
    QList<CanvasCard> cards;
  } failures[] = {{"a missing card", {}}, {"a movie file", {movie}}};
  for (const auto& c : failures) {
    slot->set(movie.id, c.cards);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return slot->face() == VideoFrameSlot::Face::unavailable; }, test::kHangMilliseconds))
        << c.name;
    EXPECT_FALSE(slot->findChild<QWidget*>(QStringLiteral("generation-video-frame-progress"))->isVisible()) << c.name;
    EXPECT_EQ(slot->tile()->accessibilityValue(), QStringLiteral("Attached"));
    // Clear of the remove button that a hovered, filled tile centres.
    click(slot->tile(), QPoint(4, 4));
    // Still the 1 from the empty slot: a filled tile ignores the press, so another pick needs the
    // frame removed first.
    EXPECT_EQ(selects, 1) << c.name;
  }
  // Remove still works on a hovered, filled tile.
  slot->setHovered(true);
  ASSERT_TRUE(slot->removeButton()->isVisible());
  EXPECT_EQ(slot->removeButton()->objectName(), QStringLiteral("generation-video-frame-remove-end-frame"));
  clickCentre(slot->removeButton());
  EXPECT_EQ(removes, 1);
  // The remove button sits on top of the tile, and its click must not also reach the tile below.
  EXPECT_EQ(selects, 1);

  // An image shows its picture; the owner clearing the frame brings the empty face back.
  const CanvasCard image = imageOnDisk();
  slot->set(image.id, {image});
  EXPECT_TRUE(QTest::qWaitFor([&] { return slot->face() == VideoFrameSlot::Face::picture; }, test::kHangMilliseconds));
  slot->set(std::nullopt, {image});
  EXPECT_EQ(slot->face(), VideoFrameSlot::Face::empty);
}

TEST_F(GenerationInputViews, TheSectionShowsTheBlockOfTheDraftsKind) {
  GenerationAttachmentsActions actions;
  int picks = 0;
  actions.beginReferencePick = [&] { ++picks; };
  auto* section = place(new GenerationAttachmentsSection(actions, resolver()));
  // Takes hidden labels too, so a header without a badge must hold no badge label at all by the
  // time set returns.
  const auto headerTexts = [section] {
    QStringList texts;
    for (QLabel* label : section->header()->findChildren<QLabel*>()) texts << label->text();
    return texts;
  };
  const CanvasCard a = inputCard(CardKind::image), b = inputCard(CardKind::image);

  // A video model without frames or references: only the header, empty; attached cards still show.
  GenerationAttachmentsInput video;
  video.hasDraft = true;
  video.kind = CardKind::video;
  section->set(video);
  EXPECT_EQ(headerTexts(), QStringList{"FRAMES"});
  EXPECT_FALSE(section->startFrameSlot()->isVisible());
  EXPECT_FALSE(section->endFrameSlot()->isVisible());
  EXPECT_FALSE(section->attachInputsButton()->isVisible());
  EXPECT_FALSE(section->grid()->isVisible());
  // The third id has no card. It still counts in the button's "Attach (3)", while the grid has
  // cards for only two.
  video.attachedIDs = {a.id, b.id, QUuid::createUuid()};
  video.cards = {a, b};
  video.takesReferences = true;
  video.takesEndFrame = true;
  section->set(video);
  EXPECT_TRUE(section->grid()->isVisible());
  // Each slot answers to its own flag: only takesEndFrame was set, so the start slot stays hidden.
  EXPECT_FALSE(section->startFrameSlot()->isVisible());
  EXPECT_TRUE(section->endFrameSlot()->isVisible());
  ASSERT_TRUE(section->attachInputsButton()->isVisible());
  EXPECT_EQ(section->attachInputsButton()->text(), QStringLiteral("Attach (3)"));
  EXPECT_EQ(GenerationAttachmentsSection::attachButtonTitle(true, 0), QStringLiteral("Attach"));
  EXPECT_EQ(GenerationAttachmentsSection::attachButtonTitle(false, 3), QStringLiteral("Attach"));

  // References: the badge counts every attached id, cards or not.
  GenerationAttachmentsInput image;
  image.hasDraft = true;
  image.attachedIDs = {a.id, b.id, QUuid::createUuid()};
  image.cards = {a, b};
  section->set(image);
  EXPECT_EQ(headerTexts(), (QStringList{"REFERENCES", "3"}));
  EXPECT_TRUE(section->grid()->isVisible());
  EXPECT_FALSE(section->emptyState()->isVisible());
  EXPECT_TRUE(section->addReferencesButton()->isVisible());

  // An audio draft with nothing attached: no badge, the empty state in its words, and a tap starts picking.
  GenerationAttachmentsInput audio;
  audio.hasDraft = true;
  audio.kind = CardKind::audio;
  section->set(audio);
  EXPECT_EQ(headerTexts(), QStringList{"REFERENCES"});
  ASSERT_TRUE(section->emptyState()->isVisible());
  EXPECT_EQ(section->emptyState()->accessibleName(), QStringLiteral("Add a source clip"));
  EXPECT_EQ(section->emptyState()->accessibleDescription(), QStringLiteral("Click a clip to use as source"));
  clickCentre(section->emptyState());
  clickCentre(section->addReferencesButton());
  EXPECT_EQ(picks, 2);
  image.attachedIDs.clear();
  section->set(image);
  EXPECT_EQ(section->emptyState()->accessibleName(), QStringLiteral("Add references from the canvas"));
  EXPECT_EQ(section->emptyState()->accessibleDescription(), QStringLiteral("Click cards to use them as inputs"));

  // While this draft's references are picked, the cue stands in for the tiles and the empty state.
  image.attachedIDs = {a.id};
  image.isPickingReferences = true;
  image.stagedReferenceIDs = {b.id};
  section->set(image);
  EXPECT_TRUE(section->cue()->isVisible());
  EXPECT_FALSE(section->grid()->isVisible());
  EXPECT_FALSE(section->emptyState()->isVisible());
  EXPECT_EQ(section->cue()->countBadge()->text(), QStringLiteral("1"));
  ASSERT_EQ(section->cue()->grid()->tiles().size(), 1);
  // Hovering is what would reveal a remove button; in the cue there must be none, so a staged card
  // cannot be removed from its tile.
  section->cue()->grid()->tiles().first()->setHovered(true);
  EXPECT_FALSE(section->cue()->grid()->tiles().first()->removeButton()->isVisible());
  EXPECT_EQ(headerTexts(), (QStringList{"REFERENCES", "1"}));
}

TEST_F(GenerationInputViews, TileHoversAndChipCountsEaseUnlessMotionIsReduced) {
  // Effects at full intensity, so only reduced motion can stop the transitions.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  const struct {
    bool reduced;
    bool animates;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    // The flag is copied into the lambda, so the provider refers to nothing local to this loop. It
    // is installed before the widgets are made, so each one starts under the setting of its case.
    VornFoundation::setReduceMotionProvider([reduced = c.reduced] { return reduced; });
    int removals = 0;
    auto* tile = new GenerationAttachmentTile(inputCard(CardKind::text), [&removals] { ++removals; }, resolver());
    tile->resize(100, 100);
    place(tile);
    tile->setHovered(true);
    EXPECT_TRUE(tile->removeButton()->isVisible()) << c.reduced;
    // With motion reduced the presence jumps to 1.0 inside setHovered, so there is nothing left to
    // animate. With motion allowed it has to be still short of 1.0 here, while the button is
    // already visible.
    EXPECT_EQ(tile->isHoverAnimating(), c.animates) << c.reduced;
    EXPECT_EQ(tile->hoverPresence() == 1.0, !c.animates) << c.reduced;
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile->hoverPresence() == 1.0; }, test::kHangMilliseconds)) << c.reduced;

    // Leaving takes the button away at once, however long its picture takes to fade.
    tile->setHovered(false);
    EXPECT_FALSE(tile->removeButton()->isVisible()) << c.reduced;
    EXPECT_EQ(tile->isHoverAnimating(), c.animates) << c.reduced;
    EXPECT_EQ(tile->hoverPresence() == 0.0, !c.animates) << c.reduced;
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile->hoverPresence() == 0.0; }, test::kHangMilliseconds)) << c.reduced;
    EXPECT_EQ(removals, 0);
    // The tile's callback refers to removals, so the tile goes before that variable does.
    delete tile;

    // A new count eases in; the first status of a chip is simply there.
    auto* chip = place(new InputSelectionChip({}, {}));
    EXPECT_FALSE(chip->isStatusAnimating());
    InputSelectionMode mode;
    mode.acceptedInputKinds = {CardKind::image};
    mode.imageCapacity = -1;
    const CanvasCard image = inputCard(CardKind::image);
    mode.picked = {image.id};
    chip->set(mode, {image});
    EXPECT_EQ(chip->isStatusAnimating(), c.animates) << c.reduced;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip->isStatusAnimating(); }, test::kHangMilliseconds));
    delete chip;
  }
  // Clears the provider for later tests, since it is global state. Everything above is an EXPECT,
  // so no failed check can return early and skip this line.
  VornFoundation::setReduceMotionProvider({});
}

TEST_F(GenerationInputViews, TheCueNudgesUnlessMotionIsReduced) {
  const struct {
    bool reduced;
    bool nudges;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    VornFoundation::setReduceMotionProvider([reduced = c.reduced] { return reduced; });
    // Time moves only through advanceBy, which keeps the arrow check free of real waiting. The
    // clock is declared before the cue and the cue is deleted below, so the cue never outlives it.
    VornFoundation::ManualAnimationClock clock;
    auto* cue = new GenerationPickActiveCue(resolver());
    cue->set(CardKind::audio, {}, {});
    place(cue);
    EXPECT_EQ(cue->isNudging(), c.nudges);
    clock.advanceBy(120);
    EXPECT_EQ(cue->arrowOffset() > 0, c.nudges);
    EXPECT_EQ(cue->accessibleName(), QStringLiteral("Pick a clip on the canvas"));
    EXPECT_EQ(cue->countBadge()->text(), QStringLiteral("0"));
    // Nothing is staged, so there are no tiles, yet the badge still reads 0, unlike the section
    // header, which drops its badge at zero.
    EXPECT_FALSE(cue->grid()->isVisible());
    delete cue;
  }
  VornFoundation::setReduceMotionProvider({});
  EXPECT_EQ(GenerationPickActiveCue::title(CardKind::image), QStringLiteral("Pick on the canvas"));
  EXPECT_EQ(GenerationPickActiveCue::subtitle(CardKind::video), QStringLiteral("Click cards — they land here"));
}

}  // namespace
}  // namespace vorn
