// The project settings page: the whole page for an open project and one still opening, the shared rows, and the
// thumbnail section with a picture under the pointer.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "inspector/editors/ProjectSettingsRows.h"
#include "inspector/editors/ProjectSettingsView.h"
#include "inspector/editors/ProjectThumbnailSettingsSection.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFutureInterface>
#include <QSettings>
#include <QShowEvent>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vorn {
namespace {

using inspector::ProjectSettingsReadOnlyRow;
using inspector::ProjectSettingsServices;
using inspector::ProjectSettingsStatusRow;
using inspector::ProjectSettingsView;
using inspector::ProjectThumbnailSettingsSection;

// Renders the project settings page, its shared rows and its thumbnail section around a real
// editor state. A host widget owns the editor, fills it with a fixed project unless the page
// should look as if it is still opening, and lays out a single view of it. Pictures come from an
// already finished future in place of a decoder. The hovered thumbnail needs events in a fixed
// order after it is built: show, load, pointer enter, then a fresh layout.
QUuid settingsGalleryID(int n) { return test::uuid(n, {.fourth = 0x8400}); }

QFuture<std::optional<QImage>> settingsGalleryPicture() {
  QImage image(320, 180, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    // Hue follows the diagonal and is wrapped to stay in the 0 to 359 range that fromHsv accepts.
    // The last pixel has x + y = 319 + 179 = 498, which becomes hue 138.
    for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 120, 160));
  }
  // Started, result and finished are reported in that order before the future is handed out, so
  // whoever receives it finds the picture already there.
  QFutureInterface<std::optional<QImage>> answer;
  answer.reportStarted();
  answer.reportResult(std::optional<QImage>(image));
  answer.reportFinished();
  return answer.future();
}

// A pane-coloured frame that owns an editor and shows one view of it.
class SettingsGalleryHost : public QWidget {
 public:
  // opening and bundle both set the stub's URL, and bundle is applied last, so it wins if both are
  // given. With neither, the stub has no URL.
  SettingsGalleryHost(const QString& name, QSize size, bool opening, std::optional<QString> bundle = std::nullopt) {
    setObjectName(name);
    setFixedSize(size);
    // Without this a plain child widget does not paint its background, and the Window colour set
    // below would have no effect.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::surface());
    setPalette(palette);
    ProjectStub stub;
    stub.id = settingsGalleryID(1);
    stub.name = QStringLiteral("Harbour documentary, final cut for the festival");
    stub.tone = Project::ProjectTone::grove;
    // A bundle path makes the editor wait for its first load, which the gallery never starts.
    if (opening) stub.url = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("gallery-missing.vorn")));
    if (bundle) stub.url = QUrl::fromLocalFile(*bundle);
    // Settings backed by the null device start empty and keep nothing, so the picture does not
    // depend on the user's preferences and leaves them alone.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    // An opening page skips this block, so its editor never receives a restored project.
    if (!opening) {
      // Starts from a copy of the editor's own project, so fields not set here keep the editor's
      // values. Changes to the copy have no effect until applyRestoredProject is called at the
      // end.
      Project project = m_editor->fullProject();
      project.name = stub.name;
      project.shortID = QStringLiteral("HRB-2041");
      project.revisionID = QUuid::fromString(QStringLiteral("9f3c27ab-51d2-4e0b-a4c8-2d17f0e6b913"));
      project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc());
      project.modifiedAt = QDateTime(QDate(2025, 3, 14), QTime(17, 5), QTimeZone::utc());
      project.resolution = {1080, 1350};
      // The resolution is held by both the project and its timeline settings; the two are given
      // the same 1080 by 1350 so that they agree.
      project.timeline.settings.resolution = {1080, 1350};
      project.timeline.settings.frameRate = FrameRate::fps25;
      CanvasCard done;
      done.id = settingsGalleryID(10);
      done.kind = CardKind::image;
      done.label = QStringLiteral("Lighthouse at dusk");
      done.worldSize = {300, 300};
      GenerationRequest request;
      request.model = QStringLiteral("studio/flux-1-pro");
      done.metadata.pendingRequest = request;
      done.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
      done.metadata.generationFinishedAt = QDateTime(QDate(2025, 3, 14), QTime(16, 40), QTimeZone::utc());
      // Copies the finished card, so the running one shares its kind, label, size and request;
      // what has to differ is replaced below.
      CanvasCard running = done;
      // The copy carries the first card's id, and two cards on one canvas must not share it.
      running.id = settingsGalleryID(11);
      running.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.3);
      // Clears the 16:40 finish time inherited from the copied card, since a card at 30 percent
      // has not finished.
      running.metadata.generationFinishedAt.reset();
      running.metadata.generationCreatedAt = QDateTime(QDate(2025, 3, 14), QTime(15, 0), QTimeZone::utc());
      project.canvas.cards = {done, running};
      // Comes last, once the project and both cards are complete; later edits to the local copy
      // would not reach the editor.
      m_editor->applyRestoredProject(project);
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 12, 0);
  }
  // Returns a reference into the host, valid as long as the host lives. Views passed to add() are
  // built on it, so the host must be created first.
  EditorState& editor() { return *m_editor; }
  void add(QWidget* view) {
    m_layout->addWidget(view);
    // The stretch takes the leftover height and keeps the view at the top. It is added on each
    // call, so a second view would be pushed away from the first.
    m_layout->addStretch(1);
  }

 private:
  std::unique_ptr<EditorState> m_editor;
  QVBoxLayout* m_layout;
};

// The frame is 1480 pixels tall so that the whole page fits into one picture without scrolling.
QWidget* settingsGalleryPage(bool opening) {
  auto* host = new SettingsGalleryHost(QStringLiteral("project-settings-page"), QSize(320, 1480), opening);
  ProjectSettingsServices services;
  services.isPlayerReady = [] { return true; };
  host->add(new ProjectSettingsView(host->editor(), services));
  return host;
}

QWidget* settingsGalleryRows() {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("project-settings-rows"));
  // The 12-pixel side margins leave the rows 296 of the 320 pixels, which makes the long short ID
  // below a test of shortening in the middle.
  frame->setFixedSize(320, 150);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(0);
  layout->addWidget(new ProjectSettingsReadOnlyRow(
      QStringLiteral("Short ID"), QStringLiteral("HRB-2041-FESTIVAL-CUT-REVISION-ALPHA-7"),
      QStringLiteral("Cut in the middle"), QStringLiteral("number"), true));
  layout->addWidget(new ProjectSettingsStatusRow(
      QStringLiteral("Status"), QStringLiteral("Load issue"), QStringLiteral("The project file may be damaged."),
      QStringLiteral("exclamationmark.triangle"), Palette::srgb(0.82, 0.62, 0.28), false));
  layout->addStretch(1);
  return frame;
}

QWidget* settingsGalleryThumbnail() {
  // Passes no bundle, so the editor has no thumbnail file and the section stays in its empty state
  // even though it is given a loader.
  auto* host = new SettingsGalleryHost(QStringLiteral("project-thumbnail-section"), QSize(320, 160), false);
  // The section loads only when it has a thumbnail file; the gallery's picture stands in for the decoded file.
  auto* section = new ProjectThumbnailSettingsSection(
      host->editor(), [](const QUrl&, const QUuid&, const QString&, int) { return settingsGalleryPicture(); },
      [] { return true; });
  host->add(section);
  return host;
}

// A section whose editor has a thumbnail file, loaded and under the pointer.
QWidget* settingsGalleryHoveredThumbnail() {
  // The editor only knows a thumbnail whose file exists; the gallery's picture stands in for its decoded image.
  const QString bundle = QDir::temp().filePath(QStringLiteral("vorn-settings-gallery.vorn"));
  // Also succeeds when the folder is left from an earlier run, so the entry can be built
  // repeatedly.
  QDir().mkpath(bundle);
  // Written before the host is created, because the editor is built in the host's constructor and
  // the file has to be there by then. Its 8 by 8 content is never seen: the loader returns the
  // painted picture.
  QImage(8, 8, QImage::Format_RGB32).save(QDir(bundle).filePath(QStringLiteral("thumbnail.jpg")), "JPG");
  auto* host = new SettingsGalleryHost(QStringLiteral("project-thumbnail-section"), QSize(320, 160), false, bundle);
  auto* section = new ProjectThumbnailSettingsSection(
      host->editor(), [](const QUrl&, const QUuid&, const QString&, int) { return settingsGalleryPicture(); },
      [] { return false; });
  host->add(section);
  return host;
}

// Works on the widget from settingsGalleryHoveredThumbnail and relies on it holding a thumbnail
// section, as the result of findChild is used without a check.
void prepareHoveredThumbnail(QWidget* host) {
  auto* section = host->findChild<ProjectThumbnailSettingsSection*>();
  QShowEvent shown;
  // The widget is never shown, so the show event that starts the load is sent by hand.
  QCoreApplication::sendEvent(section, &shown);
  // Posted events first, then the event loop, so the loaded picture reaches the section before the
  // pointer does.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // Sent after the picture has arrived, so that the hover applies to the picture and not to the
  // empty state it replaces.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(section->thumbnailView(), &enter);
  // The picture replaced the empty state after the first layout; lay both levels out for it now.
  section->layout()->activate();
  // Drops the size hints the host's layout cached for the empty state; activate() alone does
  // nothing on a layout that believes it is up to date.
  host->layout()->invalidate();
  host->layout()->activate();
  // Runs last, when the outer layouts have given the thumbnail view its final size.
  section->thumbnailView()->layout()->activate();
}

void addProjectSettings(QList<DesignGallery::Entry>& entries) {
  // The empty braces mean no preparation step: this page is pictured as it was built.
  entries.append({QStringLiteral("project-settings-page"),
                  QStringLiteral("ready"),
                  [] { return settingsGalleryPage(false); },
                  {}});
  entries.append({QStringLiteral("project-settings-page"),
                  QStringLiteral("opening"),
                  [] { return settingsGalleryPage(true); },
                  {}});
  entries.append({QStringLiteral("project-settings-rows"), QStringLiteral("default"), &settingsGalleryRows, {}});
  entries.append({QStringLiteral("project-thumbnail-section"), QStringLiteral("empty"), &settingsGalleryThumbnail, {}});
  entries.append({QStringLiteral("project-thumbnail-section"), QStringLiteral("hovered-player-not-ready"),
                  &settingsGalleryHoveredThumbnail, &prepareHoveredThumbnail});
}

// Adding the section is a side effect of initialising this constant, which happens once per
// program run.
const bool projectSettingsRegistered =
    DesignGallery::addSection(QStringLiteral("44-project-settings"), &addProjectSettings);

}  // namespace
}  // namespace vorn
