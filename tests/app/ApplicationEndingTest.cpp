// The application ending with a project open and an edit not yet saved.

#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using ApplicationEnding = ApplicationEditorFixture;

// A card renamed just before the application goes, inside the autosave's quiet window: the save the closing editor
// starts is in the bundle once the application has gone, not still writing while the next thing (a new launch, a
// backup, the test's clean-up) reads or removes the folder.
TEST_F(ApplicationEnding, AnEditJustBeforeTheEndIsOnDiskOnceTheApplicationHasGone) {
  Project made = project(QStringLiteral("Ending"), {Track::TrackType::video});
  CanvasCard note;
  note.id = QUuid::createUuid();
  note.assetID = QUuid::createUuid();
  note.kind = CardKind::stickyNote;
  note.label = QStringLiteral("Before");
  note.worldPosition = {0, 0};
  note.worldSize = {300, 200};
  made.canvas.cards = {note};
  // A board of a real project's size: its save takes long enough to be caught still writing.
  for (int i = 1; i < 4000; ++i) {
    CanvasCard more = note;
    more.id = QUuid::createUuid();
    more.assetID = QUuid::createUuid();
    more.label = QStringLiteral("Note %1").arg(i);
    more.metadata.scriptText = QStringLiteral("A line of the script, number %1, as a person writes it.").arg(i);
    more.worldPosition = {double(i % 80) * 320, double(i / 80) * 220};
    made.canvas.cards.append(more);
  }
  ASSERT_NE(open(made), nullptr);
  const QString bundle = home.path(QStringLiteral("projects/Ending.vornproj"));
  EditorState* state = editor();
  // Edits are recorded and saved once the opened project is wired up, a moment after it opens: the canvas drawing its
  // thousands of notes takes turns with the editor's own steps, not the main thread for as long as they take.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->suppressHistoryRecord(); }, 10000));
  state->canvasState().renameCard(note.id, QStringLiteral("After"));
  ASSERT_EQ(state->canvasState().card(note.id)->label, QStringLiteral("After"));
  ASSERT_EQ(state->historyStore().undoCount(), 1) << "the rename is an edit";

  view = nullptr;
  app.reset();
  const Project saved = ProjectDocumentIO::readProject(bundle);
  ASSERT_EQ(saved.canvas.cards.size(), made.canvas.cards.size());
  EXPECT_EQ(saved.canvas.cards.at(0).label, QStringLiteral("After"));
}

}  // namespace
}  // namespace vorn::test
