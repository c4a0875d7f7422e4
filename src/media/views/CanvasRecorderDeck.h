#pragma once

#include "media/WaveformEnvelope.h"
#include "media/recording/AudioInputLevels.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace vorn {

class CanvasRecorderTakePlayer;
class CanvasVoiceRecordingSession;
class WaveformCache;

// The level scale of the recorder deck: linear amplitudes placed on a -48 to 0 dBFS scale, and the 30 segments
// of the bar meter.
namespace RecorderLevelScale {

inline constexpr int kSegmentCount = 30;
inline constexpr double kSegmentGap = 2.0;
// Anything at or below this level is silence.
inline constexpr double kSilenceDBFS = -120.0;

// The level of a linear amplitude in dBFS; none for silence (0 or less, or at or below -120 dBFS).
std::optional<double> dbfs(double amplitude);
// Where a level sits on the scale, 0 to 1; silence and anything at or below -48 dBFS sit at 0.
double position(std::optional<double> dbfs);
double amplitudePosition(double amplitude);
// How many segments an rms level lights.
int litSegmentCount(double rms);
// The width of one segment in a meter `width` wide; never below 1.
double segmentWidth(double width);
// The colour of a lit segment, by the level at its centre.
const QColor& segmentColor(int index);
// The left edge of the 2-point peak marker in a meter `width` wide, or none when the peak shows no marker.
std::optional<double> peakMarkerX(double peak, double width);
// "-12 dBFS", or "silent".
QString accessibilityValue(double rms);
// The level ring's next value after the rms changes: a rise jumps, a fall moves 28 % of the way.
double levelArcStep(double current, double rms);

}  // namespace RecorderLevelScale

// The round transport button of the recorder: a tinted disc with a record dot, a stop square or a play or pause
// glyph. Only the disc takes clicks; disabled it is drawn at 0.42 opacity and ignores them.
class CanvasRecorderHub : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Kind { record, stop, play, pause };

  static constexpr double kDisabledOpacity = 0.42;

  CanvasRecorderHub(Kind kind, bool isEnabled, double diameter, const QString& label, const QString& identifier,
                    QWidget* parent = nullptr);

  void configure(Kind kind, bool isEnabled, const QString& label, const QString& identifier);
  Kind kind() const { return m_kind; }
  double diameter() const { return m_diameter; }
  // The opacity drawn now; it eases between 1 and 0.42 when the enabled state changes.
  double drawnOpacity() const { return m_opacity; }
  // The glyph's centre relative to the hub's centre: the play triangle sits a little right of it.
  static QPointF glyphOffset(Kind kind, double diameter);

  QSize sizeHint() const override;

 protected:
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Kind m_kind;
  double m_diameter;
  double m_opacity = 1.0;
  QVariantAnimation* m_fade = nullptr;
};

// The big time read-out: the running time while recording, the played time and "/ total" while reviewing.
class CanvasRecorderTimecode : public QWidget {
  Q_OBJECT

 public:
  struct Texts {
    QString shown;
    QString total;  // empty unless reviewing
    QString accessibilityValue;
  };
  static Texts texts(double total, double progress, bool isReviewing);

  CanvasRecorderTimecode(CanvasVoiceRecordingSession* session, CanvasRecorderTakePlayer* player, bool isReviewing,
                         bool isLive, QWidget* parent = nullptr);
  void setModes(bool isReviewing, bool isLive);
  Texts currentTexts() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QPointer<CanvasVoiceRecordingSession> m_session;
  QPointer<CanvasRecorderTakePlayer> m_player;
  bool m_isReviewing;
  bool m_isLive;
};

// The count-in number, empty when no count-in runs.
class CanvasRecorderCountInDigit : public QWidget {
  Q_OBJECT

 public:
  explicit CanvasRecorderCountInDigit(CanvasVoiceRecordingSession* session, QWidget* parent = nullptr);
  std::optional<int> countdown() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QPointer<CanvasVoiceRecordingSession> m_session;
  std::optional<int> m_shownCount;
};

// One settings row: a symbol, a one-line label cut in the middle when long, and a trailing control.
class CanvasRecorderSettingRow : public QWidget {
  Q_OBJECT

 public:
  CanvasRecorderSettingRow(const QString& systemImage, const QString& label, QWidget* trailing,
                           QWidget* parent = nullptr);
  QString label() const { return m_label; }
  void setLabel(const QString& label);
  // The label as drawn in the width it has now.
  QString shownLabel() const;
  QWidget* trailing() const { return m_trailing; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF labelRect() const;

  QString m_systemImage;
  QString m_label;
  QWidget* m_trailing;
};

// The recorded take's waveform from the editor's waveform cache: a centre line until the envelope arrives, then
// one bar per column; silence leaves an empty box.
class CanvasRecorderTakeWaveform : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTargetCount = 2000;

  // The bars of `envelope` in a box of `size`; empty when there is nothing to draw.
  static QList<QRectF> bars(const WaveformEnvelope& envelope, QSizeF size);

  CanvasRecorderTakeWaveform(const QUrl& url, double height, std::shared_ptr<WaveformCache> cache,
                             QWidget* parent = nullptr);
  void setUrl(const QUrl& url);
  QUrl url() const { return m_url; }
  // The envelope drawn now, if any.
  std::optional<WaveformEnvelope> envelope() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();

  QUrl m_url;
  double m_height;
  std::shared_ptr<WaveformCache> m_cache;
  QObject* m_loadContext = nullptr;
};

// The 30-segment input meter with its peak marker. Takes no mouse input.
class CanvasRecorderSegmentMeter : public QWidget {
  Q_OBJECT

 public:
  explicit CanvasRecorderSegmentMeter(CanvasVoiceRecordingSession* session, QWidget* parent = nullptr);
  AudioInputLevels level() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QPointer<CanvasVoiceRecordingSession> m_session;
};

// The meter's scale: -48, -24, -12 and 0 dBFS over a meter of the same width.
class CanvasRecorderTickStrip : public QWidget {
  Q_OBJECT

 public:
  explicit CanvasRecorderTickStrip(QWidget* parent = nullptr);
  QSize sizeHint() const override;

  struct Label {
    double db;
    QString text;
    Qt::Alignment anchor;
  };
  static const QList<Label>& labels();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The ring that follows the input level while recording: rises at once, falls eased, a step per level change.
class CanvasRecorderLevelArc : public QWidget {
  Q_OBJECT

 public:
  CanvasRecorderLevelArc(CanvasVoiceRecordingSession* session, double lineWidth, QWidget* parent = nullptr);
  // The fraction of the ring the level asks for now.
  double value() const { return m_value; }
  double drawnValue() const { return m_drawn; }
  // Takes one step toward the level `rms`.
  void levelChanged(double rms);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<CanvasVoiceRecordingSession> m_session;
  double m_lineWidth;
  double m_value = 0;
  double m_drawn = 0;
  QVariantAnimation* m_ease = nullptr;
};

// The ring of the played fraction of a take under review.
class CanvasRecorderProgressArc : public QWidget {
  Q_OBJECT

 public:
  CanvasRecorderProgressArc(CanvasRecorderTakePlayer* player, double lineWidth, QWidget* parent = nullptr);
  double progress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<CanvasRecorderTakePlayer> m_player;
  double m_lineWidth;
};

// Draws a ring from twelve o'clock clockwise over `fraction` of a turn, with round caps.
void paintRecorderArc(QPainter& painter, const QRectF& bounds, double fraction, double lineWidth, const QColor& color);

}  // namespace vorn
