#pragma once

#include "agent/AgentTool.h"
#include "agent/AgentToolError.h"
#include "editor/FrameExtraction.h"
#include "model/CanvasCard.h"
#include "model/CanvasRegionBoard.h"
#include "model/WorldGeometry.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class EditorState;

// What the canvas tools (and the generation tools that put cards on the canvas) share: card and board
// lookups that fail with the agent's not-found errors, the JSON by which cards and boards are reported,
// the board slot placement and the one-step canvas edit.
namespace canvas_tools {

// A board's layout margins: the content area spans x + 32 … x + w − 32 and y + 72 … y + h − 32.
inline constexpr double kBoardSideInset = 32;
inline constexpr double kBoardTitleStrip = 72;
inline constexpr double kBoardBottomInset = 32;
inline constexpr double kSlotGap = 48;
inline constexpr int kMaxBoardGrowths = 64;
// Coalescing window of the move and resize commands the tools dispatch.
inline constexpr double kCommandWindow = 0.5;

// A descriptor with all four hints off; each tool switches on its own.
AgentTool makeTool(const QString& name, const QString& title, const QString& description, const QJsonObject& schema);
// {"type": type, "description": description}.
QJsonObject plainProperty(const QString& type, const QString& description);
// An array of card ids.
QJsonObject cardIDArrayProperty(const QString& description);

// Seconds in messages: the shortest text that reads back as the same number, always with a fraction
// ("0.0", "2.5").
QString secondsText(double seconds);

// Upper-case hyphenated UUID text, the form every id takes in results and messages.
QString idText(const QUuid& id);

CanvasCard requireCard(const QUuid& id, EditorState& editor);
CanvasRegionBoard requireBoard(const QUuid& id, EditorState& editor);

// The card as agents read it. `textLimit` counts user-perceived characters; `boardIDs` are merged in only
// when non-empty.
QJsonObject cardJSON(const CanvasCard& card, std::optional<qsizetype> textLimit = std::nullopt,
                     const QList<QUuid>& boardIDs = {});
QJsonObject boardJSON(const CanvasRegionBoard& board);
QRectF boardRect(const CanvasRegionBoard& board);

// The optional x/y/width/height rect of the board tools: none when all four are absent; throws when only
// some are given or the size is not positive.
std::optional<QRectF> optionalRect(const QJsonValue& arguments);

struct BoardSlots {
  QHash<QUuid, WorldPoint> positions;
  QRectF boardRect;
};
// Puts the cards, in order, into the board's next free slots (left to right, top to bottom), growing a
// working copy of the board downwards when it is full. Changes nothing; throws internalError when a card
// still has no slot after kMaxBoardGrowths growths.
BoardSlots placeInBoardSlots(const QList<CanvasCard>& cards, const CanvasRegionBoard& board, EditorState& editor);

// Makes `changes` one undo step in the canvas section: false (and nothing changed) when the history
// refuses the record, i.e. the project is read-only.
bool oneStepCanvasEdit(EditorState& editor, const std::function<void()>& changes);

// The refusal text when the history declines an edit of a read-only project.
QString readOnlyRefusalText();
// The refusal as the editor's read-only mode says it (a lease, or another account's project).
QString readOnlyRefusalText(const EditorState& editor);

// How a failed frame extraction reaches the agent: its own case and text, a read-only refusal as the registry's.
AgentToolError frameExtractionToolError(const FrameExtractionError& error);

}  // namespace canvas_tools
}  // namespace vorn
