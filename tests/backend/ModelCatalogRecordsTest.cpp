/*
 * Checks how JSON from the models catalog is decoded into ModelDescriptor and
 * ModelsCatalogResponse. Most inputs are built by modelWith, which adds members to a smallest
 * valid model, and decodeBackendJson turns them into records that are compared by value. For input
 * that must fail, decodingFailurePath gives the place in the JSON where decoding stopped, so a
 * test pins down which member was refused and not just that something was.
 */
#include "RecordTestSupport.h"
#include "backend/records/ModelCatalogRecords.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::decodingFailurePath;
using test::expectedPath;
using test::kDecodes;

// Splices text in after the three required members and closes the object. The argument must be
// empty or begin with a comma: ,"deprecated":true gives a valid model, the same text without the
// comma gives broken JSON.
QByteArray modelWith(const char* members) {
  return QByteArray(R"({"publicId":"img-1","displayName":"Image One","kind":"image")") + members + "}";
}

TEST(ModelDescriptor, AMinimalModelTakesEveryDefault) {
  // Names just the required members, so the others keep the defaults of the struct itself;
  // decoding has to arrive at the same values.
  const ModelDescriptor expected{.publicId = "img-1", .displayName = "Image One", .kind = BackendModelKind::image};
  const ModelDescriptor bare = decodeBackendJson<ModelDescriptor>(modelWith(""));
  EXPECT_EQ(bare, expected);
  EXPECT_EQ(bare.description, std::nullopt);
  EXPECT_TRUE(bare.capabilities.isEmpty());
  EXPECT_EQ(bare.inputRoles, std::nullopt) << "no roles published";
  // Without a schema the value is an empty object, not JSON null, so a reader can treat it as an
  // object.
  EXPECT_EQ(bare.paramSchema, BackendJSONValue(BackendJSONValue::Object{}));
  EXPECT_EQ(bare.defaultParams, std::nullopt);
  EXPECT_FALSE(bare.deprecated);
  EXPECT_TRUE(bare.fields.isEmpty());
  // Null is absent for every optional member.
  EXPECT_EQ(decodeBackendJson<ModelDescriptor>(
                modelWith(R"(,"description":null,"capabilities":null,"inputRoles":null,"paramSchema":null,)"
                          R"("defaultParams":null,"deprecated":null,"fields":null)")),
            expected);
}

TEST(ModelDescriptor, DecodesEveryMember) {
  const ModelDescriptor model = decodeBackendJson<ModelDescriptor>(modelWith(
      R"(,"description":"Stills","capabilities":{"maxPrompt":2000,"styles":["a"]},)"
      R"("inputRoles":{"start_frame":{"min":1,"max":1,"mime":["image/png"],"requires":["end_frame"]},"attachment":{}},)"
      R"("paramSchema":[1,"two"],"defaultParams":{"seed":7},"deprecated":true,)"
      R"("fields":[{"key":"seed","label":"Seed","type":"number","min":0}],"unknown":{"x":1})"));
  EXPECT_EQ(model.description, QStringLiteral("Stills"));
  // A number in a free-form map stays a JSON number, and the array next to it is accepted too.
  EXPECT_EQ(model.capabilities.value("maxPrompt"), BackendJSONValue(2000));
  ASSERT_TRUE(model.inputRoles.has_value());
  EXPECT_EQ(model.inputRoles->value("start_frame"), (ModelInputRole{1, 1, {"image/png"}, {"end_frame"}}));
  EXPECT_EQ(model.inputRoles->value("attachment"), ModelInputRole{}) << "a role {} is all defaults";
  // Records that compare equal must hash equal, or a QHash or QSet would hold the same role twice.
  EXPECT_EQ(qHash(model.inputRoles->value("attachment")), qHash(ModelInputRole{}));
  EXPECT_EQ(model.paramSchema, BackendJSONValue(BackendJSONValue::Array{1, "two"})) << "any JSON value is a schema";
  EXPECT_EQ(model.defaultParams, (QMap<QString, BackendJSONValue>{{"seed", 7}}));
  EXPECT_TRUE(model.deprecated);
  ASSERT_EQ(model.fields.size(), 1);
  EXPECT_EQ(model.fields.at(0).key, QStringLiteral("seed"));
  EXPECT_EQ(model.fields.at(0).type, CanonicalFieldType::number);
  EXPECT_EQ(model.fields.at(0).min, 0.0);

  const ModelDescriptor emptyRoles = decodeBackendJson<ModelDescriptor>(modelWith(R"(,"inputRoles":{})"));
  EXPECT_EQ(emptyRoles.inputRoles, (QMap<QString, ModelInputRole>{})) << "an empty map is not the absent one";
  // No roles and an empty set of roles are different states, and equality must keep them apart.
  EXPECT_NE(emptyRoles, decodeBackendJson<ModelDescriptor>(modelWith("")));
}

TEST(ModelDescriptor, AMemberThatDoesNotFitFailsTheModel) {
  const struct {
    const char* json;
    // Members are joined with dots and array items given by index from 0. In the mime row the list
    // is "a" then 1, so the item that does not fit is inputRoles.r.mime[1]. A missing member is
    // reported under the path it would have had. kDecodes marks a row that must decode.
    const char* failurePath;
  } cases[] = {
      {R"({"displayName":"A","kind":"image"})", "publicId"},
      {R"({"publicId":"a","kind":"image"})", "displayName"},
      {R"({"publicId":"a","displayName":"A"})", "kind"},
      {R"({"publicId":"a","displayName":"A","kind":null})", "kind"},
      {R"({"publicId":"a","displayName":"A","kind":"Image"})", "kind"},
      {R"({"publicId":"a","displayName":"A","kind":"3d"})", "kind"},
      {R"({"publicId":"a","displayName":"A","kind":"video","deprecated":"yes"})", "deprecated"},
      {R"({"publicId":"a","displayName":"A","kind":"video","capabilities":[]})", "capabilities"},
      {R"({"publicId":"a","displayName":"A","kind":"video","inputRoles":{"r":{"max":1.5}}})", "inputRoles.r.max"},
      {R"({"publicId":"a","displayName":"A","kind":"video","inputRoles":{"r":{"mime":["a",1]}}})",
       "inputRoles.r.mime[1]"},
      {R"({"publicId":"a","displayName":"A","kind":"video","defaultParams":"seed"})", "defaultParams"},
      {R"({"publicId":"a","displayName":"A","kind":"video","fields":[{"key":"seed","type":"number"}]})",
       "fields[0].label"},
      {R"({"publicId":"a","displayName":"A","kind":"music","paramSchema":"text"})", kDecodes},
  };
  // expectedPath brings the table's text into the form decodingFailurePath returns, which lets the
  // one row that decodes share this comparison.
  for (const auto& c : cases)
    EXPECT_EQ(decodingFailurePath<ModelDescriptor>(c.json), expectedPath(c.failurePath)) << c.json;
}

TEST(ModelsCatalogResponse, OneBadModelFailsTheCatalog) {
  // replace() changes the array it is called on, so the variants below are made from copies and
  // good stays valid for both catalogs.
  const QByteArray good = modelWith("");
  const ModelsCatalogResponse catalog = decodeBackendJson<ModelsCatalogResponse>(
      "{\"models\":[" + good + "," + QByteArray(good).replace("img-1", "img-2") + "]}");
  ASSERT_EQ(catalog.models.size(), 2);
  EXPECT_EQ(catalog.models.at(1).publicId, QStringLiteral("img-2")) << "the order received";
  EXPECT_EQ(decodingFailurePath<ModelsCatalogResponse>(
                "{\"models\":[" + good + "," + QByteArray(good).replace("\"image\"", "\"hologram\"") + "]}"),
            QStringLiteral("models[1].kind"));
  // An object without the list is an error, not an empty catalog.
  EXPECT_EQ(decodingFailurePath<ModelsCatalogResponse>("{}"), QStringLiteral("models"));
  // Takes every kind in kBackendModelKinds to text and back, which catches a kind whose two
  // directions do not agree.
  for (const BackendModelKind kind : kBackendModelKinds) {
    const QString text = JsonEnumTraits<BackendModelKind>::toText(kind);
    EXPECT_EQ(JsonEnumTraits<BackendModelKind>::fromText(text), kind) << text.toStdString();
  }
}

}  // namespace
}  // namespace vorn
