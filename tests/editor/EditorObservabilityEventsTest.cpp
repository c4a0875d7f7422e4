/*
 * Runs a table of failure names and attributes through editorObservabilityEvent, then
 * observabilityEventPayload, and checks how the attributes split into tags and extras.
 */
#include "editor/EditorObservabilityEvents.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(EditorObservabilityEvents, EditorFailuresBecomeVocabularyEvents) {
  struct Case {
    QString name;
    QVariantMap attributes;
    // Empty when the name must give no event; tags and extras are then not compared.
    std::optional<QString> payloadName;
    ObservabilityAttributes tags;
    ObservabilityAttributes extras;
  };
  // The double 12.0 must come out as the text "12.0". An empty project_id stays a tag on
  // project_autosave_failed but is left out of project_open_failed.
  const QList<Case> cases = {
      {"export_failed",
       {{"output_type", "video"}, {"codec", "H.264"}, {"backend", "local"}, {"duration_sec", 12.0}},
       "export_failed",
       {{"output_type", "video"}, {"codec", "H.264"}, {"backend", "local"}},
       {{"duration_sec", "12.0"}}},
      {"project_autosave_failed",
       {{"project_id", ""}, {"save_kind", "Autosave"}, {"file_name", "P.vorn"}},
       "project_autosave_failed",
       {{"project_id", ""}, {"save_kind", "Autosave"}},
       {{"file_name", "P.vorn"}}},
      {"project_open_failed",
       {{"project_id", ""}, {"file_extension", "vorn"}},
       "project_open_failed",
       {{"file_extension", "vorn"}},
       {}},
      {"project_asset_integrity_failed",
       {{"project_id", "P"}, {"missing_count", "2"}},
       "project_asset_integrity_failed",
       {{"project_id", "P"}},
       {{"missing_count", "2"}}},
      {"something_else", {}, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    const std::optional<VornObservabilityEvent> event = editorObservabilityEvent(c.name, c.attributes);
    // Stops the test on a mismatch, so past the next line payloadName has a value and can be
    // dereferenced.
    ASSERT_EQ(event.has_value(), c.payloadName.has_value()) << c.name.toStdString();
    if (!event) continue;
    const VornObservabilityEventPayload payload = observabilityEventPayload(*event);
    EXPECT_EQ(payload.name, *c.payloadName);
    EXPECT_EQ(payload.tags, c.tags) << c.name.toStdString();
    EXPECT_EQ(payload.extras, c.extras) << c.name.toStdString();
  }
}

}  // namespace
}  // namespace vorn
