// The editor's assembly workspace and its panes: the whole layout over a three-track project in its main states,
// the project and track information panes, the program monitor's picture states, the timeline divider and the
// selected media context panel.
#include "DesignGallery.h"

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorUnifiedContextPanel.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "editor/workspace/PaneDivider.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QSettings>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>
#include <memory>

namespace vorn {
namespace {

using test::uuid;

// Fills one gallery section with the assembly workspace and its panes over a real EditorState. A
// host widget owns the editor, loads a fixed timeline and two cards, lets an adjust callback
// change that state, and only then has a build callback make the view. Its constructor also shows
// the view, lays it out and ends its fades, so of all the entries only the hovered divider needs a
// prepare step; the dividers use a bare frame instead of the host. Ids come from small numbers
// given to uuid(), with a clip's asset at its number plus 100, so numbers used in the entries must
// match these fixtures.
Clip galleryClip(int id, double start, double duration, CardKind kind, const QString& name) {
  Clip clip;
  clip.id = uuid(id);
  clip.assetID = uuid(id + 100);
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceDuration = duration;
  clip.mediaKind = kind;
  clip.name = name;
  return clip;
}

// Tracks have ids 1 to 3 and clips 11 to 14; the entries select and inspect by these numbers, so
// renumbering here means changing them too.
Timeline threeTrackTimeline() {
  Timeline timeline;
  Track video;
  video.id = uuid(1);
  video.name = QStringLiteral("VIDEO 1");
  // The clips meet without a gap: 0 + 6 = 6, where the second starts, and 6 + 9 = 15, which is
  // also where the score ends.
  video.clips = {galleryClip(11, 0, 6, CardKind::video, QStringLiteral("Harbour")),
                 galleryClip(12, 6, 9, CardKind::video, QStringLiteral("Lighthouse"))};
  Track audio;
  audio.id = uuid(2);
  audio.name = QStringLiteral("AUDIO 1");
  audio.type = Track::TrackType::audio;
  // Muted for the "muted-audio" entry of the track inspector; the workspace entries show it muted
  // as well.
  audio.isMuted = true;
  audio.clips = {galleryClip(13, 0, 15, CardKind::music, QStringLiteral("Score"))};
  Track text;
  text.id = uuid(3);
  text.name = QStringLiteral("TEXT 1");
  text.type = Track::TrackType::text;
  text.clips = {galleryClip(14, 1, 4, CardKind::text, QStringLiteral("Title"))};
  timeline.tracks = {video, audio, text};
  return timeline;
}

// The order is relied on: entries take the image with first() and the sound with last(), so a new
// card belongs between them.
QList<CanvasCard> galleryCards() {
  CanvasCard image;
  image.id = uuid(21);
  image.assetID = uuid(121);
  image.kind = CardKind::image;
  image.label = QStringLiteral("Lighthouse at dusk");
  image.worldSize = {300, 300};
  // A fixed moment in UTC instead of the current time, so the card is the same in every run.
  image.metadata.generationFinishedAt = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
  // Starts as a copy, so whatever is not set below, such as the size and the asset id, is shared
  // with the image card.
  CanvasCard sound = image;
  sound.id = uuid(22);
  sound.kind = CardKind::audio;
  sound.label = QStringLiteral("Gulls and waves");
  // Drops the finish time that came along with the copy.
  sound.metadata = {};
  sound.worldPosition = {400, 0};
  return {image, sound};
}

// An editor without a project file, holding the gallery project, and the view built over it. The host is shown
// off screen so that the views lay out and report as they do in a window.
class WorkspaceGalleryHost : public QWidget {
 public:
  // The sequence is fixtures, adjust, build, show, settle. Since adjust runs before the view
  // exists, the view is constructed from the final state and does not have to follow a change.
  WorkspaceGalleryHost(const QString& name, QSize size, const std::function<QWidget*(EditorState&, QWidget*)>& build,
                       const std::function<void(EditorState&)>& adjust = {}) {
    setObjectName(name);
    setFixedSize(size);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::surface());
    setPalette(palette);
    ProjectStub stub;
    stub.id = uuid(99);
    stub.name = QStringLiteral("Gallery");
    // Backed by the null device, the settings read as empty and nothing written to them is kept,
    // so no entry can influence another or the user's own files.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    m_editor->timelineState().replaceTimeline(threeTrackTimeline());
    m_editor->canvasState().setCards(galleryCards());
    // Calling an empty std::function throws, so the default argument has to be tested for.
    if (adjust) adjust(*m_editor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The host passes itself as the parent. The build callbacks rely on that when they cast the
    // parent back to WorkspaceGalleryHost to get at the session.
    m_view = build(*m_editor, this);
    layout->addWidget(m_view);
    // Set ahead of show(), which would otherwise open a real window.
    setAttribute(Qt::WA_DontShowOnScreen);
    show();
    // The first pass gives the view its size, the posted events let it react to that, and the
    // second pass takes in any layout change those reactions caused.
    layout->activate();
    QCoreApplication::sendPostedEvents();
    layout->activate();
    // Rows and panes that fade in are shown at the end of their fade.
    for (QVariantAnimation* fade : findChildren<QVariantAnimation*>()) {
      // Jumping to the total duration applies the end value and finishes the animation. One that
      // loops forever reports a total of -1, which Qt raises to 0, so it goes to its start and
      // keeps running.
      if (fade->state() == QAbstractAnimation::Running) fade->setCurrentTime(fade->totalDuration());
    }
  }
  // The view works on the editor and the session, so it has to go first. Left to QWidget, it would
  // be deleted as a child only after the members were destroyed. Deleting it here also takes it
  // off the parent's list of children, so it is not deleted twice. The reset then ends the session
  // before the editor, the reverse of what the member order alone would do.
  ~WorkspaceGalleryHost() override {
    delete m_view;
    m_session.reset();
  }
  FloatingPreviewCardSession& session() { return *m_session; }

 private:
  // Made by a member initialiser, so it exists before the constructor body runs the build callback
  // that asks for it.
  std::unique_ptr<FloatingPreviewCardSession> m_session = std::make_unique<FloatingPreviewCardSession>();
  std::unique_ptr<EditorState> m_editor;
  // A child of the host, yet deleted by hand in the destructor for the sake of the order.
  QWidget* m_view = nullptr;
};

// Size and adjust are all that differ between the workspace entries; an entry without adjust shows
// the fixtures as they are.
QWidget* workspaceState(QSize size, const std::function<void(EditorState&)>& adjust = {}) {
  return new WorkspaceGalleryHost(
      QStringLiteral("editor-workspace-assembly"), size,
      [](EditorState& state, QWidget* parent) -> QWidget* {
        EditorAssemblyWorkspaceServices services;
        // The workspace gets a plain pointer to the host's session; the host deletes the workspace
        // before the session, so the pointer stays valid.
        services.cardSession = &static_cast<WorkspaceGalleryHost*>(parent)->session();
        return new EditorAssemblyWorkspace(state, std::move(services), true, false, false, parent);
      },
      adjust);
}

// Takes a function instead of ready inputs, so they are made afresh each time the entry is built.
QWidget* viewerState(const std::function<EditorViewerSurface::Inputs()>& inputs) {
  return new WorkspaceGalleryHost(
      QStringLiteral("editor-workspace-viewer"), {640, 420}, [inputs](EditorState&, QWidget* parent) -> QWidget* {
        auto* surface =
            new EditorViewerSurface(static_cast<WorkspaceGalleryHost*>(parent)->session(), nullptr, {}, parent);
        surface->setInputs(inputs());
        return surface;
      });
}

void addAssemblyWorkspace(QList<DesignGallery::Entry>& entries) {
  // Holds the list by reference, which is fine because the helper is used only within this
  // function. The closures stored in the entries must not do the same with locals.
  const auto add = [&entries](const QString& control, const QString& state, std::function<QWidget*()> build,
                              std::function<void(QWidget*)> prepare = {}) {
    entries.append({control, state, std::move(build), std::move(prepare)});
  };
  const QString workspace = QStringLiteral("editor-workspace-assembly");
  add(workspace, QStringLiteral("three-tracks"), [] { return workspaceState({1440, 900}); });
  add(workspace, QStringLiteral("clip-selected"), [] {
    // Clip 11 is "Harbour", the first one on the video track.
    return workspaceState({1440, 900}, [](EditorState& state) { state.timelineState().selectOnly(uuid(11)); });
  });
  add(workspace, QStringLiteral("track-selected"), [] {
    // Track 2 is the muted audio track.
    return workspaceState({1440, 900}, [](EditorState& state) { state.timelineState().selectTrack(uuid(2)); });
  });
  add(workspace, QStringLiteral("short-window"), [] { return workspaceState({1280, 420}); });
  add(workspace, QStringLiteral("columns-hidden"), [] {
    return workspaceState({1280, 720}, [](EditorState& state) {
      // Both flags are off before the workspace is constructed, so it starts without the columns
      // instead of hiding them afterwards.
      state.interfaceFlags().setShowInspector(false);
      state.interfaceFlags().setShowLeftRail(false);
    });
  });

  add(QStringLiteral("editor-workspace-project-info"), QStringLiteral("three-tracks"), [] {
    return new WorkspaceGalleryHost(QStringLiteral("editor-workspace-project-info"), {360, 420},
                                    [](EditorState& state, QWidget* parent) -> QWidget* {
                                      return new EditorWorkspaceProjectInfoPane(state, parent);
                                    });
  });
  for (const auto& [name, track] :
       {std::pair{QStringLiteral("video"), 1}, {QStringLiteral("muted-audio"), 2}, {QStringLiteral("text"), 3}}) {
    // The init-capture copies the number, as a structured binding cannot be captured by name
    // before C++20. The numbers 1 to 3 are the track ids from threeTrackTimeline.
    add(QStringLiteral("editor-workspace-track-inspector"), name, [track = track] {
      return new WorkspaceGalleryHost(QStringLiteral("editor-workspace-track-inspector"), {360, 460},
                                      [track](EditorState& state, QWidget* parent) -> QWidget* {
                                        return new EditorWorkspaceTrackInspectorPane(state, uuid(track), parent);
                                      });
    });
  }

  // Captured by value in the closures below, because they run after this function has returned.
  const QList<CanvasCard> cards = galleryCards();
  add(QStringLiteral("editor-workspace-viewer"), QStringLiteral("building"),
      [] { return viewerState([] { return EditorViewerSurface::Inputs{}; }); });
  add(QStringLiteral("editor-workspace-viewer"), QStringLiteral("gap"), [] {
    return viewerState([] {
      EditorViewerSurface::Inputs inputs;
      inputs.isInGap = true;
      return inputs;
    });
  });
  add(QStringLiteral("editor-workspace-viewer"), QStringLiteral("empty-selection"), [] {
    return viewerState([] {
      EditorViewerSurface::Inputs inputs;
      // The source is the selection but no card is set, which is what makes it empty.
      inputs.source = ViewerSource::selection;
      return inputs;
    });
  });
  add(QStringLiteral("editor-workspace-viewer"), QStringLiteral("portrait-image-loading"), [cards] {
    return viewerState([cards] {
      EditorViewerSurface::Inputs inputs;
      inputs.source = ViewerSource::selection;
      inputs.card = cards.first();
      // Changes the copy held by the inputs, not the shared list. The resolution is taller than
      // wide while the card itself is 300 by 300, so the portrait shape comes from the metadata
      // alone.
      inputs.card->metadata.resolution = QStringLiteral("1080 \u00D7 1920");
      return inputs;
    });
  });
  add(QStringLiteral("editor-workspace-viewer"), QStringLiteral("audio-card-without-player"), [cards] {
    return viewerState([cards] {
      EditorViewerSurface::Inputs inputs;
      inputs.source = ViewerSource::selection;
      inputs.card = cards.last();
      return inputs;
    });
  });

  for (const QString& state : {QStringLiteral("rest"), QStringLiteral("hovered")}) {
    add(
        QStringLiteral("editor-timeline-divider"), state,
        [] {
          auto* frame = new QWidget;
          frame->setObjectName(QStringLiteral("editor-timeline-divider"));
          frame->setFixedSize(320, 40);
          frame->setAutoFillBackground(true);
          QPalette palette = frame->palette();
          palette.setColor(QPalette::Window, Palette::background());
          frame->setPalette(palette);
          auto* layout = new QVBoxLayout(frame);
          // Of the frame's height of 40, margins of 13 above and below leave 14 for the divider.
          layout->setContentsMargins(0, 13, 0, 13);
          // The starting value of 280 lies inside the allowed range of 150 to 400.
          auto* divider = new PaneDivider(PaneDivider::Axis::horizontal, VornFoundation::Binding<double>::stored(280),
                                          150, 400, true, frame);
          // The hovered entry's prepare step finds the divider by this name, so the two strings
          // have to stay the same.
          divider->setObjectName(QStringLiteral("gallery-divider"));
          layout->addWidget(divider);
          return frame;
        },
        state == QStringLiteral("hovered") ? std::function<void(QWidget*)>([](QWidget* frame) {
          // The divider pops the cursor it pushes when the gallery deletes it.
          QWidget* divider = frame->findChild<QWidget*>(QStringLiteral("gallery-divider"));
          QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
          // sendEvent delivers at once, so an event on the stack is enough and the divider is
          // already hovered when the step returns.
          QCoreApplication::sendEvent(divider, &enter);
        })
                                           : std::function<void(QWidget*)>());
  }

  add(QStringLiteral("editor-context-panel"), QStringLiteral("image-card"), [cards] {
    return new WorkspaceGalleryHost(
        QStringLiteral("editor-context-panel"), {360, 520}, [cards](EditorState& state, QWidget* parent) -> QWidget* {
          // The card is selected before the panel is made, so the editor's selection and the card
          // handed to the panel agree from the start.
          state.canvasState().setSelectedCardIDs({cards.first().id});
          return new EditorUnifiedContextPanel(state, cards.first(), std::nullopt, {}, parent);
        });
  });
}

// Exists for its initialiser, which adds the section during static initialisation, before main()
// runs.
const bool assemblyWorkspaceRegistered =
    DesignGallery::addSection(QStringLiteral("72-assembly-workspace"), &addAssemblyWorkspace);

}  // namespace
}  // namespace vorn
