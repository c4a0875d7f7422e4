/*
 * Builds the tools for looking at the workspace, stepping through undo history and reading usage
 * help. Each builder only fills in a record; the work happens later, when its handler is called
 * with a context and arguments. Observe, undo and redo share workspaceSnapshot, so an agent reads
 * the same shape of state after looking and after stepping. Help needs no editor and answers from
 * the topic map or the server instructions. The handlers capture nothing, so the editor is fetched
 * from the context on each call.
 */
#include "agent/tools/MetaTools.h"

#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/AgentUsageTopics.h"
#include "agent/MCPMessages.h"
#include "agent/tools/AgentEditorLookup.h"
#include "editor/EditorState.h"
#include "platform/MainThread.h"

#include <QJsonArray>

namespace vorn {
namespace {

// The ids come out in the set's iteration order, which Qt leaves unspecified, so the same
// selection may be listed differently from one snapshot to the next. An empty set gives an empty
// array, not null.
QJsonArray uuidTexts(const QSet<QUuid>& ids) {
  QJsonArray texts;
  for (const QUuid& id : ids) texts.append(uuidText(id));
  return texts;
}

// The leading space lets the sentence be appended straight after a description that already ends
// in a full stop.
const QString kReadOnlySentence = QStringLiteral(
    " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
    "Studio first.");

// Shared body of the undo and redo handlers; isUndo picks the direction for the check, the step
// and the wording of the refusal alike.
AgentToolOutput stepHistory(const AgentToolContext& context, bool isUndo) {
  EditorState& editor = requireEditorState(context);
  HistoryStore& history = editor.historyStore();
  // Tested before stepping, so an exhausted history is answered with notFound instead of a
  // snapshot that looks like a successful step.
  if (isUndo ? !history.canUndo() : !history.canRedo()) {
    throw AgentToolError::notFound(isUndo ? QStringLiteral("no undo entry") : QStringLiteral("no redo entry"));
  }
  if (isUndo) {
    editor.undo();
  } else {
    editor.redo();
  }
  // Taken after the step, so the counts, the selection and canUndo/canRedo describe the state that
  // the agent's next call will meet.
  return {MetaTools::workspaceSnapshot(editor), {}};
}

AgentTool observeTool() {
  AgentTool tool;
  tool.name = QStringLiteral("observe");
  tool.title = QStringLiteral("Look at the workspace");
  tool.description = QStringLiteral(
      "Snapshot of the workspace: whether a project is open, project summary, active section, selection, and "
      "entity counts. Call this first.");
  tool.inputSchema = objectSchema({}, {});
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) -> AgentToolOutput {
    EditorState* editor = activeEditorState(context);
    // Having no project open is an ordinary answer here, not an error. The object then holds
    // projectOpen alone, so a reader must test that key before reading the others.
    if (!editor) return {QJsonObject{{QStringLiteral("projectOpen"), false}}, {}};
    return {MetaTools::workspaceSnapshot(*editor), {}};
  });
  return tool;
}

AgentTool undoTool() {
  AgentTool tool;
  tool.name = QStringLiteral("undo");
  tool.title = QStringLiteral("Undo the last change");
  tool.description = QStringLiteral("Undo the most recent editor change (agent or user).") + kReadOnlySentence;
  tool.inputSchema = objectSchema({}, {});
  tool.handler = AgentTool::synchronous(
      [](const AgentToolContext& context, const QJsonValue&) { return stepHistory(context, true); });
  return tool;
}

AgentTool redoTool() {
  AgentTool tool;
  tool.name = QStringLiteral("redo");
  tool.title = QStringLiteral("Redo the last undone change");
  tool.description = QStringLiteral("Redo the most recently undone editor change.") + kReadOnlySentence;
  tool.inputSchema = objectSchema({}, {});
  tool.handler = AgentTool::synchronous(
      [](const AgentToolContext& context, const QJsonValue&) { return stepHistory(context, false); });
  return tool;
}

AgentTool helpTool() {
  // Composed once per build of the tool and used in both the description and the schema, so the
  // two name the same topics.
  const QString topicList = MetaTools::helpTopicList();
  AgentTool tool;
  tool.name = QStringLiteral("help");
  tool.title = QStringLiteral("How to use Vorn Studio");
  tool.description = QStringLiteral(
                         "Usage guidance for driving Vorn Studio well: the mental model, workflow order, and tidiness "
                         "conventions. No topic returns the overview; topics: ") +
                     topicList + QStringLiteral(". Works without an open project.");
  // The list of required names is empty, which is what makes a call without a topic valid.
  tool.inputSchema =
      objectSchema({{QStringLiteral("topic"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                 {QStringLiteral("description"), QStringLiteral("Area to deep-dive: ") + topicList +
                                                                     QStringLiteral(" (omit for the overview)")}}}},
                   {});
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext&, const QJsonValue& arguments) -> AgentToolOutput {
    const std::optional<QString> topic = optionalString(QStringLiteral("topic"), arguments);
    // "overview" is only the label of this answer. A call that passes "overview" as its topic goes
    // through the map lookup below like any other name.
    if (!topic) {
      return {QJsonObject{{QStringLiteral("topic"), QStringLiteral("overview")},
                          {QStringLiteral("text"), mcp::serverInstructions()}},
              {}};
    }
    // The iterator and constEnd() must belong to the same map object, so the map is bound once
    // here and not fetched twice.
    const QMap<QString, QString>& topics = agentUsageTopics();
    const auto found = topics.constFind(*topic);
    // The match is exact and case-sensitive. The refusal lists the valid names so the agent can
    // correct itself without another call.
    if (found == topics.constEnd()) {
      throw AgentToolError::invalidParams(QStringLiteral("unknown topic '") + *topic + QStringLiteral("' — one of: ") +
                                          MetaTools::helpTopicList());
    }
    return {QJsonObject{{QStringLiteral("topic"), *topic}, {QStringLiteral("text"), found.value()}}, {}};
  });
  return tool;
}

}  // namespace

QList<AgentTool> MetaTools::tools() const { return {observeTool(), undoTool(), redoTool(), helpTool()}; }

QString MetaTools::helpTopicList() {
  // The map keeps its keys in ascending order.
  return agentUsageTopics().keys().join(QStringLiteral(", "));
}

QJsonObject MetaTools::workspaceSnapshot(EditorState& editor) {
  // The editor's state is read directly, with no locking, so callers must already be on the main
  // thread.
  assertMainThread();
  TimelineState& timelineState = editor.timelineState();
  CanvasState& canvasState = editor.canvasState();
  const Timeline& timeline = timelineState.timeline();
  const Project& project = editor.fullProject();
  // Clips are held per track, so the total is a sum: tracks with 2, 0 and 5 clips give 7.
  qsizetype clipCount = 0;
  for (const Track& track : timeline.tracks) clipCount += track.clips.size();
  // Counts are converted to double, the number type of JSON. Any section other than the editor is
  // reported as "canvas", so a further section would need its own branch here.
  return QJsonObject{
      {QStringLiteral("projectOpen"), true},
      {QStringLiteral("projectID"), uuidText(project.id)},
      {QStringLiteral("projectName"), project.name},
      {QStringLiteral("resolution"), QJsonObject{{QStringLiteral("width"), double(project.resolution.width)},
                                                 {QStringLiteral("height"), double(project.resolution.height)}}},
      {QStringLiteral("activeSection"),
       editor.activeSection() == EditorSection::editor ? QStringLiteral("editor") : QStringLiteral("canvas")},
      {QStringLiteral("canvasCardCount"), double(canvasState.cards().size())},
      {QStringLiteral("canvasBoardCount"), double(canvasState.regionBoards().size())},
      {QStringLiteral("trackCount"), double(timeline.tracks.size())},
      {QStringLiteral("clipCount"), double(clipCount)},
      {QStringLiteral("timelineDuration"), timeline.duration()},
      {QStringLiteral("selectedCardIDs"), uuidTexts(canvasState.selectedCardIDs())},
      {QStringLiteral("selectedClipIDs"), uuidTexts(timelineState.selectedClipIDs())},
      {QStringLiteral("canUndo"), editor.historyStore().canUndo()},
      {QStringLiteral("canRedo"), editor.historyStore().canRedo()},
  };
}

}  // namespace vorn
