/*
 * Shows a warning toast through the host and reads it back as the editor's transient message,
 * moving time with the fixture's scheduler instead of waiting.
 */
#include "editor/EditorGenerationHost.h"
#include "editor/EditorStateFixture.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

class EditorGenerationHostTest : public EditorStateFixture {};

TEST_F(EditorGenerationHostTest, TheLowDiskSpaceWarningStaysSixSeconds) {
  const Project project = sampleProject();
  writeBundle(project);
  openEditor(project);
  EditorGenerationHost host(*editor);
  host.showToast(QStringLiteral("Low disk space"), GenerationHost::ToastKind::warning);
  ASSERT_TRUE(editor->transientMessage());
  EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
  scheduler->advance(5900ms);
  EXPECT_TRUE(editor->transientMessage()) << "still shown after 5.9 s";
  // 5900 ms + 100 ms is exactly 6 s: the message must be gone at the deadline itself.
  scheduler->advance(100ms);
  EXPECT_FALSE(editor->transientMessage());
}

}  // namespace
}  // namespace vorn
