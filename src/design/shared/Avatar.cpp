/*
 * Paints a person as a circle and keeps its remote picture up to date, and wraps that circle in a
 * clickable button. Changed options pass through one comparison that decides between a fresh load
 * and a plain repaint, so restyling stays cheap. Two counters guard the picture: one marks this
 * widget's own loads, so late answers are dropped, the other remembers the loader's state for the
 * address. The button paints nothing itself; it turns hover, press and enablement into a fill
 * colour and an opacity for its inner avatar.
 */
#include "design/shared/Avatar.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {

Avatar::Avatar(Options options, AvatarImageLoader* loader, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_loader(loader) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
  restartLoad();
}

// The load's answer captures `this`, so the load has to be cancelled before the members go; the
// loader promises no answer after that.
Avatar::~Avatar() { cancelLoad(); }

int Avatar::maxPixelSize(double size) { return std::max(1, int(std::ceil(2 * size))); }

QSize Avatar::sizeHint() const {
  const int side = int(std::ceil(m_options.size));
  return {side, side};
}

void Avatar::setOptions(const Options& options) {
  // Only whether a local picture exists matters, since painting reads it straight from the
  // options. Sizes are compared as requested pixels: 34 to 34.2 goes from 68 to 69 and loads
  // again, while a new fill colour does not.
  const bool reload = options.imageURL != m_options.imageURL || options.image.isNull() != m_options.image.isNull() ||
                      maxPixelSize(options.size) != maxPixelSize(m_options.size);
  m_options = options;
  setFixedSize(sizeHint());
  if (reload) {
    restartLoad();
  } else {
    refreshPicture();
  }
  update();
}

quint64 Avatar::pictureGeneration() const {
  return m_loader && m_options.imageURL.isValid() ? m_loader->pictureGeneration(m_options.imageURL) : 0;
}

void Avatar::refreshPicture() {
  // A local picture hides the remote one, so there is nothing to refresh while it is set.
  if (!m_options.image.isNull() || pictureGeneration() == m_pictureGeneration) return;
  restartLoad(true);
}

void Avatar::setContentOpacity(double opacity) {
  m_contentOpacity = opacity;
  update();
}

void Avatar::cancelLoad() {
  // The count moves even when no load is running, which makes every earlier answer stale.
  ++m_loadGeneration;
  // `m_cancel` is emptied before the function runs, so a cancel that leads back here finds nothing
  // to call twice.
  if (m_cancel) std::exchange(m_cancel, {})();
}

void Avatar::restartLoad(bool keepsShown) {
  cancelLoad();
  if (!keepsShown) m_remoteImage = QImage();
  // Noted before the load starts, so a picture dropped while it is loading still shows up as a
  // difference in the next refreshPicture().
  m_pictureGeneration = pictureGeneration();
  if (!m_options.image.isNull() || !m_options.imageURL.isValid() || m_options.imageURL.isEmpty() || !m_loader) return;
  const quint64 generation = m_loadGeneration;
  m_cancel = m_loader->load(m_options.imageURL, maxPixelSize(m_options.size), [this, generation](const QImage& image) {
    // A load that was superseded or cancelled must not show; a failed one leaves what is shown.
    if (generation != m_loadGeneration) return;
    m_cancel = {};
    if (image.isNull()) return;
    m_remoteImage = image;
    update();
  });
}

void Avatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.setOpacity(m_contentOpacity);
  const double size = m_options.size;
  const QRectF circle((width() - size) / 2, (height() - size) / 2, size, size);
  QPainterPath clip;
  clip.addEllipse(circle);
  painter.save();
  painter.setClipPath(clip);
  painter.fillRect(circle, m_options.fillColor);
  const QImage& picture = !m_options.image.isNull() ? m_options.image : m_remoteImage;
  if (!picture.isNull()) {
    // Scaled to fill the circle, cropped evenly.
    const QSizeF filled = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(circle.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), picture);
  } else if (!m_options.initials.isEmpty()) {
    painter.setPen(m_options.foregroundColor);
    painter.setFont(m_options.font);
    painter.drawText(circle, Qt::AlignCenter, m_options.initials);
  }
  // Lifts the circular clip before the border is drawn; the opacity was set before save() and
  // still applies.
  painter.restore();
  if (m_options.borderWidth > 0) {
    // A stroke is centred on its path, so moving the path in by half the width keeps the border's
    // outer edge on the circle.
    const double half = m_options.borderWidth / 2;
    painter.setPen(QPen(m_options.borderColor, m_options.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(half, half, -half, -half));
  }
}

AvatarButton::AvatarButton(const Options& options, AvatarImageLoader* loader, QWidget* parent)
    : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(options.accessibilityLabel);
  QFont font;
  font.setPixelSize(std::max(1, int(std::lround(0.4 * options.size))));
  font.setWeight(QFont::DemiBold);
  m_avatar = new Avatar({options.initials, options.image, options.imageURL, options.size, QColor(),
                         Palette::textPrimary(), font, Palette::withOpacity(Palette::border(), 0.45), 0.5},
                        loader, this);
  // The avatar covers the whole button; letting mouse events through leaves them to the button and
  // its hitButton() test.
  m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(m_avatar->sizeHint());
  m_fill = new EasedValue(this, 0.8);
  m_fill->setOnStep([this] { applyLook(); });
  m_enabledOpacity = new EasedValue(this, 1.0);
  m_enabledOpacity->setOnStep([this] { applyLook(); });
  connect(this, &QAbstractButton::pressed, this, &AvatarButton::restyle);
  connect(this, &QAbstractButton::released, this, &AvatarButton::restyle);
  // Runs last because applyLook() reads the avatar and both eased values. It also replaces the
  // invalid fill colour the avatar was built with.
  restyle();
}

QSize AvatarButton::sizeHint() const { return m_avatar->sizeHint(); }

// QAbstractButton leaves this pure virtual, so an empty body is needed; the child avatar does the
// drawing.
void AvatarButton::paintEvent(QPaintEvent*) {}

bool AvatarButton::hitButton(const QPoint& pos) const {
  const QPointF centre = QRectF(rect()).center();
  const double radius = m_avatar->options().size / 2;
  // Half a pixel is added to measure from the pixel's centre. At size 34, (0, 16) lies about 16.5
  // from the centre and hits, while the corner (0, 0) lies about 23.3 away and misses.
  const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
  return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void AvatarButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_hovered = isEnabled();
  restyle();
}

void AvatarButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_hovered = false;
  restyle();
}

void AvatarButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) m_hovered = false;
    restyle();
  }
}

void AvatarButton::restyle() {
  // Hover and enablement ease; a press shows at once.
  const int milliseconds = presenceMilliseconds(kStateAnimationSeconds);
  m_fill->animateTo(m_hovered ? 0.95 : 0.8, milliseconds);
  m_enabledOpacity->animateTo(isEnabled() ? 1.0 : 0.56, milliseconds);
  // A press changes neither eased target, so the look is applied directly as well.
  applyLook();
}

void AvatarButton::applyLook() {
  // Starts from the avatar's current options so that only the fill differs. This runs on each
  // animation step, and setOptions() then starts no load unless the loader has dropped the
  // picture.
  Avatar::Options options = m_avatar->options();
  options.fillColor = Palette::withOpacity(Palette::controlFill(), m_fill->number());
  m_avatar->setOptions(options);
  const double pressed = isDown() ? 0.72 : 1.0;
  m_avatar->setContentOpacity(pressed * m_enabledOpacity->number());
}

}  // namespace vorn::VornFoundation
