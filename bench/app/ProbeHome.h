#pragma once

// What the application probes share: a private home whose folders the application uses instead of the person's,
// holding the edited project's bundle (with a canvas of `cards` cards when asked), and the editor once it has
// opened that project.
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorViewObjects.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/monitor/PlayerController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace vorn::bench {

// Points the application's folders into `home`: a probe's own, or that of the probe that started this process.
inline void useProbeHome(const QDir& home) {
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", QFile::encodeName(home.filePath(QStringLiteral("library"))));
  QDir().mkpath(home.filePath(QStringLiteral("library")));
}

struct ProbeHome {
  QTemporaryDir home;
  QString bundle;
  Project project;

  explicit ProbeHome(int cards = 0) {
    useProbeHome(QDir(home.path()));
    bundle = home.filePath(QStringLiteral("projects/Long edit.vornproj"));
    QDir().mkpath(home.filePath(QStringLiteral("projects")));
    project = editedProject(bundle);
    addCanvasCards(project, cards);
    ProjectDocumentIO::writeNewBundle(project, bundle);
  }
};

// The active editor once it has finished opening the project called `name`, else null.
inline EditorState* openedEditor(const Application& app, const QString& name) {
  EditorState* state = editorStateOfActiveEditor(app.appState()->activeEditorState());
  if (!state || state->isLoadingProject() || state->projectLoadErrorMessage() || state->fullProject().name != name) {
    return nullptr;
  }
  return state;
}

// Waits for the project called `name` to open, shows its Montage and waits for its player: the editor, or null
// (having said so on stderr) when the project never opened.
inline EditorState* openedInMontage(const Application& app, const QString& name) {
  spinUntil([&] { return openedEditor(app, name) != nullptr; });
  EditorState* editor = openedEditor(app, name);
  if (!editor) {
    std::fprintf(stderr, "the project never opened\n");
    return nullptr;
  }
  editor->setActiveSection(EditorSection::editor);
  PlayerController* player = EditorViewObjects::of(*editor)->player();
  spinUntil([&] { return player && player->isReady(); });
  return editor;
}

}  // namespace vorn::bench
