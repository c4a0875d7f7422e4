#pragma once

#include "design/foundation/ControlConventions.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/ClipEditorParts.h"
#include "model/Modifier.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace vorn::VornFoundation::Property {
class GradientTrackSlider;
}

namespace vorn::inspector {

// One look: a thumbnail of the source graded with it over the look's shown name.
class LUTLookTile final : public ClipEditorTile {
  Q_OBJECT

 public:
  LUTLookTile(const QString& look, QWidget* parent = nullptr);

  const QString& look() const { return m_look; }
  void setSource(const QImage& source, const QString& sourceKey);
  const QString& sourceKey() const { return m_sourceKey; }

  QSize sizeHint() const override { return {72, 56}; }
  QSize minimumSizeHint() const override { return {10, 56}; }

 protected:
  void paintContent(QPainter& painter, const QRectF& bounds, double selection) override;

 private:
  QString m_look;
  QImage m_source;
  QString m_sourceKey;
};

// The inspector editor of a LUT look: the chosen look's name, a grid of look tiles showing a frame of the clip
// (or, until one arrives, a reference picture) graded with each look, and the strength once a look is chosen.
// The frame comes from the environment's source-frame provider, fetched off the main thread; a frame that arrives
// after the provider's key changed is dropped.
class LUTModifierView final : public QWidget {
  Q_OBJECT

 public:
  explicit LUTModifierView(VornFoundation::Binding<Modifier> modifier, QWidget* parent = nullptr);
  ~LUTModifierView() override;

  // "Original" for "None", otherwise the look's own name.
  static QString shownName(const QString& look);

  void refresh();
  void selectLook(const QString& look);

  QString lookText() const;
  // The key the tiles' thumbnails are cached under: the provider's once its frame has arrived, else "reference".
  QString sourceKey() const;
  // The clip's frame the tiles grade; null while they grade the reference picture.
  const QImage& sourceFrame() const { return m_sourceFrame; }
  const QList<LUTLookTile*>& tiles() const { return m_tiles; }
  VornFoundation::Property::GradientTrackSlider* strengthSlider() const { return m_strength; }

 Q_SIGNALS:
  // A fetched frame came back to the main thread; `kept` is false when it was dropped as stale.
  void sourceFrameSettled(bool kept);

 private:
  void providerChanged();
  void deliverFrame(quint64 generation, const QString& key, const QImage& frame);
  void applySource();

  VornFoundation::Binding<Modifier> m_modifier;
  std::unique_ptr<VornFoundation::EnvironmentValue<std::optional<InspectorSourceFrameProvider>>> m_provider;
  bool m_loadStarted = false;
  std::optional<QString> m_loadKey;
  QString m_loadMediaKey;
  quint64 m_generation = 0;
  QImage m_sourceFrame;
  // The sourceKey of the frame held, which may be of the media's earlier state while its new one loads.
  QString m_frameKey;
  bool m_hasFrame = false;
  QLabel* m_lookName = nullptr;
  QList<LUTLookTile*> m_tiles;
  VornFoundation::Property::GradientTrackSlider* m_strength = nullptr;
};

}  // namespace vorn::inspector
