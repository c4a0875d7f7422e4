/*
 * Keeps the rail's entries in one fixed table and answers the questions the rail and its drag
 * ghost ask about them. The hover tint pairs are copied from that table, and the ghost of a card
 * to be created finds its accent and symbol there by comparing actions, so an edited row reaches
 * all of them. A press on a tile becomes a drag through railDragFor(), and isRailDragFrom() runs
 * the same mapping again to tell which tile a drag belongs to. Both tables are built on first use
 * and handed out by const reference.
 */
#include "editor/view/rail/RailItems.h"

#include "model/CardKind.h"

#include "design/tokens/Palette.h"

#include <QHashFunctions>

#include <algorithm>

namespace vorn {

namespace {

// The result becomes the last part of an accessibility identifier, so changing a string here
// changes the identifier too. The switch has no default, which lets a compiler that warns about
// unhandled enumerators point here when a tool is added.
QString railToolName(CanvasState::CanvasTool tool) {
  switch (tool) {
    case CanvasState::CanvasTool::select:
      return QStringLiteral("select");
    case CanvasState::CanvasTool::doodle:
      return QStringLiteral("doodle");
    case CanvasState::CanvasTool::eraser:
      return QStringLiteral("eraser");
    case CanvasState::CanvasTool::regionBoard:
      return QStringLiteral("regionBoard");
    case CanvasState::CanvasTool::arrow:
      return QStringLiteral("arrow");
  }
  return {};
}

// The spoken form, kept apart from railToolName(): regionBoard is read out as "Region board" but
// identified as "regionBoard".
QString railToolTitle(CanvasState::CanvasTool tool) {
  switch (tool) {
    case CanvasState::CanvasTool::select:
      return QStringLiteral("Select");
    case CanvasState::CanvasTool::doodle:
      return QStringLiteral("Doodle");
    case CanvasState::CanvasTool::eraser:
      return QStringLiteral("Eraser");
    case CanvasState::CanvasTool::regionBoard:
      return QStringLiteral("Region board");
    case CanvasState::CanvasTool::arrow:
      return QStringLiteral("Arrow");
  }
  return {};
}

QString railKindTitle(CardKind kind) {
  return cardKindTitle(kind);
}

}  // namespace

QString RailAction::accessibilityIdentifier() const {
  switch (m_case) {
    case Case::create:
      // Uses the kind's stored text, not its title, so the identifier does not depend on the
      // wording shown to people.
      return QStringLiteral("canvas.rail.create.") + toStoredText(m_kind);
    case Case::tool:
      return QStringLiteral("canvas.rail.tool.") + railToolName(m_tool);
    case Case::record:
      return QStringLiteral("canvas.rail.record");
    case Case::importFiles:
      return QStringLiteral("canvas.rail.import");
  }
  return {};
}

QString RailAction::accessibilityLabel() const {
  switch (m_case) {
    case Case::create:
      return railKindTitle(m_kind) + QStringLiteral(" card");
    case Case::tool:
      return railToolTitle(m_tool) + QStringLiteral(" tool");
    case Case::record:
      return QStringLiteral("Record voice");
    case Case::importFiles:
      return QStringLiteral("Import files");
  }
  return {};
}

// The case is compared first, then the payload only where it means something. record() and
// importFiles() carry a filler kind and tool that are ignored here, and create(video) still
// differs from record(), although both hold CardKind::video.
bool operator==(const RailAction& a, const RailAction& b) {
  if (a.m_case != b.m_case) return false;
  if (a.m_case == RailAction::Case::create) return a.m_kind == b.m_kind;
  if (a.m_case == RailAction::Case::tool) return a.m_tool == b.m_tool;
  return true;
}

// Must stay in step with operator==: record and import hash a payload of 0 instead of their filler
// values, so equal actions get equal hashes. The case is mixed in as well, because a kind and a
// tool may share the same integer.
std::size_t qHash(const RailAction& action, std::size_t seed) {
  int payload = 0;
  if (action.actionCase() == RailAction::Case::create) payload = int(action.cardKind());
  if (action.actionCase() == RailAction::Case::tool) payload = int(action.canvasTool());
  return qHashMulti(seed, int(action.actionCase()), payload);
}

QColor railToolActiveColor() { return Palette::tintBlue(); }

const QList<RailItem>& railItems() {
  using Tool = CanvasState::CanvasTool;
  // The palette colours are read once, at the first call, and kept from then on. Row order matters
  // twice: it is the order the entries are handed out in, and the lookups in RailDragGhostLook
  // stop at the first matching action.
  static const QList<RailItem> items{
      {RailAction::create(CardKind::video), QStringLiteral("video"), Palette::cardKindVideo(),
       QStringLiteral("Drag to canvas \u2014 generate video")},
      {RailAction::create(CardKind::image), QStringLiteral("photo"), Palette::cardKindImage(),
       QStringLiteral("Drag to canvas \u2014 generate image")},
      {RailAction::create(CardKind::audio), QStringLiteral("waveform"), Palette::tintBlue(),
       QStringLiteral("Drag to canvas \u2014 generate audio")},
      {RailAction::create(CardKind::music), QStringLiteral("music.note"), Palette::cardKindMusic(),
       QStringLiteral("Drag to canvas \u2014 generate music")},
      {RailAction::record(), QStringLiteral("mic"), Palette::danger(),
       QStringLiteral("Drag to canvas \u2014 record your voice")},
      {RailAction::create(CardKind::text), QStringLiteral("doc.plaintext"), Palette::textPrimary(),
       QStringLiteral("Drag to canvas \u2014 add text")},
      {RailAction::create(CardKind::stickyNote), QStringLiteral("doc"), Palette::cardKindStickyNote(),
       QStringLiteral("Drag to canvas \u2014 add sticky note")},
      {RailAction::importFiles(), QStringLiteral("paperclip"), Palette::tintViolet(),
       QStringLiteral("Import files\u2026")},
      {RailAction::tool(Tool::regionBoard), QStringLiteral("rectangle.dashed"), Palette::tintBlue(),
       QStringLiteral("Region board \u2014 drag around related ideas")},
      {RailAction::tool(Tool::arrow), QStringLiteral("arrow.up.right"), Palette::tintBlue(),
       QStringLiteral("Arrow \u2014 drag to connect ideas")},
  };
  return items;
}

const QList<CanvasToolRailHoverTint::Item<RailAction, QColor>>& railTintItems() {
  // Filling the list inside the initialiser calls railItems() first, so the source table exists
  // whichever of the two functions is called first.
  static const QList<CanvasToolRailHoverTint::Item<RailAction, QColor>> items = [] {
    QList<CanvasToolRailHoverTint::Item<RailAction, QColor>> made;
    for (const RailItem& item : railItems()) made.append({item.action, item.accent});
    return made;
  }();
  return items;
}

std::optional<QColor> railHoverTint(const std::optional<RailAction>& hovered) {
  return CanvasToolRailHoverTint::accentFor(railTintItems(), hovered);
}

std::optional<RailDrag> railDragFor(const RailAction& action, const QPointF& at) {
  switch (action.actionCase()) {
    case RailAction::Case::create:
      return RailDrag{action.cardKind(), RailDrag::Intent::create, at};
    case RailAction::Case::record:
      // A recording makes an audio card, so its drag has the same kind as the audio tile's; only
      // the intent tells them apart.
      return RailDrag{CardKind::audio, RailDrag::Intent::record, at};
    case RailAction::Case::tool:
    case RailAction::Case::importFiles:
      return std::nullopt;
  }
  return std::nullopt;
}

// Rebuilds the drag the action would start and compares kind and intent. For a drag of {audio,
// record}, record() matches while create(audio) does not, because its intent is create. A tool or
// the importer has no drag, so the answer is false.
bool isRailDragFrom(const RailDrag& drag, const RailAction& action) {
  const std::optional<RailDrag> own = railDragFor(action);
  return own && own->kind == drag.kind && own->intent == drag.intent;
}

// size() multiplies this by ghostZoom(): a video at zoom 0.5 is drawn at 136.5 by 88.
QSizeF RailDragGhostLook::baseSize(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return {273, 176};
    case CardKind::image:
      return {215, 215};
    case CardKind::audio:
    case CardKind::music:
      return {234, 101};
    case CardKind::text:
    case CardKind::stickyNote:
      return {195, 130};
  }
  return {195, 130};
}

// NaN needs its own test because it compares false with both limits, so std::clamp would pass it
// on into the ghost's size. Other values are held to the range: 3.0 becomes 2.0 and 0.05 becomes
// 0.15.
double RailDragGhostLook::ghostZoom(double canvasZoom) {
  if (!(canvasZoom == canvasZoom)) return 1.0;  // NaN: draw at the natural size
  return std::clamp(canvasZoom, kMinimumZoom, kMaximumZoom);
}

// Recording is answered before the search: its drag carries CardKind::audio, so the loop would
// find the audio entry and give the ghost that tile's blue.
QColor RailDragGhostLook::accent(CardKind kind, RailDrag::Intent intent) {
  if (intent == RailDrag::Intent::record) return Palette::danger();
  for (const RailItem& item : railItems()) {
    if (item.action == RailAction::create(kind)) return item.accent;
  }
  return Palette::border();
}

// Takes the same steps as accent(). The "mic" here and the danger colour there repeat the record
// row of railItems(), so a change to that row has to be made in these two places as well.
QString RailDragGhostLook::symbolName(CardKind kind, RailDrag::Intent intent) {
  if (intent == RailDrag::Intent::record) return QStringLiteral("mic");
  for (const RailItem& item : railItems()) {
    if (item.action == RailAction::create(kind)) return item.icon;
  }
  return QStringLiteral("square");
}

}  // namespace vorn
