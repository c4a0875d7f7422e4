/*
 * Registers the canvas's selection, clipboard and zoom keys and carries out pasting from the
 * system clipboard. attachCommands builds a table of hotkey options, each pairing an optional
 * guard with an action, and attaches them to the board. The handlers hold guarded pointers to the
 * board and its state, and look at selection and tool when a key is pressed, not when the table is
 * built. Paste is shared with the background context menu, which uses the same check to decide
 * whether to offer its row.
 */
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasCardClipboard.h"
#include "canvas/layers/CanvasExternalFileDrop.h"
#include "design/keyboard/Hotkey.h"
#include "editor/CanvasInteractionStore.h"
#include "media/CanvasPerfMonitor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vorn {

namespace {

using VornFoundation::EventModifier;
using VornFoundation::EventModifiers;
using VornFoundation::HotkeyOptions;
namespace Keys = VornFoundation::Keys;

// The canvas's keyboard navigation uses 12, so with a card selected and the canvas focused, Return
// opens the card before the region rename here is considered.
constexpr std::int64_t kCanvasCommandPriority = 10;
// Above the selection's Escape, so that a drawing tool is left before anything is deselected.
constexpr std::int64_t kExitToolPriority = 15;

// An empty isActive is passed on as it is: commands such as select all and the zoom keys set no
// condition of their own.
HotkeyOptions canvasCommand(VornFoundation::KeyEquivalent key, EventModifiers modifiers, std::int64_t priority,
                            std::function<bool()> isActive, const QString& label, std::function<void()> action) {
  HotkeyOptions options;
  options.key = key;
  options.modifiers = modifiers;
  options.priority = priority;
  options.bypassTypingContext = false;
  options.isActive = std::move(isActive);
  options.label = label;
  options.context = QStringLiteral("Canvas");
  options.action = std::move(action);
  return options;
}

// Covers the same selections and edits that deselectAll clears. A new kind of selection has to be
// added to both, or Escape would either stay inactive for it or leave it behind.
bool anythingSelectedOrEdited(CanvasState& state) {
  CanvasInteractionStore& store = state.interactionStore();
  return !store.selection().isEmpty() || store.editingCardID().has_value() || state.editingRegionBoardID() ||
         state.selectedRegionBoardID() || state.selectedPlanningArrowID();
}

void deselectAll(CanvasState& state) {
  // A title being typed is abandoned first, keeping the board's name; the next Escape clears the rest.
  if (state.editingRegionBoardID()) {
    // The edit ends without a commit and the draft is emptied, so the typed text is dropped. The
    // early return keeps the region itself selected.
    state.setEditingRegionBoardID(std::nullopt);
    state.setEditingRegionBoardTitleDraft(QString());
    return;
  }
  // Reached only when no region title is being edited, so a single Escape clears cards, region and
  // arrow together.
  state.setEditingCardID(std::nullopt);
  state.setSelectedCardIDs({});
  state.commitRegionBoardTitleEdit();
  state.setSelectedRegionBoardID(std::nullopt);
  state.setSelectedPlanningArrowID(std::nullopt);
}

// The fixed point for the zoom keys, in screen coordinates rather than world ones: a canvas of 800
// by 600 gives (400, 300).
QPointF canvasCentre(const CanvasState& state) {
  const QSizeF size = state.canvasScreenSize();
  return QPointF(size.width() * 0.5, size.height() * 0.5);
}

}  // namespace

void CanvasBoard::attachCommands() {
  using Tool = CanvasState::CanvasTool;
  // Captured by value, so the handlers stay with the state the board has at this call. If it is
  // null here, the guards and actions built on it do nothing.
  const QPointer<CanvasState> state = m_state;
  const QPointer<CanvasBoard> board = this;
  // Every guard and action checks the state first: the handlers can outlive a state torn down early.
  const auto when = [state](std::function<bool(CanvasState&)> test) {
    // The test runs only while the state is alive, so the functions passed in can take a reference
    // and need no null check.
    return [state, test = std::move(test)] { return state && test(*state); };
  };
  const auto run = [state](std::function<void(CanvasState&)> act) {
    return [state, act = std::move(act)] {
      if (state) act(*state);
    };
  };
  const EventModifiers none;
  const EventModifiers command(EventModifier::command);

  // Escape and its two entries are told apart by guard and priority, not by their order here. With
  // a drawing tool out and a card selected, the first Escape (15) returns to the select tool; its
  // guard is then false, so the second Escape reaches the deselect entry (10).
  const QList<HotkeyOptions> commands = {
      canvasCommand(Keys::escape, none, kExitToolPriority,
                    when([](CanvasState& s) { return s.activeTool() != Tool::select; }),
                    QStringLiteral("Exit canvas tool"), run([](CanvasState& s) { s.setActiveTool(Tool::select); })),
      canvasCommand(Keys::escape, none, kCanvasCommandPriority, when(anythingSelectedOrEdited),
                    QStringLiteral("Deselect all"), run(deselectAll)),
      canvasCommand(Keys::returnKey, none, kCanvasCommandPriority,
                    when([](CanvasState& s) { return !s.editingRegionBoardID() && s.selectedRegionBoardID(); }),
                    QStringLiteral("Rename selected region"), run([](CanvasState& s) {
                      // The guard ran separately from this action, so the id is read again instead
                      // of being assumed present.
                      if (const std::optional<QUuid> id = s.selectedRegionBoardID()) s.beginRegionBoardTitleEdit(*id);
                    })),
      canvasCommand(U'a', command, kCanvasCommandPriority, {}, QStringLiteral("Select all cards"),
                    run([](CanvasState& s) { s.selectAllCards(); })),
      canvasCommand(U'c', command, kCanvasCommandPriority,
                    when([](CanvasState& s) { return !s.selectedCardIDs().isEmpty(); }),
                    QStringLiteral("Copy selected cards"),
                    [state, board] {
                      if (!state || !board) return;
                      // The state's own clipboard is filled first because the next call reads the
                      // cards back from it to write the system clipboard.
                      state->setClipboard(state->selectedCards());
                      CanvasCardClipboard::writeCards(state->clipboard(), QGuiApplication::clipboard(),
                                                      board->m_options.assetURLResolver);
                    }),
      canvasCommand(
          U'v', command, kCanvasCommandPriority, [board] { return board && board->canPasteFromGeneralPasteboard(); },
          QStringLiteral("Paste cards"),
          [board] {
            if (board) board->pasteFromGeneralPasteboard();
          }),
      canvasCommand(U'0', command, kCanvasCommandPriority, {}, QStringLiteral("Actual size"),
                    run([](CanvasState& s) { s.zoomToActualSize(s.canvasScreenSize()); })),
      canvasCommand(U'-', command, kCanvasCommandPriority, {}, QStringLiteral("Zoom out"),
                    run([](CanvasState& s) { s.zoom(0.9, canvasCentre(s)); })),
      canvasCommand(U'=', command, kCanvasCommandPriority, {}, QStringLiteral("Zoom in"),
                    run([](CanvasState& s) { s.zoom(1.1, canvasCentre(s)); })),
      canvasCommand(U'p', command | EventModifier::shift, kCanvasCommandPriority, {}, QStringLiteral("Toggle perf HUD"),
                    [board] {
                      if (!board) return;
                      CanvasPerfMonitor& monitor = board->perfMonitor();
                      monitor.setEnabled(!monitor.isEnabled());
                    }),
  };
  for (const HotkeyOptions& options : commands) VornFoundation::Hotkey::attach(this, options);
}

// An unset isCanvasPasteEnabled counts as allowed. When it is set and answers false, the clipboard
// is not looked at.
bool CanvasBoard::canPasteFromGeneralPasteboard() const {
  if (m_options.isCanvasPasteEnabled && !m_options.isCanvasPasteEnabled()) return false;
  return CanvasCardClipboard::canPaste(QGuiApplication::clipboard()->mimeData());
}

// Tries cards first and files second, and returns true only if one of them was taken. It does not
// ask isCanvasPasteEnabled, so callers check canPasteFromGeneralPasteboard beforehand, as the
// hotkey's guard and the context menu do.
bool CanvasBoard::pasteFromGeneralPasteboard() {
  if (!m_state) return false;
  // The clipboard owns this data and may invalidate it when its contents change, so the pointer is
  // used only within this call.
  const QMimeData* pasteboard = QGuiApplication::clipboard()->mimeData();
  // A payload refused for its size or contents refuses the files beside it too.
  if (!CanvasCardClipboard::canPaste(pasteboard)) return false;
  if (m_state->pasteFromPasteboard(pasteboard)) return true;
  const QList<QUrl> files = CanvasExternalFileDrop::fileURLs(pasteboard);
  if (files.isEmpty() || !m_options.onFileDrop) return false;
  // One file that cannot become a card refuses them all.
  for (const QUrl& url : files) {
    // The whole list is checked before anything is handed over: with two images and one
    // unsupported file, none of the three arrives.
    if (!CanvasCardClipboard::isPastableMediaFile(url)) return false;
  }
  // The files go to the last recorded pointer position. The true below means they were handed
  // over, not that cards were made from them.
  m_options.onFileDrop(files, m_state->cursorScreenPoint);
  return true;
}

}  // namespace vorn
