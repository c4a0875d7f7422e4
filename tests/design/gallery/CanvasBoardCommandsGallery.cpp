// The canvas board's commands and planning layer: the delete confirmation, the card and background context
// menus, the planning overlay with titles, handles, arrows and the halo, a region board being renamed, and the
// marker settings card.
#include "DesignGallery.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasKeyMonitor.h"
#include "canvas/board/DoodleMarkerInspectorCard.h"
#include "design/foundation/DarkLook.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"

#include <QMenu>
#include <QSettings>
#include <QWidget>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// The states outlive the gallery's widgets, which only borrow them.
CanvasState& commandsGalleryState() {
  // Each call adds a new state, so no two pictures share cards or selections. Holding them through
  // unique_ptr keeps every address fixed when the vector grows, and so earlier references stay
  // valid. Nothing is removed before the program exits.
  static std::vector<std::unique_ptr<CanvasState>> states;
  states.push_back(std::make_unique<CanvasState>());
  return *states.back();
}

// Both ids are new on each call, so a card must be kept in a variable if a board is to list it as
// a member.
CanvasCard commandsGalleryCard(CardKind kind, double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = QStringLiteral("Shot");
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{160, 100};
  return card;
}

// The rectangle is in world coordinates, and the members should be ids of cards set on the same
// state.
CanvasRegionBoard commandsGalleryBoard(const QString& title, QRectF rect, const QList<QUuid>& members) {
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  board.title = title;
  board.worldOrigin = WorldPoint{rect.x(), rect.y()};
  board.worldSize = WorldSize{rect.width(), rect.height()};
  board.memberCardIDs = members;
  return board;
}

QWidget* buildDeleteDialog() {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("canvas.deleteConfirmation"));
  host->resize(560, 360);
  host->setMinimumSize(560, 360);
  // The count of 4 matches the "four-cards" state name, and both callbacks do nothing. The host is
  // the dialog's parent and so deletes it.
  auto* dialog = new CanvasDeleteConfirmationDialog(
      4, [] {}, [] {}, host);
  // No layout manages the dialog, so it is stretched by hand. The host must have its size before
  // this line.
  dialog->setGeometry(host->rect());
  return host;
}

CanvasBoard* commandsGalleryBoardView(CanvasState& state, const QString& name, CanvasBoard::Options options = {}) {
  auto* board = new CanvasBoard(state, std::move(options));
  board->setObjectName(name);
  board->resize(640, 400);
  board->setMinimumSize(640, 400);
  // The state is told the board's size directly, without waiting for a resize event. It must match
  // the 640 by 400 above.
  state.setCanvasScreenSize(QSizeF(640, 400));
  // With a zero offset and a scale of 1, world and screen coordinates coincide: a world point at
  // (260, 180) is drawn at pixel (260, 180).
  state.setViewport(QPointF(0, 0), 1);
  return board;
}

// Two boards (one hovered, one selected), a straight arrow at rest, a curved selected arrow and an arrow end
// being placed near a card.
QWidget* buildPlanningOverlay() {
  // Cards come first because the boards refer to their ids, and the selections come last because
  // they refer to boards and arrows already set.
  CanvasState& state = commandsGalleryState();
  const CanvasCard first = commandsGalleryCard(CardKind::image, 130, 150);
  const CanvasCard second = commandsGalleryCard(CardKind::video, 130, 290);
  const CanvasCard third = commandsGalleryCard(CardKind::audio, 520, 110);
  state.setCards({first, second, third});
  const CanvasRegionBoard shots =
      commandsGalleryBoard(QStringLiteral("Shots"), QRectF(30, 60, 220, 310), {first.id, second.id});
  const CanvasRegionBoard sound = commandsGalleryBoard(QStringLiteral("Sound"), QRectF(420, 30, 200, 160), {third.id});
  state.setRegionBoards({shots, sound});
  CanvasPlanningArrow straight;
  straight.id = QUuid::createUuid();
  straight.start = WorldPoint{260, 180};
  straight.end = WorldPoint{410, 120};
  CanvasPlanningArrow curved;
  curved.id = QUuid::createUuid();
  curved.start = WorldPoint{260, 300};
  curved.end = WorldPoint{520, 300};
  // The control point is what bends this arrow: both ends lie at y 300 and the control at y 380.
  // The straight arrow leaves it unset.
  curved.control = WorldPoint{400, 380};
  state.setPlanningArrows({straight, curved});
  state.setSelectedPlanningArrowID(curved.id);
  state.setSelectedRegionBoardID(sound.id);
  state.setHoveredRegionBoardTitleID(shots.id);
  // The Sound board spans y from 30 to 190, so the probe sits 20 points below its bottom edge, in
  // free space.
  state.setPlanningHaloProbe(QPointF(540, 210));
  return commandsGalleryBoardView(state, QStringLiteral("canvas.planningOverlay"));
}

QWidget* buildTitleEditor() {
  CanvasState& state = commandsGalleryState();
  const CanvasCard first = commandsGalleryCard(CardKind::image, 160, 190);
  const CanvasCard second = commandsGalleryCard(CardKind::text, 360, 190);
  const CanvasCard third = commandsGalleryCard(CardKind::video, 560, 190);
  state.setCards({first, second, third});
  const CanvasRegionBoard board =
      commandsGalleryBoard(QStringLiteral("Opening scene"), QRectF(40, 60, 620, 260), {first.id, second.id, third.id});
  state.setRegionBoards({board});
  CanvasBoard* view = commandsGalleryBoardView(state, QStringLiteral("canvas-region-title-editor"));
  // Editing starts once the view exists and the board is in the state, since the edit is begun by
  // the board's id.
  state.beginRegionBoardTitleEdit(board.id);
  return view;
}

// The menu takes its target from the state's cursor point and not from an argument, so cards,
// viewport and cursor must all be set before it is built.
QWidget* buildContextMenu(bool onCard) {
  CanvasState& state = commandsGalleryState();
  CanvasCard card = commandsGalleryCard(CardKind::video, 200, 200);
  // An empty request is enough to make the optional hold a value, which is the "with request" part
  // of the state name.
  card.metadata.pendingRequest = GenerationRequest{};
  state.setCards({card, commandsGalleryCard(CardKind::image, 500, 200)});
  CanvasBoard::Options options;
  // One check answers true and the other false, so the card menu meets both outcomes.
  options.canContextSaveGeneratedToLibrary = [](const QUuid&) { return true; };
  options.canContextContinueShot = [](const QUuid&) { return false; };
  // The board is only the menu's source; the picture is the menu.
  auto* board = new CanvasBoard(state, std::move(options));
  state.setViewport(QPointF(0, 0), 1);
  // The first point is the video card's own position. The second is clear of both cards, whose
  // positions start at x 200 with a width of 160.
  state.cursorScreenPoint = onCard ? QPointF(200, 200) : QPointF(40, 40);
  QMenu* menu = board->buildContextMenu();
  // The menu becomes the board's owner, so the board lives as long as the menu built from it.
  board->setParent(menu);
  // Reparenting alone would let the board appear with the menu, as Qt shows children that were not
  // hidden explicitly.
  board->hide();
  menu->setObjectName(onCard ? QStringLiteral("canvas.cardContextMenu")
                             : QStringLiteral("canvas.backgroundContextMenu"));
  // The application draws its menus in the dark look.
  menu->setPalette(VornFoundation::darkPalette());
  // The menu is not popped up here, so nothing else would give it its size.
  menu->resize(menu->sizeHint());
  return menu;
}

// A card over an editor without a project file, so the gallery needs no bundle.
class MarkerCardGalleryHost : public QWidget {
 public:
  MarkerCardGalleryHost(DoodleColor color, double thickness) {
    setObjectName(QStringLiteral("canvas.markerSettings"));
    setFixedSize(300, 600);
    ProjectStub stub;
    stub.id = QUuid::createUuid();
    stub.name = QStringLiteral("Gallery");
    // Settings backed by the null device start empty and keep nothing, so a user's saved
    // preferences can't change the picture.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    // Colour and thickness are set before the card is built, so it starts from them.
    m_editor->canvasState().setDoodleColor(color);
    m_editor->canvasState().setDoodleBaseThickness(thickness);
    // The list gives the thickness chips. A thickness of 3 matches one of them, while 2.5 falls
    // between 1 and 3 and matches none.
    m_card = new DoodleMarkerInspectorCard(m_editor->canvasState(), m_editor->interfaceFlags(), {1, 3, 6, 12}, this);
    m_card->setGeometry(rect());
  }
  // The card borrows from the editor. Members are destroyed before QWidget deletes its children,
  // so leaving the card to its parent would let it outlive the editor; deleting it here prevents
  // that.
  ~MarkerCardGalleryHost() override { delete m_card; }

 private:
  std::unique_ptr<EditorState> m_editor;
  DoodleMarkerInspectorCard* m_card = nullptr;
};

// Builders without arguments are passed as plain function pointers. The menu and marker entries
// use lambdas to fix their arguments.
void addCanvasBoardCommands(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("canvas.deleteConfirmation"), QStringLiteral("four-cards"), &buildDeleteDialog, {}});
  entries.append({QStringLiteral("canvas.cardContextMenu"),
                  QStringLiteral("video-with-request"),
                  [] { return buildContextMenu(true); },
                  {}});
  entries.append({QStringLiteral("canvas.backgroundContextMenu"),
                  QStringLiteral("empty-canvas"),
                  [] { return buildContextMenu(false); },
                  {}});
  entries.append(
      {QStringLiteral("canvas.planningOverlay"), QStringLiteral("boards-arrows-halo"), &buildPlanningOverlay, {}});
  entries.append({QStringLiteral("canvas-region-title-editor"), QStringLiteral("renaming"), &buildTitleEditor, {}});
  entries.append({QStringLiteral("canvas.markerSettings"),
                  QStringLiteral("ink-3"),
                  [] { return new MarkerCardGalleryHost(DoodleColor::ink, 3); },
                  {}});
  entries.append({QStringLiteral("canvas.markerSettings"),
                  QStringLiteral("amber-between-chips"),
                  [] { return new MarkerCardGalleryHost(DoodleColor::amber, 2.5); },
                  {}});
}

// Registration happens as a side effect of initialising this constant, before any state, board or
// editor is created.
const bool canvasBoardCommandsRegistered =
    DesignGallery::addSection(QStringLiteral("53-canvas-board-commands"), &addCanvasBoardCommands);

}  // namespace
}  // namespace vorn
