#pragma once

#include "media/recording/CanvasRecorderTakePlayer.h"

#include <QAbstractButton>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QVariantAnimation;

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

// How the voice preview fetches and plays its sample.
struct VoicePlayerEnvironment {
  // The manager downloads go through; none means one of the state's own.
  std::function<QNetworkAccessManager*()> network;
  // How the sample plays: the progress ticker and a new output per playback.
  CanvasRecorderTakePlayer::Environment playback = CanvasRecorderTakePlayer::Environment::standard();
  // The most bytes a sample may hold (it is held whole in memory to be decoded): a minute of uncompressed
  // stereo audio is about 10 MiB, and a voice's sample lasts seconds. A longer answer fails the preview.
  static constexpr qint64 kDefaultMaxSampleBytes = 16 * 1024 * 1024;
  qint64 maxSampleBytes = kDefaultMaxSampleBytes;
};

// Fetches a voice's short sample into memory and plays it, for the preview button beside a voice chip. The bytes
// are decoded in memory (nothing is written to disk) and played through the canvas recorder's take playback, on the
// null output where no device exists. A second play request restarts the fetch; a failed fetch or an unreadable
// sample leaves `failed` set until the next request. Main thread.
class VoicePlayerState : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMilliseconds = 60000;

  using Environment = VoicePlayerEnvironment;

  explicit VoicePlayerState(Environment environment = {}, QObject* parent = nullptr);
  ~VoicePlayerState() override;

  bool isPlaying() const { return m_isPlaying; }
  // The played fraction of the sample, 0 to 1.
  double progress() const { return m_progress; }
  bool failed() const { return m_failed; }
  bool isFetching() const { return m_reply != nullptr; }

  // Fetches and plays the sample at the address. An address that is not http or https is logged and changes
  // nothing.
  void play(const QString& urlString);
  // Ends any fetch and playback; `failed` stays.
  void stop();
  void setFailed(bool failed);

 Q_SIGNALS:
  void changed();

 private:
  void fetched(QNetworkReply* reply);
  void fail(const QString& description);
  void setIsPlaying(bool value);
  void setProgress(double value);

  Environment m_env;
  QNetworkAccessManager* m_ownNetwork = nullptr;
  CanvasRecorderTakePlayer* m_player = nullptr;
  QPointer<QNetworkReply> m_reply;
  bool m_isPlaying = false;
  double m_progress = 0;
  bool m_failed = false;
  bool m_stopping = false;
};

// The 20-point round button beside a voice chip ("generation-voice-preview"): a speaker glyph, a stop glyph with a
// progress ring while the sample plays, a warning glyph after a failure. A click stops while playing and plays
// otherwise; a new address or hiding stops. Accessibility: "Play voice preview" or "Stop voice preview", valued
// "Ready", "Playing" or "Failed".
class VoicePreviewButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  explicit VoicePreviewButton(QString previewUrl, VoicePlayerState::Environment environment = {},
                              QWidget* parent = nullptr);

  const QString& previewUrl() const { return m_previewUrl; }
  void setPreviewUrl(const QString& previewUrl);
  VoicePlayerState& playerState() const { return *m_state; }
  QString accessibilityValue() const;

  QSize sizeHint() const override { return {20, 20}; }

  // The glyph shown: the speaker, the stop square while playing, the warning after a failure.
  enum class Glyph { speaker, stop, warning };
  Glyph glyph() const;
  // How far the current glyph has faded in over the one it replaced (0 to 1), and how far the rings have eased
  // towards playing (1) or not (0); both follow effectsScaledDuration(0.15).
  double glyphProgress() const;
  double ringsOpacity() const;
  // The played fraction the arc shows; it follows the player linearly over 0.08 s.
  double shownProgress() const;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void stateChanged();

  QString m_previewUrl;
  VoicePlayerState* m_state;
  Glyph m_glyph = Glyph::speaker;
  Glyph m_previousGlyph = Glyph::speaker;
  VornFoundation::EasedValue* m_glyphFade;
  VornFoundation::EasedValue* m_rings;
  QVariantAnimation* m_progressAnimation;
  double m_shownProgress = 0;
};

}  // namespace vorn
