#pragma once

#include "inspector/InspectorEnvironment.h"
#include "media/WaveformEnvelope.h"

#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorn::inspector {

// The envelope of the inspected clip's sound for an editor: the cached envelope of the clip's file cut to the part
// the clip plays. It asks the cache for the file while its owner is shown (once per file) and tells the owner when
// what it would answer may have changed: a new source or cache in the environment, or a new entry in the cache.
class ClipWaveformFeed final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTargetCount = 2000;

  ClipWaveformFeed(QWidget* owner, std::function<void()> onChange);
  ~ClipWaveformFeed() override;

  // Never waits: only what the cache already holds.
  std::optional<WaveformEnvelope> envelope() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reconnect();
  void request();

  QWidget* m_owner;
  std::function<void()> m_onChange;
  struct Watches;
  std::unique_ptr<Watches> m_watches;
  QPointer<WaveformCache> m_connectedCache;
  QMetaObject::Connection m_cacheConnection;
  QUrl m_requestedURL;
};

// The waveform strip of the gain and volume editors: the clip's sound scaled by a factor over a dark rounded panel,
// with a centre line. Gain marks full scale with dashed lines and draws the columns that would pass it in red;
// volume shows the unscaled sound faintly behind a lowered level and only two lines while muted.
class AudioWaveformStrip final : public QWidget {
  Q_OBJECT

 public:
  enum class Style { gain, volume };

  AudioWaveformStrip(Style style, QWidget* parent = nullptr);

  void setEnvelope(std::optional<WaveformEnvelope> envelope);
  void setFactor(double factor);
  void setMuted(bool muted);
  const std::optional<WaveformEnvelope>& envelope() const { return m_envelope; }

  // The bars of one drawing, for callers that check what it shows: each with its rectangle and whether it is
  // drawn as faint, level or clipped.
  enum class BarKind { ghost, level, clipped };
  struct Bar {
    QRectF rect;
    BarKind kind;
  };
  QList<Bar> bars(const QSizeF& size) const;

  // The whole strip into `painter` at `size`: panel, guide lines and bars.
  void paint(QPainter& painter, const QSizeF& size) const;

  QSize sizeHint() const override { return {240, 58}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style m_style;
  std::optional<WaveformEnvelope> m_envelope;
  double m_factor = 1.0;
  bool m_muted = false;
};

}  // namespace vorn::inspector
