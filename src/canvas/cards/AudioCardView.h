#pragma once

#include "canvas/cards/CardChrome.h"
#include "media/WaveformEnvelope.h"
#include "model/CanvasCard.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

class CardLayoutFade;

class WaveformCache;

// The colours of the audio face by card kind: music cards have their own, every other kind the audio ones.
struct AudioCardPalette {
  QColor accent;
  QColor fill;
  QColor hoverFill;
  double lineOpacity = 0.4;
  static AudioCardPalette forKind(CardKind kind);
};

// Where a waveform's envelope comes from: the snapshot envelope when the caller holds one (even an empty one), else
// the waveform cache's envelope of the card's file. load() asks the cache for the file once per asset; the owner
// redraws on changed().
class AudioEnvelopeFeed : public QObject {
  Q_OBJECT

 public:
  AudioEnvelopeFeed(QUuid assetID, std::optional<WaveformEnvelope> snapshotEnvelope, QObject* parent);

  void setWaveformCache(WaveformCache* cache);
  // `resolveURL` is the environment's asset URL resolver at the owner.
  std::optional<WaveformEnvelope> envelope(const std::function<std::optional<QUrl>(const QUuid&)>& resolveURL) const;
  void load(const std::function<std::optional<QUrl>(const QUuid&)>& resolveURL);

 Q_SIGNALS:
  void changed();

 private:
  QUuid m_assetID;
  std::optional<WaveformEnvelope> m_snapshotEnvelope;
  QPointer<WaveformCache> m_cache;
  QMetaObject::Connection m_connection;
  bool m_loadStarted = false;
};

// The waveform of an audio or music card: the snapshot envelope when the caller holds one, else the waveform
// cache's envelope of the card's file, else a placeholder line. The canvas places it on its own over a card's
// layer; the audio face draws the same picture through paintWaveform().
class AudioCardMediaSurface : public QWidget {
  Q_OBJECT

 public:
  struct WaveformColumn {
    double x = 0;
    double topHeight = 0;
    double bottomHeight = 0;
    double opacity = 0;
    friend bool operator==(const WaveformColumn&, const WaveformColumn&) = default;
  };

  // At most 400 contiguous columns, each the loudest of the peaks it covers, from left to right. Pure; peaks are
  // clamped to 0…1, and minimum peaks missing from a short list count as silence.
  static QList<WaveformColumn> waveformColumns(const WaveformEnvelope& envelope, double width, double height);
  // The waveform (or the placeholder line when `envelope` is absent or has no peaks) drawn into `area`.
  static void paintWaveform(QPainter& painter, const QRectF& area, const std::optional<WaveformEnvelope>& envelope,
                            const AudioCardPalette& palette, double renderScale);

  AudioCardMediaSurface(CanvasCard card, std::optional<WaveformEnvelope> snapshotEnvelope, QWidget* parent = nullptr);

  // The editor's cache of envelopes, when there is one; the surface loads from it and redraws when it changes.
  void setWaveformCache(WaveformCache* cache);
  // The envelope drawn now.
  std::optional<WaveformEnvelope> currentEnvelope() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  CanvasCard m_card;
  AudioEnvelopeFeed* m_feed;
};

struct AudioCardFaceOptions {
  CanvasCard card;
  bool isHovered = false;
  bool isSelected = false;
  bool drawsSelectionChrome = true;
  std::optional<QColor> selectionColor;
  std::optional<WaveformEnvelope> snapshotEnvelope;
  // Taken from the descriptor; the face draws the same either way.
  bool snapshotShowsControls = false;
};

// The face of audio and music cards: a header band with the waveform symbol, the title and the length, above
// the waveform, in the face's own chrome. It keeps no state; everything comes from its options, the canvas
// environment and the waveform cache.
class AudioCardView : public QWidget {
  Q_OBJECT

 public:
  explicit AudioCardView(AudioCardFaceOptions options, QWidget* parent = nullptr);

  void setWaveformCache(WaveformCache* cache);
  const AudioCardFaceOptions& options() const { return m_options; }
  // The header band's title: the card's label, else its asset's name, else nothing.
  QString title() const;

  // The opacity of the header and picture, which eases when captions are turned on or off.
  const CardLayoutFade& layoutFade() const { return *m_fade; }

  // Paints the whole face into `card` (shadows fall outside it).
  void paintFace(QPainter& painter, const QRectF& card) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  AudioCardFaceOptions m_options;
  AudioEnvelopeFeed* m_feed;
  CardLayoutFade* m_fade;
};

}  // namespace vorn
