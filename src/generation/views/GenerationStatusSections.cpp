/*
 * Builds the widgets that show a generation's prompt, reference pictures, settings and failure
 * details. The failed section is put together once, in its constructor, with texts from
 * GenerationStatusRules, and leaves out blocks that have nothing to show. The prompt row instead
 * throws its content away and builds it again at each change of expansion. A thumbnail resolves
 * its asset to a URL through the view environment, hands the load to a ReferenceThumbnailSlot and
 * repaints its tile when the slot's picture changes. Model names arrive through a callback that
 * updates widgets already in place.
 */
#include "generation/views/GenerationStatusSections.h"

#include "design/SymbolImage.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationReferenceThumbnails.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "generation/views/GenerationViewPieces.h"
#include "platform/MainThread.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

namespace {

namespace Pieces = GenerationViewPieces;
namespace Colour = GenerationViewPieces::Colour;
using VornTypography::TextStyle;
using VornTypography::Weight;

// Bounds the collapsed height too, so a large font can't push a few collapsed lines past it.
constexpr int kPromptBoxCap = 132;

// A prompt's text in a well: selectable, cut to a number of lines while collapsed, and never taller than 132
// points, scrolling inside when expanded past that.
class PromptTextBox : public Pieces::Well {
 public:
  PromptTextBox(const QString& text, int collapsedLines, bool expanded, QWidget* parent)
      : Pieces::Well(Colour::well(), Palette::withOpacity(Colour::hairline(), 0.4), parent),
        m_collapsedLines(collapsedLines),
        m_expanded(expanded) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the label follow the viewport's width, so the text is laid out for the width the box
    // really has.
    m_scroll->setWidgetResizable(true);
    // The well shows through: neither the scroll area nor its viewport paints a ground of its own.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setPalette(clear);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_text = Pieces::label(text, Pieces::role(11, Weight::regular, TextStyle::caption), Colour::textPrimary(), m_scroll,
                           true);
    m_text->setObjectName(QStringLiteral("generation-prompt-text"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The 8 points above and below the text are the 16 that heightForWidth() adds to the collapsed
    // lines.
    m_text->setContentsMargins(8, 8, 8, 8);
    m_scroll->setWidget(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  QLabel* textLabel() const { return m_text; }
  bool hasHeightForWidth() const override { return true; }
  // Takes the smallest of the text's own height, the limit for the current state and the cap. With
  // a line spacing of 14 and 4 collapsed lines the limit is 4 × 14 + 16 = 72: a text 200 high gets
  // 72 collapsed and 132 expanded, and one 30 high gets 30 either way.
  int heightForWidth(int width) const override {
    const int full = m_text->heightForWidth(width);
    const QFontMetricsF metrics(m_text->font());
    // The line spacing can be fractional, so the product is rounded up to keep the last line from
    // being cut.
    const int limited = m_expanded ? kPromptBoxCap : int(std::ceil(m_collapsedLines * metrics.lineSpacing())) + 16;
    // A height of zero or less means that the label gave no measure for this width; the limit then
    // stands in for it.
    return std::min({full > 0 ? full : limited, limited, kPromptBoxCap});
  }
  // The width of 200 is only a starting point; resizeEvent() sets the height again for the real
  // width.
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The inset of one point keeps the scroll area off the well's border.
    m_scroll->setGeometry(rect().adjusted(1, 1, -1, -1));
    const int wanted = heightForWidth(width());
    // Setting the height brings another resize event. The wanted height depends on the width
    // alone, so the second pass finds it already met and the comparison ends the cycle.
    if (wanted != height()) setFixedHeight(wanted);
  }

 private:
  int m_collapsedLines;
  bool m_expanded;
  QScrollArea* m_scroll;
  QLabel* m_text;
};

// The label serves as both tooltip and accessibility label, since a button with only a glyph has
// no text to read.
VornFoundation::GlyphButton* rowGlyph(const QString& symbol, const QString& label, bool enabled,
                                      std::function<void()> action, QWidget* parent) {
  VornFoundation::GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = 24;
  options.glyphSize = 10;
  options.isEnabled = enabled;
  options.activeTint = Colour::brand();
  options.accessibilityLabel = label;
  options.action = std::move(action);
  auto* button = new VornFoundation::GlyphButton(std::move(options), parent);
  button->setToolTip(label);
  return button;
}

// The value takes the width that is left and is cut in the middle, so both its start and its end
// stay readable. Keep it the only ElidedText in the row: GenerationConfigSection finds it with
// findChild(). Callers also adjust the margins and spacing through the row's layout.
QWidget* iconLabelValueLine(const QString& icon, const QString& labelText, const QString& value,
                            const QColor& valueColour, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(new Pieces::Symbol(icon, 9, Palette::withOpacity(Colour::violet(), 0.85), row, QSize(14, 14)));
  line->addWidget(
      Pieces::label(labelText, Pieces::role(11, Weight::medium, TextStyle::caption), Colour::textSecondary(), row));
  line->addSpacing(8);
  line->addWidget(new Pieces::ElidedText(value, Pieces::role(11, Weight::semibold, TextStyle::caption, true),
                                         valueColour, row, Qt::ElideMiddle, Qt::AlignRight),
                  1);
  return row;
}

}  // namespace

// ---- Prompt row ----------------------------------------------------------------------------------

PromptRow::PromptRow(PromptRowOptions options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  assertMainThread();
  setObjectName(QStringLiteral("generation-prompt-row"));
  // The column must be in place before rebuild(), which fetches it again through layout().
  Pieces::column(this, 6);
  rebuild();
}

// A blank system prompt counts as none, so rebuild() shows no heading above an empty box.
std::optional<QString> PromptRow::trimmedSystemPrompt() const {
  if (!m_options.systemPrompt) return std::nullopt;
  QString trimmed = m_options.systemPrompt->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

void PromptRow::setPromptExpanded(bool expanded) {
  if (m_promptExpanded == expanded) return;
  // Runs before the flag changes and the row is rebuilt, because the fade needs the old content
  // still on show. The early return above spares an unchanged row both the fade and the rebuild.
  easeExpansion();
  m_promptExpanded = expanded;
  rebuild();
}

// Follows the same order as setPromptExpanded(), with a flag of its own, so either text can be
// open while the other is closed.
void PromptRow::setSystemPromptExpanded(bool expanded) {
  if (m_systemPromptExpanded == expanded) return;
  easeExpansion();
  m_systemPromptExpanded = expanded;
  rebuild();
}

void PromptRow::easeExpansion() {
  // The full or shortened text eases in from the one shown, the row's height with it.
  VornFoundation::crossFadeResizing(this, VornFoundation::PresenceTransition::fade(),
                                    VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
}

// Replaces all the content, so a pointer to a button or box from an earlier build must not be
// kept, and a text selection or scroll position inside a box doesn't survive.
void PromptRow::rebuild() {
  // The cast holds because the constructor gave this widget its column and nothing here replaces
  // it.
  auto* stack = static_cast<QVBoxLayout*>(layout());
  Pieces::clearLayout(stack);
  // The block captures by reference and is only called within rebuild(). The button actions
  // outlive it, so they capture what they need by value.
  const auto block = [&](const QString& title, const QString& text, bool expanded, int lines, bool isPrompt) {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new PropFieldLabel(title, this));
    header->addStretch(1);
    // Copies the whole text, even while the box shows only its first lines.
    auto* copy = rowGlyph(
        QStringLiteral("doc.on.doc"), QStringLiteral("Copy ") + title.toLower(), true,
        [text] { Pieces::copyTrimmed(text); }, this);
    header->addWidget(copy);
    const QString expandLabel =
        (expanded ? QStringLiteral("Collapse ") : QStringLiteral("Show full ")) + title.toLower();
    // The flag flips after the click has finished, since the row rebuilds the button it came from.
    header->addWidget(rowGlyph(
        expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), expandLabel, true,
        [this, isPrompt] {
          // With this row as the context object, a queued call is dropped if the row is destroyed
          // first. The flag is read when the call runs, not when the click came, so two quick
          // clicks toggle twice and end where they began.
          QMetaObject::invokeMethod(
              this,
              [this, isPrompt] {
                if (isPrompt) {
                  setPromptExpanded(!m_promptExpanded);
                } else {
                  setSystemPromptExpanded(!m_systemPromptExpanded);
                }
              },
              Qt::QueuedConnection);
        },
        this));
    // Only the prompt's header gets this button, and only when a callback is set; the failed
    // section leaves the callback empty to hide it.
    if (isPrompt && m_options.onRegenerate) {
      const QString reason =
          m_options.regenerateDisabledReason.value_or(QStringLiteral("Create a new generation with the same recipe"));
      // The reason does two jobs: when present it disables the button and also becomes its
      // tooltip, telling the user why it can't be pressed.
      auto* regenerate = rowGlyph(QStringLiteral("arrow.clockwise"), reason, !m_options.regenerateDisabledReason,
                                  m_options.onRegenerate, this);
      regenerate->setObjectName(QStringLiteral("generation-prompt-regenerate"));
      header->addWidget(regenerate);
    }
    stack->addLayout(header);
    auto* box = new PromptTextBox(text, lines, expanded, this);
    box->setObjectName(isPrompt ? QStringLiteral("generation-prompt-box")
                                : QStringLiteral("generation-system-prompt-box"));
    stack->addWidget(box);
  };
  // The prompt's block is made even for an empty prompt, with up to 4 lines collapsed; the system
  // prompt's has up to 3 and is optional.
  block(QStringLiteral("Prompt"), m_options.prompt.trimmed(), m_promptExpanded, 4, true);
  if (const std::optional<QString> system = trimmedSystemPrompt()) {
    block(QStringLiteral("System Prompt"), *system, m_systemPromptExpanded, 3, false);
  }
}

// ---- Thumbnails ----------------------------------------------------------------------------------

namespace {

// Sets the width of the whole thumbnail too, so the role and name below the picture have to fit in
// 58 points.
constexpr QSize kAttachmentTileSize{58, 48};

// The 58 × 48 tile: the picture cropped to fill, else the placeholder; a half-point border.
class AttachmentTile : public QWidget {
 public:
  // The tile owns neither pointer. The slot and the tile are both children of the thumbnail, which
  // keeps them together for as long as there is something to paint.
  AttachmentTile(const GenerationAttachmentThumb* thumb, const ReferenceThumbnailSlot* slot, QWidget* parent)
      : QWidget(parent), m_thumb(thumb), m_slot(slot) {
    setFixedSize(kAttachmentTileSize);
    // Mouse events go past the tile to the thumbnail, which carries the tooltip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The item and the picture are read at each paint, so a change to either needs only an
    // update() of the tile.
    const bool missing = m_thumb->item().isMissing();
    Pieces::paintReferenceFace(painter, QRectF(rect()), m_slot->image(), missing,
                               missing ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("photo"), 16);
  }

 private:
  const GenerationAttachmentThumb* m_thumb;
  const ReferenceThumbnailSlot* m_slot;
};

}  // namespace

GenerationAttachmentThumb::GenerationAttachmentThumb(const GenerationStatusReferenceItem& item, QWidget* parent)
    : QWidget(parent), m_item(item), m_slot(new ReferenceThumbnailSlot(this)) {
  setFixedWidth(kAttachmentTileSize.width());
  auto* stack = Pieces::column(this, 3);
  m_tile = new AttachmentTile(this, m_slot, this);
  stack->addWidget(m_tile);
  m_role = new Pieces::ElidedText(QString(), Pieces::role(9, Weight::semibold, TextStyle::caption2),
                                  Colour::textSecondary(), this, Qt::ElideRight);
  m_role->setObjectName(QStringLiteral("generation-attachment-role"));
  stack->addWidget(m_role);
  // applyItem() deletes the name before making a new one, so the pointer has to be null on the
  // first call, where the delete does nothing.
  m_name = nullptr;
  applyItem();
  connect(m_slot, &ReferenceThumbnailSlot::imageChanged, m_tile, qOverload<>(&QWidget::update));
  // The resolver lives in the environment of the window the thumbnail joins, so it is read again whenever that
  // may have changed; a load starts only when the file to show changed.
  new VornFoundation::EnvironmentValue<GenerationAssetURLResolver>(this, GenerationViewEnvironment::assetURLResolver,
                                                                   [this] { reloadIfNeeded(false); });
  // The first load is forced, so the slot is set even if no environment change ever comes.
  reloadIfNeeded(true);
}

// Writes the item's texts to the widgets and leaves the picture alone; setItem() decides whether
// that has to load again.
void GenerationAttachmentThumb::applyItem() {
  setObjectName(QStringLiteral("generation-attachment-") + m_item.id());
  setAccessibleName(m_item.role);
  setProperty("accessibilityValue", m_item.displayName());
  setToolTip(m_item.tooltip());
  static_cast<Pieces::ElidedText*>(m_role)->setText(m_item.role, QString());
  // The name is made anew instead of being given a new text, because its colour is chosen when it
  // is built and depends on whether the source is missing. It is added at the end of the column,
  // so it lands below the role again.
  delete m_name;
  m_name = new Pieces::ElidedText(m_item.displayName(), Pieces::role(9, Weight::medium, TextStyle::caption2),
                                  m_item.isMissing() ? Colour::failureRed() : Colour::textTertiary(), this);
  m_name->setObjectName(QStringLiteral("generation-attachment-name"));
  // A widget without a tooltip of its own lets the hover reach its parent, so the thumbnail's
  // fuller tooltip shows over the name as well.
  m_name->setToolTip(QString());
  layout()->addWidget(m_name);
  m_tile->update();
}

void GenerationAttachmentThumb::setItem(const GenerationStatusReferenceItem& item) {
  // Must be worked out before m_item is overwritten, or the new item would be compared with
  // itself. A new label or role only rewrites the texts; the picture loads again when the asset
  // changes or its card appears or goes.
  const bool assetChanged = item.assetID != m_item.assetID || item.isMissing() != m_item.isMissing();
  m_item = item;
  applyItem();
  if (assetChanged) reloadIfNeeded(true);
}

void GenerationAttachmentThumb::reloadIfNeeded(bool force) {
  // Stays empty in three cases, which are treated alike: the item is missing, the environment
  // holds no resolver, or the resolver gives no URL for the asset.
  std::optional<QUrl> url;
  if (!m_item.isMissing()) {
    const GenerationAssetURLResolver resolve =
        VornFoundation::ViewEnvironment::value(this, GenerationViewEnvironment::assetURLResolver);
    if (resolve) url = resolve(m_item.assetID);
  }
  // m_loaded tells "nothing tried yet" from "tried, and there was no URL", as m_loadedURL is empty
  // in both. Environment notices pass force as false and stop here while the URL is the same, so
  // they don't make the picture blink; a changed item passes true and loads even when the URL
  // matches.
  if (!force && m_loaded && url == m_loadedURL) return;
  m_loaded = true;
  m_loadedURL = url;
  if (!url) {
    // Clearing the slot also drops a load still under way, so a late picture of the earlier asset
    // can't appear on a tile that now has none.
    m_slot->clear();
    return;
  }
  m_slot->load(imageFileThumbnailAttempts(
      *url, m_item.assetID, kReferenceThumbnailMaxPixels,
      VornFoundation::ViewEnvironment::value(this, GenerationViewEnvironment::imageThumbnails)));
}

// False while a load has yet to deliver, as well as when there is no picture to be had.
bool GenerationAttachmentThumb::hasPicture() const { return m_slot->image().has_value(); }

GenerationAttachmentsRow::GenerationAttachmentsRow(const QList<GenerationStatusReferenceItem>& items, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("generation-attachments-row"));
  auto* stack = Pieces::column(this, 6);
  stack->addWidget(new PropFieldLabel(QStringLiteral("References"), this));
  QList<QWidget*> thumbs;
  // The thumbnails have no parent while they are constructed, so they aren't yet part of a window.
  // Their pictures depend on the resolver being read again once the strip has joined one.
  for (const GenerationStatusReferenceItem& item : items) thumbs.append(new GenerationAttachmentThumb(item));
  QWidget* scroll = Pieces::sidewaysStrip(thumbs, this);
  stack->addWidget(scroll);
}

// Either frame may be absent. A lone end frame moves to the left edge, as the stretch after it
// takes the free width, and its role text is what tells it from a start frame.
GenerationFramesRow::GenerationFramesRow(const std::optional<GenerationStatusReferenceItem>& startFrame,
                                         const std::optional<GenerationStatusReferenceItem>& endFrame, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("generation-frames-row"));
  auto* stack = Pieces::column(this, 6);
  stack->addWidget(new PropFieldLabel(QStringLiteral("Frames"), this));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  if (startFrame) row->addWidget(new GenerationAttachmentThumb(*startFrame, this), 0, Qt::AlignTop);
  if (endFrame) row->addWidget(new GenerationAttachmentThumb(*endFrame, this), 0, Qt::AlignTop);
  row->addStretch(1);
  stack->addLayout(row);
}

// ---- Config --------------------------------------------------------------------------------------

GenerationConfigSection::GenerationConfigSection(const GenerationRequest& request, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("generation-config-section"));
  auto* stack = Pieces::column(this, 6);
  auto* caption = new PropFieldLabel(QStringLiteral("Config"), this);
  caption->setContentsMargins(8, 0, 8, 0);
  auto* captionRow = new QHBoxLayout;
  captionRow->setContentsMargins(8, 0, 8, 0);
  captionRow->addWidget(caption);
  stack->addLayout(captionRow);
  // The model's name follows the resolver, so its line is made once and given its texts as they come.
  const QList<GenerationStatusRules::ConfigItem> items = GenerationStatusRules::configItems(request, {});
  // The items were made with an empty resolver, so the model line first shows the recorded id,
  // until the callback below gives it a name.
  for (const GenerationStatusRules::ConfigItem& item : items) {
    QWidget* line = iconLabelValueLine(item.icon, item.label, item.displayValue, Colour::textTertiary(), this);
    line->setObjectName(QStringLiteral("generation-config-") + item.id);
    line->setFixedHeight(18);
    // Replaces the margins and spacing that iconLabelValueLine() set, for this section's tighter
    // lines.
    line->layout()->setContentsMargins(8, 0, 8, 0);
    line->layout()->setSpacing(6);
    stack->addWidget(line);
    // The rest of the loop body is for the model line alone; parameters are finished at this
    // point.
    if (item.id != QLatin1StringView("_model")) continue;
    auto* detail = new Pieces::ElidedText(request.model, Pieces::role(10, Weight::regular, TextStyle::caption2),
                                          Colour::faint(), this);
    detail->setObjectName(QStringLiteral("generation-config-model-detail"));
    auto* detailRow = new QWidget(this);
    auto* detailLine = new QHBoxLayout(detailRow);
    // The indent of 28 is the line's margin of 8, its symbol of 14 and its spacing of 6, so the
    // detail starts right under the label.
    detailLine->setContentsMargins(28, 0, 28, 0);
    detailLine->addWidget(detail);
    stack->addWidget(detailRow);
    // The value is the row's only ElidedText, so the search can't return another widget.
    auto* value = line->findChild<Pieces::ElidedText*>();
    // The callback can run after the constructor has returned, so it holds its own copy of the
    // model id; the request is only a reference here. The two widgets it points to are children of
    // this section, which is also handed over as the owner of the subscription.
    Pieces::followModelDisplayName(this, request.model, [value, detailRow, model = request.model](const QString& name) {
      value->setText(name, model);
      // The second line is hidden when the name is just the id, since it would say the same thing
      // twice.
      detailRow->setVisible(name != model);
    });
  }
}

// ---- Failed generation ---------------------------------------------------------------------------

namespace {

// One ledger row: symbol, label, and the value cut in the middle with its tooltip.
QWidget* infoPill(const QString& icon, const QString& labelText, const QString& value,
                  const std::optional<QString>& detail, QWidget* parent) {
  auto* pill = new QWidget(parent);
  pill->setMinimumHeight(32);
  auto* line = new QHBoxLayout(pill);
  line->setContentsMargins(8, 0, 8, 0);
  line->setSpacing(8);
  line->addWidget(new Pieces::Symbol(icon, 10, Colour::violet(), pill, QSize(14, 14)));
  line->addWidget(
      Pieces::label(labelText, Pieces::role(11, Weight::regular, TextStyle::caption), Colour::textTertiary(), pill));
  line->addSpacing(8);
  auto* shown = new Pieces::ElidedText(value, Pieces::role(11, Weight::semibold, TextStyle::caption, true),
                                       Colour::textPrimary(), pill, Qt::ElideMiddle, Qt::AlignRight);
  // The failed section finds this text with findChild() to put in the model's name, so a pill
  // should keep just one ElidedText.
  shown->setObjectName(QStringLiteral("failed-generation-pill-value"));
  // Set once more after construction because the constructor call above takes no detail.
  shown->setText(value, detail);
  line->addWidget(shown, 1);
  return pill;
}

// Gives null when there is nothing to list, and the caller then adds neither a heading nor a gap.
QWidget* failedInputsBlock(const FailedGenerationSectionOptions& options, QWidget* parent) {
  const QStringList texts = GenerationStatusRules::attachedTexts(options.request);
  // The texts are tested after blank ones were dropped, so a request whose only attachment is a
  // blank text shows no inputs.
  if (options.attachedImageItems.isEmpty() && !options.startFrameItem && !options.endFrameItem && texts.isEmpty()) {
    return nullptr;
  }
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("failed-generation-inputs"));
  auto* stack = Pieces::column(block, 6);
  stack->addWidget(new PropFieldLabel(QStringLiteral("Inputs"), block));
  if (options.startFrameItem || options.endFrameItem) {
    stack->addWidget(new GenerationFramesRow(options.startFrameItem, options.endFrameItem, block));
  }
  if (!options.attachedImageItems.isEmpty())
    stack->addWidget(new GenerationAttachmentsRow(options.attachedImageItems, block));
  // Numbered from 1 among the texts that were kept, in both the visible title and the object name.
  for (qsizetype index = 0; index < texts.size(); ++index) {
    QWidget* row = Pieces::attachedTextRow(QStringLiteral("Text input %1").arg(index + 1), texts[index], 3, block);
    row->setObjectName(QStringLiteral("failed-generation-text-input-%1").arg(index + 1));
    stack->addWidget(row);
  }
  return block;
}

QWidget* failedPropertiesBlock(const std::optional<GenerationRequest>& request, QWidget* parent) {
  const QList<GenerationStatusRules::PropertyItem> items = GenerationStatusRules::propertyItems(request);
  // Covers both a missing request and one without parameters, as propertyItems() gives an empty
  // list for each.
  if (items.isEmpty()) return nullptr;
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("failed-generation-properties"));
  auto* stack = Pieces::column(block, 6);
  stack->addWidget(new PropFieldLabel(QStringLiteral("Properties"), block));
  auto* list = new Pieces::Well(Colour::well(), Palette::withOpacity(Colour::hairline(), 0.35), block);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(8, 6, 8, 6);
  // The rows touch; their minimum height of 22 is what sets them apart.
  rows->setSpacing(0);
  for (const GenerationStatusRules::PropertyItem& item : items) {
    QWidget* row = iconLabelValueLine(item.icon, item.label, item.value, Colour::textPrimary(), list);
    row->setObjectName(QStringLiteral("failed-generation-property-") + item.id);
    row->setMinimumHeight(22);
    rows->addWidget(row);
  }
  stack->addWidget(list);
  return block;
}

}  // namespace

FailedGenerationPrimarySection::FailedGenerationPrimarySection(FailedGenerationSectionOptions options, QWidget* parent)
    : QWidget(parent) {
  assertMainThread();
  setObjectName(QStringLiteral("failed-generation-section"));
  setAccessibleName(QStringLiteral("Failed generation"));
  // Refers into the options, which live until the constructor ends. Neither may be moved from
  // before the last use below.
  const CanvasCard& card = options.card;
  // Decided once for the whole section, so the prompt row's button and the main action below can't
  // disagree on whether a retry is offered.
  const bool refineOnly = GenerationStatusRules::isRefineOnlyFailure(card);
  auto* stack = Pieces::column(this, 8);

  // What did not come out, and why.
  auto* header = new Pieces::Well(Palette::withOpacity(Colour::failureRed(), 0.08), Qt::transparent, this);
  header->setObjectName(QStringLiteral("failed-generation-header"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(8, 8, 8, 8);
  headerRow->setSpacing(8);
  auto* symbolDisc = new Pieces::Well(Palette::withOpacity(Colour::failureRed(), 0.14), Qt::transparent, header, 12);
  symbolDisc->setFixedSize(24, 24);
  auto* discLayout = new QHBoxLayout(symbolDisc);
  discLayout->setContentsMargins(0, 0, 0, 0);
  auto* kindSymbol = new Pieces::Symbol(GenerationStatusRules::headerSymbolName(card), 12, Colour::failureRed(),
                                        symbolDisc, QSize(24, 24));
  kindSymbol->setObjectName(QStringLiteral("failed-generation-symbol"));
  discLayout->addWidget(kindSymbol);
  headerRow->addWidget(symbolDisc, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* headline = Pieces::label(GenerationStatusRules::headline(card),
                                   Pieces::role(11, Weight::medium, TextStyle::caption), Colour::textPrimary(), header);
  headline->setObjectName(QStringLiteral("failed-generation-headline"));
  texts->addWidget(headline);
  // The raw code is passed on, as failureExplanation() normalises it itself. The message counts
  // only when the code isn't one of those it knows.
  QLabel* explanation =
      Pieces::label(GenerationStatusRules::failureExplanation(options.message, card.metadata.generationFailureCode),
                    Pieces::role(11, Weight::regular, TextStyle::caption), Colour::textSecondary(), header, true);
  explanation->setObjectName(QStringLiteral("failed-generation-explanation"));
  texts->addWidget(explanation);
  // The texts take the spare width, which keeps the "Failed" label at the right edge.
  headerRow->addLayout(texts, 1);
  headerRow->addWidget(Pieces::label(QStringLiteral("Failed"), Pieces::role(11, Weight::medium, TextStyle::caption),
                                     Colour::failureRed(), header),
                       0, Qt::AlignTop);
  stack->addWidget(header);

  // Which model was asked and what the attempt cost.
  auto* ledger = new QWidget(this);
  ledger->setObjectName(QStringLiteral("failed-generation-ledger"));
  auto* ledgerStack = Pieces::column(ledger, 0);
  // The general wording is what stays when there is no request to read a model from.
  QWidget* modelPill = infoPill(QStringLiteral("cpu"), QStringLiteral("Model"), QStringLiteral("Generation model"),
                                std::nullopt, ledger);
  modelPill->setObjectName(QStringLiteral("failed-generation-model"));
  ledgerStack->addWidget(modelPill);
  if (options.request) {
    auto* value = modelPill->findChild<Pieces::ElidedText*>();
    // The lambda copies the model id, because the options are gone by the time a later name
    // arrives.
    Pieces::followModelDisplayName(this, options.request->model,
                                   [value, model = options.request->model](const QString& name) {
                                     // The id is given as the detail only when it adds something:
                                     // a name equal to the id passes none.
                                     value->setText(name, name != model ? std::optional(model) : std::nullopt);
                                   });
  }
  ledgerStack->addWidget(Pieces::divider(Palette::withOpacity(Colour::hairline(), 0.24), 30, ledger));
  QWidget* creditPill = infoPill(QStringLiteral("bolt.fill"), QStringLiteral("Credits"),
                                 GenerationStatusRules::ledgerCreditLabel(card), std::nullopt, ledger);
  creditPill->setObjectName(QStringLiteral("failed-generation-credits"));
  ledgerStack->addWidget(creditPill);
  stack->addWidget(ledger);

  // What the request carried.
  std::optional<QString> prompt = options.request ? std::optional(options.request->prompt) : card.metadata.prompt;
  // The request's prompt comes first here, and the card's is used only when there is no request at
  // all. A request with a blank prompt therefore gives no prompt row, even if the card has a
  // prompt, and its system prompt isn't shown either.
  if (prompt && !prompt->trimmed().isEmpty()) {
    PromptRowOptions row;
    row.prompt = prompt->trimmed();
    row.systemPrompt = options.request ? options.request->systemPrompt : std::nullopt;
    // Left empty for a failure that only Refine can help, which makes PromptRow leave out its
    // regenerate button. The callback is copied, not moved, as the retry button below needs it
    // too.
    if (!refineOnly) row.onRegenerate = options.onRetry;
    row.regenerateLabel = QStringLiteral("Retry");
    stack->addWidget(new PromptRow(std::move(row), this));
  }
  // Both helpers give null for an empty block, so the section adds only blocks with content.
  if (QWidget* inputs = failedInputsBlock(options, this)) stack->addWidget(inputs);
  if (QWidget* properties = failedPropertiesBlock(options.request, this)) stack->addWidget(properties);

  QLabel* advice =
      Pieces::label(GenerationStatusRules::advice(card), Pieces::role(10, Weight::regular, TextStyle::caption2),
                    Colour::textTertiary(), this, true);
  advice->setObjectName(QStringLiteral("failed-generation-advice"));
  stack->addWidget(advice);

  // What happens to the credits, and the one action.
  auto* actionRow = new QWidget(this);
  // Holds the row's height steady when no button is added.
  actionRow->setMinimumHeight(34);
  auto* actions = new QHBoxLayout(actionRow);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(8);
  const GenerationStatusRules::CreditLine credit = GenerationStatusRules::creditLine(card);
  auto* creditColumn = new QVBoxLayout;
  creditColumn->setSpacing(2);
  auto* creditTitle = new QHBoxLayout;
  creditTitle->setSpacing(4);
  auto* creditSymbol = new Pieces::Symbol(credit.systemImage, 11, Colour::success(), actionRow);
  creditSymbol->setObjectName(QStringLiteral("failed-generation-credit-symbol"));
  creditTitle->addWidget(creditSymbol);
  QLabel* creditLabel =
      Pieces::label(credit.title, Pieces::role(11, Weight::medium, TextStyle::caption), Colour::success(), actionRow);
  creditLabel->setObjectName(QStringLiteral("failed-generation-credit-line"));
  creditTitle->addWidget(creditLabel);
  creditTitle->addStretch(1);
  creditColumn->addLayout(creditTitle);
  creditColumn->addWidget(Pieces::label(credit.note, Pieces::role(10, Weight::regular, TextStyle::caption2),
                                        Colour::textTertiary(), actionRow, true));
  // The credit texts take the spare width, so a button sits at the right edge.
  actions->addLayout(creditColumn, 1);
  // Captures the row and its layout by reference, so it may only be called before the constructor
  // returns. The button keeps the moved action as its own.
  const auto addButton = [&](const QString& title, const QString& symbol, const QString& identifier,
                             std::function<void()> action) {
    VornFoundation::ActionButtonOptions button;
    button.title = title;
    button.role = VornFoundation::ActionButtonRole::primary;
    button.systemImage = symbol;
    button.size = VornFoundation::ActionButtonSize::compact;
    button.accessibilityIdentifier = identifier;
    button.action = std::move(action);
    auto* widget = new VornFoundation::ActionButton(std::move(button), actionRow);
    widget->setToolTip(title);
    actions->addWidget(widget, 0, Qt::AlignVCenter);
  };
  // At most one button is made. A refine-only failure without a refine callback gets none and
  // doesn't fall back to Retry, which would fail the same way.
  if (refineOnly) {
    if (options.onRefine) {
      addButton(QStringLiteral("Refine recipe"), QStringLiteral("wand.and.stars"),
                QStringLiteral("inspector-generation-refine"), options.onRefine);
    }
  } else if (options.onRetry) {
    addButton(QStringLiteral("Retry generation"), QStringLiteral("arrow.clockwise"),
              QStringLiteral("inspector-generation-retry"), options.onRetry);
  }
  // Added even without a button, since it also carries the line on what happens to the credits.
  stack->addWidget(actionRow);
}

}  // namespace vorn
