/*
 * Checks the values behind the rail without building a window: the list of entries, the look of
 * the glass, the look of the drag ghost, what a tile drags and which files the import panel
 * admits. Each function under test gets its result from its arguments alone, so most tests are
 * tables of input and expected output. The widgets draw from these same values, so a changed
 * number here shows on screen.
 */
#include "editor/view/rail/RailGlassLook.h"
#include "editor/view/rail/RailImportPanel.h"
#include "editor/view/rail/RailItems.h"

#include "design/tokens/Palette.h"
#include "platform/image/PictureReader.h"

#include <gtest/gtest.h>

#include <QSet>

namespace vorn {
namespace {

using Tool = CanvasState::CanvasTool;

// The order of this table is the order on screen, so moving an entry means moving its row. The
// identifiers also serve as the names by which tiles are looked up.
TEST(RailItems, ListTheTenEntriesTopToBottomWithTheirIdentifiersAndLabels) {
  const struct {
    RailAction action;
    const char* identifier;
    const char* label;
    const char* icon;
  } expected[] = {
      {RailAction::create(CardKind::video), "canvas.rail.create.video", "Video card", "video"},
      {RailAction::create(CardKind::image), "canvas.rail.create.image", "Image card", "photo"},
      {RailAction::create(CardKind::audio), "canvas.rail.create.audio", "Audio card", "waveform"},
      {RailAction::create(CardKind::music), "canvas.rail.create.music", "Music card", "music.note"},
      {RailAction::record(), "canvas.rail.record", "Record voice", "mic"},
      {RailAction::create(CardKind::text), "canvas.rail.create.text", "Text card", "doc.plaintext"},
      {RailAction::create(CardKind::stickyNote), "canvas.rail.create.stickyNote", "Sticky Note card", "doc"},
      {RailAction::importFiles(), "canvas.rail.import", "Import files", "paperclip"},
      {RailAction::tool(Tool::regionBoard), "canvas.rail.tool.regionBoard", "Region board tool", "rectangle.dashed"},
      {RailAction::tool(Tool::arrow), "canvas.rail.tool.arrow", "Arrow tool", "arrow.up.right"},
  };
  const QList<RailItem>& items = railItems();
  // Stops the test on a mismatch, because the loop runs over the rail's list and would otherwise
  // index past the end of the table.
  ASSERT_EQ(items.size(), qsizetype(std::size(expected)));
  for (qsizetype index = 0; index < items.size(); ++index) {
    SCOPED_TRACE(expected[index].identifier);
    EXPECT_TRUE(items[index].action == expected[index].action);
    EXPECT_EQ(items[index].action.accessibilityIdentifier(), QString::fromUtf8(expected[index].identifier));
    EXPECT_EQ(items[index].action.accessibilityLabel(), QString::fromUtf8(expected[index].label));
    EXPECT_EQ(items[index].icon, QString::fromUtf8(expected[index].icon));
    // Accents are opaque; how strongly they show is decided by the look's separate opacities.
    EXPECT_EQ(items[index].accent.alphaF(), 1.0);
  }
  // Tools that have no entry in the rail still have labels and identifiers, since actions can be
  // built for them as well.
  EXPECT_EQ(RailAction::tool(Tool::select).accessibilityLabel(), QStringLiteral("Select tool"));
  EXPECT_EQ(RailAction::tool(Tool::doodle).accessibilityIdentifier(), QStringLiteral("canvas.rail.tool.doodle"));
}

TEST(RailItems, CompareActionsByCaseAndOwnPayloadOnly) {
  EXPECT_TRUE(RailAction::create(CardKind::audio) == RailAction::create(CardKind::audio));
  // Recording also drags an audio card, yet the two actions must stay different or both tiles
  // would react as one.
  EXPECT_FALSE(RailAction::create(CardKind::audio) == RailAction::record());
  EXPECT_FALSE(RailAction::create(CardKind::audio) == RailAction::create(CardKind::music));
  EXPECT_FALSE(RailAction::tool(Tool::arrow) == RailAction::tool(Tool::regionBoard));
  // A QSet relies on the hash as well as on equality: equal actions need equal hashes, and no two
  // entries may compare equal, or the set would come out smaller than the list.
  QSet<RailAction> distinct;
  for (const RailItem& item : railItems()) distinct.insert(item.action);
  EXPECT_EQ(distinct.size(), railItems().size());
}

TEST(RailItems, TintsTheGlassWithTheHoveredEntrysAccentOrTheWarmGrey) {
  const struct {
    const char* name;
    std::optional<RailAction> hovered;
    QColor tint;
  } cases[] = {
      {"record", RailAction::record(), Palette::srgb(0.843, 0.345, 0.31)},
      {"region board", RailAction::tool(Tool::regionBoard), Palette::srgb(0.353, 0.541, 0.71)},
      {"import", RailAction::importFiles(), Palette::srgb(0.706, 0.416, 0.796)},
      {"sticky note", RailAction::create(CardKind::stickyNote), Palette::srgb(0.961, 0.812, 0.267)},
      {"nothing", std::nullopt, Palette::srgb(0.725, 0.694, 0.655)},
      {"an action the rail lacks", RailAction::tool(Tool::eraser), Palette::srgb(0.725, 0.694, 0.655)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer lies inside the frame in every row, so only the hovered action decides the tint.
    // An action that has no entry, such as the eraser, falls back to the grey just like no hover.
    const RailGlassLook look = RailGlassLook::resolve(QPointF(20, 20), QRectF(0, 0, 52, 400), c.hovered);
    EXPECT_EQ(look.tint.rgba64(), c.tint.rgba64());
  }
}

TEST(RailGlassLook, RestsWithEveryStrengthScaledOpacityAtZeroWhenNoPointerReaches) {
  const struct {
    const char* name;
    std::optional<QPointF> pointer;
    QRectF frame;
  } cases[] = {
      {"no pointer", std::nullopt, QRectF(8, 40, 52, 400)},
      {"pointer far away", QPointF(400, 240), QRectF(8, 40, 52, 400)},
      {"frame not measured yet", QPointF(30, 100), QRectF()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record action is hovered in every row, so the zeros come from the missing reach of the
    // pointer and not from a missing accent.
    const RailGlassLook look = RailGlassLook::resolve(c.pointer, c.frame, RailAction::record());
    EXPECT_EQ(look.strength, 0);
    EXPECT_EQ(look.tintFillOpacity, 0);
    for (double opacity : look.tintStopOpacities) EXPECT_EQ(opacity, 0);
    for (double opacity : look.rimOpacities) EXPECT_EQ(opacity, 0);
    EXPECT_EQ(look.ringOpacity, 0);
    EXPECT_EQ(look.ringDiameter, 34);
    // In the rail's own coordinates: (26, 200) for the 52 by 400 frame wherever it stands in the
    // canvas, and (0, 0) while the frame is empty.
    EXPECT_EQ(look.ringCentre, QPointF(c.frame.width() / 2, c.frame.height() / 2));
    // The glass keeps a faint shadow at rest; strength adds to these values and does not scale
    // them down to zero.
    EXPECT_DOUBLE_EQ(look.glassShadowOpacity, 0.1);
    EXPECT_EQ(look.glassShadowRadius, 16);
    EXPECT_FALSE(look.isLifted);
  }
}

TEST(RailGlassLook, ScalesTintRingAndShadowWithStrengthAndDriftsTowardsThePointer) {
  // 48 outside the rail's right edge: half strength, drifting right by 2.75.
  const QRectF frame(8, 40, 52, 400);
  // The frame's right edge is 8 + 52 = 60, and the pointer at 108 is 48 beyond it at the rail's
  // middle height.
  const RailGlassLook look = RailGlassLook::resolve(QPointF(108, 240), frame, std::nullopt);
  EXPECT_DOUBLE_EQ(look.strength, 0.5);
  EXPECT_DOUBLE_EQ(look.tintFillOpacity, 0.016);
  EXPECT_DOUBLE_EQ(look.tintStopOpacities[0], 0.08);
  EXPECT_DOUBLE_EQ(look.rimOpacities[0], 0.12);
  // Ring and shadow grow from their resting values: the diameter from 34 to 41, the shadow's
  // opacity from 0.1 to 0.13 and its radius from 16 to 18.
  EXPECT_DOUBLE_EQ(look.ringDiameter, 41);
  EXPECT_DOUBLE_EQ(look.ringOpacity, 0.045);
  EXPECT_DOUBLE_EQ(look.glassShadowOpacity, 0.13);
  EXPECT_DOUBLE_EQ(look.glassShadowRadius, 18);
  EXPECT_TRUE(look.isLifted);
  // The pointer is at 100 in the rail's coordinates, but the layers start from the rail's edge at
  // 52 and add their drift. The factors 1, 1.8 and 1.4 put the tint at 54.75, the sheen at 56.95
  // and the ring at 55.85, so the layers shift against each other.
  EXPECT_NEAR(look.tintCentre.x(), 52 + 2.75, 1e-9);
  EXPECT_NEAR(look.sheenCentre.x(), 52 + 1.8 * 2.75, 1e-9);
  EXPECT_NEAR(look.ringCentre.x(), 52 + 1.4 * 2.75, 1e-9);
  // The vertical centre follows the pointer, 240 - 40 = 200, with no drift because the pointer is
  // level with the middle.
  EXPECT_NEAR(look.ringCentre.y(), 200, 1e-9);
}

TEST(RailDragGhostLook, SizesAccentsAndSymbolsFollowTheDraggedKindAndIntent) {
  using Intent = RailDrag::Intent;
  const struct {
    const char* name;
    CardKind kind;
    Intent intent;
    double zoom;
    QSizeF size;
    QColor accent;
    const char* symbol;
  } cases[] = {
      {"video at half zoom", CardKind::video, Intent::create, 0.5, {136.5, 88}, Palette::cardKindVideo(), "video"},
      {"image", CardKind::image, Intent::create, 1, {215, 215}, Palette::cardKindImage(), "photo"},
      {"audio", CardKind::audio, Intent::create, 1, {234, 101}, Palette::srgb(0.353, 0.541, 0.71), "waveform"},
      {"record: red mic, audio size",
       CardKind::audio,
       Intent::record,
       1,
       {234, 101},
       Palette::srgb(0.843, 0.345, 0.31),
       "mic"},
      {"music", CardKind::music, Intent::create, 1, {234, 101}, Palette::cardKindMusic(), "music.note"},
      {"text", CardKind::text, Intent::create, 1, {195, 130}, Palette::textPrimary(), "doc.plaintext"},
      {"sticky ghost smaller than the note",
       CardKind::stickyNote,
       Intent::create,
       1,
       {195, 130},
       Palette::cardKindStickyNote(),
       "doc"},
      {"zoom 0.1 drawn at 0.15",
       CardKind::video,
       Intent::create,
       0.1,
       {273 * 0.15, 176 * 0.15},
       Palette::cardKindVideo(),
       "video"},
      {"zoom 3 drawn at 2", CardKind::image, Intent::create, 3, {430, 430}, Palette::cardKindImage(), "photo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The size depends on kind and zoom only, so a recording's ghost is as large as an audio
    // card's. The zoom is held between 0.15 and 2: at 0.1 a video ghost is 40.95 by 26.4, and at 3
    // an image ghost is 430 wide, not 645.
    const QSizeF size = RailDragGhostLook::size(c.kind, c.zoom);
    EXPECT_NEAR(size.width(), c.size.width(), 1e-9);
    EXPECT_NEAR(size.height(), c.size.height(), 1e-9);
    // The intent matters here: the same audio kind turns from blue waveform to red mic when it is
    // a recording.
    EXPECT_EQ(RailDragGhostLook::accent(c.kind, c.intent).rgba64(), c.accent.rgba64());
    EXPECT_EQ(RailDragGhostLook::symbolName(c.kind, c.intent), QString::fromUtf8(c.symbol));
  }
}

// A recording ends up as an audio card, so the kind alone cannot say which tile a drag came from,
// and the wrong tile would dim.
TEST(RailDrag, TellsTheAudioTileFromTheRecordTileByIntent) {
  const std::optional<RailDrag> record = railDragFor(RailAction::record());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, CardKind::audio);
  EXPECT_TRUE(isRailDragFrom(*record, RailAction::record()));
  EXPECT_FALSE(isRailDragFrom(*record, RailAction::create(CardKind::audio)));
  // Import and the tools have nothing to place, so they give no drag at all.
  EXPECT_FALSE(railDragFor(RailAction::importFiles()));
  EXPECT_FALSE(railDragFor(RailAction::tool(Tool::arrow)));
}

TEST(RailImportPanelRequest, OffersTheEditorsMediaKindsIncludingFlac) {
  const RailImportPanelRequest request = RailImportPanelRequest::standard();
  // The capital letters in clip.MOV show that the suffix is matched without regard to case.
  for (const char* name : {"take.flac", "clip.MOV", "still.png", "photo.cr2", "notes.txt", "voice.m4a", "beat.wav",
                           "loop.aiff", "song.mp3"}) {
    EXPECT_TRUE(request.admits(QString::fromUtf8(name))) << name;
  }
  // A file named just "flac" is refused: the word has to be a suffix after a dot, not the whole
  // name.
  for (const char* name : {"project.json", "archive.zip", "flac"}) {
    EXPECT_FALSE(request.admits(QString::fromUtf8(name))) << name;
  }
  // Every picture the picture reader reads by its name, as the import takes it.
  for (const QString& suffix : PictureReader::fileSuffixes()) {
    // Takes the list from the reader itself, so a format added there fails here until the panel
    // offers it too. The suffixes come without a dot, which is why the name already ends in one.
    EXPECT_TRUE(request.admits(QStringLiteral("picture.") + suffix)) << suffix.toStdString();
  }
}

}  // namespace
}  // namespace vorn
