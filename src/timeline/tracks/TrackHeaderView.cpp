/*
 * Shows one track's row header and turns input on it into calls on TimelineState. The view keeps a
 * copy of its track for drawing, and its switches and pointer handlers do not edit that copy: they
 * call the state, whose signals lead back to refresh(), applyEditing() or a plain repaint.
 * refresh() first makes the buttons match the track, then sets the height, each button's look and
 * the positions. Which track is being renamed or dragged is read from the state, while the members
 * here hold only the shown field and the press in progress.
 */
#include "timeline/tracks/TrackHeaderView.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "timeline/TimelineClipPalette.h"
#include "timeline/tracks/TrackRowModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

namespace HeaderColors {
QColor ground() { return Palette::surface(); }
QColor controlFill(double opacity) { return Palette::withOpacity(Palette::surfaceHighlight(), opacity); }
QColor border(double opacity) { return Palette::withOpacity(Palette::border(), opacity); }
QColor selectionBlue(double opacity) { return Palette::withOpacity(Palette::tintBlue(), opacity); }
QColor lightText() { return Palette::textPrimary(); }
QColor mutedText(double opacity = 1) { return Palette::withOpacity(Palette::textSecondary(), opacity); }
}  // namespace HeaderColors

constexpr VornTypography::Role kNameRole{VornTypography::Family::technical,   10,    VornTypography::Weight::bold,
                                         VornTypography::TextStyle::caption2, false, false};
constexpr VornTypography::Role kIconRole{VornTypography::Family::system,      9,     VornTypography::Weight::regular,
                                         VornTypography::TextStyle::caption2, false, false};
constexpr double kContentInset = 4;
constexpr double kSwitchSpacing = 2;
// Used by both the header and its switches: each switch is a child widget with its own painter, so
// the header's opacity does not reach it.
constexpr double kReorderSourceOpacity = 0.4;

QPainterPath headerRoundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Spaces and tabs only: a line break around a name is kept.
QString trimmedTrackName(const QString& text) {
  // The range is half-open. For a tab, a space, "Drums" and a space (8 characters), begin stops at
  // 2 and end at 7, giving mid(2, 5). Text of blanks alone ends with begin equal to end and yields
  // an empty string, which commitRename() takes as no new name.
  qsizetype begin = 0;
  qsizetype end = text.size();
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

QString trackHeaderControlName(TrackHeaderControl control) {
  switch (control) {
    case TrackHeaderControl::mute:
      return QStringLiteral("mute");
    case TrackHeaderControl::solo:
      return QStringLiteral("solo");
    case TrackHeaderControl::visibility:
      return QStringLiteral("visibility");
    case TrackHeaderControl::lock:
      return QStringLiteral("lock");
    case TrackHeaderControl::rename:
      return QStringLiteral("rename");
  }
  // Reached only by a value outside the enum, as every enumerator returns above.
  return {};
}

// ---- Switch --------------------------------------------------------------------------------------------------

TrackHeaderSwitch::TrackHeaderSwitch(TrackHeaderControl control, QWidget* parent)
    : QAbstractButton(parent), m_control(control) {
  // Tab can reach a switch, but a click does not move the focus to it, so clicking one during a
  // rename leaves the name field focused and the rename open.
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(kSide, kSide);
  m_hoverAnimation = VornFoundation::makeEaseOutAnimation(this);
  m_hoverAnimation->setDuration(120);
  connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_hoverLevel = value.toDouble();
    update();
  });
}

// Starts from the level reached so far, not from an end point, so a pointer that leaves at level
// 0.6 fades from 0.6 to 0 without a jump. The early return keeps a repeated call from restarting a
// running fade.
void TrackHeaderSwitch::setHovering(bool hovering) {
  if (m_hovering == hovering) return;
  m_hovering = hovering;
  m_hoverAnimation->stop();
  m_hoverAnimation->setStartValue(m_hoverLevel);
  m_hoverAnimation->setEndValue(hovering ? 1.0 : 0.0);
  m_hoverAnimation->start();
}

// Sets the tooltip as the accessible name too; a caller that wants a different name must set it
// after this call, as refresh() does.
void TrackHeaderSwitch::present(const QString& icon, const QString& tooltip, bool isActive, const QColor& activeColor,
                                bool enabled, bool ghosted) {
  m_icon = icon;
  m_active = isActive;
  m_activeColor = activeColor;
  m_ghosted = ghosted;
  setEnabled(enabled);
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  update();
}

void TrackHeaderSwitch::setDimmed(bool dimmed) {
  if (m_dimmed == dimmed) return;
  m_dimmed = dimmed;
  update();
}

// Hover is recorded only while the switch can be used.
void TrackHeaderSwitch::enterEvent(QEnterEvent* event) {
  if (isEnabled()) setHovering(true);
  QAbstractButton::enterEvent(event);
}

void TrackHeaderSwitch::leaveEvent(QEvent* event) {
  if (isEnabled()) setHovering(false);
  QAbstractButton::leaveEvent(event);
}

void TrackHeaderSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The two factors multiply: a ghosted switch on the track being dragged is painted at 0.4 * 0.4
  // = 0.16.
  painter.setOpacity((m_ghosted ? 0.4 : 1.0) * (m_dimmed ? kReorderSourceOpacity : 1.0));
  QColor background;
  QColor iconColor;
  // Disabled is tested first, so a muted track without audio shows the grey unusable look and not
  // the active colour.
  if (!isEnabled()) {
    background = HeaderColors::border(0.05);
    iconColor = HeaderColors::mutedText(0.3);
  } else if (m_active) {
    background = Palette::withOpacity(m_activeColor, 0.16);
    iconColor = m_activeColor;
  } else {
    // The fill goes from 0.12 at rest to 0.22 when fully hovered, following the animated level.
    background = HeaderColors::border(0.12 + 0.10 * m_hoverLevel);
    iconColor = HeaderColors::mutedText();
  }
  // A 20-point square centred in the 28-point widget. The 4 points around it are unpainted but
  // still take clicks.
  const QRectF square(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
  painter.fillPath(headerRoundedPath(square, 5), background);
  VornIcon(m_icon, kIconRole.size, iconColor).paint(painter, square.center());
}

// ---- Header ----------------------------------------------------------------------------------------------------

TrackHeaderView::TrackHeaderView(Track track, TimelineState& state, QWidget* parent)
    : QWidget(parent), m_track(std::move(track)), m_state(state) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-track-header-") + TrackRowModel::idText(m_track.id));
  setFixedWidth(static_cast<int>(kWidth));
  setFocusPolicy(Qt::NoFocus);

  // Has to exist before the first rebuildSwitches() call, because that ends in layoutContent(),
  // which sizes this field.
  m_nameField = new QLineEdit(this);
  m_nameField->setObjectName(QStringLiteral("timeline-track-name-field-") + TrackRowModel::idText(m_track.id));
  m_nameField->setAccessibleName(tr("Track name"));
  m_nameField->setFrame(false);
  m_nameField->setFont(kNameRole.font());
  QPalette fieldPalette = m_nameField->palette();
  fieldPalette.setColor(QPalette::Text, HeaderColors::lightText());
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  m_nameField->setPalette(fieldPalette);
  m_nameField->setAttribute(Qt::WA_MacShowFocusRect, false);
  // Return, Escape and the loss of focus inside the field reach this view through eventFilter().
  m_nameField->installEventFilter(this);
  m_nameField->hide();

  VornFoundation::installAccessibilityFactory();

  connect(&m_state, &TimelineState::timelineChanged, this, [this] {
    // When the state no longer has this id, the last copy stays in use, so the header can still be
    // drawn until it is removed.
    if (const std::optional<Track> live = m_state.track(m_track.id)) {
      m_track = *live;
    }
    refresh();
  });
  // Selection changes only what paintEvent() reads, so a repaint is enough and the switches are
  // left alone.
  connect(&m_state, &TimelineState::selectedTrackIDChanged, this, qOverload<>(&QWidget::update));
  connect(&m_state, &TimelineState::trackReorderStateChanged, this, &TrackHeaderView::refresh);
  connect(&m_state, &TimelineState::editingTrackNameIDChanged, this, &TrackHeaderView::applyEditing);
  connect(&m_state.layout(), &TimelineLayoutState::trackHeightScaleChanged, this, &TrackHeaderView::refresh);
  rebuildSwitches();
  refresh();
  // Covers a header that is built while the state already names its track as the one being
  // renamed; no signal would come for that.
  applyEditing();
}

void TrackHeaderView::setTrack(Track track) {
  assertMainThread();
  m_track = std::move(track);
  rebuildSwitches();
  refresh();
}

std::vector<TrackHeaderSwitchLook> TrackHeaderView::switchLooks(const Track& track, bool hasSoloedTrack) {
  using C = TrackHeaderControl;
  const bool audio = track.carriesAudio();
  // A track counts as silenced by solo only if it has audio, is not soloed itself and is not muted
  // already. A muted track therefore keeps its plain mute look while another one is soloed.
  const bool silencedBySolo = hasSoloedTrack && !track.isSolo && audio && !track.isMuted;
  switch (track.type) {
    case Track::TrackType::video:
      // An adjustment lane on a video track gets no audio switches at all, whereas the ordinary
      // video track below keeps mute and solo in place and disables them when it has no audio.
      if (track.laneRole == TrackLaneRole::videoAdjustment) return {{C::visibility}, {C::lock}};
      return {{C::visibility}, {C::mute, audio, silencedBySolo}, {C::solo, audio, false}, {C::lock}};
    case Track::TrackType::audio:
      return {{C::mute, true, silencedBySolo}, {C::solo}, {C::lock}};
    case Track::TrackType::text:
      return {{C::visibility}, {C::lock}};
  }
  return {};
}

// The lane role wins over the track type: a video track named "Grade" reads "Grade video track",
// but "Grade video adjustment track" in an adjustment lane.
QString TrackHeaderView::accessibleLabel(const Track& track) {
  QString kind;
  if (track.laneRole == TrackLaneRole::videoAdjustment) {
    kind = QStringLiteral("video adjustment");
  } else if (track.laneRole == TrackLaneRole::audioAdjustment) {
    kind = QStringLiteral("audio adjustment");
  } else {
    switch (track.type) {
      case Track::TrackType::video:
        kind = QStringLiteral("video");
        break;
      case Track::TrackType::audio:
        kind = QStringLiteral("audio");
        break;
      case Track::TrackType::text:
        kind = QStringLiteral("text");
        break;
    }
  }
  return track.name + QLatin1Char(' ') + kind + QStringLiteral(" track");
}

// Null is a normal answer: a text track, for example, has no mute switch, and no track has one for
// rename.
TrackHeaderSwitch* TrackHeaderView::switchFor(TrackHeaderControl control) const {
  for (TrackHeaderSwitch* button : m_switches) {
    if (button->control() == control) return button;
  }
  return nullptr;
}

// With no rename open the state's optional is empty and compares unequal to any id, so this is
// false.
bool TrackHeaderView::isEditingName() const { return m_state.editingTrackNameID() == m_track.id; }

bool TrackHeaderView::isReorderSource() const {
  const auto& reorder = m_state.trackReorderState();
  return reorder && reorder->sourceID == m_track.id;
}

// Compares only the kinds and their order. A change in enabled or ghosted keeps the existing
// buttons, and with them their hover level; refresh() updates their look. Buttons are replaced
// only when the set itself differs, such as after a change of track type.
void TrackHeaderView::rebuildSwitches() {
  const std::vector<TrackHeaderSwitchLook> looks = switchLooks(m_track, m_state.hasSoloTrack());
  bool same = looks.size() == m_switches.size();
  // The size test above has to pass first, since it keeps the index within m_switches.
  for (std::size_t i = 0; same && i < looks.size(); ++i) same = m_switches[i]->control() == looks[i].control;
  if (same) return;
  // Destruction waits for the event loop, because a rebuild can be reached from a button's own
  // clicked signal, which must finish before the button goes.
  for (TrackHeaderSwitch* button : m_switches) button->deleteLater();
  m_switches.clear();
  const QString id = TrackRowModel::idText(m_track.id);
  for (const TrackHeaderSwitchLook& look : looks) {
    auto* button = new TrackHeaderSwitch(look.control, this);
    button->setObjectName(QStringLiteral("timeline-track-%1-%2").arg(trackHeaderControlName(look.control), id));
    // The control is captured by value, as `look` refers into a local vector that is gone by the
    // time of a click.
    connect(button, &QAbstractButton::clicked, this, [this, control = look.control] { toggle(control); });
    // A child added to a parent that is already visible stays hidden until it is shown.
    button->show();
    m_switches.push_back(button);
  }
  layoutContent();
}

// The single path from track data to visible controls. It is cheap to repeat, since
// rebuildSwitches() returns early when the set of buttons is unchanged, so every signal that may
// affect the look can lead here.
void TrackHeaderView::refresh() {
  rebuildSwitches();
  setFixedHeight(static_cast<int>(m_state.laneHeight(m_track)));
  setAccessibleName(accessibleLabel(m_track));
  const std::vector<TrackHeaderSwitchLook> looks = switchLooks(m_track, m_state.hasSoloTrack());
  const bool dimmed = isReorderSource();
  for (const TrackHeaderSwitchLook& look : looks) {
    TrackHeaderSwitch* button = switchFor(look.control);
    if (!button) continue;
    QString icon;
    QString tooltip;
    bool on = false;
    QColor active;
    switch (look.control) {
      case TrackHeaderControl::mute:
        on = m_track.isMuted;
        icon = on ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.fill");
        tooltip = on ? tr("Unmute Track") : tr("Mute Track");
        active = Palette::danger();
        break;
      case TrackHeaderControl::solo:
        on = m_track.isSolo;
        icon = on ? QStringLiteral("s.square.fill") : QStringLiteral("s.square");
        tooltip = on ? tr("Remove Solo") : tr("Solo Track");
        active = Palette::warning();
        break;
      case TrackHeaderControl::visibility:
        // Inverted against the others: the switch counts as on when the track is hidden, so
        // isVisible == false gives the slashed eye in blue and the offer to enable the track.
        on = !m_track.isVisible;
        icon = on ? QStringLiteral("eye.slash") : QStringLiteral("eye");
        tooltip = on ? tr("Enable Track") : tr("Disable Track");
        active = HeaderColors::selectionBlue(1);
        break;
      case TrackHeaderControl::lock:
        on = m_track.isLocked;
        icon = on ? QStringLiteral("lock.fill") : QStringLiteral("lock.open");
        tooltip = on ? tr("Unlock Track") : tr("Lock Track");
        active = HeaderColors::lightText();
        break;
      case TrackHeaderControl::rename:
        break;
    }
    // The reason for an unusual state replaces the action text. Missing audio comes first, since a
    // disabled switch cannot be used whatever is soloed.
    if (!look.enabled) {
      tooltip = tr("No audio on this track");
    } else if (look.ghosted) {
      tooltip = tr("Silenced while another track is soloed");
    }
    // present() writes the bare tooltip as the accessible name, so the fuller name has to be set
    // after it.
    button->present(icon, tooltip, on, active, look.enabled, look.ghosted);
    // The help text as it stands, and to a screen reader which track it is for: every row has the same switches.
    button->setAccessibleName(m_track.name.isEmpty() ? tooltip
                                                     : QStringLiteral("%1 \u201C%2\u201D").arg(tooltip, m_track.name));
    button->setDimmed(dimmed);
  }
  layoutContent();
  update();
}

void TrackHeaderView::toggle(TrackHeaderControl control) {
  assertMainThread();
  switch (control) {
    case TrackHeaderControl::mute:
      m_state.toggleTrackMute(m_track.id);
      break;
    case TrackHeaderControl::solo:
      m_state.toggleTrackSolo(m_track.id);
      break;
    case TrackHeaderControl::visibility:
      m_state.toggleTrackVisibility(m_track.id);
      break;
    case TrackHeaderControl::lock:
      m_state.toggleTrackLock(m_track.id);
      break;
    case TrackHeaderControl::rename:
      break;
  }
}

// Does nothing for the topmost track or for one that is no longer in the list. The loop ends right
// after the move, so it does not go on walking a list that the move may have reordered.
void TrackHeaderView::moveTrackUp() {
  assertMainThread();
  const TrackList& tracks = m_state.timeline().tracks;
  for (qsizetype i = 0; i < tracks.size(); ++i) {
    if (tracks[i].id != m_track.id) continue;
    if (i > 0) m_state.moveTrack(m_track.id, i - 1);
    return;
  }
}

// performAccessibilityAction() compares against the same translated text, so the two source
// strings must stay identical or the action is offered and then ignored.
QStringList TrackHeaderView::accessibilityActionNames() { return {tr("Move track up")}; }

void TrackHeaderView::performAccessibilityAction(const QString& name) {
  if (name == tr("Move track up")) moveTrackUp();
}

// Takes the switches, the gaps between them and one inset off the right. At width 288 with four
// switches that is 4 * 28 + 3 * 2 + 4 = 122, leaving 288 - 8 - 122 = 158, from x = 4 to 162.
// Painting, clicks and the name field all use this area, so they agree on where the name ends.
QRectF TrackHeaderView::nameArea() const {
  double switchesWidth = 0;
  // Without switches the unsigned size() - 1 would wrap round to a huge number.
  if (!m_switches.empty()) {
    switchesWidth = static_cast<double>(m_switches.size()) * TrackHeaderSwitch::kSide +
                    static_cast<double>(m_switches.size() - 1) * kSwitchSpacing + kContentInset;
  }
  return {kContentInset, 0, std::max(width() - 2 * kContentInset - switchesWidth, 0.0), double(height())};
}

// Places the switches from the right edge inwards, walking the list backwards so that they still
// read in list order. At width 288 four of them land at x = 256, 226, 196 and 166, the last 4
// points clear of nameArea().
void TrackHeaderView::layoutContent() {
  double x = width() - kContentInset;
  for (auto it = m_switches.rbegin(); it != m_switches.rend(); ++it) {
    x -= TrackHeaderSwitch::kSide;
    (*it)->move(static_cast<int>(std::lround(x)), (height() - TrackHeaderSwitch::kSide) / 2);
    x -= kSwitchSpacing;
  }
  // Colour bar (3) and icon (14), each followed by 4 points.
  const QRectF area = nameArea();
  // Gives 4 + 25 = 29, the same x at which paintEvent() starts the name, so the text does not
  // shift when the field replaces it. Change both together.
  const double textLeft = area.left() + 3 + 4 + 14 + 4;
  const int fieldHeight = m_nameField->sizeHint().height();
  m_nameField->setGeometry(static_cast<int>(textLeft), (height() - fieldHeight) / 2,
                           std::max(static_cast<int>(area.right() - textLeft), 0), fieldHeight);
}

void TrackHeaderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

// An adjustment lane has its fixed accent; otherwise the first clip decides, and only an empty
// track falls back to the colour of its type.
QColor TrackHeaderView::trackColor() const {
  if (m_track.laneRole != TrackLaneRole::media) return TimelineClipPalette::adjustmentAccent();
  if (!m_track.clips.isEmpty()) {
    return TimelineClipPalette::clipAccent(m_track.type, m_track.clips.first(), std::nullopt);
  }
  return TimelineClipPalette::trackAccent(m_track.type, false);
}

QString TrackHeaderView::typeIcon() const {
  if (m_track.laneRole != TrackLaneRole::media) return QStringLiteral("wand.and.stars");
  switch (m_track.type) {
    case Track::TrackType::video:
      return QStringLiteral("film");
    case Track::TrackType::audio:
      return QStringLiteral("waveform");
    case Track::TrackType::text:
      return QStringLiteral("textformat");
  }
  return {};
}

void TrackHeaderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  if (isReorderSource()) painter.setOpacity(kReorderSourceOpacity);
  painter.fillRect(bounds, HeaderColors::ground());
  painter.fillRect(QRectF(0, 0, bounds.width(), 0.5), HeaderColors::controlFill(0.22));
  painter.fillRect(QRectF(0, bounds.height() - 0.5, bounds.width(), 0.5), HeaderColors::border(0.18));

  const bool selected = m_state.selectedTrackID() == m_track.id;
  if (selected) {
    const QRectF highlight = bounds.adjusted(4, 5, -4, -5);
    painter.fillPath(headerRoundedPath(highlight, 6), HeaderColors::selectionBlue(0.13));
    painter.setPen(QPen(HeaderColors::selectionBlue(0.52), 1));
    // A 1-point pen is centred on its path, so an inset of half a point keeps the outline inside
    // the fill; the radius shrinks from 6 to 5.5 to stay concentric.
    painter.drawPath(headerRoundedPath(highlight.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));
  }

  const QRectF area = nameArea();
  painter.save();
  // Keeps the bar, icon and name from running under the switches when the area is narrow.
  painter.setClipRect(area);
  const double barHeight = 0.46 * bounds.height();
  const QRectF bar(area.left(), (bounds.height() - barHeight) / 2, 3, barHeight);
  painter.fillPath(headerRoundedPath(bar, 1), Palette::withOpacity(trackColor(), 0.7));
  const QPointF iconCentre(bar.right() + 4 + 7, bounds.height() / 2);
  VornIcon(typeIcon(), kIconRole.size, HeaderColors::lightText()).paint(painter, iconCentre);
  // The field has a transparent background, so a name painted here would show through the text
  // being typed.
  if (!isEditingName()) {
    const QRectF text(iconCentre.x() + 7 + 4, 0, std::max(area.right() - iconCentre.x() - 11, 0.0), bounds.height());
    const QFont font = kNameRole.font();
    painter.setFont(font);
    painter.setPen(selected ? HeaderColors::lightText() : HeaderColors::mutedText());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(m_track.name, Qt::ElideRight, text.width()));
  }
  painter.restore();

  // The opacity was lowered before save(), so restore() does not bring it back. Without this the
  // right-hand divider would fade with the track being dragged.
  painter.setOpacity(1);
  painter.fillRect(QRectF(bounds.width() - 0.5, 0, 0.5, bounds.height()), HeaderColors::border(0.3));
}

// ---- Pointer ---------------------------------------------------------------------------------------------------

void TrackHeaderView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A stored location marks a left press that began on this header; moves and releases without one
  // go to the base class.
  m_pressLocation = event->position();
  m_dragged = false;
  event->accept();
}

void TrackHeaderView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressLocation || !event->buttons().testFlag(Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPointF delta = event->position() - *m_pressLocation;
  // The straight-line distance counts: a move of (3, 2) is about 3.6 and still a click, while (3,
  // 3) is about 4.2 and a drag.
  if (std::hypot(delta.x(), delta.y()) < kReorderStartDistance) return;
  // Set before the checks below, so the release does not select the track even if no reorder
  // starts, or if the pointer has come back to where it was pressed.
  m_dragged = true;
  // Once a reorder is running, further moves have nothing to start here. An open rename also
  // blocks it.
  if (m_state.trackReorderState() || isEditingName()) return;
  if (m_state.beginTrackReorder(m_track.id, 0)) setCursor(Qt::ClosedHandCursor);
}

void TrackHeaderView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressLocation) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Read before the press is cleared, as the selection test below still needs it.
  const bool dragged = m_dragged;
  m_pressLocation.reset();
  m_dragged = false;
  // The timeline view finishes the reorder and restores the cursor; the header only began it.
  if (!dragged && nameArea().contains(event->position()) && !isEditingName()) m_state.selectTrack(m_track.id);
  event->accept();
}

void TrackHeaderView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this event in place of the second press, so m_pressLocation is still empty and the
  // release that follows does not select again.
  if (event->button() == Qt::LeftButton && nameArea().contains(event->position())) {
    m_state.setEditingTrackNameID(m_track.id);
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

// ---- Inline rename ---------------------------------------------------------------------------------------------

void TrackHeaderView::applyEditing() {
  const bool editing = isEditingName();
  if (editing == m_fieldShown) return;
  // Updated before the field is shown or hidden, because hide() can deliver FocusOut at once and
  // eventFilter() reads this flag.
  m_fieldShown = editing;
  if (editing) {
    m_nameField->setText(m_track.name);
    m_nameField->show();
    // A rename that begins out of sight (Montage hidden) leaves the keyboard where it is.
    if (VornFoundation::isInSight(m_nameField)) m_nameField->setFocus(Qt::OtherFocusReason);
  } else {
    // Hiding a focused field moves its focus away; the focus rule below then finds this track no
    // longer being edited and commits nothing.
    m_nameField->hide();
  }
  update();
}

// Closes the rename whether or not a name was sent. An empty or unchanged name is dropped, so the
// track keeps its old one.
void TrackHeaderView::commitRename() {
  assertMainThread();
  const QString name = trimmedTrackName(m_nameField->text());
  if (!name.isEmpty() && name != m_track.name) m_state.renameTrack(m_track.id, name);
  // Comes last: it leads to applyEditing() hiding the field, and the FocusOut from that finds
  // isEditingName() false, so the name is not committed twice.
  m_state.setEditingTrackNameID(std::nullopt);
}

bool TrackHeaderView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_nameField) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        commitRename();
        // Returning true keeps the key from the line edit, and from any parent that might act on
        // it.
        return true;
      }
      if (key == Qt::Key_Escape) {
        // Ends the rename without reading the field, so the typed text is discarded.
        m_state.setEditingTrackNameID(std::nullopt);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && m_fieldShown && isEditingName()) {
      // Clicking or tabbing away commits like Return. The event is still passed on, so the line
      // edit can handle its own loss of focus.
      commitRename();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
