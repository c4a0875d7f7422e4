// The layers the canvas draws around its cards: region-board backdrops, selection chrome and the marquee, the
// Open in Text Studio button, doodle strokes and a card being generated.
#include "DesignGallery.h"
#include "canvas/layers/CanvasDoodleReconciler.h"
#include "canvas/layers/CanvasGenerationCardsReconciler.h"
#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"
#include "canvas/layers/CanvasSelectionChromeReconciler.h"
#include "canvas/layers/CanvasTextCardActionReconciler.h"
#include "canvas/renderer/CanvasCARenderView.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>

namespace vorn {
namespace {

constexpr double kLayersGalleryWidth = 480;
constexpr double kLayersGalleryHeight = 300;

QSettings* layersGallerySettings() {
  static QTemporaryDir folder;
  static std::unique_ptr<QSettings> settings;
  if (!settings) {
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("layers.ini")), QSettings::IniFormat);
    settings->setValue(QStringLiteral("DebugCanvasAppearance.warmLinenCanvasEnabled"), false);
  }
  return settings.get();
}

CanvasCard layersGalleryCard(CardKind kind, double x, double y, double width, double height) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{width, height};
  return card;
}

// A plain stand-in for a card's snapshot, so the chrome is seen against a card.
void addCardStandIn(CanvasCARenderView& view, const CanvasCard& card, const QColor& color) {
  auto layer = std::make_shared<Layer>();
  layer->setFrame(QRectF(card.worldPosition.x - card.worldSize.width / 2,
                         card.worldPosition.y - card.worldSize.height / 2, card.worldSize.width,
                         card.worldSize.height));
  layer->setBackgroundColor(color);
  layer->setCornerRadius(16);
  layer->setMasksToBounds(true);
  view.cardsLayer()->addSublayer(layer);
}

// A render view at zoom 1 with the world origin at the top-left; `draw` fills its layers.
QWidget* buildLayers(const QString& name, double zoom, const std::function<void(CanvasCARenderView&)>& draw) {
  auto* view = new CanvasCARenderView;
  view->setObjectName(name);
  view->setDefaults(layersGallerySettings());
  // A clock stopped before any animation begins: pictures show the model values.
  view->setClock([] { return 0.0; });
  view->resize(static_cast<int>(kLayersGalleryWidth), static_cast<int>(kLayersGalleryHeight));
  view->setMinimumSize(static_cast<int>(kLayersGalleryWidth), static_cast<int>(kLayersGalleryHeight));
  view->applyCamera(zoom, QPointF(0, 0), QSizeF(kLayersGalleryWidth, kLayersGalleryHeight));
  draw(*view);
  return view;
}

CanvasSelectionChromeReconciler::EffectsBudget stillBudget() {
  return {[] { return 0.0; }, [] { return false; }};
}

void addRegionBoards(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    bool selected;
    bool active;
    double zoom;
  } cases[] = {
      {"plain", false, false, 1},
      {"selected", true, false, 1},
      {"active", false, true, 1},
      {"plain-zoomed-out", false, false, 0.5},
  };
  for (const auto& c : cases) {
    const bool selected = c.selected;
    const bool active = c.active;
    const double zoom = c.zoom;
    entries.append({QStringLiteral("Canvas region board"),
                    QString::fromLatin1(c.state),
                    [selected, active, zoom] {
                      return buildLayers(
                          QStringLiteral("vorn-canvas-region-board"), zoom, [&](CanvasCARenderView& view) {
                            CanvasRegionBoard board;
                            board.id = QUuid::createUuid();
                            board.worldOrigin = WorldPoint{40 / zoom, 30 / zoom};
                            board.worldSize = WorldSize{400 / zoom, 240 / zoom};
                            CanvasRegionBoardBackdropReconciler reconciler(view.regionBoardsLayer());
                            reconciler.reconcile({board}, selected ? std::optional(board.id) : std::nullopt,
                                                 active ? std::optional(board.id) : std::nullopt, zoom);
                          });
                    },
                    {}});
  }
}

void addSelectionChrome(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    CardKind kind;
    bool hovered;
    bool picking;
    bool marquee;
  } cases[] = {
      {"selected-image", CardKind::image, false, false, false},
      {"selected-video", CardKind::video, false, false, false},
      {"hovered-audio", CardKind::audio, true, false, false},
      {"input-with-marquee", CardKind::image, false, true, true},
      {"selected-sticky-note-with-marquee", CardKind::stickyNote, false, false, true},
  };
  for (const auto& c : cases) {
    const CardKind kind = c.kind;
    const bool hovered = c.hovered;
    const bool picking = c.picking;
    const bool marquee = c.marquee;
    entries.append(
        {QStringLiteral("Canvas selection chrome"),
         QString::fromLatin1(c.state),
         [kind, hovered, picking, marquee] {
           return buildLayers(QStringLiteral("vorn-canvas-selection-chrome"), 1, [&](CanvasCARenderView& view) {
             const CanvasCard card = layersGalleryCard(kind, 200, 150, 240, 160);
             addCardStandIn(view, card, QColor(45, 43, 41));
             CanvasSelectionChromeReconciler reconciler(view.marqueeLayer(), view.selectionChromeLayer());
             reconciler.setEffectsBudget(stillBudget());
             CanvasSelectionChromeReconciler::Input input;
             if (hovered) {
               input.hoveredCard = card;
             } else if (picking) {
               input.inputCards = {card};
             } else {
               input.selectedCards = {card};
             }
             input.isPickingInputs = picking;
             if (marquee) input.marqueeRect = QRectF(60, 50, 380, 220);
             reconciler.apply(input);
           });
         },
         {}});
  }
}

void addTextStudioButton(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    bool hovered;
    bool pressed;
  } cases[] = {
      {"idle", false, false},
      {"hovered", true, false},
      {"pressed", false, true},
      {"hovered-and-pressed", true, true},
  };
  for (const auto& c : cases) {
    const bool hovered = c.hovered;
    const bool pressed = c.pressed;
    entries.append({QStringLiteral("Canvas text studio button"),
                    QString::fromLatin1(c.state),
                    [hovered, pressed] {
                      return buildLayers(
                          QStringLiteral("vorn-canvas-text-studio-button"), 1, [&](CanvasCARenderView& view) {
                            const CanvasCard card = layersGalleryCard(CardKind::text, 240, 150, 400, 240);
                            addCardStandIn(view, card, QColor(60, 57, 54));
                            CanvasTextCardActionReconciler reconciler(view.textCardActionLayer());
                            CanvasTextCardActionReconciler::Input input;
                            input.card = card;
                            input.isHovered = hovered;
                            input.isPressed = pressed;
                            reconciler.apply(input);
                          });
                    },
                    {}});
  }
}

DoodleStroke galleryStroke(DoodleColor color, double thickness, double y, double pressureFrom, double pressureTo) {
  DoodleStroke stroke;
  stroke.id = QUuid::createUuid();
  stroke.color = color;
  stroke.baseThickness = thickness;
  for (int i = 0; i <= 24; ++i) {
    const double t = i / 24.0;
    stroke.points.append({40 + 400 * t, y + 30 * std::sin(t * 6.28), pressureFrom + (pressureTo - pressureFrom) * t});
  }
  return stroke;
}

void addDoodles(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("Canvas doodles"),
                  QStringLiteral("pressure-and-colours"),
                  [] {
                    return buildLayers(QStringLiteral("vorn-canvas-doodles"), 1, [](CanvasCARenderView& view) {
                      CanvasDoodleReconciler reconciler(view.doodleLayer());
                      DoodleStroke dot;
                      dot.id = QUuid::createUuid();
                      dot.color = DoodleColor::onSurface;
                      dot.baseThickness = 8;
                      dot.points = {{240, 270, 0.5}};
                      reconciler.reconcile(
                          {galleryStroke(DoodleColor::ink, 6, 50, 0, 1), galleryStroke(DoodleColor::vorn, 6, 110, 1, 0),
                           galleryStroke(DoodleColor::green, 4, 170, 0.5, 0.5),
                           galleryStroke(DoodleColor::amber, 10, 220, 0.2, 0.8), dot},
                          std::nullopt);
                    });
                  },
                  {}});
}

void addGeneratingCard(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    bool prompt;
    std::optional<qint64> credits;
  } cases[] = {
      {"prompt-and-credits", true, 4},
      {"one-credit", true, 1},
      {"no-prompt-no-credits", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const bool prompt = c.prompt;
    const std::optional<qint64> credits = c.credits;
    entries.append(
        {QStringLiteral("Canvas generating card"),
         QString::fromLatin1(c.state),
         [prompt, credits] {
           return buildLayers(QStringLiteral("vorn-canvas-generating-card"), 1, [&](CanvasCARenderView& view) {
             CanvasCard card = layersGalleryCard(CardKind::image, 240, 150, 280, 200);
             if (prompt)
               card.metadata.prompt = QStringLiteral("A lighthouse on a cliff at dusk, warm light, film grain");
             card.metadata.estimatedGenerationCredits = credits;
             CanvasGenerationCardsReconciler reconciler(view.generationLayer());
             reconciler.reconcile({card}, {}, QSizeF(0, 0), 2);
           });
         },
         {}});
  }
}

void addCanvasLayers(QList<DesignGallery::Entry>& entries) {
  addRegionBoards(entries);
  addSelectionChrome(entries);
  addTextStudioButton(entries);
  addDoodles(entries);
  addGeneratingCard(entries);
}

const bool canvasLayersRegistered = DesignGallery::addSection(QStringLiteral("51-canvas-layers"), &addCanvasLayers);

}  // namespace
}  // namespace vorn
