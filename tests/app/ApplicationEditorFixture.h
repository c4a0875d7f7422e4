#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/LibraryItem.h"
#include "model/Project.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QImage>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace vorn {

class Application;
class EditorAssemblyWorkspace;
class EditorCanvasArea;
class EditorState;
class EditorView;

namespace test {

// The whole application over a temporary home (data, settings and the Library), opened the way a person opens a
// project: the bundle written on disk with media made on the fly, given on the command line, in a 1440 × 900
// window. Everything the tests reach is what the application itself built.
class ApplicationEditorFixture : public ::testing::Test {
 protected:
  ApplicationEditorFixture();
  ~ApplicationEditorFixture() override;

  // ---- Media in the temporary home ----
  // A 64 × 48 clip of two seconds at 12 frames a second in one colour, with a silent sound track.
  Asset videoAsset(const QString& name, const QColor& color);
  // One second of a 440 Hz tone at half scale, stereo at 48 kHz.
  Asset audioAsset(const QString& name);
  Asset imageAsset(const QString& name, const QImage& picture);
  // A card of the asset at a world point, as the canvas places media.
  static CanvasCard cardOf(const Asset& asset, CardKind kind, double x, double y);
  // A clip of the whole asset at the start of the timeline.
  static Clip clipOf(const Asset& asset, CardKind kind, double duration);
  // A five-second title named "Title" holding `text`, at the start of the timeline.
  static Clip titleClip(const QString& text);
  // A text card or a sticky note holding `text`, made as the canvas makes them, left of the middle and clear of the
  // side panel, `y` down.
  static CanvasCard writtenCard(CardKind kind, const QString& label, const QString& text, double y);
  // Small picture cards, one at each world point, each labelled by its name there.
  void addLabelledPictureCards(Project& project, std::initializer_list<std::pair<const char*, QPointF>> places);
  // The file copied into the Library as a new item.
  std::optional<LibraryItem> importIntoLibrary(const QString& path, LibraryItem::Kind kind);

  // ---- The project ----
  // An empty project with the given tracks (video, audio or text), ready for cards, assets and clips.
  static Project project(const QString& name, const QList<Track::TrackType>& tracks);
  // Writes the project, starts the application on it and waits until its editor has loaded it; none when the
  // load never finished. `whileOpening`, when given, runs at each look while the application opens it.
  EditorView* open(const Project& project, const std::function<void()>& whileOpening = {});
  // Starts the application on a bundle already on disk and waits until its editor has loaded the named project. A
  // verification run restores no session; `asAPerson` launches as a person does, restoring the stored one.
  EditorView* launch(const QString& bundle, const QString& projectName, const std::function<void()>& whileOpening = {},
                     bool asAPerson = false);

  EditorState* editor() const;
  EditorAssemblyWorkspace* workspace() const;
  EditorCanvasArea* canvasArea() const;

  // ---- What a person does ----
  // A key as a person presses it, to the widget that has the keyboard in the active main window.
  void pressInMainWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
  // Settings > Account > Sign Out, then Sign Out in the question it asks; `whileAsked` runs while the question is
  // up. The settings window stays open.
  void signOutFromSettings(const std::function<void()>& whileAsked = {});

  // ---- What an agent does ----
  // The agent endpoint on for the launches to come, its discovery file in the test's home.
  void enableTheAgent();
  // Calls a tool of the agent endpoint of the application running, answering its result.
  QJsonObject callAgent(const QString& name, const QJsonObject& arguments = {});

  test::TempDir home;
  ScopedEnvironmentVariable dataHome;
  ScopedEnvironmentVariable configHome;
  ScopedEnvironmentVariable libraryRoot;
  std::unique_ptr<Application> app;
  // The application closes and deletes its editor view itself (signing out, closing the project).
  QPointer<EditorView> view;
  // Takes the agent's discovery folder back as the test ends.
  std::shared_ptr<void> agentDiscovery;
  int agentCalls = 0;
};

}  // namespace test
}  // namespace vorn
