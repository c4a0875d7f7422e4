/*
 * Builds the editor for a LUT modifier and keeps its look tiles supplied with a frame of the clip.
 * User edits go out through the modifier binding as a changed copy, and refresh() then reads the
 * binding again to update the name, the tile selection and the strength slider. The picture takes
 * a separate path: providerChanged() starts a fetch, deliverFrame() accepts or drops the result,
 * and applySource() hands image and key to the tiles, which ask LUTLookPreview for a thumbnail
 * when they paint. The widgets must exist before either path runs.
 */
#include "inspector/modifiers/clip/LUTModifierView.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/clip/LUTModifier.h"
#include "render/export/LUTLookPreview.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

namespace {

// Thumbnail key that goes with a null source image. Tiles start on it and sourceKey() returns to
// it, so both must use the same text.
const QString kLookReferenceKey = QStringLiteral("reference");

}  // namespace

// The tile begins with a null image and the reference key, so it can already paint before the
// first setSource() call.
LUTLookTile::LUTLookTile(const QString& look, QWidget* parent)
    : ClipEditorTile(parent), m_look(look), m_sourceKey(kLookReferenceKey) {
  setFixedHeight(56);
  const QString name = LUTModifierView::shownName(look);
  setText(name);
  setToolTip(name);
  VornFoundation::setAccessibility(
      this, QStringLiteral("inspector-lut-look-") + VornFoundation::accessibilitySlug(look), name);
}

// Both parts are compared because either can change alone: a new frame may come under the same
// key. QImage::cacheKey() tells images apart without comparing pixels, so handing over the same
// image and key again causes no repaint.
void LUTLookTile::setSource(const QImage& source, const QString& sourceKey) {
  if (sourceKey == m_sourceKey && source.cacheKey() == m_source.cacheKey()) return;
  m_source = source;
  m_sourceKey = sourceKey;
  update();
}

void LUTLookTile::paintContent(QPainter& painter, const QRectF& bounds, double selection) {
  // Thumbnails come from the process-wide cache, rendered here on first need.
  const QImage thumbnail = LUTLookPreview::image(m_look, m_source, m_sourceKey);
  // The 38 of the picture and the 18 of the name row add up to the tile's fixed height of 56;
  // change them together.
  const QRectF frame(bounds.left(), bounds.top(), bounds.width(), 38);
  if (!thumbnail.isNull() && thumbnail.width() > 0 && thumbnail.height() > 0) {
    // Fill the frame keeping the aspect ratio; the overflow is cropped.
    const double scale = std::max(frame.width() / thumbnail.width(), frame.height() / thumbnail.height());
    // For example, a 160 by 90 thumbnail in a 72 by 38 frame gets the larger scale, 72 / 160 =
    // 0.45, and is drawn 72 by 40.5, so 1.25 is cut off at the top and at the bottom.
    const QSizeF drawn(thumbnail.width() * scale, thumbnail.height() * scale);
    painter.save();
    // Intersecting narrows whatever clip the painter already has instead of replacing it; the save
    // and restore around it keep the clip off the name drawn below.
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                             drawn.width(), drawn.height()),
                      thumbnail);
    painter.restore();
  }
  QFont font = smallBoldFont();
  const QRectF nameRect(bounds.left() + 4, frame.bottom(), bounds.width() - 8, 18);
  QFontMetricsF metrics(font);
  const double advance = metrics.horizontalAdvance(text());
  // A name that is too wide is shrunk first and elided only if that is not enough. A name 80 wide
  // in a row of 64 is scaled by 0.8; one 128 wide would need 0.5, stops at 0.75 and is elided. The
  // metrics are rebuilt because the eliding must measure the shrunken font.
  if (advance > nameRect.width()) {
    font.setPointSizeF(font.pointSizeF() * std::max(0.75, nameRect.width() / advance));
    metrics = QFontMetricsF(font);
  }
  painter.setFont(font);
  painter.setPen(blend(secondaryText(), primaryText(), selection));
  painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text(), Qt::ElideRight, nameRect.width()));
}

// Changes only what is displayed. The stored value stays "None", and comparisons elsewhere in this
// class use that stored name.
QString LUTModifierView::shownName(const QString& look) {
  return look == QLatin1String("None") ? QStringLiteral("Original") : look;
}

// The order matters at the end: refresh() uses the name label, the tiles and the slider, and
// providerChanged() uses the tiles and m_provider, so both run after all of these are set.
LUTModifierView::LUTModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 8, 4, 8);
  auto* section = new QWidget(this);
  VornFoundation::setAccessibility(section, QStringLiteral("inspector-lut"), QString());
  outer->addWidget(section);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(QStringLiteral("Look"), labelFont(), secondaryText(), section));
  header->addSpacing(8);
  header->addStretch(1);
  m_lookName = makeLabel(QString(), smallFont(), blue(), section);
  m_lookName->setObjectName(QStringLiteral("inspector-lut-look-name"));
  header->addWidget(m_lookName);
  column->addLayout(header);

  auto* grid = new QWidget(section);
  VornFoundation::setAccessibility(grid, QStringLiteral("inspector-lut-look-grid"), QStringLiteral("Look browser"));
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(8);
  const QStringList& looks = LUTModifier::looks();
  // Tiles fill three columns row by row: index 4 lands in row 1, column 1. Each click handler
  // holds its own copy of the look's name.
  for (qsizetype i = 0; i < looks.size(); ++i) {
    auto* tile = new LUTLookTile(looks[i], grid);
    connect(tile, &QAbstractButton::clicked, this, [this, look = looks[i]] { selectLook(look); });
    gridLayout->addWidget(tile, int(i / 3), int(i % 3));
    m_tiles.append(tile);
  }
  for (int c = 0; c < 3; ++c) gridLayout->setColumnStretch(c, 1);
  column->addWidget(grid);

  Property::GradientTrackSliderOptions strength;
  strength.label = QStringLiteral("Strength");
  // The getter reads the binding anew each time, so no strength is stored in the view. The setter
  // changes one parameter in a copy of the whole modifier, which leaves the other parameters as
  // they were. Unlike selectLook(), it makes no editing-began or editing-ended call itself.
  strength.value =
      Binding<double>([this] { return LUTModifier::strength(m_modifier.get()); },
                      [this](const double& value) {
                        Modifier next = m_modifier.get();
                        next.parameters.setValue(QStringLiteral("strength"), ModifierValue::makeDouble(value));
                        m_modifier.set(next);
                        refresh();
                      });
  strength.lower = 0;
  strength.upper = 1;
  strength.gradient = {
      {0.0, track()}, {0.5, Palette::withOpacity(violet(), 0.64)}, {1.0, Palette::withOpacity(rose(), 0.72)}};
  strength.step = 0.01;
  strength.defaultValue = 1.0;
  strength.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  strength.decimals = 0;
  // The stored strength runs from 0 to 1 and is scaled only for display: 0.25 is shown as 25
  // percent.
  strength.formatValue = [](double value) { return formattedDouble(QStringLiteral("%.0f%%"), value * 100); };
  strength.commitsContinuously = true;
  strength.density = Property::PropertySliderDensity::modifierCompact;
  strength.leadingEndpointLabel = QStringLiteral("Original");
  strength.trailingEndpointLabel = QStringLiteral("Full");
  strength.accessibilityIdentifier = QStringLiteral("inspector-modifier-lut-strength");
  strength.headerVisibility = Property::GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  strength.detentValue = std::nullopt;
  m_strength = new Property::GradientTrackSlider(std::move(strength), section);
  column->addWidget(m_strength);

  // Later provider changes arrive through this callback, while the direct call below starts the
  // first load. That call has to follow the assignment, because providerChanged() dereferences
  // m_provider.
  m_provider = std::make_unique<VornFoundation::EnvironmentValue<std::optional<InspectorSourceFrameProvider>>>(
      this, InspectorEnvironment::inspectorSourceFrameProvider, [this] { providerChanged(); });
  refresh();
  providerChanged();
}

LUTModifierView::~LUTModifierView() = default;

QString LUTModifierView::lookText() const { return m_lookName->text(); }

QString LUTModifierView::sourceKey() const {
  const auto& provider = m_provider->get();
  return m_hasFrame && provider ? m_frameKey : kLookReferenceKey;
}

// Call this after the modifier has changed from outside as well, since the view keeps no copy of
// the look. With "None" the strength slider is hidden but still refreshed, so it has the current
// value when it is shown again.
void LUTModifierView::refresh() {
  const QString look = LUTModifier::lutName(m_modifier.get());
  const bool none = look == QLatin1String("None");
  m_lookName->setText(shownName(look));
  setLabelColor(m_lookName, none ? mutedText() : blue());
  for (LUTLookTile* tile : m_tiles) tile->setSelected(tile->look() == look);
  m_strength->setVisible(!none);
  m_strength->refresh();
}

// Choosing the look already set returns early and so produces no edit. Otherwise the began and
// ended calls must enclose the binding write.
void LUTModifierView::selectLook(const QString& look) {
  if (LUTModifier::lutName(m_modifier.get()) == look) return;
  callEditingBegan(this);
  Modifier next = m_modifier.get();
  next.parameters.setValue(QStringLiteral("lutName"), ModifierValue::makeString(look));
  m_modifier.set(next);
  callEditingEnded(this);
  refresh();
}

void LUTModifierView::providerChanged() {
  const std::optional<InspectorSourceFrameProvider>& provider = m_provider->get();
  const std::optional<QString> key = provider ? std::optional<QString>(provider->sourceKey) : std::nullopt;
  // Without a provider the key is empty, just like the initial m_loadKey, so m_loadStarted is what
  // tells a first call from a repeated one.
  if (m_loadStarted && key == m_loadKey) return;
  // A new load: the tiles fall back to the reference picture until its frame arrives, and anything still in
  // flight for the previous key is dropped when it lands. The same media whose file changed keeps its earlier frame
  // until the new one arrives, so that the tiles do not flash the reference picture.
  const bool sameMedia =
      m_hasFrame && provider && !provider->mediaKey.isEmpty() && provider->mediaKey == m_loadMediaKey;
  // sameMedia has to be worked out before these lines, as they overwrite the media key it compares
  // with.
  m_loadStarted = true;
  m_loadKey = key;
  m_loadMediaKey = provider ? provider->mediaKey : QString();
  // Each load takes the next number. If load 1 is still running when the key changes, load 2
  // raises m_generation to 2, and the result carrying 1 no longer matches in deliverFrame().
  const quint64 generation = ++m_generation;
  if (!sameMedia) {
    m_sourceFrame = QImage();
    m_hasFrame = false;
    m_frameKey.clear();
    applySource();
  }
  // Returning here still leaves the generation advanced, so an older fetch cannot deliver. Past
  // this point a provider exists, hence key holds a value and may be dereferenced below.
  if (!provider || !provider->fetch) return;
  // The provider answers off the main thread; the watcher brings the result back here, and it is dropped there
  // unless it still belongs to the newest load.
  auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, key = *key] {
    const QFuture<std::optional<QImage>> future = watcher->future();
    // Deletion is deferred because the watcher is still emitting the signal that runs this lambda.
    watcher->deleteLater();
    QImage frame;
    // A cancelled fetch, one without results and one that answers with an empty optional all leave
    // the frame null. The count is checked before result() because there may be no result to read.
    if (!future.isCanceled() && future.resultCount() > 0 && future.result()) frame = *future.result();
    deliverFrame(generation, key, frame);
  });
  // Set only after finished is connected, so that a future which is already complete is not
  // missed.
  watcher->setFuture(provider->fetch());
}

// Besides the generation, the provider's key is read again from the environment, so a frame is
// also refused if the provider has gone or moved to another key by now.
void LUTModifierView::deliverFrame(quint64 generation, const QString& key, const QImage& frame) {
  const std::optional<InspectorSourceFrameProvider> provider =
      VornFoundation::ViewEnvironment::value(this, InspectorEnvironment::inspectorSourceFrameProvider);
  const bool kept = generation == m_generation && provider && provider->sourceKey == key;
  if (kept) {
    // A null frame that passes the check clears any earlier frame and returns the tiles to the
    // reference picture. The signal below then still reports true, since kept speaks of the load
    // being current and not of a picture having arrived.
    m_sourceFrame = frame;
    m_hasFrame = !frame.isNull();
    m_frameKey = m_hasFrame ? key : QString();
    applySource();
  }
  Q_EMIT sourceFrameSettled(kept);
}

// Image and key are handed over together, because thumbnails are looked up by the key and must
// belong to the image that comes with it.
void LUTModifierView::applySource() {
  const QString key = sourceKey();
  for (LUTLookTile* tile : m_tiles) tile->setSource(m_hasFrame ? m_sourceFrame : QImage(), key);
}

}  // namespace vorn::inspector
