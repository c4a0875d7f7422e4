/*
 * Turns agent calls into generation work: listing models, reading the balance, quoting a cost,
 * starting, repeating or continuing a shot, and reporting a card's phase. One parser turns
 * arguments into a GenerationRequest, which goes to the generation service for a quote or to the
 * editor to become a job on a new canvas card. Handlers that can answer at once throw their
 * refusals; the others pass the reply callback on to a coroutine or a later callback, which has to
 * answer through it because no caller is left to catch. The editor is kept across such waits in a
 * QPointer, and the open project is checked again before a card is read. Tools that spend credits
 * check their arguments first, then sign-in, and change the canvas only after both.
 */
#include "agent/tools/GenerationTools.h"

#include "agent/AgentHost.h"
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/CanvasToolSupport.h"
#include "agent/tools/TimelineToolSupport.h"
#include "backend/VornError.h"
#include "billing/CreditBalanceService.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "generation/ShotChainSeeding.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <functional>
#include <variant>

namespace vorn {

using canvas_tools::idText;
using canvas_tools::makeTool;
using canvas_tools::plainProperty;
using canvas_tools::requireCard;

namespace generation_tools {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// The placeholder footprint of a continued shot: the video placeholder.
constexpr WorldSize kNextShotSize{400, 448};

// This list drives the kinds offered in the schemas, the names in the "unknown kind" message and
// what the parser accepts, in this order. A request kind missing here is refused as unknown even
// though the enum has it.
const QList<GenerationRequest::Kind> kRequestKinds{GenerationRequest::Kind::image, GenerationRequest::Kind::text,
                                                   GenerationRequest::Kind::video, GenerationRequest::Kind::audio,
                                                   GenerationRequest::Kind::music};

// The text comes from the JSON traits, so the agent uses the same spelling as the JSON form of the
// kind.
QString kindText(GenerationRequest::Kind kind) { return JsonEnumTraits<GenerationRequest::Kind>::toText(kind); }

QStringList requestKindTexts() { return storedTexts(kRequestKinds); }

// A missing value becomes an explicit null instead of a missing key, so a reply has the same keys
// either way. T must be a type that QJsonValue can be built from.
template <typename T>
QJsonValue optionalJSON(const std::optional<T>& value) {
  // Both branches are spelled out as QJsonValue because the conditional needs one common type for
  // the value and the null.
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Each member converts itself, so nested values keep their shape. An empty map gives an empty
// object and not null; callers that need null for "not given" decide that before calling.
QJsonObject backendObjectJSON(const QMap<QString, BackendJSONValue>& members) {
  QJsonObject object;
  for (auto it = members.cbegin(); it != members.cend(); ++it) object.insert(it.key(), it.value().toJson());
  return object;
}

// A params member as the recorded skill configuration holds it.
GenerationPropertyValue paramValue(const QString& key, const QJsonValue& value) {
  // A JSON value has exactly one type, so at most one of these tests matches. Arrays, objects and
  // null match none and reach the throw at the end.
  if (value.isString()) return GenerationPropertyValue::string(value.toString());
  if (value.isBool()) return GenerationPropertyValue::boolean(value.toBool());
  // JSON has a single number type, so whether a parameter is an integer has to be worked out from
  // its value.
  if (value.isDouble()) {
    const double number = value.toDouble();
    // 2^63 is exact as a double; a whole number from -2^63 up to (not including) 2^63 fits 64 signed bits.
    constexpr double kTwo63 = 9223372036854775808.0;
    // For example 8 and 8.0 both become the integer 8, while 7.5 stays a double. 1e30 is whole but
    // out of range, so it stays a double too: casting it to qint64 would be undefined behaviour.
    // The upper test is "less than" because 2^63 itself is one more than the largest qint64.
    if (std::isfinite(number) && number == std::trunc(number) && number >= -kTwo63 && number < kTwo63) {
      return GenerationPropertyValue::integer(static_cast<qint64>(number));
    }
    return GenerationPropertyValue::number(number);
  }
  // The key is put in the message as params.<key>, so the agent can tell which member to correct.
  throw AgentToolError::invalidParams(QStringLiteral("params.") + key +
                                      QStringLiteral(" must be a string, number, or boolean"));
}

// Text made only of whitespace counts as blank, such as a single space or a line break.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

// The estimate and start tools both read their arguments here, so a quote and the job it is for
// are understood the same way. It throws at the first argument it refuses. Whether the model
// exists, or takes the files given, is not checked here.
GenerationRequest parseGenerationRequest(const QJsonValue& arguments) {
  // Arguments that are not an object give an empty object here, so the direct lookups below simply
  // find nothing.
  const QJsonObject given = arguments.toObject();
  GenerationRequest request;
  const QString kind = requiredString(QStringLiteral("kind"), arguments);
  // The comparison is exact, so case and spaces matter. The empty optional keeps "no match" apart
  // from every real kind, where a default kind would quietly start the wrong sort of job.
  const std::optional<GenerationRequest::Kind> parsedKind = [&]() -> std::optional<GenerationRequest::Kind> {
    for (const GenerationRequest::Kind candidate : kRequestKinds) {
      if (kindText(candidate) == kind) return candidate;
    }
    return std::nullopt;
  }();
  if (!parsedKind) {
    throw AgentToolError::invalidParams(QStringLiteral("unknown kind '") + kind + QStringLiteral("' — expected one of ") +
                                        requestKindTexts().join(QStringLiteral(", ")));
  }
  request.kind = *parsedKind;
  request.model = requiredString(QStringLiteral("model"), arguments);
  request.prompt = requiredString(QStringLiteral("prompt"), arguments);
  // Only the test trims. A prompt with spaces around it is accepted and goes into the request as
  // it was given.
  if (isBlank(request.prompt)) throw AgentToolError::invalidParams(QStringLiteral("prompt must not be empty"));
  // The list is optional but its reader is the one for required arrays, so presence is tested
  // first. Left out, the request keeps its initial value; an explicit null counts as present and
  // goes to the reader.
  if (given.contains(QStringLiteral("referenceImageAssetIDs"))) {
    request.referenceImageAssetIDs = requiredUUIDArray(QStringLiteral("referenceImageAssetIDs"), arguments);
  }
  request.videoStartFrameAssetID = optionalUUID(QStringLiteral("startFrameAssetID"), arguments);
  request.videoEndFrameAssetID = optionalUUID(QStringLiteral("endFrameAssetID"), arguments);
  // One frame of the two is enough to trigger this refusal. It comes after the kind is parsed
  // because it depends on it; reference images have no such limit on kind here.
  if ((request.videoStartFrameAssetID || request.videoEndFrameAssetID) &&
      request.kind != GenerationRequest::Kind::video) {
    throw AgentToolError::invalidParams(
        QStringLiteral("startFrameAssetID/endFrameAssetID apply to kind 'video' only (got '") + kind +
        QStringLiteral("')"));
  }
  // With params missing or null, skillConfig keeps the value a new request has. An empty object is
  // different: it is assigned as an empty map.
  const QJsonValue params = given.value(QStringLiteral("params"));
  if (params.isObject()) {
    // Built aside so that a refused member leaves no part of the parameters in the request.
    QMap<QString, GenerationPropertyValue> config;
    // The object is held in a named local because both iterators must come from the same
    // container; calling toObject() once for the begin and once for the end would give iterators
    // into two temporaries.
    const QJsonObject members = params.toObject();
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
      config.insert(it.key(), paramValue(it.key(), it.value()));
    }
    // Reached only when each member was accepted, since paramValue throws on the first one it
    // can't represent.
    request.skillConfig = config;
  }
  request.systemPrompt = optionalString(QStringLiteral("systemPrompt"), arguments);
  return request;
}

// The keys here must be the ones parseGenerationRequest reads, and the two have to change
// together: a property renamed only here would be offered to the agent and then not found. The
// params member is left open because its keys depend on the model chosen.
QJsonObject generationRequestProperties() {
  return QJsonObject{
      {QStringLiteral("kind"), enumProperty(requestKindTexts(), QStringLiteral("Generation kind"))},
      {QStringLiteral("model"),
       plainProperty(QStringLiteral("string"), QStringLiteral("Model publicId — see models_list"))},
      {QStringLiteral("prompt"), plainProperty(QStringLiteral("string"), QStringLiteral("Generation prompt"))},
      {QStringLiteral("systemPrompt"),
       plainProperty(QStringLiteral("string"), QStringLiteral("Optional system prompt"))},
      {QStringLiteral("referenceImageAssetIDs"),
       arrayProperty(
           uuidProperty(QStringLiteral("Asset id")),
           QStringLiteral(
               "Reference images, bound with backend role 'attachment' — only for models whose models_list "
               "inputRoles include 'attachment', and at most its max. A model without that role (Kling v3 Turbo Pro, "
               "Runway Gen-4 Turbo) rejects attachments outright; bind the image via startFrameAssetID instead. "
               "Honour the role's 'requires' list too: Kling v3 Pro takes references only alongside a "
               "startFrameAssetID."))},
      {QStringLiteral("startFrameAssetID"),
       uuidProperty(QStringLiteral(
           "Video generation only: image asset bound as the video's START frame (backend role 'start_frame'). This "
           "is how image-to-video works, on models whose models_list inputRoles include 'start_frame'."))},
      {QStringLiteral("endFrameAssetID"),
       uuidProperty(
           QStringLiteral("Video generation only: image asset bound as the video's END frame (backend role "
                          "'end_frame'), for models whose models_list inputRoles include 'end_frame'."))},
      {QStringLiteral("params"),
       openObjectProperty(QStringLiteral(
           "Optional model-specific parameters, keyed per the model's paramSchema (see models_list)"))}};
}

// The field is spelled requires_ because "requires" is a keyword from C++20 on; the JSON key has
// no such limit and keeps the plain word that the tool texts refer to.
QJsonObject inputRoleJSON(const ModelInputRole& role) {
  return QJsonObject{{QStringLiteral("min"), role.min},
                     {QStringLiteral("max"), role.max},
                     {QStringLiteral("mime"), QJsonArray::fromStringList(role.mime)},
                     {QStringLiteral("requires"), QJsonArray::fromStringList(role.requires_)}};
}

// One entry of the models_list answer. Optional members are written as null when missing, so an
// agent can rely on the same keys for each model, whatever the back end filled in.
QJsonObject modelEntryJSON(const ModelDescriptor& model) {
  // Null and an empty object mean different things to the agent. Null says that no roles were
  // published, so nothing is known about the file slots; an empty object says that roles were
  // published and there are none.
  QJsonValue roles(QJsonValue::Null);
  if (model.inputRoles) {
    QJsonObject object;
    for (auto it = model.inputRoles->cbegin(); it != model.inputRoles->cend(); ++it) {
      object.insert(it.key(), inputRoleJSON(it.value()));
    }
    roles = object;
  }
  return QJsonObject{
      {QStringLiteral("publicId"), model.publicId},
      {QStringLiteral("displayName"), model.displayName},
      {QStringLiteral("description"), optionalJSON(model.description)},
      {QStringLiteral("kind"), JsonEnumTraits<BackendModelKind>::toText(model.kind)},
      {QStringLiteral("capabilities"), backendObjectJSON(model.capabilities)},
      {QStringLiteral("inputRoles"), roles},
      {QStringLiteral("paramSchema"), model.paramSchema.toJson()},
      {QStringLiteral("defaultParams"),
       model.defaultParams ? QJsonValue(backendObjectJSON(*model.defaultParams)) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("deprecated"), model.deprecated}};
}

// A missing list of warnings becomes an empty array, so the agent can go through it without a
// test. The other optional members become null, which keeps "no price given" apart from a price of
// 0.
QJsonObject estimateJSON(const JobEstimateResponse& answer) {
  return QJsonObject{
      {QStringLiteral("credits"), answer.credits},
      {QStringLiteral("usd"), optionalJSON(answer.usd)},
      {QStringLiteral("warnings"), QJsonArray::fromStringList(answer.warnings.value_or(QStringList()))},
      {QStringLiteral("pricingRuleVersion"), optionalJSON(answer.pricingRuleVersion)},
      {QStringLiteral("validForSeconds"), optionalJSON(answer.validForSeconds)}};
}

// The status, start, regenerate and continue tools all answer with this object, so a first reply
// and a later poll can be read in the same way. Progress is there only while generating, and the
// failure members only after a failure.
QJsonObject generationStatusJSON(const CanvasCard& card) {
  const CanvasCardMetadata& metadata = card.metadata;
  // The model comes from the recorded request, so a card without a recipe reports null here even
  // when it has other generation data.
  QJsonObject status{
      {QStringLiteral("cardID"), idText(card.id)},
      {QStringLiteral("model"), metadata.pendingRequest ? QJsonValue(metadata.pendingRequest->model)
                                                        : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("jobID"), optionalJSON(metadata.jobID)},
      {QStringLiteral("estimatedCredits"), optionalJSON(metadata.estimatedGenerationCredits)},
      {QStringLiteral("settledCredits"), optionalJSON(metadata.settledGenerationCredits)}};
  // This return has to come before the switch, which reads through the optional phase. A card that
  // never had a generation thus reports "none" instead of leaving the key out.
  if (!metadata.generationPhase) {
    status.insert(QStringLiteral("phase"), QStringLiteral("none"));
    return status;
  }
  // There is no default branch, so a compiler that checks enum switches can point out a phase kind
  // added later. Without a case of its own, such a kind would give a status with no phase key.
  switch (metadata.generationPhase->kind) {
    case Phase::Kind::generating:
      status.insert(QStringLiteral("phase"), QStringLiteral("generating"));
      status.insert(QStringLiteral("progress"), metadata.generationPhase->progress);
      break;
    case Phase::Kind::failed:
      status.insert(QStringLiteral("phase"), QStringLiteral("failed"));
      // The message belongs to the phase itself and is written as it stands, while the code and
      // the detail are kept on the card separately and may be null.
      status.insert(QStringLiteral("failureMessage"), metadata.generationPhase->message);
      status.insert(QStringLiteral("failureCode"), optionalJSON(metadata.generationFailureCode));
      status.insert(QStringLiteral("failureDetail"), optionalJSON(metadata.generationFailureDetail));
      break;
    case Phase::Kind::complete:
      status.insert(QStringLiteral("phase"), QStringLiteral("complete"));
      break;
  }
  return status;
}

namespace {

// Delivers a refusal from code that runs after the handler has returned, where a throw would not
// reach the agent. The error is wrapped as an exception pointer, the same form the catch blocks
// below use.
void replyWith(const AgentToolReply& reply, const AgentToolError& error) {
  reply(AgentToolOutcome::failure(std::make_exception_ptr(error)));
}

// The overload is picked by the argument's type, so a callback can end with the same call whether
// it holds an error or a result.
void replyWith(const AgentToolReply& reply, const QJsonObject& result) {
  reply(AgentToolOutcome::success(AgentToolOutput{result, {}}));
}

// Why the editor started nothing, as the agent reads it.
// Signed out, the catalog is empty and every back-end call is refused; the agent is told why.
constexpr char kNotSignedInText[] = "not_signed_in: sign in to Vorn Studio to use AI generation";

// Throws a gated error when the application state says nobody is signed in. Without an application
// state it lets the call through, so callers still test that pointer: models_list then answers
// with an empty list and credits_get with nulls.
void requireSignedIn(const AgentToolContext& context) {
  if (context.appState && !context.appState->isSignedIn()) {
    throw AgentToolError::gated(QString::fromUtf8(kNotSignedInText));
  }
}

// Why a back-end call failed, for an agent: the back end's own code and explanation when it refused the
// request, that sign-in is missing when it would not take the account, else the failure's own text.
QString agentFacingReason(const std::exception_ptr& error) {
  // Tested before the body is looked at, because a refusal of the account may carry a body too.
  // The agent then reads the same text as from requireSignedIn, whichever of the two noticed it.
  if (isAuthenticationFailure(error)) return QString::fromUtf8(kNotSignedInText);
  if (const std::optional<VornError> failure = vornErrorIn(error)) {
    // A failure without a body, such as one where no answer arrived, has no code to quote and
    // falls through to the general description.
    if (failure->body()) {
      const ErrorResponseBody::Detail& detail = failure->body()->error;
      // Code "rate_limited" with message "slow down" and status 429 gives "rate_limited: slow down
      // (status 429)". With an empty message and status 0 it is just "rate_limited".
      QString text = detail.code;
      if (!detail.message.isEmpty()) text += QStringLiteral(": ") + detail.message;
      if (failure->statusCode() > 0) text += QStringLiteral(" (status ") + QString::number(failure->statusCode()) + ')';
      return text;
    }
  }
  return describeError(error);
}

AgentToolError startRefusal(const EditorGeneration::GenerationStart& start) {
  using Refusal = EditorGeneration::GenerationStart::Refusal;
  // A closed project and a read-only one get the same errors as they would from other tools. The
  // remaining reasons differ only in their wording, so they share the return after the switch.
  switch (start.refusalKind) {
    case Refusal::closed:
      return AgentToolError::noProjectOpen();
    case Refusal::readOnly:
      // The lease went to another computer while the quote ran: the same refusal as at the call's start.
      return AgentToolError::gated(canvas_tools::readOnlyRefusalText());
    case Refusal::offline:
    case Refusal::gate:
    case Refusal::none:
      break;
  }
  // The text is the one the editor put in its result, so the agent reads the reason the editor
  // itself gave for not starting.
  return AgentToolError::gated(start.refusal);
}

// The new card's id, or why nothing started.
using StartOutcome = std::variant<QUuid, AgentToolError>;

// The parameters are taken by value because the coroutine outlives the call that starts it, and
// references would dangle after the first wait. Callers drop the returned task: a QCoro task
// begins running at once and goes on without its handle. Each way out calls done exactly once
// before it returns.
QCoro::Task<void> startForAgent(QPointer<EditorState> editor, GenerationRequest request, std::optional<WorldPoint> at,
                                std::function<void(StartOutcome)> done) {
  // A QPointer turns null when the editor is destroyed. This matters above all for the continued
  // shot, where a frame extraction lies between the tool call and this point.
  if (!editor) {
    done(AgentToolError::noProjectOpen());
    co_return;
  }
  QCoro::Task<EditorGeneration::GenerationStart> starting =
      editor->generation().startGeneration(std::move(request), at, kEstimateTimeout);
  // Nothing after this wait touches the editor, which may be gone by then. The callback gets only
  // the outcome and checks the editor for itself.
  const EditorGeneration::GenerationStart started = co_await starting;
  // The card id is the mark of success; the refusal kind and text are read only when there is
  // none.
  if (!started.cardID) {
    done(startRefusal(started));
    co_return;
  }
  done(*started.cardID);
}

// The status of the started card, or the not-found (or no-project) error when it is gone.
QJsonObject startedCardStatus(const QPointer<EditorState>& editor, const QUuid& cardID) {
  // Both tests are needed: the editor object may be gone, or it may still exist with its project
  // closed. The card itself can also have been removed during the wait, for which requireCard
  // throws.
  if (!editor || !holdsOpenProject(*editor)) throw AgentToolError::noProjectOpen();
  return generationStatusJSON(requireCard(cardID, *editor));
}

// The handler has returned by the time the quote arrives, so each failure has to become a reply
// here. The outcome is set by the try block or by one of the two catch blocks, which is why it can
// be read at the end without a test.
QCoro::Task<void> estimateForAgent(QPointer<GenerationService> service, GenerationRequest request,
                                   AgentToolReply reply) {
  std::optional<AgentToolOutcome> outcome;
  try {
    // Thrown inside the try block so that it takes the same way to the reply as any other failure.
    if (!service) throw AgentToolError::noProjectOpen();
    const GenerationEstimateSnapshot snapshot = service->estimateSnapshot(request, {});
    QCoro::Task<JobEstimateResponse> fetching = service->fetchEstimate(snapshot.body);
    const JobEstimateResponse answer = co_await fetching;
    outcome = AgentToolOutcome::success(AgentToolOutput{estimateJSON(answer), {}});
  } catch (const AgentToolError&) {
    // This handler must stand before the catch-all. An AgentToolError already has its own code and
    // goes on unchanged; the block below would wrap it as an internal error and hide that code.
    outcome = AgentToolOutcome::failure(std::current_exception());
  } catch (...) {
    outcome = AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::internalError(
        QStringLiteral("estimate request failed: ") + agentFacingReason(std::current_exception()))));
  }
  // The reply is sent outside the try block, so an exception from the callback itself can't be
  // caught above and lead to a second reply.
  reply(std::move(*outcome));
}

AgentTool modelsList() {
  AgentTool tool = makeTool(
      QStringLiteral("models_list"), QStringLiteral("List generation models"),
      QStringLiteral(
          "The model catalog available to the signed-in account. `kind` filters to one generation kind; omit to list "
          "every non-deprecated model across all kinds. Each entry's paramSchema is the JSON Schema for that model's "
          "generation_start / generation_estimate \"params\". Each entry's inputRoles is the authoritative list of "
          "file slots that model accepts, with a per-role max count, and each role maps to one request field: "
          "start_frame -> startFrameAssetID, end_frame -> endFrameAssetID, attachment -> referenceImageAssetIDs. "
          "Sending an image in a role the model does not list fails as invalid input — check inputRoles, not "
          "capabilities, which is a display hint. inputRoles is null only against a backend too old to publish it."),
      objectSchema({{QStringLiteral("kind"),
                     enumProperty(requestKindTexts(), QStringLiteral("Optional generation kind filter"))}},
                   {}));
  tool.readOnly = true;
  tool.openWorld = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    // Checked before anything is read, as an empty list would otherwise look to the agent like a
    // catalog without models.
    requireSignedIn(context);
    const std::optional<QString> kind = optionalString(QStringLiteral("kind"), arguments);
    // Starts with every back-end kind, in catalog order; a filter replaces the list with the
    // single kind asked for, so the loop further down serves both cases.
    QList<BackendModelKind> kinds(kBackendModelKinds.begin(), kBackendModelKinds.end());
    if (kind) {
      std::optional<BackendModelKind> chosen;
      // The schema offers the request kinds while this loop looks among the back-end model kinds,
      // a separate enum. The two are joined only by their text, so a kind must be spelled the same
      // in both for the filter to find it.
      for (const BackendModelKind candidate : kBackendModelKinds) {
        if (JsonEnumTraits<BackendModelKind>::toText(candidate) == *kind) chosen = candidate;
      }
      if (!chosen) throw AgentToolError::invalidParams(QStringLiteral("unknown kind '") + *kind + QLatin1Char('\''));
      kinds = {*chosen};
    }
    // With no application state or no catalog the answer is an empty list and not an error.
    const ModelCatalogService* catalog = context.appState ? context.appState->modelCatalog() : nullptr;
    QJsonArray models;
    if (catalog) {
      for (const BackendModelKind each : kinds) {
        for (const ModelDescriptor& model : catalog->models(each)) models.append(modelEntryJSON(model));
      }
    }
    return AgentToolOutput{QJsonObject{{QStringLiteral("models"), models}}, {}};
  });
  return tool;
}

AgentTool creditsGet() {
  AgentTool tool = makeTool(
      QStringLiteral("credits_get"), QStringLiteral("Check credit balance"),
      QStringLiteral("The account's cached credit balance. Reflects whatever the toolbar balance pill last fetched — "
                     "this does not force a network refresh, so it returns instantly but can be stale immediately "
                     "after a job settles (poll generation_status instead for a specific job's outcome)."),
      objectSchema({}, {}));
  tool.readOnly = true;
  tool.openWorld = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) {
    // Signed out there is no account to hold a balance: said as the other generation tools say it, not as a
    // balance not yet fetched.
    requireSignedIn(context);
    const CreditBalanceService* credits = context.appState ? context.appState->creditBalance() : nullptr;
    const std::optional<CreditBalance> balance = credits ? credits->balanceRecord() : std::nullopt;
    // Both members start as null and are filled in only from a record that exists. A null balance
    // therefore means that none is known, which an agent must not read as 0 credits.
    QJsonObject result{{QStringLiteral("balance"), QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("updatedAt"), QJsonValue(QJsonValue::Null)}};
    if (balance) {
      result.insert(QStringLiteral("balance"), balance->balance);
      // The balance can be known without a usable time. An unset or invalid date leaves updatedAt
      // null, so no unreadable text is sent.
      if (balance->updatedAt && balance->updatedAt->isValid()) {
        result.insert(QStringLiteral("updatedAt"), isoTextFromDate(*balance->updatedAt));
      }
    }
    return AgentToolOutput{result, {}};
  });
  return tool;
}

AgentTool generationEstimate() {
  AgentTool tool = makeTool(
      QStringLiteral("generation_estimate"), QStringLiteral("Estimate generation cost"),
      QStringLiteral("Pre-flight credit cost estimate for a generation request. Does not submit a job or reserve "
                     "credits."),
      objectSchema(generationRequestProperties(),
                   {QStringLiteral("kind"), QStringLiteral("model"), QStringLiteral("prompt")}));
  tool.readOnly = true;
  tool.openWorld = true;
  // Up to the last statement refusals leave as exceptions and the reply is untouched. From then on
  // estimateForAgent owns the reply, so a call is not answered in both ways.
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    GenerationRequest request = parseGenerationRequest(arguments);
    requireSignedIn(context);
    estimateForAgent(QPointer<GenerationService>(&editor.generation().generationService()), std::move(request),
                     std::move(reply));
  };
  return tool;
}

AgentTool generationStart() {
  // Starts from the properties shared with the estimate and adds the position, which has no effect
  // on a quote and so is not offered there.
  QJsonObject properties = generationRequestProperties();
  properties.insert(QStringLiteral("x"),
                    plainProperty(QStringLiteral("number"),
                                  QStringLiteral("Requested world x of the new card's CENTER (provide together with y; "
                                                 "omit both to auto-place in free space; moved if occupied)")));
  properties.insert(QStringLiteral("y"),
                    plainProperty(QStringLiteral("number"),
                                  QStringLiteral("Requested world y of the new card's CENTER (provide together with x; "
                                                 "omit both to auto-place in free space; moved if occupied)")));
  AgentTool tool = makeTool(
      QStringLiteral("generation_start"), QStringLiteral("Start a generation"),
      QStringLiteral(
          "Submit a generation job as a new canvas card. Subject to the same plan/credit/concurrency gate the in-app "
          "Generate button enforces (including a fresh credit-cost check, bounded to a few seconds — this call does "
          "not wait for the job itself, only for that quote) — a refusal surfaces as gated. Returns with the new "
          "card's id and initial phase; poll generation_status for progress. One undo entry: undoing it cancels the "
          "job on the backend (when it's still queued) and refunds the reserved credits — this is the only way to "
          "stop a job started here, there is no separate cancel tool. Image-to-video: bind the image to the slot the "
          "model's models_list inputRoles declare — startFrameAssetID for a 'start_frame' role, "
          "referenceImageAssetIDs for an 'attachment' role. An image in the wrong slot is rejected by the backend as "
          "invalid input. Placement: the card starts at a placeholder size, because its real shape is not known "
          "until the job returns — when it does, the card is resized to the output's aspect ratio and moved clear of "
          "its neighbours if that made it overlap (a portrait shot is taller than the placeholder). Read the card's "
          "position from generation_status rather than assuming the one you asked for.") +
          timeline_tools::readOnlySentence(),
      objectSchema(properties, {QStringLiteral("kind"), QStringLiteral("model"), QStringLiteral("prompt")}));
  tool.openWorld = true;
  // The parser does not know about x and y, so they are read here. All argument checks come before
  // the sign-in check, and no card is made until both have passed.
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    GenerationRequest request = parseGenerationRequest(arguments);
    const std::optional<double> x = optionalNumber(QStringLiteral("x"), arguments);
    const std::optional<double> y = optionalNumber(QStringLiteral("y"), arguments);
    // True when exactly one of the two was given: x = 100 without y is refused, since half a
    // position can't be placed or completed by guessing.
    if (x.has_value() != y.has_value()) {
      throw AgentToolError::invalidParams(QStringLiteral("x and y must both be provided together"));
    }
    // The test is on presence and not on value, so x = 0, y = 0 is a real position. With neither
    // given the point stays empty and the editor chooses the place.
    const std::optional<WorldPoint> at = x ? std::optional<WorldPoint>(WorldPoint{*x, *y}) : std::nullopt;
    requireSignedIn(context);
    QPointer<EditorState> guard(&editor);
    // The callback runs after this handler has returned, so it captures the guard and the reply by
    // value. Capturing the editor reference instead would leave it dangling if the editor were
    // closed during the wait.
    startForAgent(guard, std::move(request), at, [guard, reply](StartOutcome outcome) {
      if (const auto* refusal = std::get_if<AgentToolError>(&outcome)) return replyWith(reply, *refusal);
      // The job has started by now, but its card may already be gone again. Reading it then
      // throws, and nothing above this callback would turn that into an answer.
      try {
        replyWith(reply, startedCardStatus(guard, std::get<QUuid>(outcome)));
      } catch (const AgentToolError& error) {
        replyWith(reply, error);
      }
    });
  };
  return tool;
}

AgentTool generationStatus() {
  AgentTool tool = makeTool(
      QStringLiteral("generation_status"), QStringLiteral("Check a generation"),
      QStringLiteral(
          "A card's current generation phase: generating (with progress), failed, complete, or none. Also returns "
          "`model` — the model publicId the card's recorded recipe holds, or null for a card with no recipe (an "
          "import). That is the model generation_regenerate would re-run and the one generation_continue_shot "
          "inherits, so read it and pass it to generation_estimate when you need a cost before either. On failure, "
          "failureMessage is the human display copy, failureCode the backend's structured code, and failureDetail "
          "the provider's raw reason when it differs — read failureDetail first, it names the actual rejected input "
          "(e.g. a file role the model does not accept) where the display copy just says to adjust the prompt."),
      objectSchema({{QStringLiteral("cardID"), uuidProperty(QStringLiteral("Card id"))}}, {QStringLiteral("cardID")}));
  tool.readOnly = true;
  tool.openWorld = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    // There is no sign-in check in this tool: the answer comes from what the card in the open
    // project has recorded, not from the account.
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("cardID"), arguments);
    return AgentToolOutput{generationStatusJSON(requireCard(id, editor)), {}};
  });
  return tool;
}

AgentTool generationRegenerate() {
  AgentTool tool = makeTool(
      QStringLiteral("generation_regenerate"), QStringLiteral("Regenerate a card"),
      QStringLiteral(
          "Re-run a card's frozen generation recipe as a new card. The source card is untouched; the new attempt "
          "gets its own card, asset, and job. Refuses invalid_params if the source isn't a generatable kind, has no "
          "recorded recipe, or its recorded model can't be re-run unchanged (retired model, or the prior attempt was "
          "refused for its model or inputs — in the app this hands off to Refine, which needs a human to pick a "
          "replacement, so this tool refuses instead of opening that panel); busy if it's currently generating or "
          "the generation panel is open; gated for the same plan/credit/ concurrency checks generation_start "
          "enforces — the credit check here reuses the source card's own stored estimate rather than fetching a new "
          "one, since the recipe (and so its price) is frozen.") +
          timeline_tools::readOnlySentence(),
      objectSchema({{QStringLiteral("cardID"), uuidProperty(QStringLiteral("Source card id"))}},
                   {QStringLiteral("cardID")}));
  tool.openWorld = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("cardID"), arguments);
    // Held as a copy, so the checks below and the stored estimate all come from the card as it was
    // at the start of the call.
    const CanvasCard card = requireCard(id, editor);
    const QString cardText = QStringLiteral("card ") + idText(id);
    // Asked before the recipe, so that a sticky note is named as the wrong kind of card and not as
    // one that merely lacks a recipe.
    if (card.kind == CardKind::stickyNote) {
      throw AgentToolError::invalidParams(cardText + QStringLiteral(" is not a generatable kind"));
    }
    // This is busy and not invalid_params because waiting helps: the same call can succeed once
    // the current attempt has ended.
    if (card.metadata.generationPhase && card.metadata.generationPhase->kind == Phase::Kind::generating) {
      throw AgentToolError::busy(cardText + QStringLiteral(" is already generating"));
    }
    if (!card.metadata.pendingRequest) {
      throw AgentToolError::invalidParams(cardText + QStringLiteral(" has no recorded generation recipe"));
    }
    // An open panel holds a draft that a person may be working on, so the tool steps back instead
    // of starting next to it.
    if (editor.generation().hasActiveGenerationDraft()) {
      throw AgentToolError::busy(QStringLiteral("the generation panel is already open"));
    }
    requireSignedIn(context);
    // Read here rather than through the editor's check, which would show the person an offline notice.
    const std::function<bool()>& online = editor.generation().generationService().isNetworkAvailableProvider();
    // The provider may be an empty function, and calling an empty std::function throws, so it is
    // tested first. Without a provider the check is skipped and the call goes on.
    if (online && !online()) throw AgentToolError::gated(QStringLiteral("offline — reconnect to generate"));
    if (editor.generation().regenerationRequiresRefine(id)) {
      throw AgentToolError::invalidParams(
          cardText +
          QStringLiteral("'s recorded model can't be re-run unchanged (retired model, or the prior attempt was refused "
                         "for its model or inputs) — resubmit via generation_start with a current model instead"));
    }
    // The credits compared are those stored on the source card, so no quote has to be awaited and
    // the handler can stay synchronous. A card without a stored estimate passes an empty optional.
    if (const std::optional<EditorGenerationGate> gate =
            editor.generation().generationGateReason(true, card.metadata.estimatedGenerationCredits)) {
      throw AgentToolError::gated(gate->refusalText());
    }
    const std::optional<QUuid> newID = editor.generation().regenerate(id, nullptr);
    // The known reasons for a refusal were ruled out above, so a missing id here fits none of
    // them. It is reported as an internal error, which tells the agent that changing the arguments
    // won't help.
    if (!newID) {
      throw AgentToolError::internalError(QStringLiteral("regenerate did not start for card ") + idText(id) +
                                          QStringLiteral(" despite passing every pre-flight check"));
    }
    // Looks up the new card by its own id; the source card copied above would show the earlier
    // attempt's phase and credits.
    return AgentToolOutput{generationStatusJSON(requireCard(*newID, editor)), {}};
  });
  return tool;
}

AgentTool generationContinueShot() {
  AgentTool tool = makeTool(
      QStringLiteral("generation_continue_shot"), QStringLiteral("Continue a shot from its last frame"),
      QStringLiteral(
          "Start the next shot in a sequence from a finished generated video card: extracts that shot's last frame "
          "onto the canvas as an image card (linked by an arrow) and submits a new video generation that starts on "
          "it, inheriting the source shot's model and settings. SPENDS THE USER'S CREDITS — it submits a real job "
          "through the same plan/credit/concurrency gate generation_start enforces. To quote the cost first, note "
          "that this tool picks the model itself: it inherits the one the source card's recipe recorded, which "
          "generation_status reports as `model`, unless that model cannot take a start frame, in which case the "
          "first catalog model that can is substituted (models_list, in order). Read that model and pass it to "
          "generation_estimate for a quote that matches what will actually run. Give the new shot its own `prompt`; "
          "the source's prompt is not carried over. When a substitution happens, the inherited settings are "
          "re-validated against the replacement and the result carries a `modelWarning` saying so — read it, or you "
          "will report a shot made by a model that did not make it. Refuses invalid_params unless the source is a "
          "video card with a recorded generation recipe that is neither still generating nor failed, invalid_params "
          "if the project has never been saved (the extracted frame is written into the project bundle as a real "
          "asset), and gated when no model in the catalog can take a start frame at all. Returns the new card's id "
          "and initial phase, the `model` it actually ran on, and `frameCardID`/`frameAssetID` for the extracted "
          "frame; poll generation_status for progress. The new shot's card lands to the right of that frame — there "
          "is no placement argument. Two undo entries: the submitted shot (undoing it cancels the job and refunds), "
          "then the extracted frame. NOT all-or-nothing: the frame is extracted before the job is submitted, so if "
          "the submit is refused (gated on credits, plan, concurrency, or being offline) the frame card, its asset "
          "and the arrow REMAIN on the canvas and the error names their ids. That is not debris — it is exactly the "
          "input the next attempt needs: retry with generation_start passing that assetID as `startFrameAssetID` "
          "rather than extracting the same frame twice, or drop it with a single undo. For a frame at any other "
          "time, or to pick the model yourself, use canvas_extract_frame with generation_start instead.") +
          timeline_tools::readOnlySentence(),
      objectSchema(
          {{QStringLiteral("cardID"), uuidProperty(QStringLiteral("Finished generated video card to continue from"))},
           {QStringLiteral("prompt"), plainProperty(QStringLiteral("string"), QStringLiteral("Prompt for the new shot"))}},
          {QStringLiteral("cardID"), QStringLiteral("prompt")}));
  tool.openWorld = true;
  // Two waits follow each other here: the frame extraction, then the start of the job. What can be
  // checked beforehand is checked before the first, because the extracted frame stays on the
  // canvas if the second step is refused.
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const QUuid id = requiredUUID(QStringLiteral("cardID"), arguments);
    const CanvasCard source = requireCard(id, editor);
    const QString prompt = requiredString(QStringLiteral("prompt"), arguments);
    if (isBlank(prompt)) throw AgentToolError::invalidParams(QStringLiteral("prompt must not be empty"));
    const QString cardText = QStringLiteral("card ") + idText(id);
    if (!EditorGeneration::canContinueShot(source)) {
      throw AgentToolError::invalidParams(
          cardText + QStringLiteral(" can't be continued — it must be a video card with a recorded generation recipe "
                                    "that is neither still generating nor failed"));
    }
    // The recipe is dereferenced further down, and reading an empty optional is undefined
    // behaviour. This test keeps that read valid whatever canContinueShot looks at.
    if (!source.metadata.pendingRequest) {
      throw AgentToolError::invalidParams(cardText + QStringLiteral(" has no recorded generation recipe"));
    }
    // Before the catalog is read (signed out it is empty) and before a frame is extracted for a job that
    // could not be submitted.
    requireSignedIn(context);
    // Copied because the callback needs it after the extraction, when the source card may have
    // changed or gone.
    const GenerationRequest recipe = *source.metadata.pendingRequest;
    const ShotChainSeeding::Resolution choice =
        ShotChainSeeding::resolveModel(recipe.model, editor.generation().videoModelChoices());
    // The model is settled before the extraction, so this refusal leaves the canvas as it was.
    if (!choice.modelID) {
      throw AgentToolError::gated(
          QStringLiteral("no video model in the catalog can take a start frame — see models_list"));
    }
    QPointer<EditorState> guard(&editor);
    // No time is passed, which asks for the shot's last frame. The lambda captures copies and the
    // guarded pointer, since none of the handler's locals exist any more when it runs.
    editor.extractFrameCard(source, std::nullopt, [guard, recipe, choice, prompt,
                                                   reply](FrameExtractionOutcome extracted) {
      if (const auto* error = std::get_if<FrameExtractionError>(&extracted)) {
        return replyWith(reply, canvas_tools::frameExtractionToolError(*error));
      }
      // The project may have closed while the frame was being extracted, and placing the next shot
      // needs an open one.
      if (!guard || !holdsOpenProject(*guard)) return replyWith(reply, AgentToolError::noProjectOpen());
      const CanvasCard frame = std::get<ExtractedFrame>(extracted).card;
      // Built from nothing instead of copying the recipe, so the source's prompt, system prompt
      // and reference images don't slip into the new shot. Only the settings, and the model where
      // it could be kept, are taken over.
      GenerationRequest request;
      request.kind = GenerationRequest::Kind::video;
      request.model = *choice.modelID;
      request.prompt = prompt;
      request.videoStartFrameAssetID = frame.assetID;
      // The settings were recorded for the source's model, while the new job may run on a
      // substitute. They are passed through the editor together with the chosen model's id, not
      // copied straight into the request.
      request.skillConfig = guard->generation().draftProperties(recipe.skillConfig, *choice.modelID);
      // The space is sought from the frame card and not from the source shot, using the
      // placeholder size because the real shape isn't known until the job has finished.
      const WorldPoint centre = guard->nextFreePosition(frame, kNextShotSize);
      // Put together before the start, while the frame is at hand. From here on the frame exists
      // whether or not the job does, so a refusal must name its ids or the agent would extract it
      // a second time.
      const QString note = QStringLiteral("the last frame WAS extracted and is still on the canvas as card ") +
                           idText(frame.id) + QStringLiteral(" (assetID ") + idText(frame.assetID) +
                           QStringLiteral("); retry with generation_start using that assetID as startFrameAssetID, or "
                                          "one undo removes it");
      startForAgent(guard, std::move(request), centre, [guard, reply, frame, choice, note](StartOutcome outcome) {
        if (const auto* refusal = std::get_if<AgentToolError>(&outcome)) {
          // The note is added to the refusal's own text, so the agent learns both why the job
          // didn't start and which asset to use for the next try.
          return replyWith(reply, refusal->appendingDetail(note));
        }
        try {
          QJsonObject status = startedCardStatus(guard, std::get<QUuid>(outcome));
          // These members are added on top of the usual status, so a reader of the
          // generation_status shape can read this reply too. modelWarning is null when the choice
          // of model came with no warning.
          status.insert(QStringLiteral("frameCardID"), idText(frame.id));
          status.insert(QStringLiteral("frameAssetID"), idText(frame.assetID));
          status.insert(QStringLiteral("modelWarning"), optionalJSON(choice.warning));
          replyWith(reply, status);
        } catch (const AgentToolError& error) {
          replyWith(reply, error);
        }
      });
    });
  };
  return tool;
}

}  // namespace
}  // namespace generation_tools

// The tools are built anew on each call and share no state. Their handlers capture nothing from
// this object and work from the context passed in with a call, so they stay usable after the
// provider is gone.
QList<AgentTool> GenerationTools::tools() const {
  using namespace generation_tools;
  return {modelsList(),       creditsGet(),           generationEstimate(),    generationStart(),
          generationStatus(), generationRegenerate(), generationContinueShot()};
}

}  // namespace vorn
