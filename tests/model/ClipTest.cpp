/*
 * Checks how clips and the values inside them are read from JSON, changed, compared, hashed and
 * written back. Many clip tests splice JSON together with clipJson and modifierJson, decode it and
 * inspect the modifier stack, which is where volume, opacity and spatial conform are read from.
 * Others build modifiers in code with makeModifier. Effects, caption transcripts and card kinds
 * have tests of their own at the end.
 */
#include "model/CaptionTranscript.h"
#include "model/CardKind.h"
#include "model/Clip.h"
#include "model/Effect.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using Kind = JsonCodingError::Kind;

// A clip object with the required keys; `extra` is spliced in before the closing brace.
QByteArray clipJson(const char* extra = "", const char* modifiers = "[]") {
  // `extra` follows the modifiers, so it must begin with its own comma, and `modifiers` must be a
  // whole JSON array.
  return QByteArray(R"({"id": "11111111-0000-4000-8000-000000000001", "assetID": "22222222-0000-4000-8000-000000000002",
      "startTime": 1, "duration": 2, "sourceStartTime": 0, "sourceDuration": 2, "effects": [], "name": "Clip",
      "modifiers": )") +
         modifiers + extra + "}";
}

// `value` goes in as raw JSON, so the caller writes the tagged form, as in {"double": {"_0":
// 0.8}}. Each call makes a new id.
QByteArray modifierJson(const char* kind, const char* parameter, const char* value, bool enabled = true) {
  return QByteArray(R"({"id": ")") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + R"(", "kindID": ")" +
         kind + R"(", "isEnabled": )" + (enabled ? "true" : "false") + R"(, "parameters": {"values": {")" + parameter +
         R"(": )" + value + "}}}";
}

Modifier makeModifier(const QString& kind, const QString& parameter, ModifierValue value, bool enabled = true) {
  Modifier m;
  m.id = QUuid::createUuid();
  m.kindID = kind;
  m.isEnabled = enabled;
  m.parameters.setValue(parameter, value);
  return m;
}

// The parameter has to be present, because the lookup's result is dereferenced at once. A value
// that yields no double comes back as -1, which no test here expects, so a wrong type shows up as
// a mismatch.
double parameter(const Modifier& m, const char* name) {
  return m.parameters.value(QString::fromLatin1(name))->doubleValue().value_or(-1);
}

TEST(ClipTest, ReadsDefaultsAndWritesEveryNonOptionalKey) {
  const Clip clip = decodeJsonText<Clip>(clipJson());
  EXPECT_EQ(clip.kind, ClipKind::media);
  EXPECT_FALSE(clip.audioMuted);
  EXPECT_TRUE(clip.isEnabled);
  EXPECT_TRUE(clip.tagIDs.isEmpty());
  EXPECT_TRUE(clip.modifiers.isEmpty());
  const QJsonObject written = encodeJson(clip).toObject();
  // These keys are written even at their default values, whereas an unset optional leaves no key
  // at all, not even a null.
  for (const char* key : {"kind", "audioMuted", "isEnabled", "tagIDs", "effects", "modifiers"}) {
    EXPECT_TRUE(written.contains(QLatin1String(key))) << key;
  }
  for (const char* key :
       {"sourceCanvasCardID", "mediaKind", "textOverlay", "captionTranscript", "volume", "opacity", "spatialConform"}) {
    EXPECT_FALSE(written.contains(QLatin1String(key))) << key;
  }
  EXPECT_EQ(decodeJson<Clip>(written), clip);
}

// A missing key is reported at the object that lacks it, so a clip without "effects" gives an
// empty path. A bad value is reported at its own key or index, as in tagIDs[1]. Stored words are
// case-sensitive, and a UUID in braces is refused. The transcript in the last case also lacks
// sourceClipIDs, but the error from the word inside its lines comes first.
TEST(ClipTest, RejectsBrokenClipsWithTheirPath) {
  struct Case {
    QByteArray json;
    Kind kind;
    const char* path;
  };
  const Case cases[] = {
      {R"({"id": "11111111-0000-4000-8000-000000000001", "assetID": "22222222-0000-4000-8000-000000000002",
          "startTime": 1, "duration": 2, "sourceStartTime": 0, "sourceDuration": 2, "modifiers": [], "name": "C"})",
       Kind::keyNotFound, ""},
      {clipJson(R"(, "kind": "Media")"), Kind::dataCorrupted, "kind"},
      {clipJson(R"(, "mediaKind": "sticky_note")"), Kind::dataCorrupted, "mediaKind"},
      {clipJson(R"(, "mediaKind": 3)"), Kind::typeMismatch, "mediaKind"},
      {clipJson(R"(, "spatialConform": "zoom")"), Kind::dataCorrupted, "spatialConform"},
      {clipJson(R"(, "volume": "loud")"), Kind::typeMismatch, "volume"},
      {clipJson(R"(, "textOverlay": {})"), Kind::keyNotFound, "textOverlay"},
      {clipJson(R"(, "tagIDs": ["33333333-0000-4000-8000-000000000003", "nope"])"), Kind::dataCorrupted, "tagIDs[1]"},
      {clipJson(R"(, "sourceCanvasCardID": "{33333333-0000-4000-8000-000000000003}")"), Kind::dataCorrupted,
       "sourceCanvasCardID"},
      {clipJson(R"(, "effects": [{"id": "33333333-0000-4000-8000-000000000003", "type": "wipe", "parameters": {}}])"),
       Kind::dataCorrupted, "effects[0].type"},
      {clipJson(R"(, "captionTranscript": {"locale": "en_US", "lines": [{"id": "33333333-0000-4000-8000-000000000003",
          "words": [{"text": "hi", "start": 0, "end": 1}]}]})"),
       Kind::keyNotFound, "captionTranscript.lines[0].words[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.constData());
    // Caught by hand instead of with EXPECT_THROW, because the kind and path of the error are
    // compared too.
    try {
      decodeJsonText<Clip>(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
      EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path)) << error.what();
    }
  }
}

TEST(ClipTest, FoldsLegacyKeysIntoTheModifierStack) {
  // Legacy volume appended (clamped), legacy fit adds nothing, values within 1e-7 of 1 add nothing.
  Clip clip = decodeJsonText<Clip>(clipJson(R"(, "volume": 1.5, "opacity": 0.99999995, "spatialConform": "fit")"));
  // Whether a value is neutral is decided before clamping: 1.5 is stored as 1.0 and still gets a
  // modifier, although a legacy 1.0 would add none. Opacity 0.99999995 is only 5e-8 from 1 and is
  // dropped.
  ASSERT_EQ(clip.modifiers.size(), 1);
  EXPECT_EQ(clip.modifiers[0].kindID, QStringLiteral("audio.volume"));
  EXPECT_TRUE(clip.modifiers[0].isEnabled);
  EXPECT_EQ(parameter(clip.modifiers[0], "volume"), 1.0);

  // All three on a clip without modifiers, in the order volume, opacity, spatial conform.
  clip = decodeJsonText<Clip>(clipJson(R"(, "volume": 0.5, "opacity": 0.5, "spatialConform": "stretch")"));
  ASSERT_EQ(clip.modifiers.size(), 3);
  EXPECT_EQ(clip.modifiers[0].kindID, QStringLiteral("audio.volume"));
  EXPECT_EQ(clip.modifiers[1].kindID, QStringLiteral("video.opacity"));
  EXPECT_EQ(clip.modifiers[2].kindID, QStringLiteral("video.spatialConform"));
  EXPECT_EQ(clip.volume(), 0.5);
  EXPECT_EQ(clip.opacity(), 0.5);
  EXPECT_EQ(clip.spatialConformMode(), SpatialConformMode::stretch);
  // Legacy keys are never written back; their effect stays in the stack.
  const QJsonObject written = encodeJson(clip).toObject();
  EXPECT_FALSE(written.contains(QStringLiteral("volume")));
  EXPECT_FALSE(written.contains(QStringLiteral("spatialConform")));
  // With the legacy keys gone, a second read has nothing left to fold in, so the stack does not
  // grow.
  EXPECT_EQ(decodeJson<Clip>(written), clip);

  // An existing volume modifier wins, even when switched off.
  for (bool enabled : {true, false}) {
    const QByteArray modifiers =
        "[" + modifierJson("audio.volume", "volume", R"({"double": {"_0": 0.8}})", enabled) + "]";
    clip = decodeJsonText<Clip>(clipJson(R"(, "volume": 0.5)", modifiers.constData()));
    ASSERT_EQ(clip.modifiers.size(), 1);
    EXPECT_EQ(parameter(clip.modifiers[0], "volume"), 0.8);
    EXPECT_EQ(clip.modifiers[0].isEnabled, enabled);
    // A switched-off modifier has no say in volume(), which then gives the neutral 1.0; the legacy
    // 0.5 does not fill the gap.
    EXPECT_EQ(clip.volume(), enabled ? 0.8 : 1.0);
  }

  // An existing opacity modifier takes the product (when on), is switched on, and a second one goes.
  for (bool enabled : {true, false}) {
    const QByteArray modifiers = "[" + modifierJson("video.opacity", "opacity", R"({"double": {"_0": 0.8}})", enabled) +
                                 ", " + modifierJson("video.opacity", "opacity", R"({"double": {"_0": 0.3}})", false) +
                                 "]";
    clip = decodeJsonText<Clip>(clipJson(R"(, "opacity": 0.5)", modifiers.constData()));
    ASSERT_EQ(clip.modifiers.size(), 1);
    EXPECT_TRUE(clip.modifiers[0].isEnabled);
    // With the first modifier on, 0.8 * 0.5 = 0.4. Switched off, its 0.8 counts for nothing and
    // the legacy 0.5 stands alone. The 0.3 plays no part either way.
    EXPECT_DOUBLE_EQ(parameter(clip.modifiers[0], "opacity"), enabled ? 0.4 : 0.5);
  }

  // An existing spatial-conform modifier wins.
  const QByteArray conform = "[" + modifierJson("video.spatialConform", "mode", R"({"string": {"_0": "fit"}})") + "]";
  clip = decodeJsonText<Clip>(clipJson(R"(, "spatialConform": "fill")", conform.constData()));
  ASSERT_EQ(clip.modifiers.size(), 1);
  EXPECT_EQ(clip.spatialConformMode(), SpatialConformMode::fit);

  // Reading the same legacy clip twice gives modifiers with fresh ids.
  const QByteArray legacy = clipJson(R"(, "volume": 0.5)");
  // Clip equality takes in the ids of the modifiers, so two reads of the same legacy text are
  // unequal. Code that compares such clips has to hold on to one decoded result.
  EXPECT_NE(decodeJsonText<Clip>(legacy), decodeJsonText<Clip>(legacy));
}

// Only a double counts as a reading: int 0 and the string "0.5" both give the neutral 1. Infinity
// and NaN give 1 as well, and other values are held between 0 and 1, so -0.3 reads as 0 and 1.7 as
// 1.
TEST(ClipTest, BaseModifierReadingsFallBackToNeutralValues) {
  struct Case {
    ModifierValue value;
    double expected;
  };
  const Case cases[] = {
      {ModifierValue::makeInt(0), 1},
      {ModifierValue::makeString(QStringLiteral("0.5")), 1},
      {ModifierValue::makeDouble(std::numeric_limits<double>::infinity()), 1},
      {ModifierValue::makeDouble(std::numeric_limits<double>::quiet_NaN()), 1},
      {ModifierValue::makeDouble(-0.3), 0},
      {ModifierValue::makeDouble(1.7), 1},
      {ModifierValue::makeDouble(0.25), 0.25},
  };
  for (const Case& c : cases) {
    Clip clip;
    // The disabled modifier comes first, so volume() has to go past it to the enabled one.
    // Stopping there would give 1 and fail the -0.3 and 0.25 cases.
    clip.modifiers = {makeModifier(Clip::kVolumeKindID, Clip::kVolumeParameter, c.value, false),
                      makeModifier(Clip::kVolumeKindID, Clip::kVolumeParameter, c.value)};
    EXPECT_EQ(clip.volume(), c.expected);
  }
  Clip clip;
  clip.modifiers = {makeModifier(Clip::kSpatialConformKindID, Clip::kSpatialConformParameter,
                                 ModifierValue::makeString(QStringLiteral("Fill")))};
  // "Fill" with a capital is not a known mode, and an unknown mode reads as fit.
  EXPECT_EQ(clip.spatialConformMode(), SpatialConformMode::fit);
  clip.modifiers[0].parameters.setValue(Clip::kSpatialConformParameter,
                                        ModifierValue::makeString(QStringLiteral("fill")));
  EXPECT_EQ(clip.spatialConformMode(), SpatialConformMode::fill);
}

// Four modifiers shrink to two: the first opacity modifier keeps its place and id, is switched on
// and takes 0.7, while the two later ones are removed. The blur between them is left as it was.
TEST(ClipTest, SettingBaseModifiersKeepsOneOfEachKind) {
  const Modifier blur =
      makeModifier(QStringLiteral("video.blur"), QStringLiteral("radius"), ModifierValue::makeDouble(3));
  QList<Modifier> modifiers = {
      makeModifier(Clip::kOpacityKindID, Clip::kOpacityParameter, ModifierValue::makeDouble(0.2), false), blur,
      makeModifier(Clip::kOpacityKindID, Clip::kOpacityParameter, ModifierValue::makeDouble(0.3)),
      makeModifier(Clip::kOpacityKindID, Clip::kOpacityParameter, ModifierValue::makeDouble(0.4))};
  const QUuid firstID = modifiers[0].id;
  Clip::setBaseModifierValue(modifiers, Clip::kOpacityKindID, Clip::kOpacityParameter, 0.7);
  ASSERT_EQ(modifiers.size(), 2);
  EXPECT_EQ(modifiers[0].id, firstID);
  EXPECT_TRUE(modifiers[0].isEnabled);
  EXPECT_EQ(parameter(modifiers[0], "opacity"), 0.7);
  EXPECT_EQ(modifiers[1], blur);

  // Making a clip: neutral values add nothing; an existing base modifier is left as it is.
  Clip fields;
  fields.modifiers = {makeModifier(Clip::kOpacityKindID, Clip::kOpacityParameter, ModifierValue::makeDouble(0.9))};
  EXPECT_EQ(Clip::make(fields, SpatialConformMode::fit, 1, 1), fields);
  // The clip already has an opacity modifier, so the opacity argument is ignored and 0.9 stays.
  // The missing kinds are added behind it, volume before spatial conform.
  const Clip made = Clip::make(fields, SpatialConformMode::fill, 0.5, 0.25);
  ASSERT_EQ(made.modifiers.size(), 3);
  EXPECT_EQ(made.modifiers[0], fields.modifiers[0]);
  EXPECT_EQ(made.modifiers[1].kindID, Clip::kVolumeKindID);
  EXPECT_EQ(made.modifiers[2].kindID, Clip::kSpatialConformKindID);
}

TEST(ClipTest, EqualityHashAndContentHash) {
  Clip a = decodeJsonText<Clip>(clipJson(R"(, "textOverlay": {"string": "Title"}, "mediaKind": "text")"));
  EXPECT_EQ(encodeJson(a).toObject().value(QStringLiteral("textOverlay")).toObject(),
            (QJsonObject{{QStringLiteral("string"), QStringLiteral("Title")}}));
  Clip b = a;
  b.startTime = 9;
  b.name = QStringLiteral("Other");
  b.tagIDs = {QUuid::createUuid()};
  EXPECT_NE(a, b);
  // The content hash leaves out start time, name and tags, so moving or renaming a clip does not
  // change it, but new overlay text does.
  EXPECT_EQ(a.contentHash(), b.contentHash());
  b.textOverlay = TextOverlay{QStringLiteral("Changed")};
  EXPECT_NE(a.contentHash(), b.contentHash());

  // -0.0 and 0.0 compare equal but differ in their bits. Equal clips must hash alike, or a QHash
  // lookup could miss one.
  Clip c = a;
  c.startTime = -0.0;
  Clip d = a;
  d.startTime = 0.0;
  EXPECT_EQ(c, d);
  EXPECT_EQ(qHash(c), qHash(d));
  EXPECT_EQ(reservedClipAssetIDs().size(), 3);
  EXPECT_EQ(uuidText(Clip::captionAssetID()), QStringLiteral("00000000-0000-0000-0000-000000000002"));
}

// Many fields get values unlike their defaults, such as muted and disabled, so a key lost on the
// way shows up as a difference. Numbers like 1.0 / 3 come back equal only if the text keeps enough
// digits.
TEST(ClipTest, EveryFieldSurvivesARoundTripThroughText) {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = Clip::captionAssetID();
  clip.sourceCanvasCardID = QUuid::createUuid();
  clip.kind = ClipKind::caption;
  clip.mediaKind = CardKind::music;
  clip.textOverlay = TextOverlay{QStringLiteral("Line \"one\"\n\u00e9")};
  clip.captionTranscript =
      CaptionTranscript{QStringLiteral("de_DE"),
                        {CaptionLine{QUuid::createUuid(), {{QStringLiteral("Hallo"), -0.0, 0.25, true}}}},
                        {QUuid::createUuid()}};
  clip.startTime = 1.0 / 3;
  clip.duration = 1e-9;
  clip.sourceStartTime = 12345.678901234567;
  clip.sourceDuration = 2;
  // The second parameter is unset between set ones and must come back unset, not as zero.
  clip.effects = {Effect{QUuid::createUuid(), Effect::EffectType::transform, {0.5, std::nullopt, 2, 2, -1, 1, 90}}};
  Modifier everything =
      makeModifier(QStringLiteral("test.all"), QStringLiteral("double"), ModifierValue::makeDouble(0.1));
  everything.isEnabled = false;
  // The largest qint64, 9223372036854775807, has no exact double, so passing through one would
  // change it.
  everything.parameters.setValue(QStringLiteral("int"), ModifierValue::makeInt(std::numeric_limits<qint64>::max()));
  everything.parameters.setValue(QStringLiteral("bool"), ModifierValue::makeBool(false));
  everything.parameters.setValue(QStringLiteral("string"), ModifierValue::makeString(QStringLiteral("text")));
  everything.parameters.setValue(QStringLiteral("color"), ModifierValue::makeColor({0.1, 0.2, 0.3, 0.4}));
  everything.parameters.setValue(QStringLiteral("curve"), ModifierValue::makeCurve(CurveData::identity()));
  everything.parameters.setValue(QStringLiteral("url"),
                                 ModifierValue::makeUrl(QUrl(QStringLiteral("file:///luts/film%20look.cube"))));
  everything.parameters.setValue(QStringLiteral("rect"), ModifierValue::makeRect({1, 2, 3, 4}));
  everything.parameters.setValue(QStringLiteral("point"), ModifierValue::makePoint({5, 6}));
  clip.modifiers = {everything};
  clip.name = QStringLiteral("Captions");
  clip.audioMuted = true;
  clip.isEnabled = false;
  clip.tagIDs = {QUuid::createUuid(), QUuid::createUuid()};

  const QByteArray text = encodeJsonText(clip);
  const Clip read = decodeJsonText<Clip>(text);
  EXPECT_EQ(read, clip);
  EXPECT_EQ(qHash(read), qHash(clip));
  EXPECT_EQ(read.contentHash(), clip.contentHash());
  // Comparing texts can reveal what == passes over, such as a zero that lost its sign.
  EXPECT_EQ(encodeJsonText(read), text);
}

// A null duration reads like a missing one and is then written as no key at all. An opacity of 0
// differs from no opacity, so those two must not hash alike.
TEST(EffectTest, ReadsWritesComparesAndHashes) {
  const Effect effect = decodeJsonText<Effect>(QByteArray(
      R"({"id": "33333333-0000-4000-8000-000000000003", "type": "dissolve", "parameters": {"duration": null}})"));
  EXPECT_FALSE(effect.parameters.duration.has_value());
  EXPECT_EQ(encodeJson(effect).toObject().value(QStringLiteral("parameters")).toObject(), QJsonObject());
  EXPECT_EQ(decodeJson<Effect>(encodeJson(effect)), effect);

  Effect::EffectParameters zero, negativeZero;
  zero.opacity = 0.0;
  negativeZero.opacity = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(qHash(zero), qHash(negativeZero));
  EXPECT_NE(qHash(zero), qHash(Effect::EffectParameters{}));

  Effect other = effect;
  other.id = QUuid::createUuid();
  EXPECT_NE(other, effect);
  EXPECT_THROW(
      decodeJsonText<Effect>(QByteArray(R"({"id": "33333333-0000-4000-8000-000000000003", "type": "fadeIn"})")),
      JsonDecodingError);
}

// Joining puts one space between neighbours even when one is empty: the empty first line causes
// the leading space, and the empty word the double one. A line covers its start but not its end,
// so 2.0 belongs to the line that begins there and 3.0 to none. The line without words is never
// found.
TEST(CaptionTranscriptTest, LinesTextAndLookupByTime) {
  const QUuid id1 = QUuid::createUuid(), id2 = QUuid::createUuid(), id3 = QUuid::createUuid();
  CaptionTranscript transcript{QStringLiteral("en_US"),
                               {CaptionLine{id3, {}},
                                CaptionLine{id1,
                                            {{QStringLiteral("one"), 1.0, 1.4, false},
                                             {QString(), 1.4, 1.5, false},
                                             {QStringLiteral("two"), 1.5, 2.0, true}}},
                                CaptionLine{id2, {{QStringLiteral("three"), 2.0, 3.0, false}}}},
                               {}};
  EXPECT_EQ(transcript.lines[1].text(), QStringLiteral("one  two"));
  EXPECT_EQ(transcript.text(), QStringLiteral(" one  two three"));
  for (double t : {1.0, 1.45, 1.99}) EXPECT_EQ(transcript.line(t)->id, id1) << t;
  EXPECT_EQ(transcript.line(2.0)->id, id2);
  EXPECT_FALSE(transcript.line(0.99).has_value());
  EXPECT_FALSE(transcript.line(3.0).has_value());
  EXPECT_FALSE(transcript.line(std::numeric_limits<double>::quiet_NaN()).has_value());

  const CaptionTranscript empty =
      decodeJsonText<CaptionTranscript>(QByteArray(R"({"locale": "en", "lines": [], "sourceClipIDs": []})"));
  EXPECT_EQ(jsonText(encodeJson(empty), false), QByteArray(R"({"lines":[],"locale":"en","sourceClipIDs":[]})"));
  // sourceClipIDs is required even when there is nothing to list; an empty list is written out, so
  // the writer's own text can be read back.
  EXPECT_THROW(decodeJsonText<CaptionTranscript>(QByteArray(R"({"locale": "en", "lines": []})")), JsonDecodingError);
  EXPECT_EQ(decodeJson<CaptionTranscript>(encodeJson(transcript)), transcript);

  CaptionWord a{QStringLiteral("w"), 0.0, 1, false}, b{QStringLiteral("w"), -0.0, 1, false};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  CaptionTranscript reordered = transcript;
  reordered.sourceClipIDs = {id1, id2};
  // The same two ids in another order make a different transcript.
  transcript.sourceClipIDs = {id2, id1};
  EXPECT_NE(reordered, transcript);
}

TEST(CardKindTest, StoredWordsAndGenerationTables) {
  for (CardKind kind : kAllCardKinds) {
    EXPECT_EQ(decodeJson<CardKind>(encodeJson(kind)), kind);
  }
  EXPECT_EQ(toStoredText(CardKind::stickyNote), QStringLiteral("stickyNote"));
  for (const char* word : {"Video", "VIDEO", "sticky_note", "note"}) {
    EXPECT_FALSE(cardKindFromStoredText(QString::fromLatin1(word)).has_value()) << word;
  }
  EXPECT_THROW(decodeJson<CardKind>(QJsonValue(3)), JsonDecodingError);
  // A JSON null is refused like a number is; it does not stand for a default kind.
  EXPECT_THROW(decodeJson<CardKind>(QJsonValue(QJsonValue::Null)), JsonDecodingError);
  EXPECT_TRUE(acceptedInputKinds(CardKind::stickyNote).isEmpty());
  EXPECT_TRUE(acceptedInputKinds(CardKind::image).contains(CardKind::text));
  EXPECT_TRUE(acceptedInputKinds(CardKind::text).contains(CardKind::text));
  // Video and music accept images and nothing else, whereas the two checks above only ask whether
  // text is among the accepted kinds.
  EXPECT_EQ(acceptedInputKinds(CardKind::video), QSet<CardKind>{CardKind::image});
  EXPECT_EQ(acceptedInputKinds(CardKind::music), QSet<CardKind>{CardKind::image});
  // Compared as a list, so the order counts too. The sticky note, which accepts no inputs, is not
  // in it.
  EXPECT_EQ(generatableKinds(),
            (QList<CardKind>{CardKind::video, CardKind::image, CardKind::audio, CardKind::music, CardKind::text}));
}

}  // namespace
}  // namespace vorn
