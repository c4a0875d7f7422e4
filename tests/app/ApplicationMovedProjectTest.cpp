// The project's folder moved, renamed or deleted in the file manager while the project is open in the application.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/Application.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/Trash.h"
#include "support/Waits.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

class ApplicationMovedProject : public ApplicationEditorFixture {
 protected:
  // The project open and ready for edits, at home/projects/<name>.vornproj.
  EditorState* openReady(const QString& name) {
    bundle = home.path(QStringLiteral("projects/") + name + QStringLiteral(".vornproj"));
    if (!open(project(name, {Track::TrackType::video}))) return nullptr;
    EditorState* state = editor();
    if (!QTest::qWaitFor([&] { return !state->suppressHistoryRecord(); }, 10'000)) return nullptr;
    return state;
  }
  // A sticky note dropped from the canvas rail, then File > Save.
  std::optional<QUuid> addNoteAndSave() {
    EditorState* state = editor();
    QSet<QUuid> before;
    for (const CanvasCard& card : state->canvasState().cards()) before.insert(card.id);
    if (!state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280))) return std::nullopt;
    std::optional<QUuid> made;
    for (const CanvasCard& card : state->canvasState().cards()) {
      if (!before.contains(card.id)) made = card.id;
    }
    app->commands()->action(QStringLiteral("save"))->trigger();
    return made;
  }
  static bool holdsCard(const QString& folder, const QUuid& id) {
    try {
      for (const CanvasCard& card : ProjectDocumentIO::readProject(folder).canvas.cards) {
        if (card.id == id) return true;
      }
    } catch (...) {
    }
    return false;
  }
  // The toast the editor shows, as a person reads it.
  QString toastText() const {
    auto* toast = view ? view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast")) : nullptr;
    return toast && toast->isVisible() ? toast->messageLabel()->text() : QString();
  }

  QString bundle;
};

// The folder renamed, or moved to another folder, while the project is open: the next edit is saved into the folder
// at its new place, nothing appears at the old one, and the window knows the new place. (The recent list and the
// project list follow it too; the projects library's tests show that, since this home lies in a temporary folder,
// which the recent list leaves out.)
TEST_F(ApplicationMovedProject, AFolderMovedWhileOpenIsFollowed) {
  struct Case {
    const char* name;
    QString to;
  };
  for (const Case& c : {Case{"renamed", QStringLiteral("projects/Renamed in the file manager.vornproj")},
                        Case{"moved to another folder", QStringLiteral("elsewhere/Harbour.vornproj")}}) {
    SCOPED_TRACE(c.name);
    EditorState* state = openReady(QStringLiteral("Harbour"));
    ASSERT_TRUE(state);
    const QString moved = home.path(c.to);
    QDir().mkpath(QFileInfo(moved).absolutePath());
    ASSERT_TRUE(QDir().rename(bundle, moved));

    const std::optional<QUuid> note = addNoteAndSave();
    ASSERT_TRUE(note);
    ASSERT_TRUE(QTest::qWaitFor([&] { return holdsCard(moved, *note); }, test::kHangMilliseconds))
        << "the edit is in the moved folder";
    EXPECT_FALSE(QFileInfo::exists(bundle)) << "nothing was made at the old place";
    EXPECT_EQ(state->projectPath(), moved);
    EXPECT_EQ(view->project().url, QUrl::fromLocalFile(moved));
    EXPECT_FALSE(state->isBundleMissing());
    EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();

    // Closing writes its last save there too.
    view = nullptr;
    app.reset();
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_TRUE(holdsCard(moved, *note));
    QDir(moved).removeRecursively();
  }
}

// The folder deleted, or moved to the Trash, while the project is open: saving stops and the window says why, and no
// folder is made at the old place, by the edit's save nor by the last save of closing.
TEST_F(ApplicationMovedProject, AFolderGoneWhileOpenStopsSavingAndSaysSo) {
  for (const bool toTrash : {false, true}) {
    SCOPED_TRACE(toTrash ? "moved to the Trash" : "deleted");
    EditorState* state = openReady(QStringLiteral("Harbour"));
    ASSERT_TRUE(state);
    if (toTrash) {
      Trash::moveToTrash(bundle);
    } else {
      ASSERT_TRUE(QDir(bundle).removeRecursively());
    }
    ASSERT_FALSE(QFileInfo::exists(bundle));

    ASSERT_TRUE(addNoteAndSave());
    const QString told = EditorState::bundleMissingMessage(QStringLiteral("Harbour.vornproj"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toastText() == told; }, test::kHangMilliseconds))
        << toastText().toStdString();
    EXPECT_TRUE(state->isBundleMissing());
    // Another edit: nothing was left to write later either (the saves were refused, not put off).
    ASSERT_TRUE(addNoteAndSave());
    EXPECT_FALSE(QFileInfo::exists(bundle)) << "the folder was made again";
    EXPECT_EQ(toastText(), told);

    view = nullptr;
    app.reset();
    EXPECT_FALSE(QFileInfo::exists(bundle)) << "closing made the folder again";
    QDir(home.path(QStringLiteral("data/Trash"))).removeRecursively();
  }
}

}  // namespace
}  // namespace vorn::test
