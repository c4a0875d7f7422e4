#pragma once

#include "media/WaveformEnvelope.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace vorn {

class FloatingPreviewCardSession;
class WaveformCache;

// The waveform of a sound card in the full-screen preview: a centre line and the card's bars from the
// editor's waveform cache, the played part brighter than the rest. Takes no clicks.
class FloatingPreviewFullscreenWaveform : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTargetPeakCount = 2000;

  struct Bar {
    QRectF rect;
    double opacity = 0;
    friend bool operator==(const Bar&, const Bar&) = default;
  };

  FloatingPreviewFullscreenWaveform(std::optional<QUrl> url, QColor accent, FloatingPreviewCardSession* session,
                                    WaveformCache* cache, QWidget* parent = nullptr);

  // The bars of an envelope in a w × h area at a playback progress: columns 0.5 points tall or less are
  // left out; a bar whose right edge is at or before the played width is bright.
  static QList<Bar> bars(const WaveformEnvelope& envelope, double width, double height, double progress);

  std::optional<WaveformEnvelope> envelope() const;
  double progress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QUrl> m_url;
  QColor m_accent;
  QPointer<FloatingPreviewCardSession> m_session;
  QPointer<WaveformCache> m_cache;
};

}  // namespace vorn
