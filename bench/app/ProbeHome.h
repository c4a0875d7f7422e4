#pragma once

// What the application probes share: a private home whose folders the application uses instead of the person's,
// holding the edited project's bundle (with a canvas of `cards` cards when asked), and the editor once it has
// opened that project.
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProcessCpuTime.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/monitor/PlayerController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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

  explicit ProbeHome(int cards = 0)
      : ProbeHome([cards](const QString& bundle) {
          Project edited = editedProject(bundle);
          addCanvasCards(edited, cards);
          return edited;
        }) {}

  // A home whose bundle holds the project `make` gives for the bundle's path.
  explicit ProbeHome(const std::function<Project(const QString& bundle)>& make) {
    useProbeHome(QDir(home.path()));
    bundle = home.filePath(QStringLiteral("projects/Long edit.vornproj"));
    QDir().mkpath(home.filePath(QStringLiteral("projects")));
    project = make(bundle);
    ProjectDocumentIO::writeNewBundle(project, bundle);
  }

  // How the application starts on the bundle: as a person opening it from the file manager.
  Application::LaunchInputs launchInputs() const {
    return Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
        {},
        home.filePath(QStringLiteral("settings.ini"))};
  }
};

// The window at the size the probes measure, on screen.
inline void showMainWindow(Application& app) {
  app.mainWindow()->resize(1440, 900);
  app.mainWindow()->show();
}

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

// Turns the event loop until `windowMs` pass in which the process uses less than `quietCpuSeconds` (the editor at
// rest asks nothing more), or `mostWindows` have passed.
inline void settle(int windowMs, double quietCpuSeconds, int mostWindows) {
  for (int window = 0; window < mostWindows; ++window) {
    const double before = processCpuSeconds();
    turnFor(windowMs);
    if (processCpuSeconds() - before < quietCpuSeconds) return;
  }
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace vorn::bench
