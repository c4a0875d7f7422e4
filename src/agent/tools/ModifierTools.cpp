/*
 * Lets an agent list the modifier kinds and read or edit the ordered modifier stack of a clip. The
 * kinds and their parameter schemas come from ModifierRegistry; the clips come from the editor's
 * timeline. The editing handlers follow one path: read the arguments, find the clip through
 * editableClip, make their checks, change a copy of the stack and hand the whole copy to
 * setModifiers. They then locate the clip again and answer from that, because a changed speed also
 * changes the clip's timing. Refusals are thrown as AgentToolError before the timeline is written.
 */
#include "agent/tools/ModifierTools.h"

#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/TimelineToolSupport.h"
#include "agent/tools/TimelineTools.h"
#include "editor/ClipRetiming.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "model/JsonCoding.h"
#include "model/ModifierValue.h"
#include "modifiers/InspectorKind.h"
#include "modifiers/ModifierCategory.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierParameterSpec.h"
#include "modifiers/ModifierRegistry.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vorn {

using namespace timeline_tools;

namespace {

// These names are what the catalog shows an agent as a parameter's "type". The switch has no
// default, so a compiler can warn when a new case lacks a name; the empty string is left for
// values outside the enumeration.
QString modifierValueCaseName(ModifierValue::Case valueCase) {
  switch (valueCase) {
    case ModifierValue::Case::double_:
      return QStringLiteral("double");
    case ModifierValue::Case::int_:
      return QStringLiteral("int");
    case ModifierValue::Case::bool_:
      return QStringLiteral("bool");
    case ModifierValue::Case::string:
      return QStringLiteral("string");
    case ModifierValue::Case::color:
      return QStringLiteral("color");
    case ModifierValue::Case::curve:
      return QStringLiteral("curve");
    case ModifierValue::Case::url:
      return QStringLiteral("url");
    case ModifierValue::Case::rect:
      return QStringLiteral("rect");
    case ModifierValue::Case::point:
      return QStringLiteral("point");
  }
  return {};
}

// The value types an agent can write as plain JSON; the others have no agreed JSON form yet.
bool isAgentSettableCase(ModifierValue::Case valueCase) {
  // Must agree with convertedParameterValue: a case answered with true here is advertised as
  // settable in the catalog and needs a converting branch there.
  switch (valueCase) {
    case ModifierValue::Case::double_:
    case ModifierValue::Case::int_:
    case ModifierValue::Case::bool_:
    case ModifierValue::Case::string:
    case ModifierValue::Case::color:
      return true;
    case ModifierValue::Case::curve:
    case ModifierValue::Case::url:
    case ModifierValue::Case::rect:
    case ModifierValue::Case::point:
      return false;
  }
  return false;
}

// The inspector kind the modifier picker would offer kinds for, for this clip on this track.
InspectorKind inspectorKindOfClip(const Clip& clip, const Track& track) {
  // The clip's own kind is tested before the track's type, so a caption on a text track counts as
  // caption and not as text.
  if (clip.kind == ClipKind::caption) return InspectorKind::caption;
  if (clip.kind == ClipKind::adjustment) {
    // Only an audio track changes the answer for an adjustment clip; on a video or a text track it
    // is a plain adjustment.
    return track.type == Track::TrackType::audio ? InspectorKind::audioAdjustment : InspectorKind::adjustment;
  }
  switch (track.type) {
    case Track::TrackType::video:
      return InspectorKind::video;
    case Track::TrackType::audio:
      // Music and other sound share the audio track type, so the clip's media kind has to tell
      // them apart.
      return clip.mediaKind == CardKind::music ? InspectorKind::music : InspectorKind::audio;
    case Track::TrackType::text:
      return InspectorKind::text;
  }
  return InspectorKind::video;
}

// The clip and its track, refusing clips on a locked track before anything is changed.
TimelineState::FoundClip editableClip(const QUuid& clipID, EditorState& editor) {
  TimelineState::FoundClip located = TimelineTools::locateClip(clipID, editor);
  // The lock belongs to the track and not to the clip, so the track is fetched through the id
  // found along with the clip.
  const Track track = TimelineTools::locateTrack(located.trackID, editor);
  if (track.isLocked) {
    throw AgentToolError::invalidParams(QStringLiteral("clip ") + uuidText(clipID) +
                                        QStringLiteral(" is on a locked track"));
  }
  return located;
}

// Searches by id and not by kind, since a kind that allows several instances can appear more than
// once in a stack. Answers -1 when the id is absent, which callers must test before indexing.
qsizetype indexOfModifier(const QList<Modifier>& modifiers, const QUuid& modifierID) {
  for (qsizetype i = 0; i < modifiers.size(); ++i) {
    if (modifiers.at(i).id == modifierID) return i;
  }
  return -1;
}

// Gives the clip its new modifier stack. A stack whose speed would make the clip shorter than one frame is refused
// before anything changes, naming the clip, as a split that would leave such a piece is.
void setModifiers(EditorState& editor, const Clip& clip, QList<Modifier> modifiers) {
  // The shortest permitted length depends on the timeline's own frame rate: at 30 frames a second
  // it is 1/30 s.
  const FrameRate rate = editor.timelineState().timeline().settings.frameRate;
  // A value comes back only when the stack must be refused. For example, a clip that lasts 1 s at
  // speed 1 would last 1/60 s at speed 60, which is under one frame at 30 frames a second.
  if (const std::optional<double> speed = ClipRetiming::speedLeavingLessThanAFrame(clip, modifiers, rate)) {
    throw AgentToolError::invalidParams(QStringLiteral("retiming clip ") + uuidText(clip.id) +
                                        QStringLiteral(" to speed ") + TimelineTools::numberText(*speed) +
                                        QStringLiteral(" would make it shorter than one frame (1/") +
                                        QString::number(framesPerSecond(rate)) + QStringLiteral(" s)"));
  }
  // The single place where this code writes to the timeline. Add, update, remove and reorder all
  // pass through it, so the frame check above covers each of them.
  editor.timelineState().setModifiers(std::move(modifiers), clip.id);
}

// Returns the error and leaves the throw to the caller, so the end of the control path stays
// visible where the lookup failed.
AgentToolError modifierNotFound(const QUuid& modifierID) {
  return AgentToolError::notFound(QStringLiteral("modifier ") + uuidText(modifierID));
}

// Keeps the order of the stack, which agents are told is the render order and which toIndex in
// clip_modifier_reorder refers to.
QJsonArray modifierObjects(const Clip& clip) {
  QJsonArray objects;
  for (const Modifier& modifier : clip.modifiers) objects.append(ModifierTools::modifierObject(modifier, clip));
  return objects;
}

// A JSON number that is a whole number within the signed 64-bit range, read without going through a
// double when the JSON text held an exact integer.
std::optional<qint64> exactWholeNumber(const QJsonValue& value) {
  // toInteger() answers its fallback for anything it cannot represent exactly, so two different
  // fallbacks agree only when the number itself is representable.
  const qint64 first = value.toInteger(0);
  // With 5 both calls answer 5 and the number is accepted. With 2.5 they answer 0 and 1, which
  // differ, so the result is empty; a value that is not a number ends the same way.
  const qint64 second = value.toInteger(1);
  if (first != second) return std::nullopt;
  return first;
}

// One agent-supplied value as the typed value of the parameter, or the refusal the agent reads.
ModifierValue convertedParameterValue(const ModifierParameterSpec& parameter, const QString& kindID,
                                      const QJsonValue& value) {
  // The quote opened before the key is closed by the tail, so each text given to refuse must begin
  // with a closing quote.
  const QString head = QStringLiteral("parameter '") + parameter.key;
  // Builds the error without throwing it; each use needs its own throw.
  auto refuse = [&](const QString& tail) { return AgentToolError::invalidParams(head + tail); };

  // Comes before the switch on type because a label may show a value of a type that is otherwise
  // settable, such as a double. The catalog marks the same parameters as not settable.
  if (parameter.control.kind == ControlSpec::Kind::label) throw refuse(QStringLiteral("' is read-only"));
  // The default value decides the type, so a stored value has the same case as the default it
  // replaces.
  switch (parameter.defaultValue.valueCase()) {
    case ModifierValue::Case::double_: {
      // True for any JSON number, whole ones included, so 2 is accepted and stored as 2.0. The
      // string "2" is refused.
      if (!value.isDouble()) throw refuse(QStringLiteral("' expects a number"));
      const double number = value.toDouble();
      // Applies only to the key "speed" of the kinds in speedGoverningKindIDs(), where the value
      // retimes the clip. There 0 and -1 are refused while 0.5 passes; a parameter called "speed"
      // on another kind is not held to this.
      if (parameter.key == QLatin1String("speed") && ModifierTools::speedGoverningKindIDs().contains(kindID) &&
          !(std::isfinite(number) && number > 0)) {
        throw refuse(QStringLiteral("' must be a finite, positive speed value"));
      }
      // Stored as given: the inspector's slider range is a control limit, not a property of the value.
      return ModifierValue::makeDouble(number);
    }
    case ModifierValue::Case::int_: {
      if (!value.isDouble()) throw refuse(QStringLiteral("' expects a whole number"));
      // Separates two mistakes: "3" has already been refused as not a number, while 3.5 is a
      // number and is refused here. 3.0 is accepted and stored as 3.
      const std::optional<qint64> whole = exactWholeNumber(value);
      if (!whole) throw refuse(QStringLiteral("' must be a whole number"));
      return ModifierValue::makeInt(*whole);
    }
    case ModifierValue::Case::bool_:
      // Nothing is coerced: 1, 0 and "true" are refused.
      if (!value.isBool()) throw refuse(QStringLiteral("' expects a boolean"));
      return ModifierValue::makeBool(value.toBool());
    case ModifierValue::Case::string: {
      if (!value.isString()) throw refuse(QStringLiteral("' expects a string"));
      const QString text = value.toString();
      // Only a picker limits its text, and the match is case-sensitive because the option's exact
      // spelling is what gets stored. Other string parameters take any text, the empty string
      // included.
      if (parameter.control.kind == ControlSpec::Kind::picker &&
          !parameter.control.options.contains(text, Qt::CaseSensitive)) {
        throw refuse(QStringLiteral("' must be one of: ") + parameter.control.options.join(QStringLiteral(", ")));
      }
      return ModifierValue::makeString(text);
    }
    // Only strings reach fromHex. A value of another JSON type and a string that does not parse
    // both leave the optional empty and so share one refusal.
    case ModifierValue::Case::color: {
      const std::optional<ModifierColor> color =
          value.isString() ? ModifierColor::fromHex(value.toString()) : std::nullopt;
      if (!color) {
        throw refuse(
            QStringLiteral("' expects a hex color string in the form #RGB, #RRGGBB, or #RRGGBBAA (the leading '#' is "
                           "optional)"));
      }
      return ModifierValue::makeColor(*color);
    }
    // These cases leave the switch for the final throw, in step with isAgentSettableCase, which
    // answers false for them.
    case ModifierValue::Case::curve:
    case ModifierValue::Case::url:
    case ModifierValue::Case::rect:
    case ModifierValue::Case::point:
      break;
  }
  throw refuse(QStringLiteral("' has a value type not yet settable through clip_modifier_update"));
}

AgentToolOutput structuredOutput(QJsonObject object) { return AgentToolOutput{std::move(object), {}}; }

}  // namespace

// The set is built on the first call and lives until the program ends, so the returned reference
// can be kept.
const QSet<QString>& ModifierTools::speedGoverningKindIDs() {
  static const QSet<QString> ids = {QStringLiteral("video.speed"), QStringLiteral("audio.speed")};
  return ids;
}

// Starts from the modifier's own JSON coding and adds what an agent needs for context. The clip
// must be the one that holds the modifier, because its id is written into the result.
QJsonObject ModifierTools::modifierObject(const Modifier& modifier, const Clip& clip) {
  QJsonValue coded;
  try {
    coded = agentJSONValue(modifier);
  } catch (const JsonCodingError&) {
    // A thrown coding error is turned into null, so it meets the same isObject() test as a result
    // of the wrong shape, and both end in one internalError.
    coded = QJsonValue();
  }
  if (!coded.isObject()) throw AgentToolError::internalError(QStringLiteral("modifier encoding failed"));
  QJsonObject object = coded.toObject();
  // Inserted after encoding, so clipID and displayName replace any encoded key of the same name.
  object.insert(QStringLiteral("clipID"), uuidText(clip.id));
  const ModifierDescriptor* descriptor = ModifierRegistry::descriptor(modifier.kindID);
  // A modifier whose kind is not registered is still shown, under its raw kind id, so one unknown
  // entry does not stop a stack from being read.
  object.insert(QStringLiteral("displayName"), descriptor ? descriptor->displayName() : modifier.kindID);
  return object;
}

// Add and update answer with this form because either may retime the clip. Pass the clip as found
// after the write, or the timing reported will be the old one.
QJsonObject ModifierTools::extendedModifierObject(const Modifier& modifier, const Clip& clip) {
  QJsonObject object = modifierObject(modifier, clip);
  object.insert(QStringLiteral("clipStartTime"), clip.startTime);
  object.insert(QStringLiteral("clipDuration"), clip.duration);
  return object;
}

// Describes one parameter so that an agent can form a valid value for it. "settable" needs both
// conditions: a double on a slider is settable, the same double on a label is not, and neither is
// a curve.
QJsonObject ModifierTools::parameterEntry(const ModifierParameterSpec& parameter) {
  const ModifierValue::Case valueCase = parameter.defaultValue.valueCase();
  QJsonObject entry{
      {QStringLiteral("key"), parameter.key},
      {QStringLiteral("label"), parameter.label},
      {QStringLiteral("type"), modifierValueCaseName(valueCase)},
      {QStringLiteral("control"), toString(parameter.control.kind)},
      // A default the coding refuses ends the whole catalog call with the coding error.
      {QStringLiteral("default"), encodeJson(parameter.defaultValue)},
      {QStringLiteral("settable"),
       parameter.control.kind != ControlSpec::Kind::label && isAgentSettableCase(valueCase)},
  };
  switch (parameter.control.kind) {
    case ControlSpec::Kind::slider:
      entry.insert(QStringLiteral("min"), parameter.control.min);
      entry.insert(QStringLiteral("max"), parameter.control.max);
      // A slider's step is reported only when it is above zero, so readers must expect the key to
      // be absent. A stepper's is always present.
      if (parameter.control.step > 0) entry.insert(QStringLiteral("step"), parameter.control.step);
      break;
    case ControlSpec::Kind::stepper:
      entry.insert(QStringLiteral("min"), parameter.control.min);
      entry.insert(QStringLiteral("max"), parameter.control.max);
      entry.insert(QStringLiteral("step"), parameter.control.step);
      break;
    case ControlSpec::Kind::picker:
      entry.insert(QStringLiteral("options"), QJsonArray::fromStringList(parameter.control.options));
      break;
    // Named one by one instead of caught by a default, so a compiler can point out a new control
    // kind that has not been considered here.
    case ControlSpec::Kind::toggle:
    case ControlSpec::Kind::colorWell:
    case ControlSpec::Kind::curveEditor:
    case ControlSpec::Kind::textField:
    case ControlSpec::Kind::label:
      break;
  }
  return entry;
}

QJsonObject ModifierTools::catalogEntry(const ModifierDescriptor& descriptor) {
  QStringList supported;
  for (InspectorKind kind : descriptor.supportedKinds()) supported.append(toString(kind));
  // Sorted by name so that the answer does not depend on the order in which the descriptor yields
  // its kinds.
  std::sort(supported.begin(), supported.end());
  QJsonArray parameters;
  // Parameters, unlike the supported kinds, keep the order the descriptor declares them in.
  for (const ModifierParameterSpec& parameter : descriptor.parameterSpecs())
    parameters.append(parameterEntry(parameter));
  return {{QStringLiteral("kindID"), descriptor.kindID()},
          {QStringLiteral("displayName"), descriptor.displayName()},
          {QStringLiteral("category"), toString(descriptor.category())},
          {QStringLiteral("allowsMultipleInstances"), descriptor.allowsMultipleInstances()},
          {QStringLiteral("supportedKinds"), QJsonArray::fromStringList(supported)},
          {QStringLiteral("parameters"), parameters}};
}

QList<AgentTool> ModifierTools::tools() const {
  return {catalog(), modifiersGet(), modifierAdd(), modifierUpdate(), modifierRemove(), modifierReorder()};
}

// Ignores its context, so no editor is required. The schemas it returns are the ones
// clip_modifier_update checks values against.
AgentTool ModifierTools::catalog() {
  AgentTool tool = descriptor(
      QStringLiteral("modifier_catalog"), QStringLiteral("List available modifiers"),
      QStringLiteral("Every registered modifier kind and its parameter schema — the agent's guide to what "
                     "kindID/parameters clip_modifier_add and clip_modifier_update accept. Parameters marked "
                     "\"settable\": false exist on the modifier but cannot be set through clip_modifier_update yet "
                     "(e.g. curve-typed parameters). Color parameters ARE settable — pass a hex string (#RGB, "
                     "#RRGGBB, or #RRGGBBAA)."),
      objectSchema({}, {}));
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext&, const QJsonValue&) {
    // The catalog answers before any project has opened, which is when the editor registers the kinds.
    ModifierRegistry::registerBuiltIns();
    QStringList kindIDs = ModifierRegistry::kindIDs();
    // Sorting by id gives the same listing from call to call, whatever order the registry returns.
    std::sort(kindIDs.begin(), kindIDs.end());
    QJsonArray kinds;
    for (const QString& kindID : std::as_const(kindIDs)) {
      // This local hides the function of the same name that built the tool above; in the loop,
      // descriptor means the registry's entry.
      const ModifierDescriptor* descriptor = ModifierRegistry::descriptor(kindID);
      // The id came from the registry itself, so a missing descriptor is reported as an internal
      // error and not as a bad argument.
      if (!descriptor) {
        throw AgentToolError::internalError(QStringLiteral("registered kind '") + kindID +
                                            QStringLiteral("' has no descriptor"));
      }
      kinds.append(catalogEntry(*descriptor));
    }
    return structuredOutput({{QStringLiteral("kinds"), kinds}});
  });
  return tool;
}

// Uses locateClip and not editableClip, so the stack of a clip on a locked track can still be
// read.
AgentTool ModifierTools::modifiersGet() {
  AgentTool tool = descriptor(
      QStringLiteral("clip_modifiers_get"), QStringLiteral("Get a clip's modifiers"),
      QStringLiteral("A clip's ordered modifier stack (array order = render order)."),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))}}, {QStringLiteral("clipID")}));
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const TimelineState::FoundClip located = TimelineTools::locateClip(clipID, editor);
    return structuredOutput(
        {{QStringLiteral("clipID"), uuidText(clipID)}, {QStringLiteral("modifiers"), modifierObjects(located.clip)}});
  });
  return tool;
}

// The checks run from the clip to the kind, then to whether the two fit together. Nothing is
// written until all have passed, so a refused call leaves the stack as it was.
AgentTool ModifierTools::modifierAdd() {
  AgentTool tool = descriptor(
      QStringLiteral("clip_modifier_add"), QStringLiteral("Add a modifier to a clip"),
      QStringLiteral("Append a modifier of the given kind to a clip's stack, populated with the kind's schema "
                     "defaults (see modifier_catalog). Rejected if the kind doesn't support the clip, or already has "
                     "an instance and doesn't allow multiple. One undo entry.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
                    {QStringLiteral("kindID"),
                     plainProperty(QStringLiteral("string"),
                                   QStringLiteral("Modifier kind id, e.g. 'filter.blur' — see modifier_catalog"))}},
                   {QStringLiteral("clipID"), QStringLiteral("kindID")}));
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const QString kindID = requiredString(QStringLiteral("kindID"), arguments);
    // Runs before the kind is looked up, so a locked track is reported even when the kind id is
    // wrong as well.
    const TimelineState::FoundClip located = editableClip(clipID, editor);

    const ModifierDescriptor* kind = ModifierRegistry::descriptor(kindID);
    if (!kind) throw AgentToolError::notFound(QStringLiteral("modifier kind ") + kindID);
    const InspectorKind clipKind =
        inspectorKindOfClip(located.clip, TimelineTools::locateTrack(located.trackID, editor));
    // Separate from the unknown kind above: here the kind exists but does not suit this clip,
    // which is invalidParams and not notFound.
    if (!ModifierRegistry::applies(*kind, clipKind)) {
      throw AgentToolError::invalidParams(QStringLiteral("modifier kind ") + kindID +
                                          QStringLiteral(" does not support ") + toString(clipKind) +
                                          QStringLiteral(" clips"));
    }
    // Judged against the clip's present stack, so an instance that is already there blocks a
    // second one of a kind that allows only one.
    if (!kind->canAdd(located.clip.modifiers)) {
      throw AgentToolError::invalidParams(
          QStringLiteral("modifier kind ") + kindID +
          QStringLiteral(" does not allow multiple instances and is already present on clip ") + uuidText(clipID));
    }

    // Made once and kept, because its id is the only way to recognise the new entry in the stack
    // after the write.
    const Modifier added = kind->makeModifier();
    QList<Modifier> modifiers = located.clip.modifiers;
    modifiers.append(added);
    setModifiers(editor, located.clip, std::move(modifiers));

    const TimelineState::FoundClip after = TimelineTools::locateClip(clipID, editor);
    // The entry is looked up by id instead of assumed to be last, and the answer is built from
    // what the timeline now holds, not from the local copy.
    const qsizetype index = indexOfModifier(after.clip.modifiers, added.id);
    if (index < 0) throw AgentToolError::internalError(QStringLiteral("modifier was not added"));
    return structuredOutput(extendedModifierObject(after.clip.modifiers.at(index), after.clip));
  });
  return tool;
}

AgentTool ModifierTools::modifierUpdate() {
  AgentTool tool = descriptor(
      QStringLiteral("clip_modifier_update"), QStringLiteral("Change a modifier's settings"),
      QStringLiteral("Set one or more parameters on an existing modifier, typed per the modifier kind's schema (see "
                     "modifier_catalog). Setting video.speed / audio.speed's \"speed\" parameter retimes the clip and "
                     "ripples every later clip on the track. One undo entry.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
           {QStringLiteral("modifierID"), uuidProperty(QStringLiteral("Modifier id (from clip_modifiers_get)"))},
           {QStringLiteral("parameters"),
            openObjectProperty(QStringLiteral(
                "Parameter key -> new value, keyed by the modifier kind's schema (see modifier_catalog)"))}},
          {QStringLiteral("clipID"), QStringLiteral("modifierID"), QStringLiteral("parameters")}));
  // Values are absolute, not increments, so sending the same parameters again leaves the same
  // settings.
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const QUuid modifierID = requiredUUID(QStringLiteral("modifierID"), arguments);
    // A missing key yields an undefined value, which fails isObject() just as a wrong type does.
    // An empty object is refused too, as it would change nothing.
    const QJsonValue parametersValue = arguments.toObject().value(QStringLiteral("parameters"));
    if (!parametersValue.isObject() || parametersValue.toObject().isEmpty()) {
      throw AgentToolError::invalidParams(QStringLiteral("parameters must be a non-empty object"));
    }
    const QJsonObject parameters = parametersValue.toObject();
    const TimelineState::FoundClip located = editableClip(clipID, editor);

    const qsizetype index = indexOfModifier(located.clip.modifiers, modifierID);
    if (index < 0) throw modifierNotFound(modifierID);
    const QString kindID = located.clip.modifiers.at(index).kindID;
    const ModifierDescriptor* kind = ModifierRegistry::descriptor(kindID);
    // A modifier can sit on a clip while its kind is unknown to the registry. Without a schema no
    // value can be typed, so the update stops here.
    if (!kind) throw AgentToolError::notFound(QStringLiteral("modifier kind ") + kindID);

    // Every value is checked before any is written, so a refused value leaves the whole modifier as it was.
    QStringList keys = parameters.keys();
    // Sorted keys make the refusal predictable: with faulty values for both "radius" and "amount",
    // the one named is "amount".
    std::sort(keys.begin(), keys.end());
    QList<std::pair<QString, ModifierValue>> values;
    for (const QString& key : std::as_const(keys)) {
      // Keys are matched exactly against the declared parameters, so a misspelt key is refused
      // instead of being stored as an extra setting.
      const QList<ModifierParameterSpec>& declared = kind->parameterSpecs();
      const auto parameter = std::find_if(declared.begin(), declared.end(),
                                          [&](const ModifierParameterSpec& candidate) { return candidate.key == key; });
      if (parameter == declared.end()) {
        throw AgentToolError::invalidParams(QStringLiteral("unknown parameter '") + key +
                                            QStringLiteral("' for modifier kind ") + kindID);
      }
      values.append({key, convertedParameterValue(*parameter, kindID, parameters.value(key))});
    }

    QList<Modifier> modifiers = located.clip.modifiers;
    // The index found earlier still fits because the copy has the same order. Parameters the call
    // does not name keep their values, and the new ones all reach the timeline in one setModifiers
    // call.
    for (const auto& [key, value] : std::as_const(values)) modifiers[index].parameters.setValue(key, value);
    setModifiers(editor, located.clip, std::move(modifiers));

    // The clip found earlier predates the write; after a speed change its start time and duration
    // would be out of date.
    const TimelineState::FoundClip after = TimelineTools::locateClip(clipID, editor);
    const qsizetype updated = indexOfModifier(after.clip.modifiers, modifierID);
    if (updated < 0) throw AgentToolError::internalError(QStringLiteral("modifier was not updated"));
    return structuredOutput(extendedModifierObject(after.clip.modifiers.at(updated), after.clip));
  });
  return tool;
}

// Answers with the clip's timing beside the remaining stack, since there is no modifier left to
// carry the timing as there is in the replies to add and update.
AgentTool ModifierTools::modifierRemove() {
  AgentTool tool = descriptor(
      QStringLiteral("clip_modifier_remove"), QStringLiteral("Remove a modifier"),
      QStringLiteral("Remove a modifier from a clip's stack by id. If it was the clip's only speed-governing "
                     "modifier, the clip retimes back to its natural duration and ripples later clips on the track, "
                     "same as clip_modifier_update setting speed back to 1. One undo entry.") +
          readOnlySentence(),
      objectSchema({{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
                    {QStringLiteral("modifierID"), uuidProperty(QStringLiteral("Modifier id"))}},
                   {QStringLiteral("clipID"), QStringLiteral("modifierID")}));
  tool.destructive = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const QUuid modifierID = requiredUUID(QStringLiteral("modifierID"), arguments);
    const TimelineState::FoundClip located = editableClip(clipID, editor);
    // Without this test an unknown id would remove nothing and still be reported as removed. It
    // also means that removing the same id a second time answers notFound.
    if (indexOfModifier(located.clip.modifiers, modifierID) < 0) throw modifierNotFound(modifierID);

    QList<Modifier> modifiers = located.clip.modifiers;
    modifiers.removeIf([&](const Modifier& modifier) { return modifier.id == modifierID; });
    // Taking away a slow speed shortens the clip, so the frame check in setModifiers can refuse a
    // removal as well.
    setModifiers(editor, located.clip, std::move(modifiers));

    const TimelineState::FoundClip after = TimelineTools::locateClip(clipID, editor);
    return structuredOutput({{QStringLiteral("clipID"), uuidText(clipID)},
                             {QStringLiteral("removedID"), uuidText(modifierID)},
                             {QStringLiteral("clipStartTime"), after.clip.startTime},
                             {QStringLiteral("clipDuration"), after.clip.duration},
                             {QStringLiteral("modifiers"), modifierObjects(after.clip)}});
  });
  return tool;
}

// toIndex is the position the modifier ends up at, counted after it has been taken out of its old
// place.
AgentTool ModifierTools::modifierReorder() {
  AgentTool tool = descriptor(
      QStringLiteral("clip_modifier_reorder"), QStringLiteral("Reorder a clip's modifiers"),
      QStringLiteral("Move a modifier to a new position in a clip's ordered stack (array order = render order). One "
                     "undo entry, or none if the position is unchanged.") +
          readOnlySentence(),
      objectSchema(
          {{QStringLiteral("clipID"), uuidProperty(QStringLiteral("Clip id"))},
           {QStringLiteral("modifierID"), uuidProperty(QStringLiteral("Modifier id"))},
           {QStringLiteral("toIndex"),
            plainProperty(QStringLiteral("integer"), QStringLiteral("Target zero-based index in the modifier stack"))}},
          {QStringLiteral("clipID"), QStringLiteral("modifierID"), QStringLiteral("toIndex")}));
  // The target is an absolute position, so repeating the call finds the modifier already there and
  // changes nothing.
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QUuid clipID = requiredUUID(QStringLiteral("clipID"), arguments);
    const QUuid modifierID = requiredUUID(QStringLiteral("modifierID"), arguments);
    const qint64 toIndex = requiredInt(QStringLiteral("toIndex"), arguments);
    const TimelineState::FoundClip located = editableClip(clipID, editor);

    const qsizetype from = indexOfModifier(located.clip.modifiers, modifierID);
    if (from < 0) throw modifierNotFound(modifierID);
    const qsizetype count = located.clip.modifiers.size();
    // The last valid index is count - 1: a stack of three accepts 0, 1 and 2. There is no "one
    // past the end" form for appending.
    if (toIndex < 0 || toIndex >= count) {
      throw AgentToolError::invalidParams(QStringLiteral("toIndex ") + QString::number(toIndex) +
                                          QStringLiteral(" is out of range 0..<") + QString::number(count));
    }
    // An unchanged position skips the write altogether, which is why no undo entry appears; the
    // reply still carries the full stack.
    if (toIndex != from) {
      QList<Modifier> modifiers = located.clip.modifiers;
      // Moving index 0 to 2 in [A, B, C] gives [B, C, A]. The range check above keeps toIndex
      // below count, so the cast cannot change its value.
      modifiers.move(from, static_cast<qsizetype>(toIndex));
      setModifiers(editor, located.clip, std::move(modifiers));
    }

    const TimelineState::FoundClip after = TimelineTools::locateClip(clipID, editor);
    return structuredOutput(
        {{QStringLiteral("clipID"), uuidText(clipID)}, {QStringLiteral("modifiers"), modifierObjects(after.clip)}});
  });
  return tool;
}

}  // namespace vorn
