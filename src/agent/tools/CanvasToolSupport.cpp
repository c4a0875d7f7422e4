/*
 * Turns canvas cards and boards into the JSON and errors agents receive, and works out where cards
 * go on a board. Lookups by id return copies or throw a not-found error, so a caller holds a value
 * that later canvas edits don't touch. Placement is split from editing: placeInBoardSlots only
 * computes positions and a board rect, while oneStepCanvasEdit runs changes as one undo step.
 * boardRect feeds both the board JSON and the slot search, so the two agree on the rectangle.
 */
#include "agent/tools/CanvasToolSupport.h"

#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolRegistry.h"
#include "agent/AgentToolSchema.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasPlacement.h"
#include "editor/EditorState.h"

#include <QJsonArray>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vorn::canvas_tools {
namespace {

QJsonObject point(double x, double y) { return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}}; }

QJsonArray idArray(const QList<QUuid>& ids) {
  QJsonArray array;
  for (const QUuid& id : ids) array.append(idText(id));
  return array;
}

// The first `limit` grapheme clusters of `text`, or none when it has no more than that.
std::optional<QString> truncated(const QString& text, qsizetype limit) {
  // A negative limit counts as zero, so a non-empty text is then cut to an empty string.
  if (limit < 0) limit = 0;
  // Each cluster is at least one code unit, so a text this short cannot be over the limit.
  if (text.size() <= limit) return std::nullopt;
  // Cuts at cluster boundaries so that a letter keeps its combining marks: with limit 2, "e" plus
  // a combining accent plus "bc" has four code units, and the cut falls after three of them.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype clusters = 0;
  qsizetype cut = 0;
  while (clusters < limit) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return std::nullopt;
    cut = next;
    ++clusters;
  }
  // A text of exactly `limit` clusters ends here, with the cut at its end, and must not be
  // reported as truncated.
  if (cut >= text.size()) return std::nullopt;
  return text.left(cut);
}

}  // namespace

AgentTool makeTool(const QString& name, const QString& title, const QString& description, const QJsonObject& schema) {
  AgentTool tool;
  tool.name = name;
  tool.title = title;
  tool.description = description;
  tool.inputSchema = schema;
  return tool;
}

QJsonObject plainProperty(const QString& type, const QString& description) {
  return {{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

QJsonObject cardIDArrayProperty(const QString& description) {
  return arrayProperty(uuidProperty(QStringLiteral("Card id")), description);
}

QString secondsText(double seconds) {
  QString text = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
  // A whole number prints without a point, so 2 becomes "2.0"; exponent forms such as "1e+20" and
  // the texts for infinity and NaN stay as they are.
  if (std::isfinite(seconds) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
    text += QStringLiteral(".0");
  }
  return text;
}

// QUuid writes lower-case hex digits, hence the conversion; a null id comes out as all zeros, not
// as empty text.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString readOnlyRefusalText() { return AgentToolRegistry::readOnlyRefusalText(); }

QString readOnlyRefusalText(const EditorState& editor) {
  return AgentToolRegistry::readOnlyRefusalText(editor.editingMode());
}

AgentToolError frameExtractionToolError(const FrameExtractionError& error) {
  switch (error.kind) {
    case FrameExtractionError::Kind::invalidParams:
      return AgentToolError::invalidParams(error.message);
    case FrameExtractionError::Kind::notFound:
      return AgentToolError::notFound(error.message);
    case FrameExtractionError::Kind::readOnly:
      return AgentToolError::gated(readOnlyRefusalText());
    case FrameExtractionError::Kind::internalError:
      break;
  }
  return AgentToolError::internalError(error.message);
}

CanvasCard requireCard(const QUuid& id, EditorState& editor) {
  const CanvasCard* card = editor.canvasState().findCard(id);
  if (!card) throw AgentToolError::notFound(QStringLiteral("canvas card ") + idText(id));
  return *card;
}

CanvasRegionBoard requireBoard(const QUuid& id, EditorState& editor) {
  std::optional<CanvasRegionBoard> board = editor.canvasState().regionBoard(id);
  if (!board) throw AgentToolError::notFound(QStringLiteral("canvas board ") + idText(id));
  return *board;
}

QJsonObject cardJSON(const CanvasCard& card, std::optional<qsizetype> textLimit, const QList<QUuid>& boardIDs) {
  QJsonObject object{
      {QStringLiteral("id"), idText(card.id)},
      {QStringLiteral("kind"), toStoredText(card.kind)},
      {QStringLiteral("label"), card.label},
      {QStringLiteral("position"), point(card.worldPosition.x, card.worldPosition.y)},
      {QStringLiteral("size"),
       QJsonObject{{QStringLiteral("width"), card.worldSize.width}, {QStringLiteral("height"), card.worldSize.height}}},
      {QStringLiteral("assetID"), idText(card.assetID)},
      {QStringLiteral("modifierCount"), static_cast<double>(card.modifiers.size())},
  };
  if (!boardIDs.isEmpty()) object.insert(QStringLiteral("boardIDs"), idArray(boardIDs));
  if (const std::optional<QString>& text = card.metadata.scriptText) {
    // Without a limit the text goes out whole. `cut` holds a value only when something was
    // removed, so it supplies both the shorter text and the flag; a card without script text gets
    // neither key.
    const std::optional<QString> cut = textLimit ? truncated(*text, *textLimit) : std::nullopt;
    object.insert(QStringLiteral("text"), cut.value_or(*text));
    object.insert(QStringLiteral("textTruncated"), cut.has_value());
  }
  return object;
}

QRectF boardRect(const CanvasRegionBoard& board) {
  return canvasgeometry::standardized(
      QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height));
}

QJsonObject boardJSON(const CanvasRegionBoard& board) {
  const QRectF rect = boardRect(board);
  return {
      {QStringLiteral("id"), idText(board.id)},
      {QStringLiteral("title"), board.title},
      {QStringLiteral("rect"), QJsonObject{{QStringLiteral("x"), rect.x()},
                                           {QStringLiteral("y"), rect.y()},
                                           {QStringLiteral("width"), rect.width()},
                                           {QStringLiteral("height"), rect.height()}}},
      {QStringLiteral("memberCardIDs"), idArray(board.memberCardIDs)},
  };
}

std::optional<QRectF> optionalRect(const QJsonValue& arguments) {
  const std::optional<double> x = optionalNumber(QStringLiteral("x"), arguments);
  const std::optional<double> y = optionalNumber(QStringLiteral("y"), arguments);
  const std::optional<double> width = optionalNumber(QStringLiteral("width"), arguments);
  const std::optional<double> height = optionalNumber(QStringLiteral("height"), arguments);
  // Counting tells a rect left out altogether from a half-given one: x and y alone give 2, which
  // is neither 0 nor 4, and throws.
  const int given = int(x.has_value()) + int(y.has_value()) + int(width.has_value()) + int(height.has_value());
  if (given == 0) return std::nullopt;
  if (given != 4) {
    throw AgentToolError::invalidParams(QStringLiteral("x, y, width, and height must all be provided together"));
  }
  // Written as a negated "greater than" so that NaN, for which such a comparison is false, is
  // refused too.
  if (!(*width > 0 && *height > 0)) {
    throw AgentToolError::invalidParams(QStringLiteral("width and height must be positive"));
  }
  return QRectF(*x, *y, *width, *height);
}

BoardSlots placeInBoardSlots(const QList<CanvasCard>& cards, const CanvasRegionBoard& board, EditorState& editor) {
  const CanvasState& canvas = editor.canvasState();
  // The cards being placed may already lie on the canvas; excluding their ids keeps their old
  // places from blocking new slots, while `placed` holds the slots handed out in this call, which
  // the canvas doesn't show yet.
  QSet<QUuid> excluded;
  for (const CanvasCard& card : cards) excluded.insert(card.id);
  CanvasPlacement::Avoided placed;
  BoardSlots result;
  QRectF working = boardRect(board);
  // A 600 × 300 board at the origin has a content area from 32 to 568 across and 72 to 268 down.
  // Cards of 200 × 100 get centres (132, 122) and (380, 122) if nothing is in the way; a third
  // finds no room until the height grows by 148 to 448, then takes (132, 270).
  for (const CanvasCard& card : cards) {
    const double w = card.worldSize.width;
    const double h = card.worldSize.height;
    // The count starts again for each card, but the grown rect is kept for later ones. The search
    // runs once before the first growth and once after each, so at most 65 times per card.
    for (int growths = 0;; ++growths) {
      const double left = working.left() + kBoardSideInset;
      const double right = working.right() - kBoardSideInset;
      const double top = working.top() + kBoardTitleStrip;
      const double bottom = working.bottom() - kBoardBottomInset;
      std::optional<WorldPoint> slot;
      // A non-finite size would never step past the area: such a card has no slot.
      if (std::isfinite(w) && std::isfinite(h) && right - left >= w && bottom - top >= h) {
        for (double y = top + h / 2; !slot && y + h / 2 <= bottom + CanvasPlacement::kEdgeTolerance;
             y += h + kSlotGap) {
          for (double x = left + w / 2; x + w / 2 <= right + CanvasPlacement::kEdgeTolerance; x += w + kSlotGap) {
            const QRectF candidate = canvasgeometry::centeredRect(WorldPoint{x, y}, card.worldSize);
            if (CanvasPlacement::isAreaFree(candidate, canvas, excluded, placed)) {
              slot = WorldPoint{x, y};
              placed.append(candidate);
              break;
            }
          }
        }
      }
      if (slot) {
        result.positions.insert(card.id, *slot);
        break;
      }
      if (growths == kMaxBoardGrowths) {
        throw AgentToolError::internalError(QStringLiteral("could not fit card %1 into board %2 after growing 64 rows")
                                                .arg(idText(card.id), idText(board.id)));
      }
      working.setHeight(working.height() + h + kSlotGap);
      // A card wider than the content area could not fit by added height alone: a width of 700
      // widens the board to 764.
      if (working.width() < w + 2 * kBoardSideInset) working.setWidth(w + 2 * kBoardSideInset);
    }
  }
  result.boardRect = working;
  return result;
}

bool oneStepCanvasEdit(EditorState& editor, const std::function<void()>& changes) {
  // Never folded into an earlier slider record: the agent's edit is a step of its own.
  editor.endValueGesture();
  // The record comes before the changes, so a refusal returns with `changes` never run.
  if (!editor.recordHistory(EditorSection::canvas)) return false;
  const bool suppress = editor.beginUndoCoalescing();
  changes();
  editor.endUndoCoalescing(suppress);
  return true;
}

}  // namespace vorn::canvas_tools
