#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vorn::VornFoundation {

// How an image is scaled into a view's bounds, keeping its aspect ratio.
enum class ImageContentMode { Fit, Fill };

// The rectangle an image of `imageSize` takes in `bounds`: fit letterboxes it inside, fill covers the bounds (and
// is cropped by them). Centred either way; empty for an empty image.
QRectF contentModeRect(const QSizeF& imageSize, const QRectF& bounds, ImageContentMode mode);

// The two layers of a crossfade. Images are told apart by identity (QImage::cacheKey), not by their pixels: a
// copy of the same QImage is the same image, a separately made one with equal pixels is not.
struct CrossfadeLayerState {
  std::optional<QImage> back;
  std::optional<QImage> front;
  double frontOpacity = 1.0;

  bool operator==(const CrossfadeLayerState& other) const;
};

// Shows one image and blends to each new one. Discrete delivery cross-fades every change; continuous delivery
// (a stream such as playback frames) swaps at once. The first image always fades in.
class CrossfadeImage : public QWidget {
  Q_OBJECT

 public:
  enum class Delivery { Discrete, Continuous };
  enum class Outcome { Unchanged, Immediate, CrossFade };

  struct Options {
    ImageContentMode contentMode = ImageContentMode::Fit;
    double durationSeconds = 0.18;
    Delivery delivery = Delivery::Discrete;
  };

  explicit CrossfadeImage(Options options, QWidget* parent = nullptr);

  void setImage(const QImage& image);
  const CrossfadeLayerState& layers() const { return m_state; }
  // The running fade (fade-in or cross-fade); a test may jump it to its end.
  QVariantAnimation* fadeAnimation() const { return m_fade; }

  // The state after presenting `image` to `state`, and what the view must do about it.
  static Outcome present(CrossfadeLayerState& state, const QImage& image, Delivery delivery);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void startFade();

  Options m_options;
  CrossfadeLayerState m_state;
  QVariantAnimation* m_fade;
  bool m_appeared = false;
};

}  // namespace vorn::VornFoundation
