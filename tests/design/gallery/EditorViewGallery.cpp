// The editor view: its placeholder before the editor exists, and the shell with stand-in pieces on either
// section, read-only, with a toast and with the lease collision over it.

#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "editor/EditorState.h"
#include "editor/view/EditorLeaseControl.h"
#include "editor/view/EditorView.h"
#include "storage/SaveScheduler.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// A collision that stays pending: the gallery shows the dialog and never resolves it.
class GalleryLease : public EditorLeaseControl {
 public:
  explicit GalleryLease(bool colliding) : m_colliding(colliding) {}
  std::optional<LeaseHolder> pendingCollision() const override {
    if (!m_colliding) return std::nullopt;
    // The expiry is worked out anew on each call, so the holder's lease always has 60 seconds left
    // however late the picture is taken.
    return LeaseHolder{QStringLiteral("device-1"), QStringLiteral("Studio Mac"),
                       QDateTime::currentDateTimeUtc().addSecs(60)};
  }
  void openReadOnlyFromCollision() override {}
  // An empty QFuture counts as cancelled and finished, so waiting on it does not block. Neither
  // call changes the collision.
  QFuture<void> takeBackEditLease() override { return {}; }
  QFuture<void> takeOverEditLease() override { return {}; }

 private:
  bool m_colliding;
};

// A coloured label in place of a real piece of the editor. A height of 0 leaves it free to
// stretch, as the two sections do; the toolbar passes 52 and is fixed.
QWidget* standIn(const QString& text, const QColor& colour, int height = 0) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  // Without this a child label leaves its background unpainted and the Window colour set below
  // would not show.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::WindowText, Palette::textSecondary());
  label->setPalette(palette);
  if (height > 0) label->setFixedHeight(height);
  return label;
}

// The entries fill this by position, so the order of the fields matters: {false} turns off
// makesState, and a fifth value is collision. Fields left out keep their defaults, which is how
// the five-value lists leave repairNotice off. A new field belongs at the end.
struct GalleryOptions {
  bool makesState = true;
  EditorSection section = EditorSection::canvas;
  bool readOnly = false;
  bool toast = false;
  bool collision = false;
  // The notice of a project that reading had to repair, as opening one shows it.
  bool repairNotice = false;
};

QWidget* buildEditorView(const QString& name, GalleryOptions options) {
  // Static, so one folder serves all the views and lasts until the program exits. The views also
  // share the settings file in it, and a value stored by one can be read by a later one.
  static QTemporaryDir settingsDir;
  EditorViewServices services;
  services.defaults =
      std::make_shared<QSettings>(settingsDir.filePath(QStringLiteral("gallery.ini")), QSettings::IniFormat);
  // Stills show the end of every fade.
  services.effectsIntensity = [] { return 0.0; };
  services.scheduler = std::make_shared<QtSaveScheduler>();
  // Without this factory the view has no means of making a state, which gives the placeholder
  // picture.
  if (options.makesState) {
    services.makeEditorState = [](const ProjectStub& stub, const EditorWorkspaceSectionStore& sections) {
      return std::make_unique<EditorState>(stub, sections, EditorState::Environment::standard());
    };
  }
  // Copies the flag out of options, which is gone once this function returns. Views without a
  // collision get a lease control too, one that reports none pending.
  services.makeLeaseControl = [collision = options.collision](EditorState&) -> std::unique_ptr<EditorLeaseControl> {
    return std::make_unique<GalleryLease>(collision);
  };
  EditorViewFactories factories;
  factories.toolbar = [](EditorView&, EditorState&) {
    return standIn(QStringLiteral("Toolbar"), Palette::backgroundDeep(), 52);
  };
  factories.canvasSection = [](EditorView&, EditorState&) {
    return standIn(QStringLiteral("Canvas section"), Palette::surface());
  };
  factories.assemblyWorkspace = [](EditorView&, EditorState&) {
    return standIn(QStringLiteral("Assembly workspace"), Palette::surfaceRaised());
  };
  ProjectStub project;
  project.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000074"));
  project.name = QStringLiteral("Demo");
  // Services and factories are moved in, so they must be complete by this line.
  auto* view = new EditorView(project, EditorEntryTransition::none(), false, std::move(services), std::move(factories));
  view->setObjectName(name);
  view->setMinimumSize(960, 600);
  view->resize(960, 600);
  // Has to come before state() is read.
  view->ensureEditorState();
  // Null for the placeholder, in which case the remaining options have no effect.
  if (EditorState* state = view->state()) {
    // Chosen outright, so the picture does not depend on what the shared settings may hold.
    view->selectSection(options.section);
    if (options.readOnly) state->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
    if (options.toast) {
      // The 60 seconds keep the message from timing out before the picture is taken.
      state->showTransientMessage(QStringLiteral("Choose replacement media, then reconnect affected cards from the "
                                                 "inspector."),
                                  EditorState::TransientMessage::Kind::info, 60s);
    }
    if (options.repairNotice) {
      // The sample text covers both forms of the notice: a single moved clip named in full, and a
      // longer list that names three clips and counts the rest, here 3 + 2 = 5. It stays up for
      // the editor's own load-repair time, not the 60 seconds used above.
      state->showTransientMessage(
          QStringLiteral("This project needed repairs to open. \u201CReaction\u201D overlapped other clips on "
                         "\u201CVIDEO 1\u201D and was moved to the new track \u201CVIDEO 1 (moved clips)\u201D. "
                         "\u201CB-roll 3\u201D, \u201CB-roll 4\u201D, \u201CCutaway\u201D and 2 more overlapped other "
                         "clips on \u201CVIDEO 2\u201D and were moved to the new track \u201CVIDEO 2 (moved clips)\u201D."),
          EditorState::TransientMessage::Kind::warning, EditorState::kLoadRepairToastTime);
    }
  }
  return view;
}

void addEditorView(QList<DesignGallery::Entry>& entries) {
  const QString control = QStringLiteral("EditorView");
  entries.append({control,
                  QStringLiteral("placeholder"),
                  [] { return buildEditorView(QStringLiteral("editor-view-placeholder"), {false}); },
                  {}});
  // Empty braces keep all the defaults: a state is made, on the canvas section, with nothing over
  // it.
  entries.append({control,
                  QStringLiteral("canvas-section"),
                  [] { return buildEditorView(QStringLiteral("editor-view-canvas"), {}); },
                  {}});
  entries.append({control,
                  QStringLiteral("editor-section"),
                  [] {
                    return buildEditorView(QStringLiteral("editor-view-editor"),
                                           {true, EditorSection::editor, false, false, false});
                  },
                  {}});
  entries.append({control,
                  QStringLiteral("read-only-toast"),
                  [] {
                    // The third and fourth values turn on read-only and the toast together.
                    return buildEditorView(QStringLiteral("editor-view-read-only-toast"),
                                           {true, EditorSection::canvas, true, true, false});
                  },
                  {}});
  entries.append({control,
                  QStringLiteral("load-repair-notice"),
                  [] {
                    // Set by name, so the state is still made by default and the lease and toast
                    // stay off.
                    GalleryOptions options;
                    options.section = EditorSection::editor;
                    options.repairNotice = true;
                    return buildEditorView(QStringLiteral("editor-view-load-repair-notice"), options);
                  },
                  {}});
  entries.append({control,
                  QStringLiteral("lease-collision"),
                  [] {
                    return buildEditorView(QStringLiteral("editor-view-lease-collision"),
                                           {true, EditorSection::canvas, false, false, true});
                  },
                  {}});
}

// Registers the section during static initialisation; no other code here refers to the constant.
const bool editorViewRegistered = DesignGallery::addSection(QStringLiteral("74-editor-view"), &addEditorView);

}  // namespace
}  // namespace vorn
