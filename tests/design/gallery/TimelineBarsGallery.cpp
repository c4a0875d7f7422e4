// The timeline's bars: the top bar wide and narrow, while playing, shuttling, generating captions, read-only and
// with a guide card, the transport's overflow menu and every guide card, also narrow.
#include "DesignGallery.h"
#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"
#include "editor/TimelineState.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "platform/WorkActivityRegistry.h"
#include "support/TestUuid.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/bars/TimelineToolGuide.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/bars/TransportControlsView.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

namespace vorn {
namespace {

// Answers preview requests with nullopt before returning, so no row is left waiting for a load,
// and reports no asset as missing. Being a QObject as well lets the host own it through the parent
// pointer.
class BarsGalleryRows final : public QObject, public TrackRowServices {
 public:
  explicit BarsGalleryRows(QObject* parent) : QObject(parent) {}
  std::optional<QUrl> assetURL(const QUuid&) override { return std::nullopt; }
  const Asset* asset(const QUuid&) const override { return nullptr; }
  bool isAssetMissing(const QUuid&) const override { return false; }
  void requestEnvelope(const QUrl&, int, QObject*, EnvelopeReply reply) override { reply(std::nullopt); }
  void requestFrames(const QUrl&, double, double, double, QObject*, FramesReply reply) override { reply(std::nullopt); }
};

// An editor that has running work and plays nothing.
class BarsGalleryServices final : public TimelineBarServices {
 public:
  using TimelineBarServices::TimelineBarServices;
  // Points into this object, so the registry is valid for as long as the services are.
  WorkActivityRegistry* workActivity() override { return &work; }
  // Stores the callback without calling it, which keeps a caption run that was started in the
  // gallery from finishing before the picture is taken.
  void generateCaptions(const QString&, std::function<void()> finished) override { pending = std::move(finished); }
  WorkActivityRegistry work;
  std::function<void()> pending;
  // Keeps the ticket alive after the adjusting lambda returns. It is declared after the registry,
  // so it is destroyed before the registry that issued it.
  std::shared_ptr<WorkTicket> ticket;
};

QUuid barsGalleryID(int n) { return test::uuid(n, {.fourth = 0x8640}); }

// The captions case selects the clip by barsGalleryID(1), so that number must stay with the clip.
// The second track has no clips, and the clip's 42.5 s equal its source's, so it is untrimmed.
Timeline barsGalleryTimeline() {
  Clip clip;
  clip.id = barsGalleryID(1);
  clip.name = QStringLiteral("Interview");
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::video;
  clip.duration = 42.5;
  clip.sourceDuration = 42.5;
  Track track;
  track.id = barsGalleryID(2);
  track.name = QStringLiteral("VIDEO 1");
  track.clips = {clip};
  Track audio;
  audio.id = barsGalleryID(3);
  audio.name = QStringLiteral("AUDIO 1");
  audio.type = Track::TrackType::audio;
  Timeline timeline;
  timeline.tracks = {track, audio};
  return timeline;
}

// The panel's top part: the top bar with room below it for a guide card; `adjust` sets up the pictured case.
QWidget* buildBars(int width, std::function<void(TimelineState&, TimelineToolbar&, BarsGalleryServices&)> adjust = {},
                   int height = 200) {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("timeline-top-bar"));
  host->setFixedSize(width, height);
  auto* state = new TimelineState(barsGalleryTimeline());
  auto* rows = new BarsGalleryRows(host);
  auto* services = new BarsGalleryServices(host);
  auto* view = new TimelineView(*state, *rows, false, false, host);
  // The view and toolbar work on the state by reference, so it must outlive them. It has no parent
  // and is deleted once the host's children are gone; parenting it to the host would tie its end
  // to the order of the child list.
  DesignGallery::afterChildren(host, [state] { delete state; });
  view->setGeometry(0, 0, width, height);
  auto* toolbar = new TimelineToolbar(*view, services);
  // Shown before adjust runs, so the adjustment acts on a bar that is already visible and laid
  // out, and fades it triggers are already under way for the loop below.
  host->show();
  if (adjust) adjust(*state, *toolbar, *services);
  for (QVariantAnimation* fade : host->findChildren<QVariantAnimation*>()) {
    // Jumps a running fade to its end value: one lasting 200 ms is set to 200. Stopped animations
    // are left alone, since setting their time would change a value that has settled. An endless
    // animation reports -1, which Qt clamps to 0, its first value.
    if (fade->state() == QAbstractAnimation::Running) fade->setCurrentTime(fade->totalDuration());
  }
  return host;
}

// A guide card as the toolbar draws it, `width` wide.
QWidget* buildGuideCard(TimelineToolGuide guide, int width) {
  class CardHost final : public QWidget {
   public:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      // The 0.5 px pen is centred on the path, so an inset of 0.25 puts the stroke between 0 and
      // 0.5 px from the edge. Without the inset its outer half would be clipped.
      path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
      painter.fillPath(path, Palette::srgb(0.176, 0.169, 0.161));
      painter.setPen(QPen(Palette::srgb(0.510, 0.478, 0.447, 0.55), 0.5));
      painter.drawPath(path);
    }
  };
  auto* host = new CardHost;
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  auto* popup = new TimelineToolGuidePopup(guide, host);
  column->addWidget(popup);
  // The host takes over the popup's object name, as it is the widget handed to the gallery.
  host->setObjectName(popup->objectName());
  host->setFixedWidth(width);
  // Asked after the popup is in the layout, as the height follows from how its content wraps at
  // this width. A box layout answers -1 when nothing in it has a height for width, so the popup
  // has to provide one.
  host->setFixedHeight(column->heightForWidth(width));
  return host;
}

void addTimelineBars(QList<DesignGallery::Entry>& entries) {
  const auto add = [&entries](const char* state, std::function<QWidget*()> build) {
    entries.append({QStringLiteral("timeline-top-bar"), QString::fromLatin1(state), std::move(build), {}});
  };
  // The cases without a guide card pass a height of 130; the guide cases below keep the default
  // 200, which leaves room for the card under the bar.
  add("regular", [] { return buildBars(1200, {}, 130); });
  add("compact", [] { return buildBars(860, {}, 130); });
  add("playing-and-shuttling", [] {
    return buildBars(
        1200,
        [](TimelineState& state, TimelineToolbar&, BarsGalleryServices&) {
          // The playhead at 12.5 s falls inside the 42.5 s clip. Playing and shuttling are set on
          // the state itself, so the picture needs no real playback.
          state.setPlayheadTime(12.5);
          state.setShuttleSpeed(4);
          state.setPlaying(true);
          state.setShuttleBadgeVisible(true);
          state.setLooping(true);
        },
        130);
  });
  add("generating-captions", [] {
    return buildBars(
        1200,
        [](TimelineState& state, TimelineToolbar& toolbar, BarsGalleryServices& services) {
          state.setSelectedClipIDs({barsGalleryID(1)});
          toolbar.startCaptionGeneration(QStringLiteral("en-US"));
          // Held by the services, not by a local, which would release the ticket when this lambda
          // ends and before the bar is drawn.
          services.ticket = services.work.begin(QStringLiteral("Generating Captions"), 0.5);
        },
        130);
  });
  add("read-only", [] {
    return buildBars(
        1200,
        [](TimelineState&, TimelineToolbar& toolbar, BarsGalleryServices&) {
          // Sets the value two widgets above the toolbar, so both levels must exist. Moving the
          // toolbar to another depth changes which widget carries the read-only flag.
          VornFoundation::ViewEnvironment::set(toolbar.parentWidget()->parentWidget(),
                                               EditorEnvironment::isEditorReadOnly, true);
        },
        130);
  });
  for (TimelineToolGuide guide : TimelineToolGuides::all()) {
    const QString name = QStringLiteral("guide-") + TimelineToolGuides::rawValue(guide);
    // The prefix keeps these names apart from the plain states that share the same object name.
    // The guide is captured by value because the loop variable is gone when the builder runs.
    entries.append({QStringLiteral("timeline-top-bar"),
                    name,
                    [guide] {
                      return buildBars(1200, [guide](TimelineState&, TimelineToolbar& toolbar, BarsGalleryServices&) {
                        toolbar.showToolGuide(guide);
                      });
                    },
                    {}});
  }
  entries.append({QStringLiteral("timeline-transport-overflow-menu"),
                  QStringLiteral("looping"),
                  [] {
                    auto* state = new TimelineState(barsGalleryTimeline());
                    state->setLooping(true);
                    TransportControlsView::Options options;
                    options.presentation = TransportControlsPresentation::compact;
                    auto* transport = new TransportControlsView(*state, nullptr, options);
                    QWidget* menu = transport->makeOverflowMenu();
                    // The menu is the picture here and has no host to own its helpers, so its
                    // destruction frees them. The transport goes first because it was built on the
                    // state.
                    QObject::connect(menu, &QObject::destroyed, [transport, state] {
                      delete transport;
                      delete state;
                    });
                    return menu;
                  },
                  {}});
  for (TimelineToolGuide guide : TimelineToolGuides::all()) {
    entries.append({QStringLiteral("timeline-tool-guide-card"),
                    TimelineToolGuides::rawValue(guide),
                    [guide] { return buildGuideCard(guide, 304); },
                    {}});
  }
  // At 180 px instead of 304 the text has to wrap more, and buildGuideCard works out the height
  // for this width. The "narrow-" prefix keeps the name distinct from the same guide's regular
  // entry.
  entries.append({QStringLiteral("timeline-tool-guide-card"),
                  QStringLiteral("narrow-recordVoiceOver"),
                  [] { return buildGuideCard(TimelineToolGuide::recordVoiceOver, 180); },
                  {}});
}

// Registers the section as a side effect of initialising the constant; the builders themselves run
// later, when the gallery calls them.
const bool timelineBarsRegistered = DesignGallery::addSection(QStringLiteral("64-timeline-bars"), &addTimelineBars);

}  // namespace
}  // namespace vorn
