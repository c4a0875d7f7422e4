/*
 * Builds two editor environments from one application state and checks what they share: each has
 * its own frame engine, while the application's single disk cache stands behind both. An editor
 * built on the first environment then shows that its idle sweep lives until the editor closes.
 */
#include "app/AppState.h"
#include "app/EditorEnvironment.h"
#include "render/frame/PreviewFrameService.h"
#include "timeline/monitor/PlayerController.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(EditorEnvironment, EditorsGetThePlayerAndAFrameEngineOverTheApplicationsDiskCache) {
  AppLaunchConfiguration launch;
  launch.mode = AppLaunchMode::verification;
  AppState appState(launch, 8 * 1024 * 1024);
  ASSERT_TRUE(appState.previewDiskCache());
  EXPECT_EQ(appState.previewDiskCache()->budget().cap, 8 * 1024 * 1024);
  EXPECT_TRUE(appState.previewDiskCache()->budget().enabled);

  EditorState::Environment first = makeEditorEnvironment(appState);
  EditorState::Environment second = makeEditorEnvironment(appState);
  EXPECT_TRUE(std::dynamic_pointer_cast<PlayerController>(first.player));
  ASSERT_TRUE(first.previewFrameService && first.previewFrameService->frameEngine());
  ASSERT_TRUE(second.previewFrameService && second.previewFrameService->frameEngine());
  // Each editor has an engine of its own; the disk cache behind both is the application's one.
  EXPECT_NE(first.previewFrameService->frameEngine(), second.previewFrameService->frameEngine());
  // Lowering the cap from 8 MiB to 4 MiB after both environments exist shows that their engines
  // follow the application's live budget, not a copy taken when they were made.
  appState.previewDiskCache()->setCapBytes(4 * 1024 * 1024);
  EXPECT_EQ(first.previewFrameService->frameEngine()->server()->diskBudget()->cap, 4 * 1024 * 1024);
  EXPECT_EQ(second.previewFrameService->frameEngine()->server()->diskBudget()->cap, 4 * 1024 * 1024);
  EXPECT_EQ(first.previewFrameService->frameEngine()->baseRenderSize(), QSizeF(1920, 1080));

  // An editor made with it sweeps its idle time into that cache, and reports the work it does.
  QTemporaryDir dir;
  ProjectStub stub;
  stub.id = QUuid::createUuid();
  stub.name = QStringLiteral("Untitled");
  // The editor takes the first environment by move, so whatever is checked on that environment has
  // to come before this.
  EditorState editor(stub,
                     EditorWorkspaceSectionStore{std::make_shared<QSettings>(
                         dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat)},
                     std::move(first));
  ASSERT_NE(editor.idleSweepDriver(), nullptr);
  editor.close();
  // The driver is gone as soon as close returns; no event loop runs in between.
  EXPECT_EQ(editor.idleSweepDriver(), nullptr);
}

}  // namespace
}  // namespace vorn
