/*
 * Draws sample captions for the caption style editor: a looping live preview and one still picture
 * for each preset tile. Both take the same path: a parameter bag becomes a throwaway clip around
 * the fixed sample line, the frame composer renders it at a given time, and the result is cropped
 * to the line and fitted over a dark backdrop. The live preview renders a new frame on each paint
 * and lets a timer drive the paints, while tiles take their still from a cache shared by the whole
 * process.
 */
#include "inspector/modifiers/text/CaptionStylePreview.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/image/ImageContext.h"
#include "render/caption/CaptionFrameComposer.h"

#include <QDateTime>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace vorn::inspector {

namespace {

// The words end at 1.4 s, so the 1.9 s loop rests for 0.5 s before it starts over. The still time
// of 0.85 s falls inside the third word (0.7 to 1.05), so a still shows the line in mid-speech.
constexpr double kSampleWidth = 480;
constexpr double kSampleHeight = 270;
constexpr double kSampleLoop = 1.9;
constexpr double kStillTime = 0.85;

// Seconds since 1 January 2001 UTC, so every preview of the app runs in step.
double captionReferenceSeconds() {
  static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

const ImageContext& captionPreviewContext() {
  // Made once for the process, whose work's end joins its workers.
  static const ImageContext* const context = new ImageContext(1);
  return *context;
}

// Keyed by the preset's index in allPresets() and filled by captionPresetThumbnail(). No lock
// guards it, so it must be used from one thread.
QHash<int, QImage>& captionThumbnails() {
  static QHash<int, QImage> thumbnails;
  return thumbnails;
}

void paintCaptionBackdrop(QPainter& painter, const QRectF& rect) {
  QLinearGradient backdrop(rect.topLeft(), rect.bottomLeft());
  backdrop.setColorAt(0, Palette::srgb(0.16, 0.17, 0.2));
  backdrop.setColorAt(1, Palette::srgb(0.08, 0.09, 0.11));
  painter.fillRect(rect, backdrop);
}

// `image` (two pixels a point) fitted by aspect ratio into `area`, centred.
void paintFitted(QPainter& painter, const QImage& image, const QRectF& area) {
  if (image.isNull() || area.isEmpty()) return;
  // Scales up as well as down. A 300 × 60 image in a 224 × 56 area becomes 224 × 44.8, leaving 5.6
  // points free above and below.
  const QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
  const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                      size.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

QFont captionTileFont() {
  return VornTypography::Role{VornTypography::Family::system,      9,     VornTypography::Weight::medium,
                              VornTypography::TextStyle::caption2, false, false}
      .font();
}

}  // namespace

const CaptionLine& captionPreviewSampleLine() {
  // Each word starts where the one before it ends, so there is no gap between words from 0 to 1.4
  // s.
  static const CaptionLine line{QUuid(QStringLiteral("{CA970000-0000-0000-0000-000000000001}")),
                                {{QStringLiteral("Make"), 0.0, 0.35, false},
                                 {QStringLiteral("every"), 0.35, 0.7, false},
                                 {QStringLiteral("word"), 0.7, 1.05, false},
                                 {QStringLiteral("count"), 1.05, 1.4, false}}};
  return line;
}

QUuid captionLivePreviewClipID() { return QUuid(QStringLiteral("{CA970000-0000-0000-0000-000000000002}")); }

QUuid captionPresetTileClipID(CaptionStyleModifier::Preset preset) {
  const qsizetype index = CaptionStyleModifier::allPresets().indexOf(preset);
  // The index is padded to two digits, so preset 3 ends in 1003. It must stay within 0 to 99, or
  // the last group no longer has the twelve digits a UUID needs.
  return QUuid(QStringLiteral("{CA970000-0000-0000-0000-0000000010%1}").arg(index, 2, 10, QLatin1Char('0')));
}

// The clip's identity comes from the caller, but the style modifier gets a new id on every call,
// so two clips made from the same parameters are not equal in that field.
Clip makeCaptionPreviewClip(const ModifierParameterBag& parameters, const QUuid& clipID) {
  Clip clip;
  clip.id = clipID;
  clip.assetID = Clip::captionAssetID();
  clip.kind = ClipKind::caption;
  clip.startTime = 0;
  clip.duration = kSampleLoop;
  clip.sourceStartTime = 0;
  clip.sourceDuration = kSampleLoop;
  Modifier style;
  style.id = QUuid::createUuid();
  style.kindID = QStringLiteral("caption.style");
  style.isEnabled = true;
  style.parameters = parameters;
  clip.modifiers = {style};
  clip.captionTranscript = CaptionTranscript{QStringLiteral("en-US"), {captionPreviewSampleLine()}, {}};
  return clip;
}

// The box comes from the layout alone and takes no time, so all frames of a loop share one crop
// and the picture does not shift or rescale as the words animate.
std::optional<QRectF> captionPreviewCropRect(const Clip& clip) {
  const auto style = CaptionFrameComposer::resolvedCaptionStyle(clip);
  const auto layout = CaptionFrameComposer::layoutLine(captionPreviewSampleLine(), style, kSampleWidth, kSampleHeight);
  const QRectF bounds = CaptionFrameComposer::lineBounds(layout.rects);
  if (bounds.isEmpty()) return std::nullopt;
  // A quarter of the line's height, with a floor for small text: a height of 60 pads 15 on both
  // axes, a height of 30 pads 10 across and 8 up and down.
  const double padX = std::max(bounds.height() * 0.25, 10.0);
  const double padY = std::max(bounds.height() * 0.25, 8.0);
  // Layout measures y downwards, the crop upwards from the bottom edge. A line from y 200 to 240
  // has a padding of 10, so the crop starts at 270 - 240 - 10 = 20 and is 60 high. The
  // intersection trims padding that would leave the frame.
  const QRectF rect = QRectF(bounds.left() - padX, kSampleHeight - bounds.bottom() - padY, bounds.width() + 2 * padX,
                             bounds.height() + 2 * padY)
                          .intersected(QRectF(0, 0, kSampleWidth, kSampleHeight));
  // A line placed wholly outside the frame has bounds but nothing left after the intersection.
  if (rect.isEmpty()) return std::nullopt;
  return rect;
}

QImage renderCaptionPreviewImage(const ModifierParameterBag& parameters, const QUuid& clipID, double time) {
  const Clip clip = makeCaptionPreviewClip(parameters, clipID);
  const auto image = CaptionFrameComposer::captionImage(clip, time, kSampleWidth, kSampleHeight);
  if (!image) return {};
  const auto crop = captionPreviewCropRect(clip);
  if (!crop) return {};
  // In the painter's native format, so drawing it never converts the pixels first.
  return captionPreviewContext().createQImage(*image, {crop->x(), crop->y(), crop->width(), crop->height()},
                                              QImage::Format_ARGB32_Premultiplied);
}

QImage captionPresetThumbnail(CaptionStyleModifier::Preset preset) {
  const int index = int(CaptionStyleModifier::allPresets().indexOf(preset));
  // indexOf() gives -1 for a preset that is not in the list; stop before it becomes a cache key or
  // part of a clip id.
  if (index < 0) return {};
  QHash<int, QImage>& thumbnails = captionThumbnails();
  if (const auto found = thumbnails.constFind(index); found != thumbnails.cend()) return *found;
  QImage image =
      renderCaptionPreviewImage(CaptionStyleModifier::parameters(preset), captionPresetTileClipID(preset), kStillTime);
  if (image.isNull()) return {};
  // Set before the insert, so cached copies carry the ratio too.
  image.setDevicePixelRatio(2);
  thumbnails.insert(index, image);
  return image;
}

// MARK: - Live preview

CaptionStyleLivePreview::CaptionStyleLivePreview(ModifierParameterBag parameters, QWidget* parent)
    : QWidget(parent), m_parameters(std::move(parameters)), m_clock(captionReferenceSeconds) {
  // The timer is only set up here; showEvent() starts it once the widget is on screen.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-caption-style-live-preview"),
                                   QStringLiteral("Caption style preview"));
  m_timer = new QTimer(this);
  // Integer division gives 33, and one more makes 34 ms, nominally 29.4 ticks a second; 33 ms
  // would come to 30.3.
  m_timer->setInterval(1000 / 30 + 1);
  connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CaptionStyleLivePreview::setParameters(ModifierParameterBag parameters) {
  if (parameters == m_parameters) return;
  m_parameters = std::move(parameters);
  // New parameters can turn the animation on or off, so the timer is checked again before the
  // repaint.
  updateTimer();
  update();
}

// The clock must be callable, since sampleTime() calls it without a check whenever the style
// animates. Setting it does not ask for a repaint.
void CaptionStyleLivePreview::setClock(Clock clock) { m_clock = std::move(clock); }

bool CaptionStyleLivePreview::animates() const {
  const auto style = CaptionStyleModifier::resolve(m_parameters);
  return style.intensity > 0 && style.effect != CaptionEffect::none;
}

double CaptionStyleLivePreview::sampleTime() const {
  if (!animates()) return kStillTime;
  // A clock at 10.0 s gives 0.5, inside the second word. std::fmod keeps the sign of its input, so
  // a clock at -0.4 gives -0.4, which the next line moves to 1.5.
  const double t = std::fmod(m_clock(), kSampleLoop);
  return t < 0 ? t + kSampleLoop : t;
}

bool CaptionStyleLivePreview::isTicking() const { return m_timer->isActive(); }

// Reads the clock on each call, so two calls in a row can return different frames while the style
// animates.
QImage CaptionStyleLivePreview::currentFrame() const {
  QImage image = renderCaptionPreviewImage(m_parameters, captionLivePreviewClipID(), sampleTime());
  if (!image.isNull()) image.setDevicePixelRatio(2);
  return image;
}

void CaptionStyleLivePreview::updateTimer() {
  if (isVisible() && animates()) {
    // Starting a running QTimer restarts its interval, so a quick run of parameter changes, as in
    // a slider drag, would keep pushing the next tick back.
    if (!m_timer->isActive()) m_timer->start();
  } else {
    m_timer->stop();
  }
}

void CaptionStyleLivePreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateTimer();
}

void CaptionStyleLivePreview::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stops outright instead of going through updateTimer(), because a minimised window also sends a
  // hide event while isVisible() stays true.
  m_timer->stop();
}

void CaptionStyleLivePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds(0, 0, width(), height());
  // The rounded backdrop only changes with the size; redrawing its gradient through a clip path every frame cost
  // more than composing the caption. The caption sits inside the padding, clear of the corners, so needs no clip.
  const qreal ratio = painter.device()->devicePixelRatioF();
  // Compared in device pixels, so 240 × 64 points at ratio 2 needs a 480 × 128 image. The ratio is
  // checked too, because the widget can move to another screen.
  if (m_backdrop.size() != (QSizeF(size()) * ratio).toSize() || m_backdrop.devicePixelRatio() != ratio) {
    m_backdrop = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_backdrop.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, and the corners outside the rounded clip are never
    // painted.
    m_backdrop.fill(Qt::transparent);
    QPainter backdrop(&m_backdrop);
    backdrop.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 6, 6);
    backdrop.setClipPath(shape);
    paintCaptionBackdrop(backdrop, bounds);
  }
  painter.drawImage(QPointF(0, 0), m_backdrop);
  paintFitted(painter, currentFrame(), bounds.adjusted(8, 4, -8, -4));
}

// MARK: - Preset tile

CaptionPresetTile::CaptionPresetTile(CaptionStyleModifier::Preset preset, QWidget* parent)
    : QAbstractButton(parent), m_preset(preset) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(58);
  const QString name = CaptionStyleModifier::displayName(preset);
  setText(name);
  setToolTip(subtitle(preset));
  VornFoundation::setAccessibility(this,
                                   QStringLiteral("inspector-caption-style-preset-") +
                                       VornFoundation::accessibilitySlug(CaptionStyleModifier::rawValue(preset)),
                                   name + QStringLiteral(" preset"));
}

// Used as the tile's tooltip. A value that matches no case gives an empty string.
QString CaptionPresetTile::subtitle(CaptionStyleModifier::Preset preset) {
  switch (preset) {
    case CaptionStyleModifier::Preset::boldPop:
      return QStringLiteral("Short-form punch");
    case CaptionStyleModifier::Preset::karaoke:
      return QStringLiteral("Sung-along wipe");
    case CaptionStyleModifier::Preset::minimal:
      return QStringLiteral("Quiet emphasis");
    case CaptionStyleModifier::Preset::podcast:
      return QStringLiteral("Spoken build-up");
    case CaptionStyleModifier::Preset::pill:
      return QStringLiteral("Broadcast pill");
    case CaptionStyleModifier::Preset::editorial:
      return QStringLiteral("Serif, no motion");
  }
  return {};
}

void CaptionPresetTile::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  update();
}

void CaptionPresetTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 58-point height splits into a 40-point picture, a 4-point gap and 14 points for the name.
  const QRectF area(0, 0, width(), 40);
  QPainterPath shape;
  shape.addRoundedRect(area, 5, 5);
  // The save and restore keep the rounded clip to the picture; without them the name below would
  // be clipped away. The restore also drops the font, which is why it is set again for the name.
  painter.save();
  painter.setClipPath(shape);
  paintCaptionBackdrop(painter, area);
  // The first paint of a preset renders its still; later paints find it in the cache. When there
  // is none, the preset's name stands in its place.
  const QImage thumbnail = captionPresetThumbnail(m_preset);
  painter.setFont(captionTileFont());
  if (!thumbnail.isNull()) {
    paintFitted(painter, thumbnail, area.adjusted(4, 4, -4, -4));
  } else {
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8));
    painter.drawText(area, Qt::AlignCenter, text());
  }
  painter.restore();
  const double line = m_selected ? 1.5 : 0.75;
  painter.setPen(QPen(m_selected ? Palette::accent() : Palette::withOpacity(Palette::border(), 0.45), line));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves in by half the line width. Selected, 1.5 wide,
  // that is 0.75 with a radius of 4.25, which keeps the outer edge on the picture's own outline.
  painter.drawRoundedRect(area.adjusted(line / 2, line / 2, -line / 2, -line / 2), 5 - line / 2, 5 - line / 2);

  painter.setFont(captionTileFont());
  painter.setPen(m_selected ? Palette::tintBlue() : Palette::textSecondary());
  const QRectF title(0, 44, width(), height() - 44);
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

}  // namespace vorn::inspector
