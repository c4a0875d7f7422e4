#pragma once

#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/view/rail/CanvasToolRailHoverTint.h"
#include "model/CardKind.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <optional>

namespace vorn {

// What one entry of the floating lab rail does: create a card of a kind by dragging it onto the canvas, pick a
// canvas tool, record a voice take by dragging, or open the file importer. Only the payload of its own case counts
// when two actions are compared.
class RailAction {
 public:
  enum class Case { create, tool, record, importFiles };

  static RailAction create(CardKind kind) { return RailAction(Case::create, kind, CanvasState::CanvasTool::select); }
  static RailAction tool(CanvasState::CanvasTool tool) { return RailAction(Case::tool, CardKind::video, tool); }
  static RailAction record() { return RailAction(Case::record, CardKind::video, CanvasState::CanvasTool::select); }
  static RailAction importFiles() {
    return RailAction(Case::importFiles, CardKind::video, CanvasState::CanvasTool::select);
  }

  Case actionCase() const { return m_case; }
  // Meaningful for `create` only.
  CardKind cardKind() const { return m_kind; }
  // Meaningful for `tool` only.
  CanvasState::CanvasTool canvasTool() const { return m_tool; }
  bool isTool() const { return m_case == Case::tool; }
  // Card and record actions are dragged onto the canvas rather than clicked.
  bool isDraggable() const { return m_case == Case::create || m_case == Case::record; }

  // "canvas.rail.create.stickyNote", "canvas.rail.tool.arrow", "canvas.rail.record", "canvas.rail.import".
  QString accessibilityIdentifier() const;
  // "Sticky Note card", "Arrow tool", "Record voice", "Import files".
  QString accessibilityLabel() const;

  friend bool operator==(const RailAction& a, const RailAction& b);

 private:
  RailAction(Case actionCase, CardKind kind, CanvasState::CanvasTool tool)
      : m_case(actionCase), m_kind(kind), m_tool(tool) {}

  Case m_case;
  CardKind m_kind;
  CanvasState::CanvasTool m_tool;
};

std::size_t qHash(const RailAction& action, std::size_t seed = 0);

// One entry of the rail: its action, the symbol it shows, its accent and its help text.
struct RailItem {
  RailAction action;
  QString icon;
  QColor accent;
  QString tooltip;
};

// The rail's ten entries, top to bottom, built once for the process and shared by every rail and drag ghost.
const QList<RailItem>& railItems();
// The rail's (action, accent) pairs in the same order, for the hover tint lookup.
const QList<CanvasToolRailHoverTint::Item<RailAction, QColor>>& railTintItems();
// The accent of the hovered entry; none when nothing is hovered.
std::optional<QColor> railHoverTint(const std::optional<RailAction>& hovered);

// The blue that marks an active tool button (also the accent of the audio and tool entries).
QColor railToolActiveColor();

// A card or record tile being dragged from the rail towards the canvas: the editor holds it, the rail writes it.
using RailDrag = EditorInterfaceFlags::RailDrag;

// The (kind, intent) a draggable action stands for; none for tools and the importer.
std::optional<RailDrag> railDragFor(const RailAction& action, const QPointF& at = {});
// The drag was started from `action`'s tile (the point does not count).
bool isRailDragFrom(const RailDrag& drag, const RailAction& action);

// How the ghost of the card to come is drawn while a rail drag runs.
struct RailDragGhostLook {
  static constexpr double kMinimumZoom = 0.15;
  static constexpr double kMaximumZoom = 2.0;

  // The card's ghost size at zoom 1 (a sticky note's ghost is smaller than the note it makes).
  static QSizeF baseSize(CardKind kind);
  // The canvas zoom limited to the range the ghost is drawn at.
  static double ghostZoom(double canvasZoom);
  static QSizeF size(CardKind kind, double canvasZoom) { return baseSize(kind) * ghostZoom(canvasZoom); }
  // The record red and "mic" for a recording; otherwise the accent and symbol of the kind's create entry, and the
  // border colour and "square" when the rail has none.
  static QColor accent(CardKind kind, RailDrag::Intent intent);
  static QString symbolName(CardKind kind, RailDrag::Intent intent);
};

}  // namespace vorn
