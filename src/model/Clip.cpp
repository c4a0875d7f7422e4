/*
 * Reads, writes, checks and hashes timeline clips, and keeps volume, opacity and spatial conform
 * as entries in the clip's modifier list rather than as fields. The getters look for the first
 * enabled modifier of a kind and fall back to a neutral value, while the setters leave one enabled
 * modifier holding the new value. Loading checks the times first, then folds the older top-level
 * keys into modifiers. Saving writes only the modifiers, so those keys vanish once a clip is
 * stored again.
 */
#include "model/Clip.h"

#include <array>
#include <cmath>

namespace vorn {

namespace {

constexpr std::array<ClipKind, 4> kAllClipKinds = {ClipKind::media, ClipKind::adjustment, ClipKind::text,
                                                   ClipKind::caption};
// A volume or opacity this close to 1 counts as the default and needs no modifier.
constexpr double kBaseValueTolerance = 1e-7;

// Disabled modifiers count here, unlike in firstEnabledModifier.
bool hasModifierOfKind(const QList<Modifier>& modifiers, const QString& kindID) {
  for (const Modifier& modifier : modifiers) {
    if (modifier.kindID == kindID) return true;
  }
  return false;
}

// At or below 0 gives 0, above 1 gives 1; NaN is neither and passes through.
double clampUnit(double value) {
  if (value <= 0) return 0;
  if (value > 1) return 1;
  return value;
}

// |value - 1| is not below the tolerance (true for NaN).
bool differsFromOne(double value) { return !(std::abs(value - 1) < kBaseValueTolerance); }

// Sets a parameter of the first modifier of a kind, or appends one holding only it.
void setBaseParameter(QList<Modifier>& modifiers, const QString& kindID, const QString& parameter,
                      const ModifierValue& value) {
  // The first match is taken whether or not it is enabled.
  qsizetype found = -1;
  for (qsizetype i = 0; i < modifiers.size(); ++i) {
    if (modifiers.at(i).kindID == kindID) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    Modifier modifier;
    modifier.id = QUuid::createUuid();
    modifier.kindID = kindID;
    modifier.isEnabled = true;
    modifier.parameters.values.insert(parameter, value);
    modifiers.append(modifier);
    return;
  }
  Modifier& kept = modifiers[found];
  // Setting a value also switches a disabled modifier back on. Its id, its place in the list and
  // its other parameters are kept.
  kept.isEnabled = true;
  kept.parameters.values.insert(parameter, value);
  // The id is copied because removeIf shifts elements within the list, and the reference into it
  // must not be relied on meanwhile.
  const QUuid keptID = kept.id;
  modifiers.removeIf([&](const Modifier& m) { return m.kindID == kindID && m.id != keptID; });
}

// Only the last byte varies, and 0 therefore gives the same value as a default-constructed QUuid.
QUuid reservedID(uchar last) { return QUuid(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last); }

}  // namespace

QString toStoredText(ClipKind kind) {
  switch (kind) {
    case ClipKind::media:
      return QStringLiteral("media");
    case ClipKind::adjustment:
      return QStringLiteral("adjustment");
    case ClipKind::text:
      return QStringLiteral("text");
    case ClipKind::caption:
      return QStringLiteral("caption");
  }
  return QStringLiteral("media");
}

std::optional<ClipKind> clipKindFromStoredText(QStringView text) {
  // As with the card kinds, a clip kind has to be in kAllClipKinds to be readable.
  for (ClipKind kind : kAllClipKinds) {
    if (text == toStoredText(kind)) return kind;
  }
  return std::nullopt;
}

TextOverlay TextOverlay::fromJson(const JsonObjectReader& r) { return TextOverlay{r.get<QString>("string")}; }

void TextOverlay::toJson(JsonObjectWriter& w) const { w.put("string", string); }

// Returns the first problem found, with the JSON key to blame. The conditions are written as
// negated comparisons because NaN fails every comparison, so a NaN time is reported instead of
// slipping through. A source duration of 0 is allowed, a clip duration of 0 is not.
std::optional<Clip::TimeProblem> Clip::timeProblem() const {
  if (!(startTime >= 0)) return TimeProblem{"startTime", QStringLiteral("A clip cannot start before 0.")};
  if (!(duration > 0)) return TimeProblem{"duration", QStringLiteral("A clip's duration must be greater than 0.")};
  // The sum is tested because two finite numbers can overflow together, as 1e308 + 1e308 does; an
  // infinite start or duration is caught here too.
  if (!std::isfinite(startTime + duration)) {
    return TimeProblem{"duration", QStringLiteral("The clip's end (startTime + duration) is not finite.")};
  }
  if (!(sourceStartTime >= 0)) {
    return TimeProblem{"sourceStartTime", QStringLiteral("A clip's source cannot start before 0.")};
  }
  if (!(sourceDuration >= 0)) {
    return TimeProblem{"sourceDuration", QStringLiteral("A clip's source duration cannot be negative.")};
  }
  if (!std::isfinite(sourceStartTime + sourceDuration)) {
    return TimeProblem{"sourceDuration",
                       QStringLiteral("The clip's source end (sourceStartTime + sourceDuration) is not finite.")};
  }
  return std::nullopt;
}

QUuid Clip::adjustmentAssetID() { return reservedID(0); }
QUuid Clip::textAssetID() { return reservedID(1); }
QUuid Clip::captionAssetID() { return reservedID(2); }

// The set is built on the first call and shared afterwards, so the returned reference stays valid.
const QSet<QUuid>& reservedClipAssetIDs() {
  static const QSet<QUuid> ids{Clip::adjustmentAssetID(), Clip::textAssetID(), Clip::captionAssetID()};
  return ids;
}

// Modifiers already in the given fields win over the three arguments.
Clip Clip::make(Clip fields, SpatialConformMode spatialConform, double volume, double opacity) {
  applyBaseModifiers(fields.modifiers, spatialConform, volume, opacity);
  return fields;
}

// The pointer leads into the given list and holds only while that list is alive and unchanged.
const Modifier* Clip::firstEnabledModifier(const QString& kindID, const QList<Modifier>& modifiers) {
  for (const Modifier& modifier : modifiers) {
    if (modifier.isEnabled && modifier.kindID == kindID) return &modifier;
  }
  return nullptr;
}

// A missing or disabled modifier, a missing parameter, and a value that is not a finite number all
// read as 1. Other values are limited to 0 to 1, so a stored 1.7 reads as 1 and -0.5 as 0.
double Clip::baseModifierNumber(const QList<Modifier>& modifiers, const QString& kindID, const QString& parameter) {
  const Modifier* modifier = firstEnabledModifier(kindID, modifiers);
  if (modifier == nullptr) return 1;
  const auto it = modifier->parameters.values.constFind(parameter);
  if (it == modifier->parameters.values.constEnd()) return 1;
  const std::optional<double> number = it->doubleValue();
  if (!number || !std::isfinite(*number)) return 1;
  return clampUnit(*number);
}

double Clip::volume() const { return baseModifierNumber(modifiers, kVolumeKindID, kVolumeParameter); }

double Clip::opacity() const { return baseModifierNumber(modifiers, kOpacityKindID, kOpacityParameter); }

// Every step that finds nothing usable ends in fit, including a mode text that is not known.
SpatialConformMode Clip::spatialConformMode() const {
  const Modifier* modifier = firstEnabledModifier(kSpatialConformKindID, modifiers);
  if (modifier == nullptr) return SpatialConformMode::fit;
  const auto it = modifier->parameters.values.constFind(kSpatialConformParameter);
  if (it == modifier->parameters.values.constEnd()) return SpatialConformMode::fit;
  const std::optional<QString> text = it->stringValue();
  if (!text) return SpatialConformMode::fit;
  return spatialConformModeFromStoredText(*text).value_or(SpatialConformMode::fit);
}

// Adds modifiers only for values that differ from the defaults, so a plain clip keeps a short
// list. A modifier of the same kind blocks the argument even when it is disabled: with a disabled
// volume modifier present, a volume of 0.5 is ignored.
void Clip::applyBaseModifiers(QList<Modifier>& modifiers, SpatialConformMode spatialConform, double volume,
                              double opacity) {
  if (!hasModifierOfKind(modifiers, kVolumeKindID) && differsFromOne(volume)) {
    setBaseModifierValue(modifiers, kVolumeKindID, kVolumeParameter, volume);
  }
  if (!hasModifierOfKind(modifiers, kOpacityKindID) && differsFromOne(opacity)) {
    setBaseModifierValue(modifiers, kOpacityKindID, kOpacityParameter, opacity);
  }
  if (!hasModifierOfKind(modifiers, kSpatialConformKindID) && spatialConform != SpatialConformMode::fit) {
    setBaseModifierMode(modifiers, kSpatialConformKindID, spatialConform);
  }
}

// The value is limited before it is stored, so 1.4 is saved as 1.
void Clip::setBaseModifierValue(QList<Modifier>& modifiers, const QString& kindID, const QString& parameter,
                                double value) {
  setBaseParameter(modifiers, kindID, parameter, ModifierValue::makeDouble(clampUnit(value)));
}

void Clip::setBaseModifierMode(QList<Modifier>& modifiers, const QString& kindID, SpatialConformMode mode) {
  setBaseParameter(modifiers, kindID, kSpatialConformParameter, ModifierValue::makeString(toStoredText(mode)));
}

// Covers what is applied to the clip and what it shows as text, but not its ids, kind, name, tags
// or times. Moving or trimming a clip therefore does not feed anything different into the hash,
// and a new field that should count as content has to be added here by hand.
qint64 Clip::contentHash() const {
  Hasher h = Hasher::seededForRun();
  h.addCount(modifiers.size());
  for (const Modifier& modifier : modifiers) modifier.hash(h);
  h.addCount(effects.size());
  for (const Effect& effect : effects) effect.hash(h);
  h.addOptional(mediaKind, [&](CardKind kind) { h.addString(toStoredText(kind)); });
  h.addBool(audioMuted);
  h.addBool(isEnabled);
  h.addOptional(textOverlay, [&](const TextOverlay& overlay) { h.addString(overlay.string); });
  h.addOptional(captionTranscript, [&](const CaptionTranscript& transcript) { transcript.hash(h); });
  return static_cast<qint64>(h.finalize());
}

Clip Clip::fromJson(const JsonObjectReader& r) {
  Clip c;
  c.id = r.get<QUuid>("id");
  c.assetID = r.get<QUuid>("assetID");
  c.sourceCanvasCardID = r.getOptional<QUuid>("sourceCanvasCardID");
  // A clip without this key is read as a media clip.
  c.kind = r.getOr<ClipKind>("kind", ClipKind::media);
  c.mediaKind = r.getOptional<CardKind>("mediaKind");
  c.textOverlay = r.getOptional<TextOverlay>("textOverlay");
  c.captionTranscript = r.getOptional<CaptionTranscript>("captionTranscript");
  c.startTime = r.get<double>("startTime");
  c.duration = r.get<double>("duration");
  c.sourceStartTime = r.get<double>("sourceStartTime");
  c.sourceDuration = r.get<double>("sourceDuration");
  // Checked once all four times are in, since two of the tests need a sum; the failure is reported
  // at the key that timeProblem named.
  if (const std::optional<TimeProblem> problem = c.timeProblem()) {
    r.failAt(problem->key, JsonCodingError::Kind::dataCorrupted, problem->description);
  }
  c.effects = r.getList<Effect>("effects");
  c.modifiers = r.getList<Modifier>("modifiers");
  // These two keys and spatialConform are read here but not written by toJson. The default of 1
  // means there is nothing to fold.
  const double legacyVolume = r.getOr<double>("volume", 1);
  const double legacyOpacity = r.getOr<double>("opacity", 1);
  c.name = r.get<QString>("name");
  c.audioMuted = r.getOr<bool>("audioMuted", false);
  c.isEnabled = r.getOr<bool>("isEnabled", true);
  c.tagIDs = r.getOr<QList<QUuid>>("tagIDs", {});
  SpatialConformMode legacyMode = SpatialConformMode::fit;
  // An unknown mode under this key is an error, whereas an unknown mode inside a modifier quietly
  // reads as fit.
  if (const std::optional<JsonReader> member = r.optional("spatialConform")) {
    const QString text = member->readString();
    const std::optional<SpatialConformMode> mode = spatialConformModeFromStoredText(text);
    // The mode is dereferenced right after this block, so the code relies on fail not returning.
    if (!mode) {
      member->fail(JsonCodingError::Kind::dataCorrupted,
                   QStringLiteral("Cannot initialize SpatialConformMode from invalid String value %1").arg(text));
    }
    legacyMode = *mode;
  }

  // Fold the legacy keys: a volume modifier in the file wins over the legacy volume, an opacity
  // modifier is multiplied by the legacy opacity, a spatial-conform modifier wins over the legacy mode.
  if (differsFromOne(legacyVolume) && !hasModifierOfKind(c.modifiers, kVolumeKindID)) {
    setBaseModifierValue(c.modifiers, kVolumeKindID, kVolumeParameter, legacyVolume);
  }
  // With a legacy opacity of 0.5 and an enabled modifier of 0.8, the result is 0.4. Without an
  // enabled modifier the existing value reads as 1, so the legacy opacity is stored as it is, and
  // a disabled opacity modifier is switched on to hold it.
  if (differsFromOne(legacyOpacity)) {
    const double existing = baseModifierNumber(c.modifiers, kOpacityKindID, kOpacityParameter);
    setBaseModifierValue(c.modifiers, kOpacityKindID, kOpacityParameter, legacyOpacity * existing);
  }
  // A legacy fit needs no modifier, because that is what the getter returns without one.
  if (legacyMode != SpatialConformMode::fit && !hasModifierOfKind(c.modifiers, kSpatialConformKindID)) {
    setBaseModifierMode(c.modifiers, kSpatialConformKindID, legacyMode);
  }
  return c;
}

// Members are put in key order, the order they are written in, so the text writer has nothing to reorder.
void Clip::toJson(JsonObjectWriter& w) const {
  w.put("assetID", assetID);
  w.put("audioMuted", audioMuted);
  w.putIfPresent("captionTranscript", captionTranscript);
  w.put("duration", duration);
  w.put("effects", effects);
  w.put("id", id);
  w.put("isEnabled", isEnabled);
  w.put("kind", kind);
  w.putIfPresent("mediaKind", mediaKind);
  w.put("modifiers", modifiers);
  w.put("name", name);
  w.putIfPresent("sourceCanvasCardID", sourceCanvasCardID);
  w.put("sourceDuration", sourceDuration);
  w.put("sourceStartTime", sourceStartTime);
  w.put("startTime", startTime);
  w.put("tagIDs", tagIDs);
  w.putIfPresent("textOverlay", textOverlay);
}

// Takes in every field that toJson writes, ids and times included, unlike contentHash. Lists are
// hashed in order, so the same tags in another order count as a different clip.
void Clip::hash(Hasher& h) const {
  h.addUuid(id);
  h.addUuid(assetID);
  h.addOptional(sourceCanvasCardID, [&](const QUuid& card) { h.addUuid(card); });
  // The stored word goes in rather than the enum's number, so reordering the enum leaves this
  // input unchanged.
  h.addString(toStoredText(kind));
  h.addOptional(mediaKind, [&](CardKind k) { h.addString(toStoredText(k)); });
  h.addOptional(textOverlay, [&](const TextOverlay& overlay) { overlay.hash(h); });
  h.addOptional(captionTranscript, [&](const CaptionTranscript& transcript) { transcript.hash(h); });
  h.addDouble(startTime);
  h.addDouble(duration);
  h.addDouble(sourceStartTime);
  h.addDouble(sourceDuration);
  h.addCount(effects.size());
  for (const Effect& effect : effects) effect.hash(h);
  h.addCount(modifiers.size());
  for (const Modifier& modifier : modifiers) modifier.hash(h);
  h.addString(name);
  h.addBool(audioMuted);
  h.addBool(isEnabled);
  h.addCount(tagIDs.size());
  for (const QUuid& tag : tagIDs) h.addUuid(tag);
}

std::size_t qHash(const TextOverlay& value, std::size_t seed) { return hashOf(value, seed); }
std::size_t qHash(const Clip& value, std::size_t seed) { return hashOf(value, seed); }

// Only the id goes into the key, so two states of the same clip share it. Equal keys therefore do
// not mean equal contents.
std::size_t jsonRunKey(const Clip& clip) {
  // A fixed seed gives a clip the same starting point on every call.
  constexpr std::size_t kSeed = 0x5BD1E9955BD1E995u;
  return qHash(clip.id, kSeed);
}

}  // namespace vorn
