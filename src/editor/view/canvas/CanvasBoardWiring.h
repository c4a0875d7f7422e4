#pragma once

#include "canvas/board/CanvasBoard.h"
#include "generation/SystemPromptsStore.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>

namespace vorn {

class CanvasPerfMonitor;
class EditorState;
struct LibraryItem;

// What the editor connects to its canvas board: the board's arguments read from the editor state, and the
// board's actions carried out on it. The canvas area builds the board with these and keeps the flags current.
namespace CanvasBoardWiring {

struct Inputs {
  bool isActive = true;
  bool hasGenerationDraft = false;
  bool isRailDragArmed = false;
  double trailingChromeInset = 0;  // the canvas area's trailing chrome inset
  std::function<void(const QUuid& cardID)> openTextStudio;
  // The editor's performance monitor; none: the board keeps its own.
  CanvasPerfMonitor* perfMonitor = nullptr;
  // The saved system prompts a refine matches its recorded one against; none: no prompt is matched.
  QPointer<SystemPromptsStore> systemPrompts;
};

CanvasBoard::Options boardOptions(EditorState& state, const Inputs& inputs);

// Creates a card of `kind` at a point of the canvas area (the board's view shares its coordinates), converted at
// the clamped zoom. A sticky note is added at once as one undo step, selected alone and opened for typing (false in
// a read-only project); the other kinds open a generation draft there.
bool createCard(EditorState& state, CardKind kind, const QPointF& areaPoint);
// Imports files dropped on the board at a point of its view, as cards around the world point under it. The
// import starts from the event loop and is dropped when the editor is gone by then.
void importDroppedFiles(EditorState& state, const QList<QUrl>& files, const QPointF& viewPoint);
// Shows a media card in the canvas preview, full screen when it is a finished media card.
void openMediaInPlayback(EditorState& state, const QUuid& cardID);
// Adds a Library item under the centre of the visible canvas.
void addLibraryItemAtCentre(EditorState& state, const LibraryItem& item);
// Asks for the export dialog of one card.
void exportCard(EditorState& state, const QUuid& cardID);
// Whether pasting cards onto the canvas is on: not while timeline clips are selected.
bool isCanvasPasteEnabled(EditorState& state);

}  // namespace CanvasBoardWiring

}  // namespace vorn
