/*
 * Adds the crop and rotate dialog and its canvas layer to the gallery, each in three states. A
 * state starts from the modifier's default parameters and overrides only the values it names.
 * Dialog entries get their picture from a loader that answers at once, with a drawn test image or
 * with nothing, and sit in a frame whose size hint carries the wanted size. Layer entries skip the
 * dialog and paint the layer directly into a small widget. The dialog entries need the settle step
 * before they are drawn; the layer entries do not.
 */
#include "gallery/DesignGallery.h"

#include "export/crop/CropRotateDialog.h"
#include "modifiers/visual/CropRotateCanvasLayer.h"
#include "modifiers/visual/CropRotateModifier.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn::DesignGallery {
namespace {

// A picture with a readable orientation: four coloured quadrants and a light bar along the top.
QImage cropGalleryPicture() {
  // 640 by 360 is 16:9, the same shape as the 1920 by 1080 source size given to the dialog's
  // state, and splits into four quadrants of 320 by 180.
  QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, 320, 180), QColor(196, 84, 72));
  painter.fillRect(QRect(320, 0, 320, 180), QColor(92, 156, 96));
  painter.fillRect(QRect(0, 180, 320, 180), QColor(72, 112, 184));
  painter.fillRect(QRect(320, 180, 320, 180), QColor(214, 182, 80));
  // Painted last so that it covers the top 24 rows of both upper quadrants. A flip or a turn then
  // shows in the bar as well as in the colours.
  painter.fillRect(QRect(0, 0, 640, 24), QColor(236, 232, 224));
  return image;
}

// Keys that are not listed keep their defaults, so an empty list gives the plain modifier.
Modifier cropGalleryModifier(std::initializer_list<std::pair<const char*, ModifierValue>> values) {
  Modifier modifier = CropRotateModifier::shared().makeModifier();
  modifier.parameters = CropRotateModifier::shared().defaultParameters();
  for (const auto& [key, value] : values) modifier.parameters.setValue(QString::fromLatin1(key), value);
  return modifier;
}

// Holds the dialog at a chosen size, as the modal overlay would offer it.
class CropGalleryFrame final : public QWidget {
 public:
  CropGalleryFrame(QWidget* content, QSize size) : m_size(size) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the frame the parent of the content, so deleting the frame deletes the
    // dialog too.
    layout->addWidget(content);
  }
  // The chosen size is only a hint, not a fixed size; the frame takes it when a caller resizes it
  // to sizeHint().
  QSize sizeHint() const override { return m_size; }

 private:
  QSize m_size;
};

std::function<QWidget*()> cropDialog(CropPreviewSource source, Modifier modifier, QSize size, bool withPicture) {
  return [=]() -> QWidget* {
    // Ignores the source it is handed, so this loader never opens the file path in the entry. Both
    // futures are already finished; an empty optional means there is no picture to show.
    CropPreviewBody::PictureLoader loader = [withPicture](const CropPreviewSource&) {
      return withPicture ? QtFuture::makeReadyFuture(std::optional<QImage>(cropGalleryPicture()))
                         : QtFuture::makeReadyFuture(std::optional<QImage>());
    };
    // The three ids are fresh on each build, so nothing drawn from them is the same from one run
    // to the next.
    auto* dialog =
        new CropRotateDialog({QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()}, source, {}, {},
                             std::make_unique<CropRotateState>(modifier, QSizeF(1920, 1080)), nullptr, loader);
    auto* frame = new CropGalleryFrame(dialog, size);
    // The three dialog entries share this name, so their state strings must differ to keep the
    // picture files apart.
    frame->setObjectName(QStringLiteral("editor-crop-rotate-dialog"));
    return frame;
  };
}

class CropLayerGalleryView final : public QWidget {
 public:
  explicit CropLayerGalleryView(Modifier modifier)
      : m_layer(cropGalleryPicture(), QStringLiteral("Quadrants"), std::move(modifier)) {
    setObjectName(QStringLiteral("crop-rotate-canvas-layer"));
  }
  // Half the test picture in each direction, so the layer is drawn into an area of the same 16:9
  // shape.
  QSize sizeHint() const override { return QSize(320, 180); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_layer.paint(painter, QRectF(rect()));
  }

 private:
  CropRotateCanvasLayer m_layer;
};

void addCropRotate(QList<Entry>& list) {
  // Runs after the gallery has sized the widget. Handling events here lets queued layout work and
  // deliveries happen before the picture is taken, and the second pass picks up what the first one
  // queued.
  const auto settle = [](QWidget* widget) {
    widget->resize(widget->sizeHint());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  list.append({QStringLiteral("CropRotateDialog"), QStringLiteral("image-free-crop-one-row"),
               cropDialog(CropPreviewSource::image(QUrl::fromLocalFile(QStringLiteral("/gallery.png"))),
                          cropGalleryModifier({{"cropRect", ModifierValue::makeRect({0.1, 0.2, 0.6, 0.7})}}),
                          QSize(1212, 872), true),
               settle});
  // No loader picture and one orientation step: the dialog has to show its placeholder turned.
  list.append(
      {QStringLiteral("CropRotateDialog"), QStringLiteral("video-placeholder-turned-two-rows"),
       cropDialog(CropPreviewSource::video(std::nullopt, QUuid::createUuid()),
                  cropGalleryModifier({{"orientationSteps", ModifierValue::makeInt(1)}}), QSize(900, 760), false),
       settle});
  // The crop starts at 0.21875 and is 0.5625 high, which leaves 1 - 0.21875 - 0.5625 = 0.21875 on
  // the far side, so it is centred. Rotation, zoom and flip are set together to show them
  // combined.
  list.append({QStringLiteral("CropRotateDialog"), QStringLiteral("image-16x9-straightened-column"),
               cropDialog(CropPreviewSource::image(QUrl::fromLocalFile(QStringLiteral("/gallery.png"))),
                          cropGalleryModifier({{"cropRect", ModifierValue::makeRect({0, 0.21875, 1, 0.5625})},
                                               {"aspectPreset", ModifierValue::makeString("landscape16x9")},
                                               {"rotationDegrees", ModifierValue::makeDouble(10)},
                                               {"zoom", ModifierValue::makeDouble(1.5)},
                                               {"flipHorizontal", ModifierValue::makeBool(true)}}),
                          QSize(600, 820), true),
               settle});

  const struct {
    const char* state;
    Modifier modifier;
  } layers[] = {
      {"plain", cropGalleryModifier({})},
      {"quarter-turn", cropGalleryModifier({{"orientationSteps", ModifierValue::makeInt(1)}})},
      {"top-left-crop-panned", cropGalleryModifier({{"cropRect", ModifierValue::makeRect({0, 0.5, 0.5, 0.5})},
                                                    {"offset", ModifierValue::makePoint({0.1, 0})}})},
  };
  // Each lambda takes its own copy of the modifier, because the layers array ends with this
  // function and the widgets are built later.
  for (const auto& layer : layers)
    list.append({QStringLiteral("CropRotateCanvasLayer"),
                 QString::fromLatin1(layer.state),
                 [modifier = layer.modifier]() -> QWidget* { return new CropLayerGalleryView(modifier); },
                 {}});
}

const bool cropRotateRegistered = addSection(QStringLiteral("74-crop-rotate"), &addCropRotate);

}  // namespace
}  // namespace vorn::DesignGallery
