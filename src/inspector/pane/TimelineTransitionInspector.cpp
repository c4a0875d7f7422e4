/*
 * Builds what the inspector shows for a transition being edited: a header with its names and time,
 * a scrolling card around the transition editor, and the quiet remove button. The header and the
 * card are given a selection, which names a track and two clips, and not the transition itself;
 * the header looks the rest up again whenever the timeline changes. The card watches the editor's
 * rebuilds and scrolls to a warning that has newly appeared. Closing and removing both end by
 * clearing the editing transition in the timeline state.
 */
#include "inspector/pane/TimelineTransitionInspector.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/DarkLook.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "render/preview/TransitionFrameRenderer.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/transitions/TimelineTransitionEditor.h"
#include "timeline/transitions/TransitionEditorOverlay.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

namespace {

// Plain text is forced because clip and track names are user data: with automatic detection a name
// that looks like markup would be rendered as such. The colour goes through a copy of the palette,
// which takes effect only once it is set back on the label.
QLabel* transitionHeaderLabel(const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(role.font());
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The fallback serves two cases, a clip that is no longer on the track and a clip with an empty
// name.
QString transitionClipName(const Track& track, const QUuid& id, const QString& fallback) {
  for (const Clip& clip : track.clips) {
    if (clip.id == id) return clip.name.isEmpty() ? fallback : clip.name;
  }
  return fallback;
}

constexpr double kLocationRole = 10.5;

}  // namespace

// Fills in placeholders first and replaces them as the lookups succeed, so a selection whose
// track, clips or transition are gone still gives a complete text. Without the track, the time
// comes from the selection itself.
TimelineTransitionDescription TimelineTransitionDescription::of(const TimelineState& timelineState,
                                                                const TimelineTransitionEditSelection& selection) {
  TimelineTransitionDescription description;
  description.title = QStringLiteral("Transition");
  description.outgoingName = QStringLiteral("Outgoing clip");
  description.incomingName = QStringLiteral("Incoming clip");
  description.trackName = QStringLiteral("Timeline").toUpper();
  // Two fixed decimals with a point in every locale: 4.5 becomes "4.50s".
  description.timeText = QString::number(selection.time, 'f', 2) + QLatin1Char('s');
  const Track* track = timelineState.timeline().findTrack(selection.trackID);
  if (!track) return description;
  // The pair is ordered: a transition from A to B does not match a selection from B to A. If none
  // matches, the generic title stays.
  for (const TimelineTransition& transition : track->transitions) {
    if (transition.fromClipID == selection.fromClipID && transition.toClipID == selection.toClipID) {
      description.title = transitionKindTitle(transition.kind);
      break;
    }
  }
  // The cut lies at the outgoing clip's end. An edit (Make overlap, a trim) moves it while the
  // transition stays selected, so it is read from the track rather than kept from the selection.
  if (const Clip* outgoing = track->findClip(selection.fromClipID))
    description.timeText = QString::number(outgoing->startTime + outgoing->duration, 'f', 2) + QLatin1Char('s');
  // The placeholder set above is passed as the fallback, so an unnamed clip keeps it. For the
  // time, an outgoing clip that starts at 3.5 and lasts 2.25 gives "5.75s".
  description.outgoingName = transitionClipName(*track, selection.fromClipID, description.outgoingName);
  description.incomingName = transitionClipName(*track, selection.toClipID, description.incomingName);
  description.trackName = track->name.toUpper();
  return description;
}

QString TimelineTransitionDescription::clipNamesLine() const {
  return outgoingName + QStringLiteral("  \u2192  ") + incomingName;
}

// The selection is copied and stays the same for the header's life, so another transition needs
// another header. The labels are created empty; refresh() fills them at the end, once all of them
// exist.
TimelineTransitionInspectorHeader::TimelineTransitionInspectorHeader(TimelineState& timelineState,
                                                                     TimelineTransitionEditSelection selection,
                                                                     std::function<void()> beforeClose, QWidget* parent)
    : QWidget(parent), m_timelineState(timelineState), m_selection(selection) {
  setObjectName(QStringLiteral("inspector-transition-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 16, 24, 8);
  row->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  column->setContentsMargins(0, 0, 0, 0);
  row->addLayout(column, 1);
  m_title = transitionHeaderLabel(VornTypography::system15Semibold, Palette::textPrimary(), this);
  // The Ignored policy set below takes the text's length out of the layout, so long clip names
  // cannot widen the pane; the label gets whatever width the column leaves.
  m_clipNames = transitionHeaderLabel(VornTypography::system12Medium, Palette::textSecondary(), this);
  // The full line is elided by hand: a label's own eliding only cuts the end.
  m_clipNames->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(m_title);
  column->addWidget(m_clipNames);
  auto* location = new QHBoxLayout;
  location->setSpacing(6);
  const VornTypography::Role locationRole{
      VornTypography::Family::systemMonospaced, kLocationRole, VornTypography::Weight::regular,
      VornTypography::TextStyle::caption2,      false,         true};
  m_trackName = transitionHeaderLabel(locationRole, Palette::textTertiary(), this);
  auto* dot = transitionHeaderLabel(locationRole, Palette::textTertiary(), this);
  // The separator is a label of its own, so the track name and the time can be replaced without
  // composing a joint string.
  dot->setText(QStringLiteral("\u00B7"));
  dot->setAccessibleName(QString());
  dot->setAccessibleDescription(QString());
  m_time = transitionHeaderLabel(locationRole, Palette::textTertiary(), this);
  location->addWidget(m_trackName);
  location->addWidget(dot);
  location->addWidget(m_time);
  location->addStretch(1);
  column->addLayout(location);

  // The close action captures the timeline state and not the header, so it reads no header member
  // after beforeClose has run. beforeClose comes first, while the transition is still the one
  // being edited.
  TimelineState* state = &m_timelineState;
  m_closeButton = new VornFoundation::GlyphButton(
      VornFoundation::GlyphButtonOptions{QStringLiteral("xmark"), 32, 12, VornTypography::Weight::medium,
                                         VornFoundation::GlyphButtonRole::standard, true, false, false, std::nullopt,
                                         Palette::accent(), QStringLiteral("Close Transition"), std::nullopt,
                                         [state, beforeClose] {
                                           if (beforeClose) beforeClose();
                                           state->setEditingTransition(std::nullopt);
                                         }},
      this);
  m_closeButton->setToolTip(QStringLiteral("Close Transition"));
  row->addWidget(m_closeButton, 0, Qt::AlignTop);
  // The header is the receiver, so the connection ends with it.
  connect(&m_timelineState, &TimelineState::timelineChanged, this, &TimelineTransitionInspectorHeader::refresh);
  refresh();
}

TimelineTransitionDescription TimelineTransitionInspectorHeader::description() const {
  return TimelineTransitionDescription::of(m_timelineState, m_selection);
}

// m_fullClipNames has to be set before shownClipNames() is called, because that elides the stored
// line. The tooltip carries the full line, so names cut on screen can still be read.
void TimelineTransitionInspectorHeader::refresh() {
  const TimelineTransitionDescription text = description();
  m_title->setText(text.title);
  m_fullClipNames = text.clipNamesLine();
  m_clipNames->setToolTip(m_fullClipNames);
  m_trackName->setText(text.trackName);
  m_time->setText(text.timeText);
  m_clipNames->setText(shownClipNames());
}

QString TimelineTransitionInspectorHeader::shownTime() const { return m_time->text(); }

// A label without a width yet would elide everything away, so the full line is used until it has
// one. Cutting in the middle keeps the start of the outgoing name and the end of the incoming one.
QString TimelineTransitionInspectorHeader::shownClipNames() const {
  const int available = m_clipNames->width() > 0 ? m_clipNames->width() : QWIDGETSIZE_MAX;
  return QFontMetrics(m_clipNames->font()).elidedText(m_fullClipNames, Qt::ElideMiddle, available);
}

// Elides again from the full line and not from the shown text, so names cut in a narrow pane
// return when it widens.
void TimelineTransitionInspectorHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_clipNames->setText(shownClipNames());
}

// The services are created in the initialiser list because the editor built below takes a
// reference to them. They have to outlive it, which is why the destructor deletes the content
// before the members go.
TimelineTransitionInspectorCard::TimelineTransitionInspectorCard(EditorState& editorState,
                                                                 TimelineTransitionEditSelection selection,
                                                                 QWidget* parent)
    : QScrollArea(parent), m_services(std::make_unique<EditorTrackRowServices>(editorState)) {
  setObjectName(QStringLiteral("inspector-transition-card"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A short inspector column leaves the footage warning below the fold; the dark bar shows that the
  // card goes on.
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  VornFoundation::applyDarkScrollBars(this);
  verticalScrollBar()->setAccessibleName(QStringLiteral("Transition inspector"));
  // The content follows the viewport's width, which fits with the horizontal bar being off; only
  // the height can overflow.
  setWidgetResizable(true);
  setAlignment(Qt::AlignTop | Qt::AlignLeft);
  viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 0, 24, 16);
  m_editor = new TimelineTransitionEditor(editorState.timelineState(), *m_services, selection, content);
  column->addWidget(m_editor);
  // The stretch keeps the editor at the top when the viewport is taller than its content.
  column->addStretch(1);
  setWidget(content);
  // setWidget() turns the background on; the card stands on the pane's colour.
  content->setAutoFillBackground(false);
  connect(m_editor, &TimelineTransitionEditor::rebuilt, this, &TimelineTransitionInspectorCard::followWarning);
  // The editor was built before the connection existed, so a warning that is there from the start
  // is picked up by this call.
  followWarning();
}

// Reacts only when the warning goes from hidden to shown. For rebuilds that show no, yes, yes, no,
// yes, it asks for a scroll at the second and the fifth. A rebuild that keeps the warning leaves
// the user's scroll position alone.
void TimelineTransitionInspectorCard::followWarning() {
  const bool shows = m_editor->overlay() && m_editor->overlay()->showsWarningCard();
  if (shows && !m_showedWarning) {
    m_revealPending = true;
    // Once the new card is laid out.
    QTimer::singleShot(0, this, &TimelineTransitionInspectorCard::revealWarning);
  }
  m_showedWarning = shows;
}

// The request stays pending when the viewport has no height yet or the warning widget is not
// found, and resizeEvent() tries again. Several calls may be queued at once; the first that
// succeeds clears the flag and the others return at once.
void TimelineTransitionInspectorCard::revealWarning() {
  if (!m_revealPending || viewport()->height() <= 0 || !m_editor->overlay()) return;
  auto* warning = m_editor->overlay()->findChild<QWidget*>(QStringLiteral("transition-editor-warning"));
  if (!warning) return;
  // Applies any outstanding layout first, since ensureWidgetVisible() works from the warning's
  // current geometry. The scroll leaves 16 points of margin above or below the card.
  widget()->layout()->activate();
  m_revealPending = false;
  ensureWidgetVisible(warning, 0, 16);
}

// Only a pending reveal is retried, so an ordinary resize does not scroll. The zero timer moves
// the attempt behind the resize that is being handled.
void TimelineTransitionInspectorCard::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (m_revealPending) QTimer::singleShot(0, this, &TimelineTransitionInspectorCard::revealWarning);
}

// The editor refers to the services; it goes first.
TimelineTransitionInspectorCard::~TimelineTransitionInspectorCard() { delete takeWidget(); }

// The hover amount starts at 0, the resting look, and runs to 1 under the pointer. An empty action
// makes a click do nothing.
QuietTransitionRemoveButton::QuietTransitionRemoveButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_hover(new VornFoundation::EasedValue(this, 0.0)) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("transition-editor-remove"),
                                   QStringLiteral("Remove Transition"));
  setToolTip(QStringLiteral("Remove Transition"));
  setFocusPolicy(Qt::TabFocus);
  setFont(VornTypography::system12Medium.font());
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

// Edge, icon box, gap, text and edge: with a text 104.2 wide this is 37 + 104.2 = 141.2, rounded
// up to 142. Painting then has 142 - 29 - 8 = 105 for the text, so it is not elided at this size.
QSize QuietTransitionRemoveButton::sizeHint() const {
  const double text = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("Remove transition"));
  return {int(std::ceil(8 + 13 + 8 + text + 8)), 32};
}

// A repeated state returns early and does not restart a running animation.
void QuietTransitionRemoveButton::setHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  m_hover->animateTo(hovered ? 1.0 : 0.0, VornFoundation::effectsScaledMilliseconds(0.15));
}

// A disabled button does not light up. Leaving clears the highlight without that check, so a
// button disabled under the pointer does not stay lit.
void QuietTransitionRemoveButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (isEnabled()) setHovered(true);
}

void QuietTransitionRemoveButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void QuietTransitionRemoveButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double hover = m_hover->number();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  // The background scales with the hover amount: nothing at rest, an opacity of 0.045 halfway and
  // 0.09 at the end.
  painter.fillPath(shape, Palette::withOpacity(Palette::danger(), 0.09 * hover));
  const QColor tertiary = Palette::textTertiary();
  const QColor danger = Palette::danger();
  // Each channel moves linearly from the tertiary text colour to the danger colour, so 0.5 gives
  // the midpoint. Icon and text share the result and change together.
  const QColor foreground = QColor::fromRgbF(tertiary.redF() + (danger.redF() - tertiary.redF()) * hover,
                                             tertiary.greenF() + (danger.greenF() - tertiary.greenF()) * hover,
                                             tertiary.blueF() + (danger.blueF() - tertiary.blueF()) * hover);
  const double midY = height() / 2.0;
  // The icon is placed by its centre, here the middle of the 13-wide box after the edge of 8.
  VornIcon(QStringLiteral("trash"), 11, foreground).paint(painter, QPointF(8 + 6.5, midY));
  painter.setPen(foreground);
  painter.setFont(font());
  // The same sums as in sizeHint(), so the text starts at 29. Below a width of 37 the room for it
  // would be negative and is held at zero.
  const double textX = 8 + 13 + 8;
  painter.drawText(QRectF(textX, 0, std::max(0.0, width() - textX - 8), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font()).elidedText(QStringLiteral("Remove transition"), Qt::ElideRight,
                                                    std::max(0.0, width() - textX - 8)));
}

// The removal is computed as a new timeline and then committed as one edit. The editing transition
// is cleared last: the selection comes in by reference, and its ids are read before the state that
// a caller may have taken it from is reset.
void removeEditedTransition(EditorState& editorState, const TimelineTransitionEditSelection& selection) {
  TimelineState& timeline = editorState.timelineState();
  timeline.commitTimeline(TimelineState::removingTransition(timeline.timeline(), selection.trackID,
                                                            selection.fromClipID, selection.toClipID));
  timeline.setEditingTransition(std::nullopt);
}

}  // namespace vorn
