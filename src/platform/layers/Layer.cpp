/*
 * Keeps the state of a retained layer tree and reports changes to the host found at the root of
 * that tree. Setters store model values and end in changed(), while drawing code asks for
 * presented values, which lay the animations over the model without altering it. Parents own their
 * sublayers through shared pointers and sublayers point back with raw ones, so insertion, removal
 * and destruction must keep both directions in step. Transactions share one process-wide record in
 * which hosts park their flushes until the outermost transaction closes.
 */
#include "platform/layers/Layer.h"

#include "platform/DisplayLink.h"
#include "platform/MainThread.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

// The halving chain of a contents image for trilinear minification: level 0 is the image, each
// further level half the size of the one before, made only when a drawing needs it.
class LayerMipChain {
 public:
  // Level 0 is stored at once, so the list is never empty and sourceKey() can read its front.
  explicit LayerMipChain(QImage image) { m_levels.push_back(std::move(image)); }

  qint64 sourceKey() const { return m_levels.front().cacheKey(); }

  // Walks down from the full image and adds levels as it goes. For a 100×60 image wanted at 30×10,
  // the 50×30 level is made, but the next would be 25×15, narrower than 30, so 50×30 is returned.
  // The reference holds only until a later call grows the list.
  const QImage& levelFor(const QSizeF& wanted) {
    for (std::size_t i = 0;; ++i) {
      const QImage& level = m_levels[i];
      if (level.width() <= 1 && level.height() <= 1) return level;
      // Rounding up keeps a side of 1 at 1 while the other side goes on shrinking, so a long thin
      // image still ends at 1×1.
      const QSize half((level.width() + 1) / 2, (level.height() + 1) / 2);
      // Stop at the last level that still covers the wanted size: the one below would be enlarged.
      if (half.width() < wanted.width() || half.height() < wanted.height()) return m_levels[i];
      if (i + 1 == m_levels.size()) {
        m_levels.push_back(level.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      }
    }
  }

 private:
  std::vector<QImage> m_levels;
};

namespace {

struct OpenTransactions {
  int depth = 0;
  // Flushes in the order they were registered, at most one per owner; the pointer serves as a key
  // and is not dereferenced.
  std::vector<std::pair<const void*, std::function<void()>>> pending;
};

OpenTransactions& openTransactions() {
  static OpenTransactions transactions;
  return transactions;
}

// A value of another type than the property's yields the fallback, so a mistyped animation leaves
// the model value showing instead of throwing.
template <typename T>
T valueOr(const LayerAnimation::Value& value, const T& fallback) {
  const T* typed = std::get_if<T>(&value);
  return typed ? *typed : fallback;
}

}  // namespace

// Sublayers are shared and may outlive this parent; without clearing their raw back pointers, a
// later host() call on one would climb into freed memory.
Layer::~Layer() {
  for (const std::shared_ptr<Layer>& sublayer : m_sublayers) sublayer->m_superlayer = nullptr;
}

// ---- Geometry -------------------------------------------------------------------------------------

void Layer::setBounds(const QRectF& bounds) { assign(m_bounds, bounds); }
void Layer::setPosition(const QPointF& position) { assign(m_position, position); }
void Layer::setAnchorPoint(const QPointF& anchor) { assign(m_anchorPoint, anchor); }
void Layer::setTransform(const QTransform& transform) { assign(m_transform, transform); }

// Uses model values, not animated ones. QTransform products apply the left factor first: the
// anchor moves to the origin, the transform acts, then the position is added. Bounds of 100×50 at
// the origin, a centred anchor and position (200, 100) give a frame at (150, 75).
QRectF Layer::frame() const {
  const QPointF anchorInBounds(m_bounds.width() * m_anchorPoint.x(), m_bounds.height() * m_anchorPoint.y());
  const QTransform local =
      QTransform::fromTranslate(-m_bounds.x() - anchorInBounds.x(), -m_bounds.y() - anchorInBounds.y()) * m_transform *
      QTransform::fromTranslate(m_position.x(), m_position.y());
  return local.mapRect(m_bounds);
}

void Layer::setFrame(const QRectF& frame) {
  const QRectF bounds(m_bounds.topLeft(), frame.size());
  const QPointF position(frame.x() + frame.width() * m_anchorPoint.x(), frame.y() + frame.height() * m_anchorPoint.y());
  if (bounds == m_bounds && position == m_position) return;
  // Both members are written before the single changed(), so the host is told once and does not
  // see the new size with the old position.
  m_bounds = bounds;
  m_position = position;
  changed();
}

// ---- Appearance -----------------------------------------------------------------------------------

void Layer::setOpacity(double opacity) { assign(m_opacity, opacity); }
void Layer::setHidden(bool hidden) { assign(m_hidden, hidden); }
void Layer::setBackgroundColor(const QColor& color) { assign(m_backgroundColor, color); }
void Layer::setCornerRadius(double radius) { assign(m_cornerRadius, radius); }
void Layer::setBorderWidth(double width) { assign(m_borderWidth, width); }
void Layer::setBorderColor(const QColor& color) { assign(m_borderColor, color); }
void Layer::setMasksToBounds(bool masks) { assign(m_masksToBounds, masks); }
void Layer::setAllowsEdgeAntialiasing(bool allows) { assign(m_edgeAntialiasing, allows); }
void Layer::setGrayscale(bool grayscale) { assign(m_grayscale, grayscale); }

void Layer::setMask(std::shared_ptr<Layer> mask) {
  // Compared by pointer: passing the same mask again after editing it reports nothing.
  if (mask == m_mask) return;
  m_mask = std::move(mask);
  changed();
}

void Layer::setShadowColor(const QColor& color) { assign(m_shadowColor, color); }
void Layer::setShadowOpacity(double opacity) { assign(m_shadowOpacity, opacity); }
void Layer::setShadowRadius(double radius) { assign(m_shadowRadius, radius); }
void Layer::setShadowOffset(const QPointF& offset) { assign(m_shadowOffset, offset); }

void Layer::setShadowPath(std::optional<QPainterPath> path) {
  if (path == m_shadowPath) return;
  m_shadowPath = std::move(path);
  changed();
}

// ---- Contents -------------------------------------------------------------------------------------

void Layer::setContents(const QImage& image) {
  // Images are compared by identity: comparing pixels would cost more than the repaint.
  if (image.cacheKey() == m_contents.cacheKey() && image.isNull() == m_contents.isNull()) return;
  m_contents = image;
  // Frees the reduced levels of the old image now rather than at the next trilinear drawing.
  m_mipChain.reset();
  changed();
}

void Layer::setContentsGravity(ContentsGravity gravity) { assign(m_contentsGravity, gravity); }
void Layer::setContentsScale(double scale) { assign(m_contentsScale, scale); }
void Layer::setMinificationFilter(Filter filter) { assign(m_minificationFilter, filter); }
void Layer::setMagnificationFilter(Filter filter) { assign(m_magnificationFilter, filter); }

QImage Layer::contentsForDrawing(const QSizeF& onScreenPixels) const {
  if (m_contents.isNull() || m_minificationFilter != Filter::trilinear) return m_contents;
  // One side at half size or more is enough to use the full image, since the next level would fall
  // short on that side. A 400×400 image drawn at 200×100 stays whole; at 150×150 it comes from the
  // 200×200 level.
  if (onScreenPixels.width() >= m_contents.width() / 2.0 || onScreenPixels.height() >= m_contents.height() / 2.0) {
    return m_contents;
  }
  // The chain is a cache filled from a const method; the key check rebuilds it if it was made from
  // another image.
  if (!m_mipChain || m_mipChain->sourceKey() != m_contents.cacheKey()) {
    m_mipChain = std::make_shared<LayerMipChain>(m_contents);
  }
  return m_mipChain->levelFor(onScreenPixels);
}

void Layer::setNeedsDisplay() { changed(); }

// ---- Tree -----------------------------------------------------------------------------------------

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, m_sublayers.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  // Detaching comes before the index is clamped, so a move within one parent counts positions
  // without the layer: inserting A at 2 in A, B, C gives B, C, A.
  if (layer->m_superlayer) layer->removeFromSuperlayer();
  index = std::min(index, m_sublayers.size());
  m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
  layer->m_superlayer = this;
  // Reported after linking, because the host is reached through the new parent.
  layer->changed();
}

void Layer::removeFromSuperlayer() {
  Layer* parent = m_superlayer;
  if (!parent) return;
  // The host must hear of this while the parent link still stands: host() climbs that link, and
  // the host can still work out where the layer was.
  if (LayerHost* owner = host()) owner->layerWillDetach(*this);
  // Keeps this layer alive while it is taken out of its parent's list.
  const std::shared_ptr<Layer> self = shared_from_this();
  auto& siblings = parent->m_sublayers;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  m_superlayer = nullptr;
}

// Each removal shortens the list, which ends the loop, and each sublayer is announced to the host
// separately.
void Layer::removeAllSublayers() {
  while (!m_sublayers.empty()) m_sublayers.back()->removeFromSuperlayer();
}

// Only the root's host counts; one set on an inner layer is ignored. The result is null for a tree
// that is not shown.
LayerHost* Layer::host() const {
  const Layer* layer = this;
  while (layer->m_superlayer) layer = layer->m_superlayer;
  return layer->m_host;
}

// ---- Animations -----------------------------------------------------------------------------------

double Layer::hostTime() const {
  const LayerHost* owner = host();
  return owner ? owner->currentTime() : DisplayLink::hostClockSeconds();
}

void Layer::addAnimation(LayerAnimation animation, const QString& key) {
  assertMainThread();
  if (animation.beginTime == 0) animation.beginTime = hostTime();
  auto existing =
      std::find_if(m_animations.begin(), m_animations.end(), [&](const auto& entry) { return entry.first == key; });
  // The replacement goes to the end of the list rather than into the old slot, so it takes
  // precedence over other animations of the same property.
  if (existing != m_animations.end()) m_animations.erase(existing);
  m_animations.emplace_back(key, std::move(animation));
  changed();
}

void Layer::removeAnimation(const QString& key) {
  const auto before = m_animations.size();
  std::erase_if(m_animations, [&](const auto& entry) { return entry.first == key; });
  if (m_animations.size() != before) changed();
}

void Layer::removeAllAnimations() {
  if (m_animations.empty()) return;
  m_animations.clear();
  changed();
}

// The pointer leads into the animation list, so adding or removing an animation can invalidate it.
const LayerAnimation* Layer::animation(const QString& key) const {
  for (const auto& [name, animation] : m_animations) {
    if (name == key) return &animation;
  }
  return nullptr;
}

std::vector<QString> Layer::animationKeys() const {
  std::vector<QString> keys;
  for (const auto& entry : m_animations) keys.push_back(entry.first);
  return keys;
}

bool Layer::hasRunningAnimations(double time) const {
  return std::any_of(m_animations.begin(), m_animations.end(),
                     [&](const auto& entry) { return !entry.second.hasFinished(time); });
}

// Does not call changed(), unlike the other removals; the caller learns from the result whether
// anything was dropped.
bool Layer::removeFinishedAnimations(double time) {
  return std::erase_if(m_animations, [&](const auto& entry) { return entry.second.hasFinished(time); }) > 0;
}

LayerAnimation::Value Layer::presentedValue(const QString& key, const LayerAnimation::Value& modelValue,
                                            double time) const {
  LayerAnimation::Value value = modelValue;
  for (const auto& entry : m_animations) {
    const LayerAnimation& animation = entry.second;
    if (animation.keyPath != key) continue;
    // Every animation starts from the model value, not from the previous result, so the last one
    // in the list that yields a value wins; they do not add up.
    if (std::optional<LayerAnimation::Value> animated = animation.valueAt(time, modelValue)) value = *animated;
  }
  return value;
}

double Layer::presentedOpacity(double time) const {
  return valueOr(presentedValue(QStringLiteral("opacity"), m_opacity, time), m_opacity);
}

QPointF Layer::presentedPosition(double time) const {
  return valueOr(presentedValue(QStringLiteral("position"), m_position, time), m_position);
}

QRectF Layer::presentedBounds(double time) const {
  return valueOr(presentedValue(QStringLiteral("bounds"), m_bounds, time), m_bounds);
}

QTransform Layer::presentedTransform(double time) const {
  QTransform transform = valueOr(presentedValue(QStringLiteral("transform"), m_transform, time), m_transform);
  // The component keys act on top of the whole transform, as the system's do on an unrotated one.
  for (const auto& entry : m_animations) {
    const LayerAnimation& animation = entry.second;
    if (animation.keyPath == QLatin1String("transform.scale")) {
      if (auto scale = animation.valueAt(time, 1.0)) {
        const double s = valueOr(*scale, 1.0);
        // Multiplying on the left scales before the transform acts: with a move by 10 and a scale
        // of 2, x = 1 lands at 12, not 22. Several component animations accumulate here, whereas
        // those of a whole property replace one another.
        transform = QTransform::fromScale(s, s) * transform;
      }
    } else if (animation.keyPath == QLatin1String("transform.rotation.z")) {
      if (auto angle = animation.valueAt(time, 0.0)) {
        QTransform rotation;
        rotation.rotateRadians(valueOr(*angle, 0.0));
        transform = rotation * transform;
      }
    }
  }
  return transform;
}

QColor Layer::presentedBackgroundColor(double time) const {
  return valueOr(presentedValue(QStringLiteral("backgroundColor"), m_backgroundColor, time), m_backgroundColor);
}

QColor Layer::presentedBorderColor(double time) const {
  return valueOr(presentedValue(QStringLiteral("borderColor"), m_borderColor, time), m_borderColor);
}

double Layer::presentedCornerRadius(double time) const {
  return valueOr(presentedValue(QStringLiteral("cornerRadius"), m_cornerRadius, time), m_cornerRadius);
}

double Layer::presentedBorderWidth(double time) const {
  return valueOr(presentedValue(QStringLiteral("borderWidth"), m_borderWidth, time), m_borderWidth);
}

double Layer::presentedShadowOpacity(double time) const {
  return valueOr(presentedValue(QStringLiteral("shadowOpacity"), m_shadowOpacity, time), m_shadowOpacity);
}

QTransform Layer::transformToSuperlayer(double time) const {
  // Without animations the model values are the presented ones, so the lookups by key are skipped.
  const QRectF bounds = m_animations.empty() ? m_bounds : presentedBounds(time);
  const QPointF position = m_animations.empty() ? m_position : presentedPosition(time);
  const QTransform transform = m_animations.empty() ? m_transform : presentedTransform(time);
  const double ax = bounds.x() + bounds.width() * m_anchorPoint.x();
  const double ay = bounds.y() + bounds.height() * m_anchorPoint.y();
  return QTransform::fromTranslate(-ax, -ay) * transform * QTransform::fromTranslate(position.x(), position.y());
}

QTransform Layer::transformToRoot(double time) const {
  QTransform result;
  // Stops before the root, whose own position and transform are left out; called on the root, this
  // gives the identity.
  for (const Layer* layer = this; layer->m_superlayer; layer = layer->m_superlayer) {
    result = result * layer->transformToSuperlayer(time);
  }
  return result;
}

void Layer::drawContent(QPainter&, double) const {}

// A subclass that paints outside its bounds has to override this to report the larger area.
QRectF Layer::contentExtent(double time) const { return presentedBounds(time); }

// Does nothing in a tree without a host.
void Layer::changed() {
  if (LayerHost* owner = host()) owner->layerDidChange(*this);
}

// ---- Transactions ---------------------------------------------------------------------------------

LayerTransaction::LayerTransaction() {
  assertMainThread();
  ++openTransactions().depth;
}

LayerTransaction::~LayerTransaction() {
  OpenTransactions& open = openTransactions();
  // Only the outermost transaction flushes: with two nested, the inner one brings the depth from 2
  // to 1 and returns. The depth is already 0 when flushes run, so whenCommitted() called from one
  // runs its work immediately.
  if (--open.depth > 0) return;
  // A flush may open transactions of its own; take the list first.
  auto pending = std::move(open.pending);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  open.pending.clear();
  for (auto& entry : pending) entry.second();
}

bool LayerTransaction::isOpen() { return openTransactions().depth > 0; }

void LayerTransaction::whenCommitted(const void* owner, std::function<void()> flush) {
  OpenTransactions& open = openTransactions();
  if (open.depth == 0) {
    flush();
    return;
  }
  for (const auto& entry : open.pending) {
    // The first flush registered for an owner stays and later ones are dropped, so a flush has to
    // cover whatever its owner has gathered by the time it runs.
    if (entry.first == owner) return;
  }
  open.pending.emplace_back(owner, std::move(flush));
}

// An owner has to call this before it is destroyed if its flush refers to it, or the end of the
// transaction would run that flush on a dead object.
void LayerTransaction::forget(const void* owner) {
  std::erase_if(openTransactions().pending, [&](const auto& entry) { return entry.first == owner; });
}

}  // namespace vorn
