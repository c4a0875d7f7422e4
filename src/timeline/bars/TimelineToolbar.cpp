/*
 * Builds the timeline's toolbar row and keeps its buttons, popups and hover cards in step with the
 * editor. Model signals lead to one refresh that works out the button options from current state,
 * while moves and resizes lead to a measuring pass that stores button frames in panel coordinates.
 * Popups and guide cards are placed from those stored frames, so they stay shut until the button
 * has been laid out. Opening a popup or pressing the record button drops the guide card, and no
 * card appears while a popup or a running take is up. A caption run is marked by a flag from its
 * start to its finish callback.
 */
#include "timeline/bars/TimelineToolbar.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/FocusScope.h"
#include "design/overlay/OverlayHost.h"
#include "design/tokens/Palette.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineState.h"
#include "editor/TimelineVoiceOverSession.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/support/WorkIndicatorView.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"
#include "platform/WorkActivityRegistry.h"
#include "timeline/PreviewQualityPicker.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/panel/TimelineView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vorn {

namespace {

QColor toolbarAccent() { return Palette::accent(); }
QColor toolbarRed() { return Palette::danger(); }

// A 0.5-point rule in the border tone, `height` high, with insets either side.
class ToolbarDivider final : public QWidget {
 public:
  // The width is both insets plus one whole point for the hairline. Insets of 8 and 0 give a
  // widget 9 wide with its rule at x = 8; insets of 0 and 8 give the same width with the rule at x
  // = 0.
  ToolbarDivider(int height, int leading, int trailing, QWidget* parent) : QWidget(parent), m_leading(leading) {
    setFixedSize(leading + 1 + trailing, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(m_leading, 0, 0.5, height()), Palette::withOpacity(Palette::border(), 0.3));
  }

 private:
  int m_leading;
};

// The surface of a tool guide card: the raised fill in a 12-point rounded rectangle with a faint outline, sized
// to its content's height for the width it is given.
class ToolGuideCard final : public QWidget {
 public:
  ToolGuideCard(TimelineToolGuide guide, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeline-tool-guide-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_content = new TimelineToolGuidePopup(guide, this);
    column->addWidget(m_content);
  }
  TimelineToolGuidePopup* content() const { return m_content; }
  // Ignores the height of the frame, which toolGuideFrame leaves at 0, and asks the layout
  // instead, because the wrapped lines need more height the narrower the card is. Fractions are
  // cut off: an x of 10.7 becomes 10.
  void place(const QRectF& frame) {
    const int width = static_cast<int>(frame.width());
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry(static_cast<int>(frame.x()), static_cast<int>(frame.y()), width, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 0.25 is half the 0.5 pen, so the whole outline falls inside the widget and is
    // not clipped at its edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
    painter.fillPath(path, Palette::surfaceRaised());
    painter.setPen(QPen(Palette::withOpacity(Palette::textTertiary(), 0.55), 0.5));
    painter.drawPath(path);
  }

 private:
  TimelineToolGuidePopup* m_content;
};

// The card's two shadows, drawn by a sibling laid just under it that takes no pointer input, so the card's hit
// area stays its own rounded rectangle.
class ToolGuideCardShadow final : public QWidget {
 public:
  static constexpr int kMargin = 48;

  explicit ToolGuideCardShadow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  // Grows the card's rectangle by the margin on each side, since a widget cannot paint outside its
  // own bounds. A card at (20, 40) sized 200 by 100 gives a shadow widget at (-28, -8) sized 296
  // by 196.
  void follow(const QRect& card) { setGeometry(card.adjusted(-kMargin, -kMargin, kMargin, kMargin)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Undoes the growth made in follow, which brings back the card's own size, now at (48, 48) in
    // this widget.
    const QRectF shape = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    VornFoundation::SoftShadow::paint(painter, shape, 12, QColor(0, 0, 0, 115), 28, QPointF(0, 16));
    VornFoundation::SoftShadow::paint(painter, shape, 12, QColor(0, 0, 0, 82), 5, QPointF(0, 2));
  }
};

}  // namespace

// The top bar must already have a layout, as the toolbar adds itself to it. The buttons are built
// and the session is looked up before the closing refresh, which reads both.
TimelineToolbar::TimelineToolbar(TimelineView& panel, TimelineBarServices* services, Scheduler scheduler)
    : QWidget(panel.topBar()),
      m_panel(panel),
      m_state(panel.state()),
      m_services(services),
      m_scheduler(std::move(scheduler)) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-toolbar"));
  // Named for the screen reader, which hears the bar while the keyboard waits on it during a caption run.
  setAccessibleName(QStringLiteral("Timeline tools"));
  if (!m_scheduler) {
    // The timer has the toolbar as its context object, so Qt drops a pending job when the toolbar
    // is destroyed. A scheduler passed in by the caller need not do that, which is why the
    // scheduled job also checks for itself.
    m_scheduler = [this](std::chrono::milliseconds delay, std::function<void()> job) {
      QTimer::singleShot(delay, this, std::move(job));
    };
  }
  panel.topBar()->layout()->addWidget(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(0);
  m_leading = buildLeadingTools();
  // The side slots share what the transport leaves, whatever their content would like, so the transport stays
  // centred and a narrow bar cuts the side groups rather than growing past the panel.
  m_leading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(m_leading, 1);
  TransportControlsView::Options transport;
  transport.controlHeight = kToolSize;
  // Until the bar is laid out its width says nothing of the one it will have.
  transport.waitsForPresentation = true;
  m_transport = new TransportControlsView(m_state, services, transport, this);
  row->addSpacing(8);
  row->addWidget(m_transport, 0);
  QWidget* trailing = buildTrailingItems();
  trailing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(trailing, 1);
  // Just the leading tools are wrapped; the transport and the trailing items are left as they are.
  EditorReadOnlyInert::wrap(m_leading, EditorInertLevel::controls);

  VornFoundation::OverlayAttachment::Options popup;
  // Starts with empty options. The real ones are set by refreshCaptionPopup each time the popup's
  // flag changes.
  m_captionPopup = new VornFoundation::OverlayAttachment(std::move(popup), &m_panel);

  connect(&m_state, &TimelineState::selectedClipIDsChanged, this, &TimelineToolbar::refreshTools);
  connect(&m_state, &TimelineState::timelineChanged, this, &TimelineToolbar::refreshTools);
  connect(&m_state, &TimelineState::snapEnabledChanged, this, &TimelineToolbar::refreshTools);
  if (services) {
    // Progress of a caption run arrives through this signal, so the loading ring on the button
    // moves without a timer here.
    if (WorkActivityRegistry* work = services->workActivity())
      connect(work, &WorkActivityRegistry::itemsChanged, this, &TimelineToolbar::refreshTools);
  }
  watchSession();
  // The guide card is a child of the panel and is placed by the panel's width, so it has to follow
  // the panel's resizes as well as the button's.
  m_panel.installEventFilter(this);
  refreshTools();
}

// A job still waiting in the scheduler finds its task cancelled.
TimelineToolbar::~TimelineToolbar() { cancelToolGuideDismiss(); }

// The limit itself counts as regular: only a width below kCompactWidth is compact.
TransportControlsPresentation TimelineToolbar::presentationFor(double barWidth) {
  return barWidth < kCompactWidth ? TransportControlsPresentation::compact : TransportControlsPresentation::regular;
}

// Centres the card under the button and then holds it inside the container by the edge margin.
// Supposing a margin of 10 and a maximum width of 280, a button centred at x = 30 in a container
// 600 wide gives w = 280 and right = 310; the centred x of -110 is raised to 10. The height is
// left at 0 for the card to work out.
QRectF TimelineToolbar::toolGuideFrame(const QRectF& anchor, double containerWidth) {
  // The inner maximum keeps the width from going negative in a container narrower than both
  // margins.
  const double w = std::min(std::max(containerWidth - 2 * kGuideEdgeMargin, 0.0), kGuideMaxWidth);
  // Never less than the margin, so in a container too narrow for the card the left edge takes
  // precedence.
  const double right = std::max(containerWidth - kGuideEdgeMargin - w, kGuideEdgeMargin);
  const double x = std::min(right, std::max(anchor.center().x() - w / 2, kGuideEdgeMargin));
  return QRectF(x, anchor.bottom() + kGuideGap, w, 0);
}

// measureAnchors stores an empty rectangle for a button that is not visible, and this turns it
// away.
bool TimelineToolbar::isUsableAnchor(const QRectF& anchor) { return anchor.width() > 0 && anchor.height() > 0; }

// ---- Building ------------------------------------------------------------------------------------------------

QWidget* TimelineToolbar::buildLeadingTools() {
  auto* group = new QWidget(this);
  group->setObjectName(QStringLiteral("timeline-toolbar-leading-tools"));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Makes one button and appends it to the row, so the order of the calls below is the order on
  // screen. The event filter is what feeds both the anchor measuring and the hover cards.
  const auto tool = [&](const char* symbol, double glyphSize, const QString& label, const char* identifier, QColor tint,
                        std::function<void()> action) {
    VornFoundation::GlyphButtonOptions options;
    options.systemImage = QString::fromLatin1(symbol);
    options.size = kToolSize;
    options.glyphSize = glyphSize;
    // Of the sizes used below, 13 gives the medium weight and 11 the regular one.
    options.weight = glyphSize > 12 ? VornTypography::Weight::medium : VornTypography::Weight::regular;
    options.activeTint = tint;
    options.accessibilityLabel = label;
    options.accessibilityIdentifier = QString::fromLatin1(identifier);
    options.action = std::move(action);
    auto* button = new VornFoundation::GlyphButton(std::move(options), group);
    button->setToolTip(label);
    button->installEventFilter(this);
    row->addWidget(button);
    return button;
  };
  m_addTrack =
      tool("plus", 11, "Add Track", "timeline-add-track-button", toolbarAccent(), [this] { toggleAddTrackPopup(); });
  m_addText = tool("textformat", 11, "Add Text", "timeline-add-text-button", toolbarAccent(),
                   [this] { addTextClipAtPlayhead(); });
  m_recordVoiceOver = tool("mic", 11, "Record Voice Over", "timeline-record-voiceover-button", toolbarRed(),
                           [this] { toggleVoiceOverTake(); });
  row->addWidget(new ToolbarDivider(12, 0, 0, group));
  m_captions = tool("captions.bubble", 11, "Generate Captions", "captions.generate", toolbarAccent(),
                    [this] { toggleCaptionLanguagePopup(); });
  const QString blade =
      QStringLiteral("Split at Playhead (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_B));
  const QString snap = QStringLiteral("Toggle Snap (N) \u2014 hold %1 during a drag to bypass")
                           .arg(PlatformText::modifier(Qt::ControlModifier));
  m_blade = tool("scissors", 13, blade, "timeline-blade-tool-button", toolbarAccent(),
                 [this] { m_state.splitSelectedClipsAtPlayhead(); });
  m_snap = tool("point.topleft.down.to.point.bottomright.curvepath", 13, snap, "timeline-snap-tool-button",
                toolbarAccent(), [this] { m_state.setSnapEnabled(!m_state.snapEnabled()); });
  // Takes up the spare width, which pushes the last divider to the group's right edge, next to the
  // transport.
  row->addStretch(1);
  row->addWidget(new ToolbarDivider(18, 8, 0, group));
  return group;
}

QWidget* TimelineToolbar::buildTrailingItems() {
  auto* group = new QWidget(this);
  group->setObjectName(QStringLiteral("timeline-toolbar-trailing-items"));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Pushes the items to the right end of the bar.
  row->addStretch(1);
  row->addWidget(new ToolbarDivider(12, 0, 8, group));
  row->addWidget(new PreviewQualityPicker(m_services ? m_services->previewQualityService() : nullptr, group));
  row->addSpacing(8);
  // The indicator needs a registry to read, so without one it is left out altogether.
  WorkActivityRegistry* work = m_services ? m_services->workActivity() : nullptr;
  if (work) row->addWidget(new WorkIndicatorView(work, group));
  return group;
}

// The session is looked up once, when the toolbar is built. With none, the record button only
// closes an open guide card.
void TimelineToolbar::watchSession() {
  m_session = m_services ? m_services->voiceOverSession() : nullptr;
  if (m_session) connect(m_session, &TimelineVoiceOverSession::phaseChanged, this, &TimelineToolbar::refreshTools);
}

// ---- Anchors -------------------------------------------------------------------------------------------------

bool TimelineToolbar::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The filter sits on the panel, the tool buttons and the guide card. It only observes: each
  // event is passed on to the base class.
  if (watched == &m_panel) {
    if (type == QEvent::Resize) placeToolGuideCard();
    return QWidget::eventFilter(watched, event);
  }
  if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
    // Placing the card sends move and resize events of the card back through here. That ends by
    // itself, because the second placement computes the same geometry and Qt sends no event for an
    // unchanged one.
    measureAnchors();
  } else if (type == QEvent::Enter || type == QEvent::Leave) {
    // The Add Track button is filtered too but matches no guide, so hovering it shows no card.
    for (TimelineToolGuide guide : TimelineToolGuides::all()) {
      if (toolButton(guide) != watched) continue;
      if (type == QEvent::Enter)
        showToolGuide(guide);
      else
        scheduleToolGuideDismiss(guide);
    }
    // The card counts as part of its button's hover area. Leaving the button starts the dismissal,
    // and entering the card calls it off, so the pointer can cross the gap between them.
    if (m_card && watched == m_card && m_activeToolGuide)
      handleToolGuideCardHover(type == QEvent::Enter, *m_activeToolGuide);
  }
  return QWidget::eventFilter(watched, event);
}

void TimelineToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // True when the controls were swapped for the other presentation; then the layouts are redone
  // before the anchors are measured, or the frames would describe the old arrangement.
  if (m_transport->setPresentation(presentationFor(width()))) {
    // Laid out again now rather than at the next turn of the event loop, so that nothing (a grab, a paint) sees
    // the new controls squeezed into the room of the old ones.
    m_transport->layout()->activate();
    m_transport->updateGeometry();
    layout()->activate();
  }
  measureAnchors();
}

void TimelineToolbar::measureAnchors() {
  // Frames in the panel's coordinates, where the popups and the guide card are placed; a button that has never
  // been laid out reports nothing.
  const auto frameOf = [this](QWidget* button) -> QRectF {
    if (!button->isVisible()) return {};
    return QRectF(button->mapTo(&m_panel, QPoint(0, 0)), button->size());
  };
  m_panel.setAddTrackAnchor(frameOf(m_addTrack));
  m_captionsAnchor = frameOf(m_captions);
  // Has to run before the next line, which reads the record button's frame out of the map filled
  // here.
  for (TimelineToolGuide guide : TimelineToolGuides::all()) setToolGuideAnchor(guide, frameOf(toolButton(guide)));
  m_panel.setRecordVoiceOverAnchor(m_toolGuideAnchors.value(TimelineToolGuide::recordVoiceOver));
}

void TimelineToolbar::setToolGuideAnchor(TimelineToolGuide guide, const QRectF& anchor) {
  m_toolGuideAnchors.insert(guide, anchor);
  // A shown card follows its button. With no active guide the optional is empty and equals no
  // guide, so nothing is placed.
  if (m_activeToolGuide == guide) placeToolGuideCard();
}

// The one link between a guide and its button. Hover matching and anchor measuring both go through
// it.
VornFoundation::GlyphButton* TimelineToolbar::toolButton(TimelineToolGuide guide) const {
  switch (guide) {
    case TimelineToolGuide::blade:
      return m_blade;
    case TimelineToolGuide::snap:
      return m_snap;
    case TimelineToolGuide::addText:
      return m_addText;
    case TimelineToolGuide::recordVoiceOver:
      return m_recordVoiceOver;
    case TimelineToolGuide::generateCaptions:
      return m_captions;
  }
  return nullptr;
}

// ---- Tools ---------------------------------------------------------------------------------------------------

void TimelineToolbar::toggleAddTrackPopup() {
  cancelToolGuideDismiss();
  setActiveToolGuide(std::nullopt);
  if (m_panel.isAddTrackPopupShown()) {
    m_panel.setAddTrackPopupShown(false);
    qCInfo(logEditor) << "Timeline add track popup closed";
    return;
  }
  if (!isUsableAnchor(m_panel.addTrackAnchor())) {
    qCInfo(logEditor) << "Timeline add track popup anchor unavailable";
    return;
  }
  setCaptionLanguagePopupShown(false);
  m_panel.setAddTrackPopupShown(true);
  qCInfo(logEditor) << "Timeline add track popup opened";
}

// Mirrors the add-track toggle: close if open, give up without a usable anchor, otherwise close
// the other popup and open this one.
void TimelineToolbar::toggleCaptionLanguagePopup() {
  cancelToolGuideDismiss();
  setActiveToolGuide(std::nullopt);
  if (m_showCaptionLanguagePopup) {
    setCaptionLanguagePopupShown(false);
    return;
  }
  if (!isUsableAnchor(m_captionsAnchor)) {
    qCInfo(logEditor) << "Timeline caption language popup anchor unavailable";
    return;
  }
  m_panel.setAddTrackPopupShown(false);
  setCaptionLanguagePopupShown(true);
}

void TimelineToolbar::addTextClipAtPlayhead() { m_state.addTextClip(std::nullopt, QStringLiteral("Title")); }

void TimelineToolbar::toggleVoiceOverTake() {
  // The take's popover opens over the button: the explanation card goes at once, as for the other popups.
  cancelToolGuideDismiss();
  setActiveToolGuide(std::nullopt);
  if (!m_session) return;
  // One button covers the whole take, and the phase picks the meaning of a press. A denied
  // permission is treated like idle, so pressing again makes another attempt. While a take is
  // finishing the press is ignored.
  switch (m_session->phase()) {
    case TimelineVoiceOverSession::Phase::idle:
    case TimelineVoiceOverSession::Phase::permissionDenied:
      m_session->beginTake(3);
      break;
    case TimelineVoiceOverSession::Phase::countingIn:
      m_session->cancel();
      break;
    case TimelineVoiceOverSession::Phase::recording:
      m_session->finish({});
      break;
    case TimelineVoiceOverSession::Phase::finishing:
      break;
  }
}

// Works from current state and not from the signal that called it, so it can be called at any time
// and repeated without harm.
void TimelineToolbar::refreshTools() {
  const auto update = [](VornFoundation::GlyphButton* button,
                         const std::function<void(VornFoundation::GlyphButtonOptions&)>& change) {
    // Takes the button's present options, changes some fields and writes the set back, so fields
    // not named by the change, such as the action and the size, are kept.
    VornFoundation::GlyphButtonOptions options = button->options();
    change(options);
    button->setOptions(std::move(options));
  };
  const bool busy = m_session && m_session->isActive();
  update(m_recordVoiceOver, [busy](VornFoundation::GlyphButtonOptions& options) {
    options.isActive = busy;
    options.accessibilityLabel = busy ? QStringLiteral("Stop Recording") : QStringLiteral("Record Voice Over");
    options.accessibilityIdentifier = QStringLiteral("timeline-record-voiceover-button");
  });
  // The tooltip is set apart from the options, so it has to be brought in line with the new label
  // here.
  m_recordVoiceOver->setToolTip(m_recordVoiceOver->options().accessibilityLabel);
  const bool captionable = GenerateCaptionsCommand::canGenerate(m_state.selectedClipIDs(), m_state.timeline());
  const bool generating = m_isGeneratingCaptions;
  // Empty while a run has no matching work item; the button then shows as loading without a
  // fraction.
  const std::optional<double> progress = generating ? captionGenerationProgress() : std::nullopt;
  update(m_captions, [&](VornFoundation::GlyphButtonOptions& options) {
    // Disabled during a run as well as for an unsuitable selection, so the button cannot open the
    // language popup mid-run.
    options.isEnabled = !generating && captionable;
    options.isLoading = generating;
    options.loadingFraction = progress;
  });
  const bool snapping = m_state.snapEnabled();
  update(m_snap, [snapping](VornFoundation::GlyphButtonOptions& options) { options.isActive = snapping; });
}

// ---- Caption generation --------------------------------------------------------------------------------------

void TimelineToolbar::setCaptionLanguagePopupShown(bool shown) {
  // Also ends the round trip through the binding: a dismissal by the overlay calls this setter,
  // which sets new options, and a repeated call with the same value stops here.
  if (m_showCaptionLanguagePopup == shown) return;
  m_showCaptionLanguagePopup = shown;
  refreshCaptionPopup();
}

void TimelineToolbar::refreshCaptionPopup() {
  VornFoundation::OverlayAttachment::Options options;
  // The overlay reads and writes the toolbar's own flag through this pair, so there is no second
  // copy of the shown state to keep in step.
  options.isPresented =
      VornFoundation::Binding<bool>([this] { return m_showCaptionLanguagePopup; },
                                    [this](const bool& shown) { setCaptionLanguagePopupShown(shown); });
  options.anchor = m_captionsAnchor;
  options.placement = VornFoundation::OverlayPlacement::below;
  options.gap = 8;
  options.dismissal = {VornFoundation::OverlayInteractionMode::transient, true};
  options.holdsKeyboard = true;
  QPointer<TimelineToolbar> self(this);
  // Runs when the overlay wants its content, which may be after the toolbar is gone; it then still
  // returns a widget, only an empty one.
  options.content = [self]() -> QWidget* {
    if (!self) return new QWidget;
    const auto onGenerate = [self](const QString& locale) {
      if (!self) return;
      // The run starts while the popover still has the keyboard, which it would give back to the button the run
      // then takes out of use: the keyboard goes where it waits for the run in one move, told once.
      VornFoundation::OverlayHost* popover = self->m_captionPopup->host();
      // Whether the popover holds the keyboard is read before it is closed, as closing would lose
      // the answer.
      self->beginCaptionGeneration(locale, popover && VornFoundation::FocusScope::holdsFocus(popover));
      // Checked again because the run just started goes through outside code that may have
      // destroyed the toolbar.
      if (self) self->setCaptionLanguagePopupShown(false);
    };
    const auto onCancel = [self] {
      if (self) self->setCaptionLanguagePopupShown(false);
    };
    if (self->m_services) return self->m_services->makeCaptionLanguageChooser(onGenerate, onCancel);
    // Lives for this call only, so the chooser it makes must not keep a pointer to it.
    TimelineBarServices standard;
    return standard.makeCaptionLanguageChooser(onGenerate, onCancel);
  };
  m_captionPopup->setOptions(std::move(options));
}

// Passes false because no popover is involved; a keyboard focus on the button itself is still
// noticed further on.
void TimelineToolbar::startCaptionGeneration(const QString& locale) { beginCaptionGeneration(locale, false); }

void TimelineToolbar::beginCaptionGeneration(const QString& locale, bool keyboardIsTheButtons) {
  // One run at a time: a second request is dropped until the finish callback clears the flag, and
  // the saved language is left untouched.
  if (m_isGeneratingCaptions) return;
  // Saved before the run starts, so the choice is remembered whatever the run's outcome.
  QSettings().setValue(kCaptionLanguageKey, locale);
  m_isGeneratingCaptions = true;
  // The button is out of use for the run. Disabled with the keyboard on it, Qt would move the keyboard on to the
  // next tool, Split at Playhead, whose Space splits the clip. The keyboard waits on the bar itself, which acts on
  // no key of its own, and is back on the button when the run ends.
  m_captionsKeyboardWaits = keyboardIsTheButtons || m_captions->hasFocus();
  // Has to happen before the refresh below, which disables the button.
  if (m_captions->hasFocus()) setFocus(Qt::OtherFocusReason);
  refreshTools();
  // The command may outlive this bar (the editor closes mid-run): its end must not reach a destroyed toolbar.
  QPointer<TimelineToolbar> self(this);
  const auto finished = [self] {
    if (!self) return;
    self->m_isGeneratingCaptions = false;
    // The refresh comes before the focus test because it decides whether the button is enabled
    // again. If the selection changed during the run and no longer suits captions, the button
    // stays disabled and the keyboard stays on the bar. The waiting flag is cleared in either
    // case.
    self->refreshTools();
    // Only while nobody moved the keyboard on during the run.
    if (std::exchange(self->m_captionsKeyboardWaits, false) && self->hasFocus() && self->m_captions->isEnabled())
      self->m_captions->setFocus(Qt::OtherFocusReason);
  };
  // The callback may already have run when this returns, and without services it surely has. That
  // is why the flag and the toolbar itself are checked again below instead of being taken for
  // granted.
  if (m_services)
    m_services->generateCaptions(locale, finished);
  else
    finished();
  // The keyboard still in the popover waits on the bar only for a run that goes on: one over already leaves the
  // button in use, and the popover gives the keyboard back to it.
  if (self && m_isGeneratingCaptions && m_captionsKeyboardWaits && !hasFocus()) setFocus(Qt::OtherFocusReason);
}

std::optional<double> TimelineToolbar::captionGenerationProgress() const {
  WorkActivityRegistry* work = m_services ? m_services->workActivity() : nullptr;
  if (!work) return std::nullopt;
  for (const WorkActivityRegistry::Item& item : work->items()) {
    // The first item with this label supplies the fraction. The work has to be registered under
    // exactly kCaptionWorkLabel, or the button shows no progress.
    if (item.label == kCaptionWorkLabel) return item.fraction;
  }
  return std::nullopt;
}

// ---- Tool guides ---------------------------------------------------------------------------------------------

void TimelineToolbar::showToolGuide(TimelineToolGuide guide) {
  if (m_panel.isAddTrackPopupShown() || m_showCaptionLanguagePopup) return;
  // Nor over the recorder's popover while a take counts in, records or finishes.
  if (m_session && m_session->phase() != TimelineVoiceOverSession::Phase::idle &&
      m_session->phase() != TimelineVoiceOverSession::Phase::permissionDenied) {
    return;
  }
  if (!isUsableAnchor(m_toolGuideAnchors.value(guide))) return;
  // Needed even when this guide is already up: setActiveToolGuide returns early for the same
  // guide, so without this line a pointer that left and came back would still lose the card.
  cancelToolGuideDismiss();
  setActiveToolGuide(guide, true);
}

void TimelineToolbar::scheduleToolGuideDismiss(TimelineToolGuide guide) {
  // Leaving a button whose card is not shown does nothing, and a dismissal already pending is not
  // started over.
  if (m_activeToolGuide != guide || m_dismissTask) return;
  // Shared between the toolbar and the job, since the scheduler offers no way to take a job back;
  // cancelling marks the task and the job finds the mark when it runs.
  auto task = std::make_shared<DismissTask>();
  m_dismissTask = task;
  QPointer<TimelineToolbar> self(this);
  m_scheduler(kGuideDismissDelay, [self, task, guide] {
    if (!self) return;
    // The guide is compared too, so a late job cannot close a card that has since changed to
    // another tool.
    if (!task->cancelled && self->m_activeToolGuide == guide) self->setActiveToolGuide(std::nullopt, true);
    // Clears the member only if it still holds this job's task. Leave the button (task 1), enter
    // the card (task 1 cancelled), leave the card (task 2): when job 1 runs it does nothing and
    // task 2 stays pending.
    if (self->m_dismissTask == task) self->m_dismissTask.reset();
  });
}

void TimelineToolbar::handleToolGuideCardHover(bool hovering, TimelineToolGuide guide) {
  if (hovering)
    cancelToolGuideDismiss();
  else
    scheduleToolGuideDismiss(guide);
}

// Does nothing when no dismissal is pending, so callers need not check. Resetting the member lets
// a new dismissal be scheduled at once, even though the old job has yet to run.
void TimelineToolbar::cancelToolGuideDismiss() {
  if (!m_dismissTask) return;
  m_dismissTask->cancelled = true;
  m_dismissTask.reset();
}

// Each change of guide throws the old card and shadow away and builds new ones; the same guide
// again changes nothing.
void TimelineToolbar::setActiveToolGuide(std::optional<TimelineToolGuide> guide, bool animated) {
  if (m_activeToolGuide == guide) return;
  m_activeToolGuide = guide;
  for (QWidget* old : {m_card.data(), m_cardShadow.data()}) {
    if (!old) continue;
    // The leaving card takes no more hovers while it fades out.
    old->removeEventFilter(this);
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fades only when no card follows. Moving from one tool to another replaces the card straight
    // away, so two cards never overlap in mid-fade.
    if (animated && !guide) {
      QPointer<QWidget> fading(old);
      VornFoundation::playPresence(old, false, VornFoundation::PresenceTransition::fade(), kGuideHideMilliseconds,
                                   [fading] {
                                     if (fading) fading->deleteLater();
                                   });
    } else {
      // Deferred so that the widget outlives any event still being delivered to it.
      old->deleteLater();
    }
  }
  // Dropped at once although the old widgets may still be fading, so that placing and hover
  // handling deal with the new card alone.
  m_card = nullptr;
  m_cardShadow = nullptr;
  if (!guide) return;
  auto* shadow = new ToolGuideCardShadow(&m_panel);
  m_cardShadow = shadow;
  auto* card = new ToolGuideCard(*guide, &m_panel);
  card->installEventFilter(this);
  m_card = card;
  // Placed while still hidden, so the card first appears at its final position and size.
  placeToolGuideCard();
  shadow->show();
  // The shadow is raised first and the card after it, which puts the card on top of its shadow and
  // both above the panel's other children.
  shadow->raise();
  card->show();
  card->raise();
  if (animated) {
    VornFoundation::playPresence(shadow, true, VornFoundation::PresenceTransition::fade(), kGuideShowMilliseconds);
    VornFoundation::playPresence(card, true, VornFoundation::PresenceTransition::fade(), kGuideShowMilliseconds);
  }
}

void TimelineToolbar::placeToolGuideCard() {
  // The cast relies on setActiveToolGuide, which stores a ToolGuideCard in this member and nothing
  // else; the shadow's cast below rests on the same rule.
  auto* card = static_cast<ToolGuideCard*>(m_card.data());
  if (!card || !m_activeToolGuide) return;
  // The shadow is moved after the card because it copies the card's final geometry, height
  // included.
  card->place(toolGuideFrame(m_toolGuideAnchors.value(*m_activeToolGuide), m_panel.width()));
  if (auto* shadow = static_cast<ToolGuideCardShadow*>(m_cardShadow.data())) shadow->follow(card->geometry());
}

}  // namespace vorn
