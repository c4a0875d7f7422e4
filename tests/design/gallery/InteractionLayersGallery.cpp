/*
 * Shows a modal layer dimming an editor, with a dialog card on top, and registers that picture as
 * a gallery section. Two widgets paint fixed shapes in palette colours, and
 * blockingLayerOverEditor puts the layer and the card over the editor content. Registration
 * happens while the constant at the end is initialised.
 */
#include "DesignGallery.h"

#include "design/interaction/BlockingInteractionLayer.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

// Stand-ins for the editor underneath and for a dialog's card, so the backdrop has something to dim.
class GalleryEditorContent final : public QWidget {
 public:
  QSize sizeHint() const override { return {360, 220}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::surface());
    // Rows start 48 pixels apart, so the last runs from 164 to 196 and fits the 220-pixel height.
    // The accent bars grow from 60 to 150 pixels wide.
    for (int row = 0; row < 4; ++row) {
      painter.fillRect(QRectF(16, 20 + row * 48, width() - 32, 32), Palette::surfaceRaised());
      painter.fillRect(QRectF(24, 28 + row * 48, 60 + row * 30, 16), Palette::accent());
    }
  }
};

class GalleryDialogCard final : public QWidget {
 public:
  QSize sizeHint() const override { return {200, 96}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the whole 1-pixel border inside the widget. On the bare
    // rectangle, half of it would be clipped.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, Palette::surfaceRaised());
    painter.setPen(QPen(Palette::border(), 1));
    painter.drawPath(card);
    painter.setPen(Palette::textPrimary());
    painter.setFont(VornTypography::headline.font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("Discard changes?"));
  }
};

QWidget* blockingLayerOverEditor() {
  auto* editor = new GalleryEditorContent();
  editor->setObjectName(QStringLiteral("vorn-foundation-blocking-layer"));
  // Nothing lays this widget out, so it takes its size from its own hint before the layer is built
  // over it.
  editor->resize(editor->sizeHint());
  new BlockingInteractionLayer({InteractionLevel::modal,
                                true,
                                {},
                                [](QPainter& painter, const QRectF& rect) {
                                  // At 0.62 opacity the editor still shows faintly through the
                                  // backdrop.
                                  painter.fillRect(rect, Palette::withOpacity(Palette::backgroundDeep(), 0.62));
                                }},
                               new GalleryDialogCard(), editor);
  return editor;
}

void addInteractionLayers(QList<Entry>& list) {
  list.append({QStringLiteral("BlockingInteractionLayer"), QStringLiteral("modal"), &blockingLayerOverEditor, {}});
}

const bool interactionLayersRegistered = addSection(QStringLiteral("36-interaction-layers"), &addInteractionLayers);

}  // namespace
}  // namespace vorn::DesignGallery
