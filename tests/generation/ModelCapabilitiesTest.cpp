/*
 * These tests check how a model's abilities are derived from three parts of its catalog entry: the
 * stated capabilities, the parameter schema and the input roles. Each case writes a small piece of
 * JSON, decodes it with the backend's own decoder and derives the result, so the decoding of odd
 * values is covered as well. The cases mostly settle which source wins when several speak or one
 * is empty. The last test checks that a menu option built from a descriptor carries the derived
 * abilities along.
 */
#include "generation/catalog/ModelCapabilities.h"

#include "backend/BackendDecoder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A model decoded from the catalog's JSON: `members` are added to an image model's object.
ModelCapabilities derived(const QByteArray& members, const char* kind = "image") {
  // The members are pasted in right after the kind, so they must be empty or begin with a comma.
  const ModelDescriptor model = decodeBackendJson<ModelDescriptor>(
      QByteArray(R"({"publicId":"m","displayName":"M","kind":")") + kind + "\"" + members + "}");
  return ModelCapabilities::derive(model);
}

TEST(ModelCapabilities, FlagsAndListsFromCapabilitiesSchemaAndRoles) {
  // These two pieces have no leading comma, so each use puts one in front. The 2 in the
  // enumeration is not a string and must not get in the way.
  const QByteArray aspectEnum = R"("paramSchema":{"properties":{"aspectRatio":{"enum":["1:1",2,"16:9"]}}})";
  const QByteArray startProp = R"("paramSchema":{"properties":{"imageFileId":{"type":"string"}}})";
  // Taking a pointer to the member lets one helper check fields of different types, with the
  // case's name in the failure output.
  const auto check = [](const char* name, const ModelCapabilities& c, auto member, const auto& expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.*member, expected);
  };
  using C = ModelCapabilities;
  // Unset means that the entry says nothing about the ability, which is different from a stated
  // false.
  const std::optional<bool> absent;
  check("nothing said", derived(""), &C::vision, absent);
  // The number 1 is not a boolean, so visionInput counts as not given and the false of refImage
  // decides.
  check("vision falls back to refImage", derived(R"(,"capabilities":{"visionInput":1,"refImage":false})"), &C::vision,
        std::optional<bool>(false));
  check("aspect from the schema enumeration", derived("," + aspectEnum), &C::aspectRatio, std::optional<bool>(true));
  // An empty array is still an answer: the schema's list is not consulted, and the result is unset
  // rather than true.
  check("an empty capabilities array wins", derived(R"(,"capabilities":{"aspectRatios":[]},)" + aspectEnum),
        &C::aspectRatio, absent);
  // Here emptiness is kept in the list itself, while the image size derived from the same member
  // stays unset.
  check("qualities kept even when empty", derived(R"(,"capabilities":{"qualities":[]})"), &C::qualityLevels,
        std::optional<QStringList>(QStringList{}));
  check("no image size without qualities", derived(R"(,"capabilities":{"qualities":[]})"), &C::imageSize, absent);
  check("quality from the schema", derived(R"(,"paramSchema":{"properties":{"quality":{"enum":["hd",1]}}})"),
        &C::qualityLevels, std::optional<QStringList>(QStringList{"hd"}));
  // Fractions are cut towards zero, so 10.9 becomes 10 and -2.5 becomes -2. The string is dropped
  // without spoiling the rest of the list.
  check("durations truncated, others skipped", derived(R"(,"capabilities":{"supportedDurations":[5,"x",10.9,-2.5]})"),
        &C::supportedDurations, std::optional<QList<qint64>>(QList<qint64>{5, 10, -2}));
  check("durations beyond 64 bits are skipped", derived(R"(,"capabilities":{"supportedDurations":[1e300,4]})"),
        &C::supportedDurations, std::optional<QList<qint64>>(QList<qint64>{4}));
  // The height is cut to a whole number before the p is added, so 720.9 gives 720p.
  check("max resolution height", derived(R"(,"capabilities":{"maxResolution":{"height":720.9}})"),
        &C::supportedResolutions, std::optional<QStringList>(QStringList{"720p"}));
  // The mere presence of a maximum says that resolution matters, even though no list can be made
  // from it.
  check("an empty max resolution still says resolution", derived(R"(,"capabilities":{"maxResolution":{}})"),
        &C::resolution, std::optional<bool>(true));
  check("an empty max resolution gives no list", derived(R"(,"capabilities":{"maxResolution":{}})"),
        &C::supportedResolutions, std::optional<QStringList>());
  check("a height beyond 64 bits gives no entry", derived(R"(,"capabilities":{"maxResolution":{"height":1e30}})"),
        &C::supportedResolutions, std::optional<QStringList>());
  check("output resolutions first",
        derived(R"(,"capabilities":{"outputResolutions":["4k"],"supportedResolutions":["720p"]})"),
        &C::supportedResolutions, std::optional<QStringList>(QStringList{"4k"}));
  check("an empty list and no maximum says nothing", derived(R"(,"capabilities":{"outputResolutions":[]})"),
        &C::resolution, absent);
  check("start frame from a schema property", derived("," + startProp), &C::startFrame, std::optional<bool>(true));
  check("start frame from image-to-video", derived(R"(,"capabilities":{"imageToVideo":true})"), &C::startFrame,
        std::optional<bool>(true));
  check("image-to-video false says nothing", derived(R"(,"capabilities":{"imageToVideo":false})"), &C::startFrame,
        absent);
  // Once roles are given they have the last word: a role that is not listed is a definite false,
  // even against a capability that says true.
  check("roles decide start frames over capabilities",
        derived(R"(,"capabilities":{"startFrame":true},"inputRoles":{"attachment":{"max":2}})"), &C::startFrame,
        std::optional<bool>(false));
  check("roles decide end frames", derived(R"(,"inputRoles":{"end_frame":{}})"), &C::endFrame,
        std::optional<bool>(true));
  check("audio and voices", derived(R"(,"capabilities":{"audioTrack":true,"voiceLibrary":false})"), &C::multiSpeaker,
        std::optional<bool>(false));
}

TEST(ModelCapabilities, ReferenceImageLimit) {
  const QByteArray uuidList = R"({"type":"array","items":{"type":"string","format":"uuid"}})";
  const QByteArray limitedList = R"({"type":"array","maxItems":4,"items":{"type":"string","format":"uuid"}})";
  const struct {
    const char* name;
    const char* kind;
    QByteArray members;
    // Unset means nothing is known, -1 means no limit, 0 means no references, and a positive
    // number is the most allowed. Where list and role both set a limit the smaller holds: 4 in the
    // schema and 2 in the role give 2, while an unlimited list under a role of 5 gives 5.
    std::optional<qint64> expected;
  } cases[] = {
      {"nothing said", "image", "", std::nullopt},
      {"video never reads the schema", "video", R"(,"paramSchema":{"properties":{"imageFileIds":)" + uuidList + "}}",
       std::nullopt},
      {"video with an attachment role", "video", R"(,"inputRoles":{"attachment":{"max":3}})", 3},
      {"roles without attachment", "video", R"(,"inputRoles":{"start_frame":{"max":1}})", 0},
      {"an unlimited list", "image", R"(,"paramSchema":{"properties":{"imageFileIds":)" + uuidList + "}}", -1},
      {"a limited list capped by the role", "image",
       R"(,"inputRoles":{"attachment":{"max":2}},"paramSchema":{"properties":{"imageFileIds":)" + limitedList + "}}",
       2},
      {"an unlimited list under a role", "image",
       R"(,"inputRoles":{"attachment":{"max":5}},"paramSchema":{"properties":{"imageFileIds":)" + uuidList + "}}", 5},
      {"a list limit beyond 64 bits is no limit", "image",
       R"(,"paramSchema":{"properties":{"referenceImageFileIds":{"type":"array","maxItems":1e40,)"
       R"("items":{"type":"string","format":"uuid"}}}})",
       -1},
      {"a single reference key", "image", R"(,"paramSchema":{"properties":{"referenceImageFileId":{"type":"string"}}})",
       1},
      {"a single key of another type", "image",
       R"(,"capabilities":{"refImage":true},"paramSchema":{"properties":{"referenceImageFileId":{"type":"int"}}})", 1},
      {"multiRef", "image", R"(,"capabilities":{"multiRef":true,"refImage":true})", -1},
      {"visionInput", "image", R"(,"capabilities":{"visionInput":true})", -1},
      {"refImage", "image", R"(,"capabilities":{"refImage":true})", 1},
  };
  // The kind matters as well: a list in the schema gives an image model -1, but leaves a video
  // model unset. Among the capabilities multiRef goes before refImage, so both together give -1
  // and not 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(derived(c.members, c.kind).maxReferenceImages, c.expected);
  }
}

TEST(ModelOption, MadeFromTheDescriptor) {
  ModelDescriptor model;
  model.publicId = QStringLiteral("vid-1");
  model.displayName = QStringLiteral("Motion");
  model.kind = BackendModelKind::video;
  model.deprecated = true;
  // The role has default values, so its presence alone has to turn on the start frame in the
  // option's capabilities.
  model.inputRoles = QMap<QString, ModelInputRole>{{"start_frame", {}}};
  const ModelOption option = ModelOption::fromDescriptor(model);
  EXPECT_EQ(option.label, QStringLiteral("Motion"));
  EXPECT_EQ(option.id(), QStringLiteral("vid-1"));
  ASSERT_TRUE(option.capabilities);
  EXPECT_EQ(option.capabilities->startFrame, true);
  EXPECT_EQ(option.pricingTag, std::nullopt);
  EXPECT_TRUE(option.deprecated);
  // Two options built from the same descriptor must hash alike, or lookups in hashed containers
  // would miss.
  EXPECT_EQ(qHash(option), qHash(ModelOption::fromDescriptor(model)));
}

}  // namespace
}  // namespace vorn
