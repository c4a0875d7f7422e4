// Timeline transitions: the junction buttons and footage badges on a lane, the transition editor's card in
// each of its notices, and its tiles, duration row and warning buttons one by one.
#include "DesignGallery.h"
#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"
#include "editor/TimelineState.h"
#include "model/TimelineTransition.h"
#include "support/TestUuid.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/transitions/TransitionDurationRow.h"
#include "timeline/transitions/TransitionEditorOverlay.h"
#include "timeline/transitions/TransitionTypeTile.h"
#include "timeline/transitions/TransitionWarningActionButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace vorn {
namespace {

using VornFoundation::Binding;

// Every clip has a file; no asset has a known length, so no clip has footage past its ends.
class TransitionGalleryServices final : public QObject, public TrackRowServices {
 public:
  explicit TransitionGalleryServices(QObject* parent) : QObject(parent) {}
  std::optional<QUrl> assetURL(const QUuid&) override { return QUrl::fromLocalFile(QStringLiteral("/media/a.mov")); }
  const Asset* asset(const QUuid&) const override { return nullptr; }
  bool isAssetMissing(const QUuid&) const override { return false; }
  // The replies are dropped without being called, so the lanes keep the look they have before a
  // waveform or frames arrive.
  void requestEnvelope(const QUrl&, int, QObject*, EnvelopeReply) override {}
  void requestFrames(const QUrl&, double, double, double, QObject*, FramesReply) override {}
};

Clip transitionGalleryClip(const QString& name, double start, double duration, int n) {
  Clip clip;
  clip.id = test::uuid(n, {.fourth = 0x8100});
  clip.assetID = test::uuid(n, {.fourth = 0x9100});
  clip.kind = ClipKind::media;
  clip.name = name;
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceDuration = duration;
  return clip;
}

// The entries below fill this by position, as in {69, std::nullopt, 0.6, 230, false}, so
// reordering or inserting a field changes what those values mean.
struct LaneSetup {
  double laneHeight = 69;
  // Empty means a bare cut: no transition is added to the track and `duration` is not read.
  std::optional<TimelineTransitionKind> kind;
  double duration = 0.6;
  // The default of -1000 means no pointer. buildLane sends a hover only for values above it.
  double hoverX = -1000;
  bool selected = false;
};

// Two clips meeting at 2 s (x = 200), with or without a transition, the pointer at `hoverX`.
QWidget* buildLane(const QString& name, const LaneSetup& setup) {
  auto* host = new QWidget;
  host->setObjectName(name);
  host->setFixedSize(420, static_cast<int>(setup.laneHeight));
  Track track;
  track.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-a100-000000000001"));
  track.type = Track::TrackType::video;
  track.name = QStringLiteral("Video 1");
  // "Arrival" runs from 0.3 to 2.0 s and "Harbour" from 2.0 to 3.8 s, so the pair spans x = 30 to
  // 380 in a lane 420 wide.
  const Clip a = transitionGalleryClip(QStringLiteral("Arrival"), 0.3, 1.7, 1);
  const Clip b = transitionGalleryClip(QStringLiteral("Harbour"), 2.0, 1.8, 2);
  track.clips = {a, b};
  if (setup.kind) {
    TimelineTransition transition;
    transition.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-b100-000000000001"));
    transition.fromClipID = a.id;
    transition.toClipID = b.id;
    transition.kind = *setup.kind;
    transition.duration = setup.duration;
    track.transitions = {transition};
  }
  Timeline timeline;
  timeline.tracks = {track};
  auto* state = new TimelineState(timeline, host);
  state->layout().setPixelsPerSecond(100);
  state->layout().setScrollOffset(0);
  // The selection names the cut by track, both clips and time, not by a transition id, so it can
  // also mark a cut that has no transition. It is set before the lane is built from the state.
  if (setup.selected) state->setEditingTransition(TimelineTransitionEditSelection{track.id, a.id, b.id, 2.0});
  auto* services = new TransitionGalleryServices(host);
  auto* lane = new TrackLaneView(track, *state, *services, host);
  lane->setGeometry(host->rect());
  lane->setContentWidth(420);
  // Sent last, once the lane has its geometry and content width, so the point is judged against
  // the final size. A hoverX of 230 lies 30 pixels right of the cut.
  if (setup.hoverX > -1000) lane->handleLaneHover(QPointF(setup.hoverX, setup.laneHeight / 2));
  return host;
}

// A card over stored values, on the inspector's ground.
struct CardSetup {
  TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve;
  double duration = 0.5;
  TimelineTransitionAlignment alignment = TimelineTransitionAlignment::centered;
  TimelineTransitionCurve curve = TimelineTransitionCurve::linear;
  // Used for both the left and the right handle. The default of 4 s is longer than each duration
  // used by the cards below, so handles do not limit them unless an entry lowers it.
  double handles = 4;
  TransitionHandleAvailability availability;
  // Seconds of the transition without footage on each side. Setting either one gives the card a
  // handle plan; leaving both empty gives it none.
  std::optional<double> starvedIncoming;
  std::optional<double> starvedOutgoing;
  // Decides whether the card gets a callback for making an overlap or an empty function.
  bool canMakeOverlap = false;
};

// Takes over the content and returns an unparented host for the caller to own. Margins of 14 on
// both sides leave the content 28 pixels less than `width`: 320 gives 292, and 178 gives 150.
QWidget* onGround(const QString& name, QWidget* content, int width) {
  auto* host = new QWidget;
  host->setObjectName(name);
  // Without this, a host placed inside another widget would not paint the Window colour set below.
  host->setAutoFillBackground(true);
  QPalette palette = host->palette();
  palette.setColor(QPalette::Window, Palette::surface());
  host->setPalette(palette);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(14, 14, 14, 14);
  content->setParent(host);
  layout->addWidget(content);
  host->setFixedWidth(width);
  // Read after the content joins the layout, since the size hint has to include it.
  host->setFixedHeight(host->sizeHint().height());
  return host;
}

QWidget* buildCard(const QString& name, const CardSetup& setup) {
  TransitionEditorContext context;
  context.leftHandle = setup.handles;
  context.rightHandle = setup.handles;
  context.handleAvailability = setup.availability;
  std::optional<TransitionHandlePlan> plan;
  if (setup.starvedIncoming || setup.starvedOutgoing) {
    // A side without a starved length stays empty, so a plan can report just one side. Otherwise
    // the range starts at zero and its length is the given seconds, for example 0 to 0.25 s.
    const auto segment = [](std::optional<double> starved) -> std::optional<TransitionHandleSegment> {
      if (!starved) return std::nullopt;
      TransitionHandleSegment result;
      result.starvedCompositionRange = MediaTimeRange{MediaTime(0, 600), MediaTime::fromSeconds(*starved)};
      return result;
    };
    plan = TransitionHandlePlan{{}, segment(setup.starvedIncoming), segment(setup.starvedOutgoing)};
  }
  // The last argument is a callable that does nothing or an empty std::function. The empty one
  // tests as false, which lets the card tell the two cases apart.
  auto* card = new TransitionEditorOverlay(
      {Binding<TimelineTransitionKind>::stored(setup.kind), Binding<double>::stored(setup.duration),
       Binding<TimelineTransitionAlignment>::stored(setup.alignment), Binding<double>::stored(0.2),
       Binding<TimelineTransitionCurve>::stored(setup.curve), context, plan,
       setup.canMakeOverlap ? std::function<void()>([] {}) : std::function<void()>()});
  return onGround(name, card, 320);
}

// Delivers the enter event directly and synchronously, so no real pointer is involved and the
// event can live on the stack. The widget must not be null, so callers rely on findChild finding
// their control.
void hover(QWidget* widget) {
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(widget, &enter);
}

void addTransitions(QList<DesignGallery::Entry>& entries) {
  // `entries` is captured by reference because this helper is used only during the call. The
  // stored builder outlives it and so keeps its own copy of `setup`.
  const auto lane = [&entries](const QString& state, LaneSetup setup) {
    entries.append({QStringLiteral("transition-junctions"),
                    state,
                    [setup] { return buildLane(QStringLiteral("transition-junctions"), setup); },
                    {}});
  };
  // "Far" is expressed by the default hoverX, which means no hover is sent to the lane at all.
  lane(QStringLiteral("empty-cut-pointer-far"), {});
  lane(QStringLiteral("empty-cut-pointer-near"), {69, std::nullopt, 0.6, 230, false});
  lane(QStringLiteral("empty-cut-edited"), {69, std::nullopt, 0.6, -1000, true});
  lane(QStringLiteral("dissolve-starved-badge"), {69, TimelineTransitionKind::crossDissolve, 0.6, -1000, false});
  // 1.4 s is 140 pixels wide, against 60 for the 0.6 s dissolve above. The next entry keeps this
  // length and lowers the lane to 50, so the height is what takes away the room for a title.
  lane(QStringLiteral("long-transition-titled"), {69, TimelineTransitionKind::dipToBlack, 1.4, -1000, false});
  lane(QStringLiteral("short-lane-no-title"), {50, TimelineTransitionKind::wipe, 1.4, -1000, false});
  // Here the pointer sits right on the cut at x = 200 while that same cut is being edited.
  lane(QStringLiteral("transition-edited"), {69, TimelineTransitionKind::filmDissolve, 1.2, 200, true});

  const auto card = [&entries](const QString& state, CardSetup setup) {
    entries.append({QStringLiteral("transition-editor-card"),
                    state,
                    [setup] { return buildCard(QStringLiteral("transition-editor-card"), setup); },
                    {}});
  };
  card(QStringLiteral("cross-dissolve-defaults"), {});
  CardSetup dip;
  dip.kind = TimelineTransitionKind::dipToBlack;
  dip.curve = TimelineTransitionCurve::easeInOut;
  dip.duration = 1.0;
  card(QStringLiteral("dip-to-black-shape"), dip);
  // The duration equals the 0.8 s handles on both sides, so it sits exactly at the limit. Neither
  // side is starved, so no plan is made and the case stays apart from the warnings below.
  CardSetup capped;
  capped.duration = 0.8;
  capped.handles = 0.8;
  card(QStringLiteral("capped-by-handles"), capped);
  // Both sides are starved, and this is the one card that fills in the handle availability as well
  // as allowing an overlap. The two entries after it remove these remedies step by step.
  CardSetup both;
  both.duration = 1.0;
  both.availability = {0.4, 0.25};
  both.starvedIncoming = 0.25;
  both.starvedOutgoing = 0.1;
  both.canMakeOverlap = true;
  card(QStringLiteral("warning-overlap-and-shorten"), both);
  CardSetup incomingOnly;
  incomingOnly.duration = 1.0;
  incomingOnly.starvedIncoming = 0.5;
  incomingOnly.canMakeOverlap = true;
  card(QStringLiteral("warning-overlap-only"), incomingOnly);
  // Only the outgoing side is starved, the availability keeps its default and the overlap callback
  // is empty, so there is nothing to offer.
  CardSetup stuck;
  stuck.duration = 1.0;
  stuck.starvedOutgoing = 0.5;
  card(QStringLiteral("warning-no-remedy"), stuck);

  const auto tile = [&entries](const QString& state, TimelineTransitionKind kind, bool selected, bool hovered) {
    entries.append(
        {QStringLiteral("transition-type-tile"), state,
         [kind, selected] {
           auto* tile = new TransitionTypeTile({kind, selected, {}});
           // A constant clock makes the tile's drawing independent of when it is rendered, so the
           // hovered, playing state comes out at the same moment each time.
           tile->setClock([] { return 0.84; });
           // 150 is the 178 pixel ground less its two margins of 14.
           tile->resize(150, tile->sizeHint().height());
           return onGround(QStringLiteral("transition-type-tile"), tile, 178);
         },
         hovered ? std::function<void(QWidget*)>([](QWidget* host) { hover(host->findChild<TransitionTypeTile*>()); })
                 : std::function<void(QWidget*)>()});
  };
  // Walks the shared list of kinds, so a kind added there gets a tile here, named by its stored
  // text.
  for (const TimelineTransitionKind kind : kAllTimelineTransitionKinds) {
    tile(toStoredText(kind), kind, false, false);
  }
  tile(QStringLiteral("selected"), TimelineTransitionKind::dipToWhite, true, false);
  tile(QStringLiteral("hovered-playing"), TimelineTransitionKind::wipe, false, true);

  // `dragTo` is a fraction of the slider's travel, from 0 at the left end to 1 at the right, not a
  // duration. Empty means no press is sent.
  const auto row = [&entries](const QString& state, double value, std::optional<double> dragTo, bool hovered) {
    entries.append(
        {QStringLiteral("transition-duration-row"), state,
         [value] {
           // The upper limit is 1.26 while the label shows it rounded to 1.3, so the "at-maximum"
           // entry has to pass 1.26.
           return onGround(
               QStringLiteral("transition-duration-row"),
               new TransitionDurationRow({Binding<double>::stored(value), 0.1, 1.26, 0.1, QStringLiteral("max 1.3s")}),
               320);
         },
         [dragTo, hovered](QWidget* host) {
           auto* row = host->findChild<TransitionDurationRow*>();
           // The size must be set before trackRect is read, because the event positions are worked
           // out from it. 292 is the 320 pixel ground less its margins.
           row->resize(292, 40);
           const QPointF at = row->trackRect().center();
           if (hovered) {
             QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(row, &move);
           }
           if (dragTo) {
             const QRectF track = row->trackRect();
             // The travel is inset by 9 pixels at each end. On a track 218 wide, 0.9 lands at 9 +
             // 0.9 * 200 = 189 pixels from its left edge.
             const QPointF to(track.left() + 9 + *dragTo * (track.width() - 18), track.center().y());
             // No release follows, so the row is left in the middle of the drag.
             QMouseEvent press(QEvent::MouseButtonPress, to, to, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(row, &press);
           }
         }});
  };
  row(QStringLiteral("idle"), 0.5, std::nullopt, false);
  row(QStringLiteral("hovered"), 0.5, std::nullopt, true);
  row(QStringLiteral("dragging-draft"), 0.5, 0.9, true);
  row(QStringLiteral("at-maximum"), 1.26, std::nullopt, false);

  const auto button = [&entries](const QString& state, TransitionWarningActionButton::Role role,
                                 std::optional<QString> image, bool disabled, bool hovered) {
    entries.append({QStringLiteral("transition-warning-button"), state,
                    [role, image, disabled] {
                      // The role also picks the title, so entries choose only the role, image and
                      // flags.
                      const bool warning = role == TransitionWarningActionButton::Role::warning;
                      return onGround(
                          QStringLiteral("transition-warning-button"),
                          new TransitionWarningActionButton(
                              {warning ? QStringLiteral("Shorten to 0.5s") : QStringLiteral("Make overlap"), image,
                               role, true, disabled, QStringLiteral("transition-warning-button"), QString(), [] {}}),
                          200);
                    },
                    hovered ? std::function<void(QWidget*)>(
                                  [](QWidget* host) { hover(host->findChild<TransitionWarningActionButton*>()); })
                            : std::function<void(QWidget*)>()});
  };
  using Role = TransitionWarningActionButton::Role;
  button(QStringLiteral("secondary"), Role::secondary, QStringLiteral("arrow.left.and.right"), false, false);
  button(QStringLiteral("secondary-hovered"), Role::secondary, QStringLiteral("arrow.left.and.right"), false, true);
  button(QStringLiteral("warning"), Role::warning, std::nullopt, false, false);
  button(QStringLiteral("warning-hovered"), Role::warning, std::nullopt, false, true);
  button(QStringLiteral("disabled"), Role::secondary, QStringLiteral("arrow.left.and.right"), true, false);
}

const bool transitionsRegistered =
    DesignGallery::addSection(QStringLiteral("41-timeline-transitions"), &addTransitions);

}  // namespace
}  // namespace vorn
