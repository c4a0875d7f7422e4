// The canvas card faces: image, audio and music faces in their states, and the generating and failed faces.
#include "DesignGallery.h"
#include "canvas/cards/AudioCardView.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/cards/ImageCardView.h"
#include "editor/CanvasEnvironment.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace vorn {
namespace {

constexpr double kFaceScale = 1.5;

// A host with room around the face for its shadows; the face paints through its own routine.
template <typename Face>
class FaceFrame : public QWidget {
 public:
  FaceFrame(const QString& name, QSize faceSize, bool suppressChrome = false) {
    setObjectName(name);
    m_size = faceSize + QSize(2 * kMargin, 2 * kMargin);
    resize(m_size);
    CanvasEnvironment environment;
    environment.canvasCardRenderScale = kFaceScale;
    environment.canvasSuppressSnapshotChrome = suppressChrome;
    environment.assetResolver = [](const QUuid&) {
      Asset asset;
      asset.name = QStringLiteral("field-recording-02.wav");
      asset.duration = 125;
      return std::optional<Asset>(asset);
    };
    CanvasEnvironment::install(this, environment);
  }
  Face* face = nullptr;
  QSize sizeHint() const override { return m_size; }

 protected:
  static constexpr int kMargin = 20;
  QSize m_size;
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (face) face->paintFace(painter, QRectF(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin));
  }
};

QImage galleryPicture() {
  QImage image(640, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 400);
  sky.setColorAt(0, QColor(255, 170, 90));
  sky.setColorAt(1, QColor(60, 40, 110));
  painter.fillRect(image.rect(), sky);
  painter.setBrush(QColor(255, 230, 160));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(420, 230), 60, 60);
  painter.fillRect(QRect(0, 300, 640, 100), QColor(30, 30, 50));
  return image;
}

QWidget* buildImageFace(const QString& name, bool selected, bool hovered, bool suppress, bool withPicture) {
  auto* frame = new FaceFrame<ImageCardView>(name, QSize(320, 260), suppress);
  ImageCardFaceOptions options;
  options.card.kind = CardKind::image;
  options.card.label = QStringLiteral("Sunset over the harbour, long exposure");
  options.isSelected = selected;
  options.isHovered = hovered;
  if (withPicture) options.snapshotThumbnail = galleryPicture();
  frame->face = new ImageCardView(options, frame);
  frame->face->hide();
  return frame;
}

WaveformEnvelope galleryEnvelope() {
  WaveformEnvelope envelope;
  for (int i = 0; i < 400; ++i) {
    const double level = 0.25 + 0.6 * std::abs(std::sin(i * 0.07)) * (0.6 + 0.4 * std::sin(i * 0.31));
    envelope.maxPeaks.append(static_cast<float>(level));
    envelope.minPeaks.append(static_cast<float>(level * 0.85));
  }
  envelope.duration = 125;
  return envelope;
}

QWidget* buildAudioFace(const QString& name, CardKind kind, bool hovered, bool withEnvelope) {
  auto* frame = new FaceFrame<AudioCardView>(name, QSize(360, 160));
  AudioCardFaceOptions options;
  options.card.kind = kind;
  options.isHovered = hovered;
  if (withEnvelope) options.snapshotEnvelope = galleryEnvelope();
  frame->face = new AudioCardView(options, frame);
  frame->face->hide();
  return frame;
}

QWidget* buildGenerating(const QString& name, std::optional<QString> prompt, std::optional<qint64> credits) {
  auto* frame = new FaceFrame<GenerationContentView>(name, QSize(360, 360));
  frame->face = new GenerationContentView(std::move(prompt), credits, frame);
  frame->face->setClock([] { return 0.9; });
  frame->face->hide();
  return frame;
}

QWidget* buildFailed(const QString& name, bool withRetry) {
  auto* frame = new FaceFrame<GenerationFailedView>(name, QSize(360, 360));
  frame->face = new GenerationFailedView(QStringLiteral("The model could not finish this image."),
                                         withRetry ? std::function<void()>([] {}) : std::function<void()>(), frame);
  frame->face->hide();
  return frame;
}

void addCardFaces(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("image-card"),
                  QStringLiteral("idle"),
                  [] { return buildImageFace(QStringLiteral("image-card"), false, false, false, true); },
                  {}});
  entries.append({QStringLiteral("image-card"),
                  QStringLiteral("selected"),
                  [] { return buildImageFace(QStringLiteral("image-card"), true, false, false, true); },
                  {}});
  entries.append({QStringLiteral("image-card"),
                  QStringLiteral("hovered-placeholder"),
                  [] { return buildImageFace(QStringLiteral("image-card"), false, true, false, false); },
                  {}});
  entries.append({QStringLiteral("image-card"),
                  QStringLiteral("snapshot-chrome-suppressed"),
                  [] { return buildImageFace(QStringLiteral("image-card"), true, false, true, true); },
                  {}});
  entries.append({QStringLiteral("audio-card"),
                  QStringLiteral("waveform"),
                  [] { return buildAudioFace(QStringLiteral("audio-card"), CardKind::audio, false, true); },
                  {}});
  entries.append({QStringLiteral("audio-card"),
                  QStringLiteral("placeholder-hovered"),
                  [] { return buildAudioFace(QStringLiteral("audio-card"), CardKind::audio, true, false); },
                  {}});
  entries.append({QStringLiteral("music-card"),
                  QStringLiteral("waveform"),
                  [] { return buildAudioFace(QStringLiteral("music-card"), CardKind::music, false, true); },
                  {}});
  entries.append({QStringLiteral("generating-card"),
                  QStringLiteral("prompt-and-credits"),
                  [] {
                    return buildGenerating(QStringLiteral("generating-card"),
                                           QStringLiteral("a lighthouse in a storm, cinematic, dusk light"), 12);
                  },
                  {}});
  entries.append({QStringLiteral("generating-card"),
                  QStringLiteral("one-credit-no-prompt"),
                  [] { return buildGenerating(QStringLiteral("generating-card"), std::nullopt, 1); },
                  {}});
  entries.append({QStringLiteral("failed-card"),
                  QStringLiteral("with-retry"),
                  [] { return buildFailed(QStringLiteral("failed-card"), true); },
                  {}});
  entries.append({QStringLiteral("failed-card"),
                  QStringLiteral("without-retry"),
                  [] { return buildFailed(QStringLiteral("failed-card"), false); },
                  {}});
}

const bool cardFacesRegistered = DesignGallery::addSection(QStringLiteral("60-card-faces"), &addCardFaces);

}  // namespace
}  // namespace vorn
