// The inspector pane: its tab strip in each generation state, the recovery strip, the transition's header and
// Remove button, the header, the shared section views, and the whole pane with nothing selected, while a
// transition is edited and for a card whose generation failed.
#include "DesignGallery.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/pane/InspectorSelectionTabStrip.h"
#include "inspector/pane/TimelineTransitionInspector.h"
#include "inspector/sections/InspectorHeaderView.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

namespace vorn {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// The same number gives the same ID, and the fixtures below rely on that: 1 is the track, 10 and
// 11 its clips, 20 and 21 their assets, 30 the transition, 40 the card and 99 the project.
// Changing a number in one place breaks the lookups made from another.
QUuid inspectorGalleryID(int n) { return test::uuid(n, {.fourth = 0x8300}); }

// A fixed-size frame on the pane colour that holds one view, so each picture shows the view at a pane's width.
class InspectorGalleryFrame : public QWidget {
 public:
  // The layout leaves 8 pixels above and below but none at the sides, so a view gets the frame's
  // full width. Entries that need a side inset wrap their view in a holder with its own margins.
  InspectorGalleryFrame(const QString& name, QSize size) {
    setObjectName(name);
    setFixedSize(size);
    // A child widget paints its palette's Window colour only with this flag on, so the palette
    // change below depends on it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::surface());
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(8);
  }
  // Views stack from top to bottom in call order, and the layout makes each one a child of the
  // frame, which then deletes it.
  void add(QWidget* widget) { m_layout->addWidget(widget); }
  // Call this after the last add. The stretch takes up the spare height, so the views stay at the
  // top instead of spreading out, and a view added later would land beneath it.
  void finish() { m_layout->addStretch(1); }

 private:
  QVBoxLayout* m_layout;
};

// Builds one track with two clips that meet at 4 seconds: the first runs from 0 to 4, the second
// from 4 to 8. Each uses seconds 2 to 6 of an 8-second source, which leaves 2 unused seconds at
// either end.
Timeline inspectorGalleryTimeline(bool withTransition) {
  Track track;
  track.id = inspectorGalleryID(1);
  track.name = QStringLiteral("Video 1");
  for (int i = 0; i < 2; ++i) {
    Clip clip;
    clip.id = inspectorGalleryID(10 + i);
    clip.assetID = inspectorGalleryID(20 + i);
    clip.mediaKind = CardKind::video;
    clip.name = i == 0 ? QStringLiteral("Harbour at dawn, wide establishing shot with the fishing boats")
                       : QStringLiteral("Close-up hands");
    clip.startTime = 4.0 * i;
    clip.duration = 4;
    clip.sourceDuration = 8;
    clip.sourceStartTime = 2;
    track.clips.append(clip);
  }
  // The transition refers to its clips by ID, so it can only be built once the loop has filled the
  // track.
  if (withTransition) {
    TimelineTransition transition;
    transition.id = inspectorGalleryID(30);
    transition.fromClipID = track.clips[0].id;
    transition.toClipID = track.clips[1].id;
    transition.kind = TimelineTransitionKind::dipToBlack;
    transition.duration = 0.8;
    track.transitions.append(transition);
  }
  Timeline timeline;
  timeline.tracks.append(track);
  return timeline;
}

// Names the cut between the two clips of inspectorGalleryTimeline, so its IDs must stay equal to
// the ones used there. Passing another track ID gives a selection whose track that timeline
// doesn't hold.
TimelineTransitionEditSelection inspectorGalleryCut(QUuid trackID = inspectorGalleryID(1)) {
  return {trackID, inspectorGalleryID(10), inspectorGalleryID(11), 12.5};
}

// The state only picks the first tab's title: "clip" gives "Modifiers" and anything else,
// including the null string the generation entries pass, gives "Content". What the strip shows
// otherwise comes from the phase, the policy and the selected tab.
QWidget* tabStripState(const QString& state, std::optional<Phase> phase, InspectorSelectionTabPolicy policy,
                       InspectorSelectionTab selected) {
  auto* frame = new InspectorGalleryFrame(QStringLiteral("inspector-tab-strip"), {320, 56});
  frame->add(new InspectorSelectionTabStrip(
      state == QLatin1String("clip") ? QStringLiteral("Modifiers") : QStringLiteral("Content"),
      VornFoundation::Binding<InspectorSelectionTab>::constant(selected), phase, policy));
  frame->finish();
  return frame;
}

// A pane over an editor without a project file, so the gallery needs no bundle.
class InspectorPaneGalleryHost : public QWidget {
 public:
  // The order matters here: the editor is built and filled with its timeline, then given a
  // selection or an edited transition, and only then does the pane get built over it and
  // refreshed.
  explicit InspectorPaneGalleryHost(const QString& state) {
    setObjectName(QStringLiteral("inspector-pane"));
    setFixedSize(320, 560);
    ProjectStub stub;
    stub.id = inspectorGalleryID(99);
    stub.name = QStringLiteral("Gallery");
    // Settings backed by the null device hold no stored values, so preferences saved on the
    // machine can't change the picture.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    // All three states load the transition. In "empty" the pane has nothing to inspect because
    // neither branch below runs, not because the timeline is bare.
    m_editor->timelineState().replaceTimeline(inspectorGalleryTimeline(true));
    if (state == QLatin1String("failed-generation")) {
      CanvasCard card;
      card.id = inspectorGalleryID(40);
      card.kind = CardKind::image;
      card.label = QStringLiteral("Lighthouse at dusk");
      card.worldSize = {300, 300};
      card.metadata.pendingRequest = GenerationRequest{};
      card.metadata.generationPhase = Phase::failed(QStringLiteral("The model is busy."));
      // The card has to be on the canvas before its ID is selected, so the selection refers to a
      // card that exists.
      m_editor->canvasState().setCards({card});
      m_editor->canvasState().setSelectedCardIDs({card.id});
    } else if (state == QLatin1String("transition")) {
      m_editor->timelineState().setEditingTransition(inspectorGalleryCut());
    }
    InspectorPaneOptions options;
    // Supplies the pane's content in place of real sections. The primary tab gets an empty column,
    // and any other tab gets the recovery strip, whose action switches to the generation tab. The
    // strip's callback copies selectTab because it can run long after this factory has returned.
    options.factories.subjectContent = [](EditorState&, const InspectorSelectionPresentation&,
                                          InspectorSelectionTab tab,
                                          std::function<void(InspectorSelectionTab)> selectTab) {
      auto* column = new QWidget;
      auto* layout = new QVBoxLayout(column);
      layout->setContentsMargins(0, 12, 0, 0);
      if (tab == InspectorSelectionTab::primary) return column;
      layout->addWidget(
          new InspectorGenerationRecoveryStrip([selectTab] { selectTab(InspectorSelectionTab::generation); }));
      return column;
    };
    m_pane = new InspectorPaneView(*m_editor, std::move(options), this);
    // No layout manages the pane, so it is sized by hand to the host's 320 by 560. Setting it once
    // is enough because the host's size is fixed.
    m_pane->setGeometry(rect());
    m_pane->refresh();
  }
  // The pane works on the editor by reference. Left to QWidget, it would be deleted as a child
  // only after m_editor had been destroyed, so it is deleted here first. Deleting a child also
  // removes it from its parent, so it isn't deleted twice.
  ~InspectorPaneGalleryHost() override { delete m_pane; }

 private:
  std::unique_ptr<EditorState> m_editor;
  InspectorPaneView* m_pane = nullptr;
};

// Each entry holds a component name, a state name, a function that builds a new widget and an
// optional action on that widget. The builders capture by value because the policies and loop
// variables are gone once this function returns.
void addInspectorPane(QList<DesignGallery::Entry>& entries) {
  const InspectorSelectionTabPolicy generating{true, false, true, InspectorSelectionTab::generation};
  const InspectorSelectionTabPolicy generated{true, true, true, InspectorSelectionTab::primary};
  entries.append(
      {QStringLiteral("inspector-tab-strip"),
       QStringLiteral("generating"),
       [=] { return tabStripState({}, Phase::generating(0.4), generating, InspectorSelectionTab::generation); },
       {}});
  entries.append({QStringLiteral("inspector-tab-strip"),
                  QStringLiteral("failed"),
                  [=] {
                    return tabStripState({}, Phase::failed(QStringLiteral("x")), generating,
                                         InspectorSelectionTab::generation);
                  },
                  {}});
  entries.append({QStringLiteral("inspector-tab-strip"),
                  QStringLiteral("clip"),
                  [=] {
                    return tabStripState(QStringLiteral("clip"), Phase::complete(), generated,
                                         InspectorSelectionTab::primary);
                  },
                  {}});

  // The first element spells out std::pair because the list takes its element type from it, and
  // the second pair of braces is then converted to that type.
  for (const auto& [state, width] : {std::pair{QStringLiteral("regular"), 320}, {QStringLiteral("narrow"), 150}}) {
    entries.append({QStringLiteral("inspector-recovery-strip"),
                    state,
                    [state = state, width = width] {
                      auto* frame = new InspectorGalleryFrame(QStringLiteral("inspector-recovery-strip"), {width, 60});
                      auto* holder = new QWidget;
                      auto* layout = new QVBoxLayout(holder);
                      // With 12 pixels off each side, the strip gets 296 of the regular frame's
                      // 320 pixels and 126 of the narrow frame's 150.
                      layout->setContentsMargins(12, 0, 12, 0);
                      layout->addWidget(new InspectorGenerationRecoveryStrip([] {}));
                      frame->add(holder);
                      frame->finish();
                      return frame;
                    },
                    {}});
  }

  for (const QString& state : {QStringLiteral("idle"), QStringLiteral("hovered")}) {
    // Both states build the same widget. Only the last field differs: "hovered" carries an action
    // that sends the button an enter event, while "idle" carries an empty function.
    entries.append({QStringLiteral("transition-remove-button"), state,
                    [] {
                      auto* frame = new InspectorGalleryFrame(QStringLiteral("transition-remove-button"), {320, 60});
                      auto* row = new QWidget;
                      auto* layout = new QHBoxLayout(row);
                      layout->setContentsMargins(24, 0, 24, 0);
                      auto* button = new QuietTransitionRemoveButton([] {});
                      // The hover action finds the button by this name, so the two strings must
                      // match.
                      button->setObjectName(QStringLiteral("gallery-remove"));
                      layout->addWidget(button);
                      // The stretch takes the rest of the row, so the button keeps its own width
                      // at the left.
                      layout->addStretch(1);
                      frame->add(row);
                      frame->finish();
                      return frame;
                    },
                    state == QLatin1String("hovered") ? std::function<void(QWidget*)>([](QWidget* frame) {
                      // The search goes through all descendants, which it must, as the button sits
                      // inside the row and not directly in the frame.
                      auto* button = frame->findChild<QWidget*>(QStringLiteral("gallery-remove"));
                      QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
                      // sendEvent delivers before it returns, so the event can live on the stack
                      // and the button has handled the hover by the time the action ends. No real
                      // pointer is needed.
                      QCoreApplication::sendEvent(button, &enter);
                    })
                                                      : std::function<void(QWidget*)>()});
  }

  for (const QString& state : {QStringLiteral("named"), QStringLiteral("missing-track")}) {
    entries.append(
        {QStringLiteral("inspector-transition-header"),
         state,
         [state] {
           auto* frame = new InspectorGalleryFrame(QStringLiteral("inspector-transition-header"), {320, 110});
           // The header takes the timeline by reference, so it is allocated with the frame as
           // parent and stays alive after this lambda returns.
           auto* timeline = new TimelineState(inspectorGalleryTimeline(true), frame);
           // A freshly created ID matches no track in the timeline, whose only track has ID 1, so
           // the header is built for a track it can't find.
           frame->add(new TimelineTransitionInspectorHeader(*timeline, state == QLatin1String("named")
                                                                           ? inspectorGalleryCut()
                                                                           : inspectorGalleryCut(QUuid::createUuid())));
           frame->finish();
           return frame;
         },
         {}});
  }

  entries.append({QStringLiteral("inspector-header"),
                  QStringLiteral("clip"),
                  [] {
                    auto* frame = new InspectorGalleryFrame(QStringLiteral("inspector-header"), {320, 80});
                    auto* canvas = new CanvasState(frame);
                    auto* timeline = new TimelineState(inspectorGalleryTimeline(false), frame);
                    InspectorHeaderView::Options options;
                    // ID 11 is the second clip, "Close-up hands", in a timeline built without the
                    // transition.
                    options.target = {EditorState::InspectorTarget::Kind::timelineClip, {inspectorGalleryID(11)}};
                    options.onRename = [](const QString&) {};
                    options.onClose = [] {};
                    frame->add(new InspectorHeaderView(*canvas, *timeline, options));
                    frame->finish();
                    return frame;
                  },
                  {}});

  entries.append({QStringLiteral("inspector-section-views"),
                  QStringLiteral("regular"),
                  [] {
                    auto* frame = new InspectorGalleryFrame(QStringLiteral("inspector-section-views"), {320, 120});
                    auto* holder = new QWidget;
                    auto* layout = new QVBoxLayout(holder);
                    layout->setContentsMargins(12, 0, 12, 0);
                    layout->setSpacing(8);
                    layout->addWidget(new PropSectionHeader(QStringLiteral("Audio")));
                    layout->addWidget(new PropFieldLabel(QStringLiteral("Inputs · References")));
                    layout->addWidget(new PropDivider);
                    layout->addWidget(new PropFieldLabel(QStringLiteral("Settings")));
                    frame->add(holder);
                    frame->finish();
                    return frame;
                  },
                  {}});

  // The state string goes straight to InspectorPaneGalleryHost, which compares it with its own
  // literals. A misspelt state would match no branch there and show the empty pane.
  for (const QString& state :
       {QStringLiteral("empty"), QStringLiteral("transition"), QStringLiteral("failed-generation")}) {
    entries.append(
        {QStringLiteral("inspector-pane"), state, [state] { return new InspectorPaneGalleryHost(state); }, {}});
  }
}

// Initialising this constant at program start registers the section, since nothing else here calls
// addInspectorPane.
const bool inspectorPaneRegistered = DesignGallery::addSection(QStringLiteral("43-inspector-pane"), &addInspectorPane);

}  // namespace
}  // namespace vorn
