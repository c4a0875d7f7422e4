/*
 * Builds the provenance, inputs and settings sections as widget trees, taking their rows from the
 * rules functions and laying them out in vertical columns. Provenance and settings keep a copy of
 * the request and rebuild their column, the first when the model's display name is reported, the
 * second when the list is expanded or collapsed. Inputs are laid out once, in the constructor.
 * Each reference thumb owns a slot that reads the picture asynchronously, and the slot's change
 * signal repaints the face that draws from it. Handlers that expand or collapse the settings are
 * queued, since the rebuild clears the buttons that started them.
 */
#include "generation/views/GenerationRecipeSections.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "design/SymbolImage.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationReferenceThumbnails.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "generation/views/GenerationViewPieces.h"
#include "model/JsonCoding.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorn {

namespace {

namespace Pieces = GenerationViewPieces;
namespace Colour = GenerationViewPieces::Colour;
using VornTypography::TextStyle;
using VornTypography::Weight;

// One provenance fact: symbol, label, and the value cut in the middle.
QWidget* provenanceChip(const GenerationRecipeProvenanceFact& fact, QWidget* parent) {
  auto* chip = new QWidget(parent);
  chip->setObjectName(QStringLiteral("inspector-generation-provenance-chip-") +
                      VornFoundation::accessibilitySlug(fact.label));
  chip->setAccessibleName(fact.label);
  // Held as a dynamic property, because QWidget has a built-in accessible name but no accessible
  // value.
  chip->setProperty("accessibilityValue", fact.value);
  chip->setMinimumHeight(30);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new Pieces::Symbol(fact.systemImage, 9, Palette::withOpacity(Colour::violet(), 0.9), chip));
  row->addWidget(
      Pieces::label(fact.label, Pieces::role(11, Weight::regular, TextStyle::caption), Colour::textSecondary(), chip));
  row->addSpacing(8);
  auto* value = new Pieces::ElidedText(fact.value, Pieces::role(11, Weight::semibold, TextStyle::caption, true),
                                       Colour::textPrimary(), chip, Qt::ElideMiddle, Qt::AlignRight);
  value->setObjectName(QStringLiteral("inspector-generation-provenance-value"));
  // The stretch of 1 gives the value all the width the symbol and label leave, so a long value is
  // cut in the middle while the label keeps its size.
  row->addWidget(value, 1);
  return chip;
}

}  // namespace

// ---- Provenance ----------------------------------------------------------------------------------

GenerationRecipeProvenanceRow::GenerationRecipeProvenanceRow(const CanvasCard& card, const GenerationRequest& request,
                                                             QWidget* parent)
    : QWidget(parent), m_card(card), m_request(request), m_stack(Pieces::column(this, 0)) {
  setObjectName(QStringLiteral("inspector-generation-provenance"));
  setAccessibleName(QStringLiteral("Generation provenance"));
  // Following starts in the constructor body because rebuild reads the stored card, request and
  // stack, which must all be set by then.
  Pieces::followModelDisplayName(this, request.model, [this](const QString& name) { rebuild(name); });
}

// The name arrives already resolved, so the resolver handed to the rules ignores the id it is
// asked about and gives that name back. It captures the parameter by reference, which holds
// because it is used within this call.
void GenerationRecipeProvenanceRow::rebuild(const QString& modelName) {
  const QList<GenerationRecipeProvenanceFact> facts =
      generationRecipeProvenanceFacts(m_card, m_request, [&modelName](const QString&) { return modelName; });
  // Equal facts leave the chips standing, so a repeated name costs no relayout. The count check
  // keeps the shortcut from applying before anything has been laid out.
  if (facts == m_facts && m_stack->count() > 0) return;
  m_facts = facts;
  Pieces::clearLayout(m_stack);
  for (qsizetype index = 0; index < m_facts.size(); ++index) {
    m_stack->addWidget(provenanceChip(m_facts[index], this));
    // A hairline follows each chip but the last: three facts give two hairlines, a single fact
    // none.
    if (index + 1 < m_facts.size()) {
      m_stack->addWidget(Pieces::divider(Palette::withOpacity(Colour::hairline(), 0.24), 30, this));
    }
  }
}

// ---- Reference thumbnails -------------------------------------------------------------------------

namespace {

// Sets both the picture's fixed size and the whole thumb's width, so the title and caption lines
// are elided at 68.
constexpr QSize kRecipeThumbSize{68, 50};

// The 68 × 50 face of a reference: the picture cropped to fill, or the placeholder, with the kind badge in the
// bottom-leading corner and a half-point border.
class RecipeReferencePicture : public QWidget {
 public:
  // The slot is borrowed: the thumb is parent to both it and this picture, and must create the
  // slot first. The symbol and missing flag are copied, so painting does not need the item again.
  RecipeReferencePicture(const GenerationRecipeReferenceItem& item, const ReferenceThumbnailSlot* slot, QWidget* parent)
      : QWidget(parent), m_missing(item.isMissing()), m_symbol(item.symbolName()), m_slot(slot) {
    setFixedSize(kRecipeThumbSize);
    // Lets the pointer through to the thumb underneath, which carries the tooltip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(rect());
    // The image is read from the slot at each paint, so a repaint is all that is needed when the
    // slot's picture changes.
    Pieces::paintReferenceFace(painter, face, m_slot->image(), m_missing, m_symbol, 17);
    // With a face 50 high the top is 50 - 2 - 17 = 31, so the badge spans 31 to 48 and keeps a gap
    // of 2 from the left and bottom edges.
    const QRectF badge(2, face.height() - 2 - 17, 17, 17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Colour::backdrop(), 0.86));
    painter.drawEllipse(badge);
    // An inset of 4.5 on each side leaves the glyph 8 × 8 inside the 17 × 17 disc.
    SymbolImage::draw(painter, m_symbol, badge.adjusted(4.5, 4.5, -4.5, -4.5), Colour::textPrimary());
  }

 private:
  bool m_missing;
  QString m_symbol;
  const ReferenceThumbnailSlot* m_slot;
};

}  // namespace

GenerationRecipeReferenceThumb::GenerationRecipeReferenceThumb(const GenerationRecipeReferenceItem& item,
                                                               QWidget* parent)
    : QWidget(parent), m_item(item), m_slot(new ReferenceThumbnailSlot(this)) {
  setObjectName(QStringLiteral("inspector-generation-reference-") + uuidText(item.assetID));
  setAccessibleName(item.role + QStringLiteral(" reference"));
  setProperty("accessibilityValue", item.accessibilityValue());
  setToolTip(item.tooltip());
  setFixedWidth(kRecipeThumbSize.width());
  auto* stack = Pieces::column(this, 3);
  auto* picture = new RecipeReferencePicture(item, m_slot, this);
  stack->addWidget(picture);
  // A missing asset turns both text lines red, not just the caption that says so.
  const QColor titleColour = item.isMissing() ? Colour::failureRed() : Colour::textSecondary();
  const QColor captionColour = item.isMissing() ? Colour::failureRed() : Colour::textTertiary();
  auto* title =
      new Pieces::ElidedText(item.title(), Pieces::role(9, Weight::semibold, TextStyle::caption2), titleColour, this);
  title->setObjectName(QStringLiteral("inspector-generation-reference-title"));
  // An empty tooltip makes Qt pass the hover on to the parent, so the thumb's own tooltip shows
  // over the title, and likewise over the caption below.
  title->setToolTip(QString());
  stack->addWidget(title);
  auto* caption =
      new Pieces::ElidedText(item.caption(), Pieces::role(9, Weight::medium, TextStyle::caption2), captionColour, this);
  caption->setObjectName(QStringLiteral("inspector-generation-reference-caption"));
  caption->setToolTip(QString());
  stack->addWidget(caption);
  // Connected before the first load, so that no picture can arrive without a repaint.
  connect(m_slot, &ReferenceThumbnailSlot::imageChanged, picture, qOverload<>(&QWidget::update));
  // Without an asset there is nothing to read: m_thumbnails stays null and the slot stays empty.
  // The loading method dereferences both the asset and m_thumbnails, so it must not be called for
  // such an item.
  if (!item.asset) return;
  // The strip makes its thumbnails before they join the editor's window, whose environment names the cache: the
  // picture is read again through that cache once it is known, unless it is the one already asked.
  m_thumbnails = new VornFoundation::EnvironmentValue<ImageThumbnailCache*>(
      this, GenerationViewEnvironment::imageThumbnails, [this] { loadThroughEnvironmentCache(false); });
  loadThroughEnvironmentCache(true);
}

// Resolves the environment's cache, or the shared one in its place, and starts the slot on it.
// Loading clears the slot first, so asking the same cache again would drop a picture already
// shown; the pointer comparison prevents that unless `force` is set.
void GenerationRecipeReferenceThumb::loadThroughEnvironmentCache(bool force) {
  ImageThumbnailCache& cache = ImageThumbnailCache::orShared(m_thumbnails->get());
  if (!force && &cache == m_loadedThrough) return;
  m_loadedThrough = &cache;
  m_slot->load(recipeReferenceThumbnailAttempts(*m_item.asset, &cache));
}

bool GenerationRecipeReferenceThumb::hasPicture() const { return m_slot->image().has_value(); }

// ---- Inputs --------------------------------------------------------------------------------------

namespace {

QWidget* textSnippetRow(const GenerationRecipeTextSnippet& snippet, QWidget* parent) {
  QWidget* row = Pieces::attachedTextRow(snippet.heading(), snippet.content, 2, parent);
  // The index is the position among all attached texts, blank ones included: if the first of two
  // is blank, the one row is numbered 1 here and headed "Text input 2".
  row->setObjectName(QStringLiteral("inspector-generation-text-snippet-%1").arg(snippet.index));
  return row;
}

}  // namespace

GenerationRecipeInputsBlock::GenerationRecipeInputsBlock(const GenerationRequest& request,
                                                         const QList<GenerationRecipeReferenceItem>& items,
                                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("inspector-generation-inputs"));
  const QList<GenerationRecipeTextSnippet> snippets = generationRecipeTextSnippets(request);
  // With neither references nor texts the block hides itself and gets no layout, so it leaves no
  // empty heading behind.
  if (items.isEmpty() && snippets.isEmpty()) {
    hide();
    return;
  }
  auto* stack = Pieces::column(this, 6);
  stack->addWidget(new PropFieldLabel(
      items.isEmpty() ? QStringLiteral("Inputs") : QStringLiteral("Inputs \u00B7 References"), this));
  if (!items.isEmpty()) {
    QList<QWidget*> thumbs;
    // The thumbs are made without a parent and handed to the strip, so at this point they cannot
    // yet see the window's environment.
    for (const GenerationRecipeReferenceItem& item : items) thumbs.append(new GenerationRecipeReferenceThumb(item));
    QWidget* scroll = Pieces::sidewaysStrip(thumbs, this);
    scroll->setObjectName(QStringLiteral("inspector-generation-references"));
    scroll->setAccessibleName(QStringLiteral("Generation references"));
    stack->addWidget(scroll);
  }
  for (const GenerationRecipeTextSnippet& snippet : snippets) stack->addWidget(textSnippetRow(snippet, this));
}

// ---- Settings ------------------------------------------------------------------------------------

GenerationRecipeConfigBlock::GenerationRecipeConfigBlock(const GenerationRequest& request, QWidget* parent)
    : QWidget(parent), m_request(request), m_stack(Pieces::column(this, 6)) {
  setObjectName(QStringLiteral("inspector-generation-settings"));
  rebuild();
}

// Worked out afresh from the request and the expanded flag, by the same two calls as rebuild, so
// it agrees with the rows on screen.
QList<GenerationRecipeConfigItem> GenerationRecipeConfigBlock::visibleItems() const {
  return GenerationRecipeConfig::visibleItems(GenerationRecipeConfig::allItems(m_request), m_expanded);
}

void GenerationRecipeConfigBlock::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  // The shorter or longer list eases in from the one shown, the block's height with it.
  VornFoundation::crossFadeResizing(this, VornFoundation::PresenceTransition::fade(),
                                    VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  // The flag must change before rebuild, which reads it to choose the rows, the chevron and the
  // tooltips; the cross-fade is started earlier, while the old rows are still in place.
  m_expanded = expanded;
  rebuild();
}

// Clears the column and lays out header and list again from the request, for the constructor and
// for each change of the expanded state. Pointers to earlier rows or buttons must not be kept
// across it.
void GenerationRecipeConfigBlock::rebuild() {
  Pieces::clearLayout(m_stack);
  const QList<GenerationRecipeConfigItem> all = GenerationRecipeConfig::allItems(m_request);
  const QList<GenerationRecipeConfigItem> visible = GenerationRecipeConfig::visibleItems(all, m_expanded);
  // The request is fixed at construction, so a block without settings is hidden on its first build
  // and has no toggle that could bring it back.
  if (visible.isEmpty()) {
    hide();
    return;
  }

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new PropFieldLabel(QStringLiteral("Settings"), this));
  header->addStretch(1);
  // Tests the full count, not the visible one, so the toggle remains when the list is expanded and
  // can collapse it. Six settings give no toggle, seven do.
  if (all.size() > GenerationRecipeConfig::kCollapsedCount) {
    VornFoundation::GlyphButtonOptions toggle;
    toggle.systemImage = m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    toggle.size = 24;
    toggle.glyphSize = 10;
    toggle.activeTint = Colour::brand();
    toggle.accessibilityLabel = m_expanded ? QStringLiteral("Collapse settings") : QStringLiteral("Expand settings");
    toggle.accessibilityIdentifier = QStringLiteral("inspector-generation-toggle-settings");
    // Rebuilding clears the layout that holds this very button, so the change waits for the event
    // loop, after the click has been delivered. The state is read when the queued call runs, so
    // two quick clicks flip it twice.
    toggle.action = [this] {
      QMetaObject::invokeMethod(
          this, [this] { setExpanded(!m_expanded); }, Qt::QueuedConnection);
    };
    auto* button = new VornFoundation::GlyphButton(std::move(toggle), this);
    button->setToolTip(m_expanded ? QStringLiteral("Show fewer settings") : QStringLiteral("Show all settings"));
    header->addWidget(button);
  }
  m_stack->addLayout(header);

  auto* list = new QWidget(this);
  list->setObjectName(QStringLiteral("inspector-generation-settings-list"));
  auto* rows = Pieces::column(list, 0);
  // Nine settings give 9 - 6 = 3 hidden while collapsed and 0 once expanded.
  const qsizetype hidden = all.size() - visible.size();
  for (qsizetype index = 0; index < visible.size(); ++index) {
    const GenerationRecipeConfigItem& item = visible[index];
    auto* row = new QWidget(list);
    row->setObjectName(QStringLiteral("inspector-generation-setting-") + item.id);
    row->setAccessibleName(item.label);
    row->setProperty("accessibilityValue", item.value);
    row->setMinimumHeight(30);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new Pieces::Symbol(item.icon, 9, Palette::withOpacity(Colour::violet(), 0.85), row));
    line->addWidget(
        Pieces::label(item.label, Pieces::role(11, Weight::medium, TextStyle::caption), Colour::textSecondary(), row));
    line->addSpacing(8);
    line->addWidget(new Pieces::ElidedText(item.value, Pieces::role(11, Weight::semibold, TextStyle::caption, true),
                                           Colour::textPrimary(), row, Qt::ElideMiddle, Qt::AlignRight),
                    1);
    rows->addWidget(row);
    // The last row gets a hairline only when the "show more" button follows it: nine settings show
    // six hairlines collapsed and eight expanded.
    if (index + 1 < visible.size() || hidden > 0) {
      rows->addWidget(Pieces::divider(Palette::withOpacity(Colour::hairline(), 0.24), 0, list));
    }
  }
  if (hidden > 0) {
    auto* more = new QPushButton(GenerationRecipeConfig::showMoreText(int(hidden)), list);
    more->setObjectName(QStringLiteral("inspector-generation-show-more-settings"));
    more->setFlat(true);
    more->setCursor(Qt::PointingHandCursor);
    more->setMinimumHeight(30);
    more->setToolTip(QStringLiteral("Show all generation settings"));
    more->setFont(Pieces::role(11, Weight::regular, TextStyle::caption).font());
    more->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                            .arg(Colour::textTertiary().name()));
    // Queued for the same reason as the toggle, as this button goes in the rebuild. It asks for
    // expansion instead of flipping the state, so a second queued click changes nothing.
    connect(more, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { setExpanded(true); }, Qt::QueuedConnection);
    });
    rows->addWidget(more);
  }
  m_stack->addWidget(list);
}

}  // namespace vorn
