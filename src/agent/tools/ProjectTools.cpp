/*
 * Reports on the open project for an agent and changes its resolution and name. Each tool is a
 * descriptor built by a file-local function, and its handler takes the editor from the call's
 * context, so nothing is kept between calls. Unfit arguments are refused by throwing before the
 * editor is touched, and the summary in an answer is read from the project after the edit. The
 * rename goes through changeProject, while the resolution uses the editor's own command. Only
 * project_get adds the cloud block, which cloudStatus fills from the sync engine, the host and
 * leaseStatus.
 */
#include "agent/tools/ProjectTools.h"

#include "agent/AgentHost.h"
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "cloud/ProjectSyncEngine.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"

#include <QJsonArray>

#include <functional>

namespace vorn {
namespace {

// Starts with a space because it is appended straight after the full stop of a description.
const QString kReadOnlySentence = QStringLiteral(
    " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
    "Studio first.");

// States the type only; the allowed range is enforced in the handler, so a schema-valid 0 is still
// refused there.
QJsonObject integerProperty(const QString& description) {
  return {{QStringLiteral("type"), QStringLiteral("integer")}, {QStringLiteral("description"), description}};
}

// The words are part of the tool's answer, so renaming one changes what agents read. With no
// default label, a compiler that checks enum switches can point out a kind that has no word here.
QString syncStateText(SyncState::Kind kind) {
  switch (kind) {
    case SyncState::Kind::failed:
      return QStringLiteral("failed");
    case SyncState::Kind::idle:
      return QStringLiteral("idle");
    case SyncState::Kind::syncing:
      return QStringLiteral("syncing");
    case SyncState::Kind::offlinePending:
      return QStringLiteral("offlinePending");
    case SyncState::Kind::retrying:
      return QStringLiteral("retrying");
    case SyncState::Kind::overQuota:
      return QStringLiteral("overQuota");
    case SyncState::Kind::signedOut:
      return QStringLiteral("signedOut");
    case SyncState::Kind::pausedByUser:
      return QStringLiteral("pausedByUser");
  }
  // Needed because an enum variable can hold a value that matches no case; such a value reads as
  // "idle".
  return QStringLiteral("idle");
}

// Gives the word for "syncError" alone. The path, fork name, code or message of the failure is
// added separately in cloudStatus.
QString syncFailureText(SyncFailure::Kind kind) {
  switch (kind) {
    case SyncFailure::Kind::missingFile:
      return QStringLiteral("missingFile");
    case SyncFailure::Kind::conflictForked:
      return QStringLiteral("conflictForked");
    case SyncFailure::Kind::server:
      return QStringLiteral("server");
    case SyncFailure::Kind::local:
      return QStringLiteral("local");
    case SyncFailure::Kind::diverged:
      return QStringLiteral("diverged");
    case SyncFailure::Kind::tooLarge:
      return QStringLiteral("tooLarge");
  }
  return QStringLiteral("local");
}

QJsonObject stringProperty(const QString& description) {
  return {{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("description"), description}};
}

// Changes a project-level fact as one undo step: the step is recorded first (refused on a read-only or
// unopened project), then the changed project becomes the editor's and is saved.
bool changeProject(EditorState& editor, const std::function<void(Project&)>& change) {
  if (!editor.recordHistory()) return false;
  // The copy taken next replaces the whole project, so the live states are folded in first; edits
  // not yet in the project could otherwise be lost when the copy is applied.
  editor.commitLiveStatesToProject();
  Project project = editor.fullProject();
  // Works on the local copy, so the editor sees the changed project only once it is complete.
  change(project);
  project.modifiedAt = QDateTime::currentDateTimeUtc();
  editor.applyRestoredProject(project);
  editor.scheduleSave();
  return true;
}

AgentTool projectGetTool() {
  AgentTool tool;
  tool.name = QStringLiteral("project_get");
  tool.title = QStringLiteral("Get project settings");
  tool.description = QStringLiteral(
      "Full project summary: id, name, resolution, tone, created/modified dates, asset count, and cloud sync status "
      "(enabled, syncState, syncError, syncErrorPath, syncErrorDetail, bytesUsed, readOnly, lease). readOnly is true "
      "while another computer holds this project's edit lease, which is why every write tool is refusing.");
  // No properties and no required names: the tool takes no arguments, and its handler ignores
  // whatever is sent.
  tool.inputSchema = objectSchema({}, {});
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) -> AgentToolOutput {
    EditorState& editor = requireEditorState(context);
    // The host may be null here; cloudStatus then leaves "bytesUsed" null.
    const QJsonObject cloud = ProjectTools::cloudStatus(editor, context.appState);
    return {ProjectTools::projectSummary(editor.fullProject(), cloud), {}};
  });
  return tool;
}

AgentTool setResolutionTool() {
  AgentTool tool;
  tool.name = QStringLiteral("project_set_resolution");
  tool.title = QStringLiteral("Set output resolution");
  tool.description = QStringLiteral("Set the project's output resolution in pixels. Also updates timeline settings.") +
                     kReadOnlySentence;
  tool.inputSchema =
      objectSchema({{QStringLiteral("width"), integerProperty(QStringLiteral("Output width in pixels"))},
                    {QStringLiteral("height"), integerProperty(QStringLiteral("Output height in pixels"))}},
                   {QStringLiteral("width"), QStringLiteral("height")});
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const std::int64_t width = requiredInt(QStringLiteral("width"), arguments);
    const std::int64_t height = requiredInt(QStringLiteral("height"), arguments);
    // Both sides are checked together, so 1920 by 0 is refused as a whole and the width is not
    // applied alone.
    if (width <= 0 || height <= 0)
      throw AgentToolError::invalidParams(QStringLiteral("width and height must be positive"));
    // A larger frame would take every picture the editor shows, or this agent renders, into gigabytes.
    if (width > kLargestFrameSide || height > kLargestFrameSide) {
      throw AgentToolError::invalidParams(
          QStringLiteral("width and height must be at most %1 pixels, the largest side a frame can have")
              .arg(kLargestFrameSide));
    }
    editor.setProjectResolution(width, height);
    // Passing nullopt leaves the "cloud" key out. The size is read back from the project rather
    // than echoed from the arguments.
    return AgentToolOutput{ProjectTools::projectSummary(editor.fullProject(), std::nullopt), {}};
  });
  return tool;
}

AgentTool renameTool() {
  AgentTool tool;
  tool.name = QStringLiteral("project_rename");
  tool.title = QStringLiteral("Rename the project");
  tool.description = QStringLiteral("Rename the open project.") + kReadOnlySentence;
  tool.inputSchema = objectSchema({{QStringLiteral("name"), stringProperty(QStringLiteral("New project name"))}},
                                  {QStringLiteral("name")});
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    // Trimmed before both checks below: a name of blanks counts as empty, and " Demo " counts as
    // unchanged when the project is already called "Demo".
    const QString name = requiredString(QStringLiteral("name"), arguments).trimmed();
    if (name.isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("name must not be empty"));
    // An unchanged name skips changeProject, so it records no undo step, keeps modifiedAt and
    // schedules no save.
    if (name != editor.fullProject().name) {
      changeProject(editor, [&](Project& project) { project.name = name; });
    }
    return AgentToolOutput{ProjectTools::projectSummary(editor.fullProject(), std::nullopt), {}};
  });
  return tool;
}

AgentTool listAssetsTool() {
  AgentTool tool;
  tool.name = QStringLiteral("project_list_assets");
  tool.title = QStringLiteral("List project media");
  tool.description = QStringLiteral("List all media assets in the project (id, type, name, duration, dimensions).");
  tool.inputSchema = objectSchema({}, {});
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) -> AgentToolOutput {
    EditorState& editor = requireEditorState(context);
    const QList<Asset> assets = editor.fullProject().assets;
    // Stays an empty array when the project has no media, so "assets" is present in the answer
    // either way.
    QJsonArray coded;
    for (const Asset& asset : assets) coded.append(agentJSONValue(asset));
    return {QJsonObject{{QStringLiteral("assets"), coded}}, {}};
  });
  return tool;
}

}  // namespace

// The descriptors are built anew on each call and their handlers capture nothing, so they do not
// depend on this provider staying alive.
QList<AgentTool> ProjectTools::tools() const {
  return {projectGetTool(), setResolutionTool(), renameTool(), listAssetsTool()};
}

// Numbers are passed as double, the form JSON numbers take in Qt, which is exact for whole numbers
// up to 2^53. Dates go out as ISO text.
QJsonObject ProjectTools::projectSummary(const Project& project, const std::optional<QJsonObject>& cloud) {
  QJsonObject summary{
      {QStringLiteral("id"), uuidText(project.id)},
      {QStringLiteral("name"), project.name},
      {QStringLiteral("resolution"), QJsonObject{{QStringLiteral("width"), double(project.resolution.width)},
                                                 {QStringLiteral("height"), double(project.resolution.height)}}},
      {QStringLiteral("tone"), JsonEnumTraits<Project::ProjectTone>::toText(project.tone)},
      {QStringLiteral("createdAt"), isoTextFromDate(project.createdAt)},
      {QStringLiteral("modifiedAt"), isoTextFromDate(project.modifiedAt)},
      {QStringLiteral("assetCount"), double(project.assets.size())},
  };
  // The key is missing, not null, when the caller gave no cloud block, which tells "not asked for"
  // apart from "sync is off".
  if (cloud) summary.insert(QStringLiteral("cloud"), *cloud);
  return summary;
}

// The values declared first start as JSON null and are inserted whatever happens, so the answer
// has the same keys in each state. Without an engine "enabled" is false and those values stay
// null, but "readOnly" and "lease" are still filled in.
QJsonObject ProjectTools::cloudStatus(EditorState& editor, const AgentHost* host) {
  const ProjectSyncEngine* engine = editor.cloudLink().syncEngine();
  QJsonValue state;
  QJsonValue error;
  QJsonValue errorPath;
  QJsonValue errorDetail;
  QJsonValue bytesUsed;
  if (engine) {
    const SyncState& sync = engine->state();
    state = syncStateText(sync.kind());
    if (const std::optional<SyncFailure>& failure = sync.failure()) {
      error = syncFailureText(failure->kind());
      // At most one of path and detail is set. A conflictForked failure, for example, puts the
      // fork name in "syncErrorDetail" and leaves "syncErrorPath" null, while diverged and
      // tooLarge are told by "syncError" alone.
      switch (failure->kind()) {
        case SyncFailure::Kind::missingFile:
          errorPath = failure->path();
          break;
        case SyncFailure::Kind::conflictForked:
          errorDetail = failure->forkName();
          break;
        case SyncFailure::Kind::server:
          errorDetail = failure->code();
          break;
        case SyncFailure::Kind::local:
          errorDetail = failure->message();
          break;
        case SyncFailure::Kind::diverged:
        case SyncFailure::Kind::tooLarge:
          break;
      }
    }
    if (host) {
      // An unknown size stays null instead of becoming 0, which would read as an empty project.
      if (const std::optional<qint64> bytes = host->cloudProjectBytesUsed(editor.fullProject().id))
        bytesUsed = double(*bytes);
    }
  }
  return QJsonObject{
      {QStringLiteral("enabled"), engine != nullptr},
      {QStringLiteral("syncState"), state},
      {QStringLiteral("syncError"), error},
      {QStringLiteral("syncErrorPath"), errorPath},
      {QStringLiteral("syncErrorDetail"), errorDetail},
      {QStringLiteral("bytesUsed"), bytesUsed},
      {QStringLiteral("readOnly"), editor.editingMode().readOnly},
      {QStringLiteral("lease"), leaseStatus(editor)},
  };
}

// Looks at the editing mode first and at the lease client second. Each way out goes through the
// status helper, so the four keys are present in each answer, with null for what does not apply.
QJsonObject ProjectTools::leaseStatus(EditorState& editor) {
  const auto status = [](const QString& name, const QJsonValue& deviceID, const QJsonValue& deviceName,
                         const QJsonValue& expiresAt) {
    return QJsonObject{{QStringLiteral("status"), name},
                       {QStringLiteral("deviceId"), deviceID},
                       {QStringLiteral("deviceName"), deviceName},
                       {QStringLiteral("expiresAt"), expiresAt}};
  };
  const auto heldElsewhere = [&status](const LeaseHolder& holder) {
    // A holder without a valid expiry gives null rather than the text of an invalid date.
    return status(QStringLiteral("heldElsewhere"), holder.deviceId, holder.deviceName,
                  holder.expiresAt.isValid() ? QJsonValue(isoTextFromDate(holder.expiresAt)) : QJsonValue());
  };
  const EditorState::EditingMode mode = editor.editingMode();
  // The editing mode comes first so that "lease" agrees with the "readOnly" flag in the same cloud
  // block. A read-only mode without a holder falls through to the lease client.
  if (mode.readOnly && mode.holder) return heldElsewhere(*mode.holder);
  const ProjectLeaseClient* client = editor.cloudLink().leaseClient();
  const QString none = QStringLiteral("none");
  if (!client) return status(none, QJsonValue(), QJsonValue(), QJsonValue());
  const ProjectLeaseClient::Status& lease = client->status();
  switch (lease.kind) {
    case ProjectLeaseClient::Status::Kind::held:
      // The device id is this client's own, and the name stays null. "expiresAt" is the time until
      // which this device holds the lease.
      return status(QStringLiteral("held"), client->deviceID(), QJsonValue(), isoTextFromDate(lease.heldUntil));
    case ProjectLeaseClient::Status::Kind::heldElsewhere:
      // With no holder there is no device to name, so the answer becomes "none" below.
      if (lease.holder) return heldElsewhere(*lease.holder);
      break;
    case ProjectLeaseClient::Status::Kind::unavailable:
      return status(QStringLiteral("unavailable"), QJsonValue(), QJsonValue(), QJsonValue());
    case ProjectLeaseClient::Status::Kind::none:
      break;
  }
  return status(none, QJsonValue(), QJsonValue(), QJsonValue());
}

}  // namespace vorn
