/*
 * Wraps a popup picker around the player's playback rate. The rate is never stored here: the
 * picker reads it through a binding, and a choice goes through choose() to the player. Both a
 * choice and a rate change from elsewhere end in refresh(), which updates the picker and tells
 * accessibility clients.
 */
#include "timeline/bars/PlaybackSpeedPicker.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/overlay/PopupPicker.h"
#include "platform/MainThread.h"
#include "timeline/monitor/PlayerController.h"

#include <QVBoxLayout>

namespace vorn {

PlaybackSpeedPicker::PlaybackSpeedPicker(PlayerController* player, double triggerWidth, double controlHeight,
                                         double popupWidth, QWidget* parent)
    : QWidget(parent), m_player(player) {
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-playback-speed-picker"), QStringLiteral("Speed"));
  VornFoundation::PopupPickerOptions options;
  options.label = QStringLiteral("Speed");
  for (float value : kRates) options.options.append(VornFoundation::popupOption(value, rateLabel(value)));
  // The getter asks for the rate each time it is called, so refreshing the picker is enough to
  // pick up a change. Both functions capture this, and the picker is a child of this widget.
  options.selection = VornFoundation::Binding<QVariant>(
      [this] { return QVariant::fromValue(rate()); }, [this](const QVariant& value) { choose(value.value<float>()); });
  options.showsLabel = false;
  options.width = popupWidth;
  m_picker = new VornFoundation::PopupPicker(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_picker, 0, Qt::AlignVCenter);
  setFixedSize(static_cast<int>(triggerWidth), static_cast<int>(controlHeight));
  setEnabled(player != nullptr);
  if (player) connect(player, &PlayerController::playbackRateChanged, this, &PlaybackSpeedPicker::refresh);
}

// Two significant digits without trailing zeros: 1.0 gives "1x", while 1.25 would be shortened to
// "1.2x".
QString PlaybackSpeedPicker::rateLabel(double rate) { return QString::asprintf("%.2gx", rate); }

// Normal speed stands in when there is no player or it has been destroyed.
float PlaybackSpeedPicker::rate() const { return m_player ? m_player->playbackRate() : 1.0f; }

QString PlaybackSpeedPicker::displayText() const { return m_picker->displayText(); }

QString PlaybackSpeedPicker::accessibilityValue() const { return rateLabel(rate()) + QStringLiteral(" playback"); }

void PlaybackSpeedPicker::choose(float value) {
  // The player refuses what it cannot play and logs it; the picker then keeps showing the old rate.
  if (m_player) m_player->setSpeed(value);
  // Refreshes explicitly, since a refused choice need not bring a rate change signal.
  refresh();
}

void PlaybackSpeedPicker::refresh() {
  m_picker->refresh();
  Q_EMIT accessibilityChanged();
}

}  // namespace vorn
