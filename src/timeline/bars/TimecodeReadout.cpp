/*
 * Shows the playhead time and the timeline's duration in two labels with a slash between them.
 * Changes to the playhead, the timeline or the playing state all lead to refresh(), which
 * recomputes both texts and the colour. The labels themselves hold the displayed state: the
 * accessors read from them, and refresh() compares against them to skip updates that would change
 * nothing.
 */
#include "timeline/bars/TimecodeReadout.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimecodeText.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace vorn {

namespace {

QLabel* readoutText(const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(VornTypography::technicalLarge.font());
  // Lets pointer events pass through the label to the readout widget beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  return label;
}

QColor playingGreen() { return Palette::tintGreen(); }
QColor primaryTone() { return Palette::textPrimary(); }

}  // namespace

TimecodeReadout::TimecodeReadout(TimelineState& state, QWidget* parent) : QWidget(parent), m_state(state) {
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-timecode-readout"),
                                   QStringLiteral("Timeline timecode"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  m_current = readoutText(primaryTone(), this);
  m_separator = readoutText(Palette::textQuaternary(), this);
  m_separator->setText(QStringLiteral("/"));
  m_duration = readoutText(Palette::textTertiary(), this);
  row->addWidget(m_current);
  row->addWidget(m_separator);
  row->addWidget(m_duration);
  connect(&state, &TimelineState::playheadTimeChanged, this, &TimecodeReadout::refresh);
  // The timeline supplies the frame rate as well as the duration, so a change to it can alter both
  // texts.
  connect(&state, &TimelineState::timelineChanged, this, &TimecodeReadout::refresh);
  connect(&state, &TimelineState::isPlayingChanged, this, &TimecodeReadout::refresh);
  refresh();
}

QString TimecodeReadout::timecode(const TimelineState& state, double seconds) {
  // The time is clamped before formatting, so -0.5 seconds reads the same as 0.
  return timecodeString(std::max(seconds, 0.0), state.timeline().settings.frameRate);
}

QString TimecodeReadout::currentText() const { return m_current->text(); }

QString TimecodeReadout::durationText() const { return m_duration->text(); }

QColor TimecodeReadout::currentColour() const { return m_current->palette().color(QPalette::WindowText); }

// Built from the displayed texts, for example "00:00:12:05 of 00:01:30:00".
QString TimecodeReadout::accessibilityValue() const { return currentText() + QStringLiteral(" of ") + durationText(); }

void TimecodeReadout::refresh() {
  const QString current = timecode(m_state, m_state.playheadTime());
  const QString duration = timecode(m_state, m_state.timeline().duration());
  const QColor colour = m_state.isPlaying() ? playingGreen() : primaryTone();
  // The playhead can move several times within one frame, which leaves the timecode as it was.
  // Returning here spares the labels a repaint and accessibility clients a needless notification.
  // The colour has to be part of the test, or starting playback would not turn the time green
  // until the text changed.
  if (current == m_current->text() && duration == m_duration->text() && colour == currentColour()) return;
  m_current->setText(current);
  m_duration->setText(duration);
  QPalette colours = m_current->palette();
  colours.setColor(QPalette::WindowText, colour);
  m_current->setPalette(colours);
  Q_EMIT accessibilityChanged();
}

}  // namespace vorn
