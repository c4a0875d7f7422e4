// The editor's canvas section: the area with the floating lab rail and zoom bar, with the Library panel and the
// inspector card open on the right, during an input selection, read-only, and the movable preview pane in both presets.
#include "DesignGallery.h"
#include "canvas/board/DoodleMarkerInspectorCard.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/canvas/MovablePreviewPane.h"
#include "generation/views/InputSelectionChip.h"
#include "storage/SaveScheduler.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace vorn {
namespace {

// Gives the same id for the same number on every run. The numbers in use are 99 for the project, 1
// for the inspector's card and 11 to 13 for the input selection's cards; a new card needs a number
// of its own, because selections and picks find their cards by id.
QUuid canvasAreaGalleryID(int n) { return test::uuid(n, {.fourth = 0x8600}); }

// A canvas section over an editor without a project file, with stand-ins for the views of other subsystems.
class CanvasAreaGalleryHost : public QWidget {
 public:
  // Puts the editor into the wanted state first and builds the area over it last, so the area
  // starts out with its cards, flags and mode in place. A state that matches no branch leaves the
  // canvas empty; "rail" relies on that.
  CanvasAreaGalleryHost(const QString& state) {
    setObjectName(QStringLiteral("editor-canvas-area"));
    setFixedSize(1200, 720);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::background());
    setPalette(palette);
    ProjectStub stub;
    stub.id = canvasAreaGalleryID(99);
    stub.name = QStringLiteral("Gallery");
    // Reading /dev/null yields no keys, so no settings stored on the machine can change the
    // picture.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    m_editor->setActiveSection(EditorSection::canvas);
    if (state == QLatin1String("library-panel")) m_editor->interfaceFlags().setLibraryPanelOpen(true);
    if (state == QLatin1String("input-selection")) {
      // A draft taking texts: one text card picked, another still free, the sound card grey and faint.
      auto card = [](int n, CardKind kind, const char* label, double x, double y) {
        CanvasCard made;
        // The calls below pass 1, 2 and 3, which gives the ids 11, 12 and 13, clear of the
        // inspector's card (1) and the project (99).
        made.id = canvasAreaGalleryID(10 + n);
        made.kind = kind;
        made.label = QString::fromLatin1(label);
        made.worldPosition = {x, y};
        made.worldSize = {240, 150};
        return made;
      };
      // Kept under a name because its id is needed again for the list of picked cards.
      const CanvasCard picked = card(1, CardKind::text, "Opening titles", 260, 220);
      m_editor->canvasState().setCards({picked, card(2, CardKind::audio, "Harbour ambience", 560, 260),
                                        card(3, CardKind::text, "Closing line", 400, 470)});
      InputSelectionMode picking;
      picking.acceptedInputKinds = {CardKind::text};
      picking.picked = {picked.id};
      m_editor->canvasState().setInputSelection(picking);
    }
    if (state == QLatin1String("read-only")) {
      m_editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Desk")));
    }
    // No interface flag is set here, unlike the library state: selecting the one card is what
    // brings up the inspector. Both lists must hold the same id.
    if (state == QLatin1String("inspector-panel")) {
      CanvasCard card;
      card.id = canvasAreaGalleryID(1);
      card.kind = CardKind::text;
      card.label = QStringLiteral("Opening titles");
      card.worldPosition = {200, 200};
      card.worldSize = {320, 200};
      m_editor->canvasState().setCards({card});
      m_editor->canvasState().setSelectedCardIDs({card.id});
    }

    EditorCanvasAreaServices services;
    services.scheduler = std::make_shared<QtSaveScheduler>();
    // Made before the area, and so taken down after it.
    services.previewCardSession = new FloatingPreviewCardSession({}, this);
    services.labRail = EditorCanvasArea::floatingLabRail();
    services.inspectorFactories.markerCard = [](EditorState& editor, const QList<double>& presets) -> QWidget* {
      return new DoodleMarkerInspectorCard(editor.canvasState(), editor.interfaceFlags(), presets);
    };
    // Leaves both callbacks unused, so nothing can be picked or closed from this panel. The panel
    // belongs to the parent it is given.
    services.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
      auto* panel = new QWidget(parent);
      // A plain child widget lets its parent show through; with this set, Qt fills it with the
      // Window colour chosen below.
      panel->setAutoFillBackground(true);
      QPalette look = panel->palette();
      look.setColor(QPalette::Window, Palette::surface());
      look.setColor(QPalette::WindowText, Palette::textSecondary());
      panel->setPalette(look);
      auto* layout = new QVBoxLayout(panel);
      layout->addWidget(new QLabel(QStringLiteral("Library")), 0, Qt::AlignTop);
      return panel;
    };
    // The application's chip, following this editor's canvas.
    services.inputSelectionChip = [editor = m_editor.get()](std::function<void()> onCancel,
                                                             std::function<void()> onConfirm, QWidget* parent) {
      // The captured editor pointer is not owning. It stays valid for the chip because the
      // destructor deletes the area before the editor goes.
      return InputSelectionChip::following(editor->canvasState(), std::move(onCancel), std::move(onConfirm), parent);
    };
    m_area = new EditorCanvasArea(*m_editor, std::move(services), this);
    // No layout manages the area, so it is sized once. That is enough because the host's size is
    // fixed, and it has to be fixed before this line for rect() to be 1200 by 720.
    m_area->setGeometry(rect());
  }
  // Members are destroyed before the QWidget base deletes the remaining children, so without this
  // delete the editor would be gone while the area still refers to it. Deleting the area also
  // takes it off the host's child list, so it is not deleted twice.
  ~CanvasAreaGalleryHost() override { delete m_area; }

 private:
  std::unique_ptr<EditorState> m_editor;
  EditorCanvasArea* m_area = nullptr;
};

// The preview pane over a plain host, showing the composition of a 16:9 project.
class PreviewPaneGalleryHost : public QWidget {
 public:
  // Both presets share this host; only the size and the inset differ. No panel is built for the
  // large one: the inset of 300 alone stands for it, out of a width of 1000.
  explicit PreviewPaneGalleryHost(EditorInterfaceFlags::CanvasPreviewSize size) {
    setObjectName(QStringLiteral("movable-preview-pane"));
    setFixedSize(1000, 700);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::background());
    setPalette(palette);
    MovablePreviewPaneOptions options;
    options.canvasState = &m_canvas;
    options.projectResolution = {1920, 1080};
    options.previewSize = size;
    options.trailingInset = size == EditorInterfaceFlags::CanvasPreviewSize::small ? 0 : 300;
    options.overlaySpace = this;
    m_pane = new MovablePreviewPane(std::move(options), this);
    m_pane->setGeometry(rect());
  }
  // The pane holds a pointer to m_canvas, a member that is destroyed before the base class would
  // delete its children, so the pane has to go here.
  ~PreviewPaneGalleryHost() override { delete m_pane; }

 private:
  CanvasState m_canvas;
  MovablePreviewPane* m_pane = nullptr;
};

// The control names equal the object names the hosts set, so a file is called, for example,
// "editor-canvas-area--rail.png". States under one object name must differ, or one picture would
// overwrite another.
void addEditorCanvasArea(QList<DesignGallery::Entry>& entries) {
  for (const QString& state :
       {QStringLiteral("rail"), QStringLiteral("library-panel"), QStringLiteral("inspector-panel"),
        QStringLiteral("input-selection"), QStringLiteral("read-only")}) {
    // The state is captured by copy because the builder runs long after this loop has ended.
    entries.append({QStringLiteral("editor-canvas-area"), state, [state] { return new CanvasAreaGalleryHost(state); },
                    [](QWidget* host) {
                      // The board draws its cards once it is on screen.
                      host->setAttribute(Qt::WA_DontShowOnScreen);
                      // With the attribute set beforehand, show() makes the host count as visible
                      // and sends its show and layout events, but no window appears.
                      host->show();
                      // Handles what show() has queued, so that it is done before the picture is
                      // taken.
                      QCoreApplication::processEvents();
                    }});
  }
  entries.append({QStringLiteral("movable-preview-pane"),
                  QStringLiteral("small"),
                  [] { return new PreviewPaneGalleryHost(EditorInterfaceFlags::CanvasPreviewSize::small); },
                  {}});
  entries.append({QStringLiteral("movable-preview-pane"),
                  QStringLiteral("large-beside-panel"),
                  [] { return new PreviewPaneGalleryHost(EditorInterfaceFlags::CanvasPreviewSize::large); },
                  {}});
}

// The initialiser runs before main(), which is what puts the section into the list without any
// other code naming it.
const bool editorCanvasAreaRegistered =
    DesignGallery::addSection(QStringLiteral("92-editor-canvas-area"), &addEditorCanvasArea);

}  // namespace
}  // namespace vorn
