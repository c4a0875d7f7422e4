#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vorn {

namespace VornFoundation {
class PopupPicker;
}

class PlayerController;

// The transport bar's playback speed picker: half, normal or double speed of the timeline's preview player. It
// always shows the player's current rate ("Speed" for a rate it does not list, such as a shuttle rate), hands a
// choice to the player, which may refuse it, and is disabled without a player.
class PlaybackSpeedPicker final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  static inline const QList<float> kRates{0.5f, 1.0f, 2.0f};

  PlaybackSpeedPicker(PlayerController* player, double triggerWidth, double controlHeight, double popupWidth,
                      QWidget* parent = nullptr);

  // "%.2gx" of a rate: "0.5x", "1x", "2x", "4x".
  static QString rateLabel(double rate);
  float rate() const;
  // What the trigger shows.
  QString displayText() const;
  QString accessibilityValue() const;
  VornFoundation::PopupPicker* picker() const { return m_picker; }
  // What choosing an option does.
  void choose(float rate);

 Q_SIGNALS:
  void accessibilityChanged();

 private:
  void refresh();

  QPointer<PlayerController> m_player;
  VornFoundation::PopupPicker* m_picker;
};

}  // namespace vorn
