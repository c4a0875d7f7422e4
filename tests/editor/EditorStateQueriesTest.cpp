/*
 * Checks which stored facts the editor reports for the assets a generation request names. One
 * project with a video and an image asset is written and opened, then a table of requests runs
 * against it. The expected result maps asset IDs to width, height and duration, so an ID named
 * twice gives one entry and an unknown ID gives none.
 */
#include "EditorStateFixture.h"
#include "support/TestUuid.h"

namespace vorn {
namespace {

using test::uuid;
using Facts = EditorState::EstimateFileMetadata;

class EditorStateQueriesTest : public test::EditorStateFixture {};

TEST_F(EditorStateQueriesTest, EstimateFactsDescribeTheRequestsInputAssetsThatStillExist) {
  Project project = sampleProject();
  project.assets[0].width = 1920;
  project.assets[0].height = 1080;
  project.assets[0].duration = 4.5;
  Asset still = project.assets[0];
  still.id = uuid(41);
  still.type = Asset::AssetType::image;
  still.width = 640;
  still.height = 480;
  // The copy carries the video's 4.5 seconds; cleared, it lets the table expect an entry without a
  // duration for the image.
  still.duration.reset();
  project.assets.append(still);
  // The second asset must be appended before this, so that bundle and editor start from the same
  // two assets.
  writeBundle(project);
  EditorState& editor = openEditor(project);

  const QUuid video = uuid(kAssetID);
  const QUuid image = uuid(41);
  const QUuid deleted = uuid(77);
  struct Case {
    const char* name;
    std::optional<QUuid> startFrame;
    std::optional<QUuid> endFrame;
    QList<QUuid> references;
    QHash<QUuid, Facts> expected;
  };
  const std::vector<Case> cases = {
      {"no inputs", std::nullopt, std::nullopt, {}, {}},
      {"deleted start frame", deleted, std::nullopt, {}, {}},
      {"frames and references, one twice",
       video,
       image,
       {image, deleted},
       {{video, Facts{1920, 1080, 4.5, std::nullopt}}, {image, Facts{640, 480, std::nullopt, std::nullopt}}}},
      {"reference only", std::nullopt, std::nullopt, {video}, {{video, Facts{1920, 1080, 4.5, std::nullopt}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenerationRequest request;
    request.kind = GenerationRequest::Kind::video;
    request.videoStartFrameAssetID = c.startFrame;
    request.videoEndFrameAssetID = c.endFrame;
    request.referenceImageAssetIDs = c.references;
    EXPECT_EQ(editor.estimateFileMetadata(request), c.expected);
  }
}

}  // namespace
}  // namespace vorn
