/*
 * Builds real media files, projects and bundles in the test's own home directory, then runs a
 * whole Application on them and hands back its editor. The usual path is to make assets, wrap them
 * in cards or clips, put these in a project, and open it, which writes a bundle and launches the
 * application on it. The helpers that act on a running application share app and view, so they
 * need a launch first. What the application reads as it starts, such as the agent's setting, has
 * to be written before that launch.
 */
#include "ApplicationEditorFixture.h"

#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/DiscoveryFile.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "design/controls/ActionButton.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "library/service/LibraryService.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "storage/ProjectDocumentIO.h"
#include "support/HttpAnswer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace vorn::test {

// The three variables take their paths from home, so home has to be constructed before them. They
// are in place before any test body runs, and so before launch creates the Application.
ApplicationEditorFixture::ApplicationEditorFixture()
    : dataHome("XDG_DATA_HOME", home.path("data")),
      configHome("XDG_CONFIG_HOME", home.path("config")),
      libraryRoot("VORN_LIBRARY_ROOT_FOR_TESTS", home.path("library")) {
  QDir().mkpath(home.path("media"));
  QDir().mkpath(home.path("library"));
}

ApplicationEditorFixture::~ApplicationEditorFixture() {
  // The view belongs to the main window's widgets and would dangle once the application goes, so
  // it is cleared first. Resetting app here, rather than leaving it to member destruction, ends
  // the application while the environment variables and home still exist.
  view = nullptr;
  app.reset();
}

namespace {

// The file must already be written, because its size is read from disk here; QFileInfo gives 0 for
// a missing file. The fixed creation time keeps assets alike from run to run, while the id is new
// on each call.
Asset mediaAsset(const QString& path, Asset::AssetType type, const QString& name) {
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = type;
  asset.name = name;
  asset.url = QUrl::fromLocalFile(path);
  asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  asset.fileSize = QFileInfo(path).size();
  return asset;
}

}  // namespace

// The name becomes the file name, so two assets of one name share a path. A failed write marks the
// test as failed but still returns an asset.
Asset ApplicationEditorFixture::videoAsset(const QString& name, const QColor& color) {
  const QString path = home.path(QStringLiteral("media/") + name + QStringLiteral(".mov"));
  TestClipRecipe spec;
  spec.withAudio = true;
  spec.pixel = [color](int, int, int) { return color; };
  const QString failure = writeTestClip(path, spec);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  Asset asset = mediaAsset(path, Asset::AssetType::video, name);
  // Stated, not measured: it has to agree with the length the recipe gives the clip.
  asset.duration = 2.0;
  asset.width = spec.size.width();
  asset.height = spec.size.height();
  return asset;
}

Asset ApplicationEditorFixture::audioAsset(const QString& name) {
  const QString path = home.path(QStringLiteral("media/") + name + QStringLiteral(".wav"));
  constexpr int kRate = 48000;
  // One second of interleaved stereo: 48000 frames of two samples make 96000 floats. Frame i fills
  // places 2i and 2i + 1 with the same value, so frame 1 is samples 2 and 3.
  std::vector<float> samples(2 * kRate);
  for (int i = 0; i < kRate; ++i) {
    const float value = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / kRate));
    samples[2 * i] = value;
    samples[2 * i + 1] = value;
  }
  const QString failure = writeTestAudio(path, samples, 2, kRate);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  Asset asset = mediaAsset(path, Asset::AssetType::audio, name);
  asset.duration = 1.0;
  return asset;
}

Asset ApplicationEditorFixture::imageAsset(const QString& name, const QImage& picture) {
  const QString path = home.path(QStringLiteral("media/") + name + QStringLiteral(".png"));
  // Saving fails for a null image; the expectation records that and the asset is still returned.
  EXPECT_TRUE(picture.save(path));
  Asset asset = mediaAsset(path, Asset::AssetType::image, name);
  asset.width = picture.width();
  asset.height = picture.height();
  return asset;
}

CanvasCard ApplicationEditorFixture::cardOf(const Asset& asset, CardKind kind, double x, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = asset.id;
  card.kind = kind;
  card.label = asset.name;
  card.worldPosition = WorldPoint{x, y};
  std::optional<WorldSize> mediaSize;
  // Both sides must be known for the media to shape the card. An audio asset made here has
  // neither, so its default size is asked for with no media size.
  if (asset.width && asset.height) {
    mediaSize = WorldSize{static_cast<double>(*asset.width), static_cast<double>(*asset.height)};
  }
  card.worldSize = CanvasCard::defaultWorldSize(kind, mediaSize);
  return card;
}

// The asset id is fresh and matches no asset, since the text lives in the card's metadata. Cards
// share one x and are 320 high, so those whose y differ by 320 or more do not overlap.
CanvasCard ApplicationEditorFixture::writtenCard(CardKind kind, const QString& label, const QString& text, double y) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.label = label;
  card.worldPosition = {-700, y};
  card.worldSize = {420, 320};
  card.metadata.scriptText = text;
  return card;
}

// Each label is also the picture's file name, so labels should differ within a test. They are read
// as Latin-1, which suits plain ASCII text.
void ApplicationEditorFixture::addLabelledPictureCards(Project& project,
                                                       std::initializer_list<std::pair<const char*, QPointF>> places) {
  for (const auto& [label, at] : places) {
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    const Asset image = imageAsset(QString::fromLatin1(label), picture);
    project.assets.append(image);
    CanvasCard card = cardOf(image, CardKind::image, at.x(), at.y());
    card.label = QString::fromLatin1(label);
    project.canvas.cards.append(card);
  }
}

// Duration and source duration are equal, so the clip spans its whole source.
Clip ApplicationEditorFixture::clipOf(const Asset& asset, CardKind kind, double duration) {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = asset.id;
  clip.mediaKind = kind;
  clip.duration = duration;
  clip.sourceDuration = duration;
  clip.name = asset.name;
  return clip;
}

// A title has no media file: it carries the shared text asset id, and its words are in the
// overlay.
Clip ApplicationEditorFixture::titleClip(const QString& text) {
  Clip title;
  title.id = QUuid::createUuid();
  title.assetID = Clip::textAssetID();
  title.kind = ClipKind::text;
  title.duration = 5;
  title.sourceDuration = 5;
  title.name = QStringLiteral("Title");
  title.textOverlay = TextOverlay{text};
  return title;
}

std::optional<LibraryItem> ApplicationEditorFixture::importIntoLibrary(const QString& path, LibraryItem::Kind kind) {
  QFuture<LibraryItem> imported = LibraryService::shared().importFile(QUrl::fromLocalFile(path), kind);
  // Waiting this way keeps events running while the import works. After ten seconds the caller
  // gets nothing, though the import itself is not cancelled.
  if (!QTest::qWaitFor([&] { return imported.isFinished(); }, 10000)) return std::nullopt;
  try {
    // A failed import's exception is thrown again here, and becomes an empty result like a
    // timeout.
    return imported.result();
  } catch (...) {
    return std::nullopt;
  }
}

Project ApplicationEditorFixture::project(const QString& name, const QList<Track::TrackType>& tracks) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = name;
  project.shortID = QStringLiteral("ED-0106");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  // Numbering runs separately for each type: video, audio, video gives VIDEO 1, AUDIO 1, VIDEO 2.
  // The type's numeric value indexes both arrays, so the names must follow the enum's order and a
  // new type needs a place in each.
  int counts[3] = {0, 0, 0};
  for (const Track::TrackType type : tracks) {
    static const char* const names[] = {"VIDEO", "AUDIO", "TEXT"};
    const int index = static_cast<int>(type);
    Track track;
    track.id = QUuid::createUuid();
    track.type = type;
    track.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(names[index])).arg(++counts[index]);
    project.timeline.tracks.append(track);
  }
  return project;
}

// The project's name is both the bundle's file name and what launch waits to see, so it must be
// usable in a path.
EditorView* ApplicationEditorFixture::open(const Project& project, const std::function<void()>& whileOpening) {
  const QString bundle = home.path(QStringLiteral("projects/") + project.name + QStringLiteral(".vornproj"));
  QDir().mkpath(home.path("projects"));
  ProjectDocumentIO::writeNewBundle(project, bundle);
  return launch(bundle, project.name, whileOpening);
}

EditorView* ApplicationEditorFixture::launch(const QString& bundle, const QString& projectName,
                                             const std::function<void()>& whileOpening, bool asAPerson) {
  QStringList arguments{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle};
  // Removes the verification flag at index 1, leaving the program path and the bundle.
  if (asAPerson) arguments.removeAt(1);
  app = std::make_unique<Application>(Application::LaunchInputs{arguments, {}, home.path("settings.ini")});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  // The condition is polled, so whileOpening may run many times and must bear repetition. A load
  // that ends in an error never satisfies it: the wait runs its full ten seconds and the result is
  // null. Comparing the name makes sure the loaded state is this project's.
  const bool loaded = QTest::qWaitFor(
      [&] {
        if (whileOpening) whileOpening();
        EditorState* state = editorStateOfActiveEditor(app->appState()->activeEditorState());
        return state && !state->isLoadingProject() && !state->projectLoadErrorMessage() &&
               state->fullProject().name == projectName;
      },
      10000);
  view = loaded ? app->mainWindow()->findChild<EditorView*>() : nullptr;
  return view;
}

EditorState* ApplicationEditorFixture::editor() const { return view ? view->state() : nullptr; }

EditorAssemblyWorkspace* ApplicationEditorFixture::workspace() const {
  return view ? qobject_cast<EditorAssemblyWorkspace*>(view->assemblyWorkspace()) : nullptr;
}

EditorCanvasArea* ApplicationEditorFixture::canvasArea() const {
  return view ? qobject_cast<EditorCanvasArea*>(view->canvasSection()) : nullptr;
}

// A failed assertion returns only from this helper, so a caller that depends on the key press has
// to check for a fatal failure. With no focused widget the key goes to the window itself.
void ApplicationEditorFixture::pressInMainWindow(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : app->mainWindow(), key, modifiers);
}

void ApplicationEditorFixture::signOutFromSettings(const std::function<void()>& whileAsked) {
  PreferencesNavigation::shared().setTab(PreferencesTab::Case::account);
  SettingsWindow* settings = app->settingsWindow();
  settings->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
  AccountPreferencesView* account = settings->preferences()->accountPane();
  ASSERT_NE(account, nullptr);
  auto* signOut = settings->findChild<VornFoundation::ActionButton*>(QStringLiteral("preferences.account.signOut"));
  ASSERT_NE(signOut, nullptr);
  QTest::mouseClick(signOut, Qt::LeftButton);
  ASSERT_TRUE(account->signOutConfirmation());
  if (whileAsked) whileAsked();
  // A fatal assertion inside whileAsked leaves only that callback, so it is checked here before
  // the sign-out is confirmed.
  if (::testing::Test::HasFatalFailure()) return;
  QTest::mouseClick(account->signOutConfirmation()->confirmButton(), Qt::LeftButton);
}

// Call before launch, which passes the same settings file to the application. The local QSettings
// writes its value out at the latest when it is destroyed at the end of this function.
void ApplicationEditorFixture::enableTheAgent() {
  QSettings settings(home.path("settings.ini"), QSettings::IniFormat);
  settings.setValue(AgentAccessCoordinator::kEnabledKey, true);
  discovery::setDiscoveryBaseOverride(home.path("data"));
  // A shared_ptr made with a deleter runs it even for a null pointer, so this one serves only to
  // clear the override when the fixture lets go of it.
  agentDiscovery = std::shared_ptr<void>(nullptr, [](void*) { discovery::setDiscoveryBaseOverride(std::nullopt); });
}

QJsonObject ApplicationEditorFixture::callAgent(const QString& name, const QJsonObject& arguments) {
  AgentMCPServer* server = app->appState()->agentAccess() ? app->appState()->agentAccess()->server() : nullptr;
  EXPECT_TRUE(server && server->port()) << "the agent endpoint is off";
  // The expectation does not stop the function, so this return keeps the missing server or port
  // from being dereferenced.
  if (!server || !server->port()) return {};
  const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                    {"id", ++agentCalls},
                                                    {"method", "tools/call"},
                                                    {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}})
                              .toJson(QJsonDocument::Compact);
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, *server->port());
  EXPECT_TRUE(socket.waitForConnected(2000));
  socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server->token().toUtf8() +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  QByteArray received;
  std::optional<QByteArray> answer;
  // The bound only stops a call that would never be answered.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // An answer may arrive in pieces, so the whole of what has come is parsed again on each
        // poll until a body is found.
        received += socket.readAll();
        answer = httpAnswerBody(received);
        return answer.has_value();
      },
      120'000));
  // A timeout, or a reply without a result object, such as a JSON-RPC error, yields an empty
  // object; only the timeout also fails the test.
  return QJsonDocument::fromJson(answer.value_or(QByteArray())).object().value("result").toObject();
}

}  // namespace vorn::test
