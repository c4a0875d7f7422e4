/*
 * Builds the body of the inspector pane for what the editor has selected: one clip, several clips,
 * one canvas card or several. InspectorSubjectContent::make reads the target and picks a builder,
 * which returns a new widget without a parent, so the caller must take it over. The builders for a
 * single clip or card return null when its id no longer resolves. Their callbacks keep the id and
 * look the subject up again, since the copy found while building goes stale. Edits go out through
 * the editor's state objects, and change signals bring results back to the parts that stay on
 * screen.
 */
#include "inspector/sections/InspectorSubjectContent.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/TagRegistryField.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "generation/views/GenerationPropertyGroups.h"
#include "generation/views/GenerationRecipeActionDock.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "generation/views/textstudio/TextStudioPanel.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/pane/InspectorClipEnvironment.h"
#include "inspector/pane/InspectorKindTraits.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/pane/InspectorSelectionTabStrip.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/sections/InspectorModifiersSection.h"
#include "inspector/sections/InspectorSourceSection.h"
#include "inspector/sections/InspectorSubjectFacts.h"
#include "inspector/sections/TextContentSections.h"
#include "model/Timeline.h"
#include "modifiers/ModifierRegistry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSize>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vorn {

namespace {

constexpr VornTypography::Role kContentNoteRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption, false, false};

// Room for a few lines of text between Text Studio's header and footer in a short pane.
constexpr int kTextStudioMinimumHeight = 360;

QLabel* contentLabel(const QString& text, const QColor& colour, QWidget* parent, bool monospaced = false) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(monospaced ? VornTypography::Role{VornTypography::Family::systemMonospaced, 11,
                                                   VornTypography::Weight::semibold, VornTypography::TextStyle::caption,
                                                   false, true}
                                  .font()
                            : kContentNoteRole.font());
  // The colour goes into the label's own copy of the palette, so other widgets keep theirs.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// Label-value rows on the row surface, as the summary draws its facts.
QWidget* factRows(const QList<QPair<QString, QString>>& rows, QWidget* parent) {
  auto* card = new QWidget(parent);
  // A plain child QWidget does not paint its palette's Window colour unless this is switched on;
  // without it the row surface would not show.
  card->setAutoFillBackground(true);
  QPalette palette = card->palette();
  palette.setColor(QPalette::Window, Palette::background());
  card->setPalette(palette);
  auto* stack = new QVBoxLayout(card);
  stack->setContentsMargins(8, 0, 8, 0);
  stack->setSpacing(0);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // The divider goes before each row except the first, so three rows get two dividers and none
    // trails at the end.
    if (i > 0) stack->addWidget(new PropDivider(card));
    auto* row = new QWidget(card);
    row->setMinimumHeight(32);
    // The label doubles as the identifier: "Shared" becomes "inspector-fact-shared". Renaming a
    // label therefore also renames the row's object.
    row->setObjectName(QStringLiteral("inspector-fact-") + rows[i].first.toLower());
    row->setAccessibleName(rows[i].first);
    row->setProperty("accessibilityValue", rows[i].second);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* label = contentLabel(rows[i].first, Palette::textSecondary(), row);
    label->setFixedWidth(64);
    line->addWidget(label);
    line->addWidget(contentLabel(rows[i].second, Palette::textPrimary(), row, true), 1);
    stack->addWidget(row);
  }
  return card;
}

constexpr VornTypography::Role kFactValueRole{
    VornTypography::Family::systemMonospaced, 11,   VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};

// One fact of a summary: its symbol, its label, and its value at the far end, cut in the middle when the row is
// short of room so that both ends of a file name stay readable. A reader hears it as one element, the label as its
// name and the value as its value.
class SummaryFactPill : public QWidget {
 public:
  SummaryFactPill(const InspectorSubjectFacts::SummaryFact& fact, QWidget* parent)
      : QWidget(parent), m_fact(fact) {
    setObjectName(QStringLiteral("inspector-summary-pill-") + VornFoundation::accessibilitySlug(fact.label));
    setAccessibleName(fact.label);
    setProperty("accessibilityValue", fact.value);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Asks for the width at which nothing is cut. Without a symbol, a 40 px label and a 60 px value
  // give 2 * 8 + 0 + 40 + 8 + 60 = 124 px; the result is rounded up so that a fraction of a pixel
  // does not force an ellipsis.
  QSize sizeHint() const override {
    const QFontMetricsF label(kContentNoteRole.font());
    const QFontMetricsF value(kFactValueRole.font());
    return {static_cast<int>(std::ceil(2 * kInset + iconColumn() + label.horizontalAdvance(m_fact.label) +
                                       kMinimumGap + value.horizontalAdvance(m_fact.value))),
            kMinimumHeight};
  }
  // A zero minimum width lets the layout squeeze the pill below its hint in a narrow pane;
  // paintEvent then shortens the texts instead of the pill widening the pane.
  QSize minimumSizeHint() const override { return {0, kMinimumHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = kInset;
    if (m_fact.systemImage) {
      const double box = VornIcon::boxSize(kIconSize).width();
      VornIcon(*m_fact.systemImage, kIconSize, Palette::textTertiary()).paint(painter, QPointF(x + box / 2, height() / 2.0));
      x += box + kSpacing;
    }
    const QFont labelFont = kContentNoteRole.font();
    const QFontMetricsF labelMetrics(labelFont);
    const double right = width() - kInset;
    // The label has first claim on the row and is cut only against the right inset; the value gets
    // what is left. In a pill 100 px wide without a symbol, x is 8 and right is 92, so a 30 px
    // label moves x to 46 and leaves 46 px for the value.
    const QString label = labelMetrics.elidedText(m_fact.label, Qt::ElideRight, std::max(0.0, right - x));
    painter.setFont(labelFont);
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelMetrics.horizontalAdvance(label) + kMinimumGap;
    const QFont valueFont = kFactValueRole.font();
    // When the label has used up the row, x lies beyond the right inset and the room is clamped to
    // zero instead of going negative.
    const double room = std::max(0.0, right - x);
    painter.setFont(valueFont);
    painter.setPen(Palette::textPrimary());
    painter.drawText(QRectF(x, 0, room, height()), Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetricsF(valueFont).elidedText(m_fact.value, Qt::ElideMiddle, room));
  }

 private:
  static constexpr int kMinimumHeight = 32;
  static constexpr double kInset = 8;
  static constexpr double kSpacing = 6;
  // The least room between the label and the value.
  static constexpr double kMinimumGap = 8;
  static constexpr double kIconSize = 9;

  // Must stay equal to the step paintEvent takes past the symbol, or sizeHint would ask for too
  // little or too much room. A fact without a symbol reserves no column, so its label starts at
  // the inset.
  double iconColumn() const { return m_fact.systemImage ? VornIcon::boxSize(kIconSize).width() + kSpacing : 0; }

  InspectorSubjectFacts::SummaryFact m_fact;
};

// The ground of a summary: the row surface, its corners rounded.
class SummarySurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::background());
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The painter is handed on with antialiasing on, no pen and the ground's brush still set. An
    // override has to choose its own brush, and SummaryFactGrid relies on the missing pen to fill
    // its hairlines without an outline.
    paintOver(painter);
  }
  // What a summary draws on its ground besides its children.
  virtual void paintOver(QPainter&) {}

 private:
  static constexpr double kCornerRadius = 5;
};

// A summary's facts, one row each on the row surface, a hairline between rows that starts past the symbols' column.
class SummaryFactGrid : public SummarySurface {
 public:
  SummaryFactGrid(const QList<InspectorSubjectFacts::SummaryFact>& facts, QWidget* parent) : SummarySurface(parent) {
    setObjectName(QStringLiteral("inspector-summary-facts"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (const InspectorSubjectFacts::SummaryFact& fact : facts) {
      auto* pill = new SummaryFactPill(fact, this);
      stack->addWidget(pill);
      // The pills belong to the grid as its children; this list only remembers their order so that
      // paintOver can read their positions.
      m_pills.append(pill);
    }
  }

 protected:
  void paintOver(QPainter& painter) override {
    painter.setBrush(Palette::withOpacity(Palette::border(), 0.24));
    // At the top of the next row, inside one line of pixels rather than astride two, where it would fade away.
    for (qsizetype i = 1; i < m_pills.size(); ++i) {
      // Starting from the second pill leaves no line above the first: three pills of 32 px get
      // lines at y = 32 and y = 64. The grid paints before its children, and the pills fill no
      // background, so the lines stay visible beneath them. Positions are read at paint time and
      // thus follow the layout.
      painter.drawRect(QRectF(kHairlineIndent, m_pills[i]->y(), width() - kHairlineIndent, kHairline));
    }
  }

 private:
  static constexpr double kHairline = 0.5;
  static constexpr double kHairlineIndent = 30;

  QList<SummaryFactPill*> m_pills;
};

// A summary that is one text rather than facts, on the row surface: what several selected cards are.
class SummaryCard : public SummarySurface {
 public:
  SummaryCard(const QString& text, QWidget* parent) : SummarySurface(parent) {
    setObjectName(QStringLiteral("inspector-summary-card"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    QLabel* label = contentLabel(text, Palette::textPrimary(), this);
    // Has to come before the height limit below, which is measured from the label's current font.
    label->setFont(VornTypography::system13Medium.font());
    // Two lines at most.
    label->setMaximumHeight(static_cast<int>(std::ceil(2 * QFontMetricsF(label->font()).lineSpacing())));
    stack->addWidget(label);
  }
};

// The layout made here is a QVBoxLayout, and callers cast content->layout() back to that type to
// add stretches. A different layout class here would break those casts.
QWidget* column(QWidget* parent, int spacing) {
  auto* widget = new QWidget(parent);
  auto* stack = new QVBoxLayout(widget);
  stack->setContentsMargins(0, 16, 0, 24);
  stack->setSpacing(spacing);
  return widget;
}

// Keeps the picker's anchor on the add button while the content scrolls or resizes, from the moment this button
// presented the picker until the picker closes. The button's chain of parents is watched from the moment of
// presenting: only then does it reach up through the pane's scroll area, whose scrolling moves the content.
class AdderAnchorTracker : public QObject {
 public:
  AdderAnchorTracker(QWidget* button, QObject* parent) : QObject(parent), m_button(button) {}

  // Switches to a new host, or stops when given null. The old connection and filters are removed
  // first, so opening the picker repeatedly does not pile them up.
  void track(ModifierPickerHost* host) {
    if (m_host) disconnect(m_host, nullptr, this, nullptr);
    unwatch();
    m_host = host;
    if (!host || !m_button) return;
    // The walk begins at the button itself and goes up to the top of the parent chain. A move of
    // any of these widgets can shift the button within the pane even though the button's own
    // geometry stays the same.
    for (QWidget* watched = m_button; watched; watched = watched->parentWidget()) {
      watched->installEventFilter(this);
      m_watched << watched;
    }
    connect(host, &ModifierPickerHost::isPresentedChanged, this, [this] {
      // Closing the picker ends the tracking through the null call, which drops this connection,
      // removes the filters and leaves m_host empty.
      if (m_host && !m_host->isPresented()) track(nullptr);
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_host && m_button) {
      // The anchor is computed afresh from the button's present place, so it does not matter which
      // of the watched widgets moved or by how much.
      m_host->setAnchor(InspectorPaneView::paneRect(m_button));
    }
    // The filter only observes; returning true would keep moves and resizes from the watched
    // widgets themselves.
    return false;
  }

 private:
  void unwatch() {
    // Parents can be destroyed while they are being watched, so the list holds guarded pointers
    // and skips those that have become null.
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
      if (watched) watched->removeEventFilter(this);
    }
    m_watched.clear();
  }

  QPointer<QWidget> m_button;
  QPointer<ModifierPickerHost> m_host;
  QList<QPointer<QWidget>> m_watched;
};

// Whether the generation tab shows the card's generation groups rather than its own content.
bool showsGenerationGroups(const std::optional<CanvasCard>& card, InspectorSelectionTab tab) {
  // The pending request decides, not the tab alone: a card without one keeps its ordinary content
  // even while the generation tab is selected.
  return tab == InspectorSelectionTab::generation && card && card->metadata.pendingRequest.has_value();
}

// How a card was generated: its status while generating or after a failure, else its recorded recipe, with the
// editor's retry, refine and continue-shot on the card. The status group gets no actions: the pane's context dock
// offers Retry and Refine for a failed card, and a running one has nothing to offer.
QWidget* generationGroup(EditorState& state, const CanvasCard& card, QWidget* parent) {
  auto* group = new QWidget(parent);
  auto* stack = new QVBoxLayout(group);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  const auto& phase = card.metadata.generationPhase;
  using PhaseKind = CanvasCardMetadata::GenerationPhase::Kind;
  // A card that is neither running nor failed, including one without a phase, goes on to the
  // recipe below.
  if (phase && (phase->kind == PhaseKind::generating || phase->kind == PhaseKind::failed)) {
    stack->addWidget(new PropSectionHeader(QStringLiteral("GENERATION"), group));
    stack->addWidget(new GenerationStatusPropertyGroup(card, state.canvasState().cards(), {}, {}, group));
    return group;
  }
  // The group's own row stays off here: the pane's context dock shows the card's actions, with the system prompts.
  GenerationRecipePropertyGroupOptions options =
      GenerationRecipePropertyGroupOptions::withActions(editorRecipeActionOptions(state.generation(), card, nullptr));
  // Assets and cards must be filled in before the options are moved into the group below.
  options.allAssets = state.fullProject().assets;
  options.allCards = state.canvasState().cards();
  stack->addWidget(new GenerationRecipePropertyGroup(std::move(options), group));
  return group;
}

// The generation groups of one card, built again whenever what they show changes: the card itself (a running
// generation that fails or finishes), the canvas cards its references name, the project's assets, or the editor's
// panel and shot-chain flags. Reference thumbnails read the project's files through the editor.
class GenerationGroupsHost : public QWidget {
 public:
  // The card comes from a function called at each rebuild, not from a stored copy. That lets one
  // host serve both a clip's source card and a canvas card, and see the card's latest state or its
  // disappearance.
  GenerationGroupsHost(EditorState& state, std::function<std::optional<CanvasCard>()> currentCard)
      : m_state(&state), m_currentCard(std::move(currentCard)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 16, 0, 24);
    stack->setSpacing(0);
    // Set before the first rebuild, so that the resolver is already in place when the groups are
    // created.
    VornFoundation::ViewEnvironment::set(this, GenerationViewEnvironment::assetURLResolver,
                                         GenerationAssetURLResolver(state.assetURLResolver()));
    const auto refresh = [this] { rebuildIfChanged(); };
    // These signals also fire for changes that do not concern this card; rebuildIfChanged compares
    // before it touches a widget. Passing this as the context ends the connections together with
    // the host.
    connect(&state.canvasState(), &CanvasState::cardsChanged, this, refresh);
    connect(&state, &EditorState::fullProjectChanged, this, refresh);
    connect(&state.generation(), &EditorGeneration::activeGenerationDraftChanged, this, refresh);
    connect(&state.generation(), &EditorGeneration::isContinuingShotChanged, this, refresh);
    rebuildIfChanged();
  }

 private:
  // A snapshot of what the groups are built from, compared as a whole. If the groups start to
  // depend on another value, it needs a field here, or a change to it would compare equal and
  // leave the old groups standing.
  struct Shown {
    std::optional<CanvasCard> card;
    QList<CanvasCard> allCards;
    QList<Asset> allAssets;
    bool panelOpen = false;
    bool continuing = false;
    bool operator==(const Shown&) const = default;
  };

  // Takes a new snapshot and replaces the groups only if it differs from the last one. On the
  // first call m_shown is empty, so the content is built whatever the snapshot holds.
  void rebuildIfChanged() {
    if (!m_state) return;
    Shown now{m_currentCard(), m_state->canvasState().cards(), m_state->fullProject().assets,
              m_state->generation().hasActiveGenerationDraft(), m_state->generation().isContinuingShot()};
    if (m_shown && *m_shown == now) return;
    // Stored before the widgets are replaced, so a nested call with the same state returns at the
    // comparison above.
    m_shown = now;
    auto* stack = static_cast<QVBoxLayout*>(layout());
    // takeAt hands over the layout item but not its widget, so both are deleted. For the stretch,
    // widget() is null and that delete does nothing.
    while (QLayoutItem* item = stack->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // When the card is gone, only the stretch is added and the host stays as an empty widget.
    if (now.card) stack->addWidget(generationGroup(*m_state, *now.card, this));
    stack->addStretch(1);
  }

  QPointer<EditorState> m_state;
  std::function<std::optional<CanvasCard>()> m_currentCard;
  std::optional<Shown> m_shown;
};

QWidget* generationGroups(EditorState& state, std::function<std::optional<CanvasCard>()> currentCard) {
  return new GenerationGroupsHost(state, std::move(currentCard));
}

// Builds one clip's body from top to bottom: the text or caption block if its kind has one, then
// the source row, then the modifier list. The generation groups replace all of it when they apply.
// The clip found here serves for the initial layout only; later reads and writes go through
// clipID.
QWidget* oneClipContent(EditorState& state, const InspectorSelectionPresentation& presentation, const QUuid& clipID,
                        InspectorSelectionTab tab) {
  TimelineState& timeline = state.timelineState();
  const auto found = timeline.findClip(clipID);
  if (!found) return nullptr;
  if (const std::optional<CanvasCard> source = state.sourceCard(clipID); showsGenerationGroups(source, tab)) {
    // The guarded pointer lets the function answer with no card once the editor is gone. It asks
    // for the source card by clip each time, so a change of the clip's source is picked up at the
    // next rebuild.
    return generationGroups(state, [editor = QPointer<EditorState>(&state), clipID] {
      return editor ? editor->sourceCard(clipID) : std::nullopt;
    });
  }
  QWidget* content = column(nullptr, 16);
  const std::optional<Track> clipTrack = timeline.track(found->trackID);
  // Without its track the clip counts as generic, so it gets neither a text nor a caption block.
  const InspectorKind kind = clipTrack ? InspectorKindTraits::forClip(found->clip, *clipTrack) : InspectorKind::generic;
  if (kind == InspectorKind::text) {
    auto* block = new QWidget(content);
    auto* blockStack = new QVBoxLayout(block);
    blockStack->setContentsMargins(0, 0, 0, 0);
    blockStack->setSpacing(8);
    blockStack->addWidget(new PropSectionHeader(QStringLiteral("CONTENT"), block));
    // Looks the clip up on each call. A clip that has gone or has no overlay reads as an empty
    // string.
    const auto overlayText = [&timeline, clipID] {
      const auto current = timeline.findClip(clipID);
      return current && current->clip.textOverlay ? current->clip.textOverlay->string : QString();
    };
    auto* group = new TextOverlayContentPropertyGroup(
        overlayText(),
        [&timeline, clipID](const QString& text) {
          // Starts from the clip's current overlay and replaces only the string, so the overlay's
          // other values survive typing, even if they changed after the field was built. A clip
          // without an overlay starts from a default one.
          const auto current = timeline.findClip(clipID);
          TextOverlay overlay = current && current->clip.textOverlay ? *current->clip.textOverlay : TextOverlay{};
          overlay.string = text;
          timeline.setTextOverlay(overlay, clipID);
        },
        block);
    // Done typing by a key, the person goes on from the clip itself, and the inspector stays with it.
    group->setOnKeyboardRelease([timelinePointer = QPointer<TimelineState>(&timeline), clipID] {
      // The request is queued, so focus moves on a later pass of the event loop, after the field
      // has finished handling the key. The pointer is checked again there because the timeline can
      // go away in between.
      QMetaObject::invokeMethod(
          timelinePointer.data(),
          [timelinePointer, clipID] {
            if (timelinePointer) timelinePointer->requestClipFocus(clipID);
          },
          Qt::QueuedConnection);
    });
    // The field shows the clip's text as it changes elsewhere, so a later edit starts from it.
    QObject::connect(&timeline, &TimelineState::timelineChanged, group,
                     [group, overlayText] { group->setString(overlayText()); });
    blockStack->addWidget(group);
    content->layout()->addWidget(block);
  } else if (kind == InspectorKind::caption) {
    content->layout()->addWidget(new CaptionTranscriptSection(timeline, clipID, content));
  }
  // The list needs a catalogue, and then either modifiers already on the clip or at least one the
  // registry offers for this kind and surface. A clip that holds modifiers therefore keeps its
  // list even where nothing can be added.
  const bool showsModifiers =
      presentation.modifierCatalogue &&
      (!found->clip.modifiers.isEmpty() ||
       !ModifierRegistry::descriptors(presentation.modifierCatalogue->kind, presentation.modifierCatalogue->surface)
            .isEmpty());
  if (!showsModifiers) {
    static_cast<QVBoxLayout*>(content->layout())->addStretch(1);
    return content;
  }
  const InspectorModifierCataloguePolicy policy = *presentation.modifierCatalogue;
  const Asset* asset = state.fullProject().asset(found->clip.assetID);
  // Stays empty when the project has no such asset. The clip then gets no picture size and no
  // source row, since InspectorSourceIdentity::make needs an asset, but the modifier list is still
  // built.
  const std::optional<Asset> clipAsset = asset ? std::optional<Asset>(*asset) : std::nullopt;

  // What the modifier editors of this clip read from their surroundings: the pane's clip values, the project's
  // frame rate, and the size of the picture the clip shows.
  const Clip& clip = found->clip;
  // The clip's values are installed on the content before the modifier section is created inside
  // it, so they are there when its editors are built. This step is skipped when the track was not
  // found.
  if (clipTrack) InspectorClipEnvironment::make(state, clip, *clipTrack).install(content, state, clipID);
  VornFoundation::ViewEnvironment::set(content, inspector::InspectorEnvironment::projectFrameRate,
                                       std::optional<double>(framesPerSecond(timeline.timeline().settings.frameRate)));
  std::optional<QSize> pictureSize;
  // Both dimensions must be known and positive, and the clip must show a picture. A 1920 by 1080
  // video gives that size; an audio clip, or an image whose height is unknown, gives an empty
  // value, which is installed all the same.
  if (clipAsset && clipAsset->width && clipAsset->height && *clipAsset->width > 0 && *clipAsset->height > 0 &&
      (clip.mediaKind == CardKind::image || clip.mediaKind == CardKind::video)) {
    pictureSize = QSize(static_cast<int>(*clipAsset->width), static_cast<int>(*clipAsset->height));
  }
  VornFoundation::ViewEnvironment::set(content, inspector::InspectorEnvironment::editingSourcePixelSize, pictureSize);

  // The source row: a generated source card lends its label.
  const std::optional<CanvasCard> sourceCard = state.sourceCard(clipID);
  const bool sourceIsGenerated = sourceCard && sourceCard->metadata.generationPhase.has_value();
  // Two levels tell three cases apart: unset for a source that was not generated, set but empty
  // for a generated card with a blank label, and set with text otherwise. The middle case is what
  // leads to a name such as "Generated image".
  std::optional<std::optional<QString>> sourceLabel;
  if (sourceIsGenerated) {
    const QString trimmed = sourceCard->label.trimmed();
    sourceLabel = trimmed.isEmpty() ? std::optional<QString>() : std::optional<QString>(trimmed);
  }
  if (const auto identity = InspectorSourceIdentity::make(clip, clipAsset, sourceIsGenerated, sourceLabel)) {
    content->layout()->addWidget(new InspectorSourceSection(*identity, content));
  }

  InspectorModifiersSectionOptions options;
  // The section gets access to the list, not a copy of it. Reading finds the clip by id and gives
  // an empty list if it is gone; writing replaces the clip's whole modifier list through the
  // timeline.
  options.modifiers = VornFoundation::Binding<QList<Modifier>>(
      [&timeline, clipID] {
        const auto current = timeline.findClip(clipID);
        return current ? current->clip.modifiers : QList<Modifier>{};
      },
      [&timeline, clipID](const QList<Modifier>& modifiers) { timeline.setModifiers(modifiers, clipID); });
  options.kind = policy.kind;
  options.mutationOwnership = policy.mutationOwnership;
  options.assetOriginalFps = InspectorSubjectFacts::assetFrameRate(asset ? std::optional<Asset>(*asset) : std::nullopt);
  // A drag or typed edit in an editor stops playback and the canvas preview, and its changes fold into one undo step.
  QPointer<EditorState> editor(&state);
  // Playback and preview are halted before the gesture is armed. The preview hook is optional and
  // is tested before the call. onEditingEnded closes the gesture, so the two callbacks have to
  // come in pairs.
  options.onEditingBegan = [editor] {
    if (!editor) return;
    if (editor->timelineState().isPlaying()) editor->timelineState().pause();
    if (editor->playback().onPauseCanvasPreviewForEditing) editor->playback().onPauseCanvasPreviewForEditing();
    editor->armValueGesture();
  };
  options.onEditingEnded = [editor] {
    if (editor) editor->endValueGesture();
  };
  auto* section = new InspectorModifiersSection(std::move(options), content);
  section->setObjectName(QStringLiteral("inspector-selection-modifier-composition"));
  // The pane keeps this content while the same clip stays inspected, so changes made elsewhere (an undo, an agent)
  // reach the list here; it keeps the rows and editors whose modifiers did not change.
  QObject::connect(&timeline, &TimelineState::timelineChanged, section, &InspectorModifiersSection::refresh);
  content->layout()->addWidget(section);
  // The stretch takes the spare height, so the blocks above stay at the top of a tall pane.
  static_cast<QVBoxLayout*>(content->layout())->addStretch(1);
  return content;
}

// The one card's tags: the field shows what the card holds and hands every edit, with the registry it may have
// grown, to the editor, which records it and keeps the registry in the project.
QWidget* cardTagsRow(EditorState& state, const CanvasCard& card, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("inspector-card-tags"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(new PropFieldLabel(QStringLiteral("Tags"), row), 0, Qt::AlignTop);
  // The field owns no data: what the editor stored is handed back to it after every edit.
  auto shown = std::make_shared<QPointer<VornFoundation::TagRegistryField>>();
  // The callback below outlives this function, so it holds a guarded editor and the card's id
  // instead of the references passed in.
  QPointer<EditorState> editor(&state);
  const QUuid cardID = card.id;
  VornFoundation::TagRegistryFieldOptions options;
  options.tagIDs = card.tagIDs;
  options.registry = state.fullProject().tagRegistry;
  // The callback goes into the options before the field exists, so it reaches the field through
  // the shared holder, which is filled in after construction. The holder contains only a guarded
  // pointer, so a callback kept by the field does not keep the field alive.
  options.onChange = [editor, shown, cardID](const QList<QUuid>& tagIDs, const TagRegistry& registry) {
    if (!editor) return;
    editor->updateCardTags(cardID, tagIDs, registry);
    // Read after the update, so the field shows what was stored, which may differ from what was
    // typed. If the card can no longer be found, the ids just handed in are shown; the registry
    // comes from the project in both cases.
    const std::optional<CanvasCard> stored = editor->canvasState().card(cardID);
    if (*shown) (*shown)->setTags(stored ? stored->tagIDs : tagIDs, editor->fullProject().tagRegistry);
  };
  auto* field = new VornFoundation::TagRegistryField(std::move(options), row);
  *shown = field;
  line->addWidget(field, 1);
  return row;
}

// Builds one card's body: a recovery strip for a failed written card, the tags, the source facts,
// and then Text Studio, a plain text block or neither. The generation groups replace all of it
// when they apply.
QWidget* oneCardContent(EditorState& state, const QUuid& cardID, InspectorSelectionTab tab,
                        const InspectorSelectionTabPolicy& tabPolicy,
                        const std::function<void(InspectorSelectionTab)>& selectTab) {
  const std::optional<CanvasCard> card = state.canvasState().card(cardID);
  if (!card) return nullptr;
  if (showsGenerationGroups(card, tab)) {
    return generationGroups(state, [editor = QPointer<EditorState>(&state), cardID = card->id] {
      return editor ? editor->canvasState().card(cardID) : std::nullopt;
    });
  }
  QWidget* content = column(nullptr, 16);
  const bool written = card->kind == CardKind::text || card->kind == CardKind::stickyNote;
  const auto& phase = card->metadata.generationPhase;
  if (written && phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::failed) {
    // The way back to a failed generation: the generation tab, when this card offers one.
    const bool offersGeneration = tabPolicy.generationEnabled;
    // The tab policy is read once here and its answer is kept in the action, so the strip goes by
    // the policy in force when the content was built.
    content->layout()->addWidget(new InspectorGenerationRecoveryStrip(
        [offersGeneration, selectTab] {
          if (offersGeneration && selectTab) selectTab(InspectorSelectionTab::generation);
        },
        content));
  }
  content->layout()->addWidget(cardTagsRow(state, *card, content));
  const bool media = card->kind == CardKind::video || card->kind == CardKind::image || card->kind == CardKind::audio ||
                     card->kind == CardKind::music;
  // A card without an asset id is not looked up at all; the source section then gets an empty
  // asset and works from the card alone.
  const Asset* asset = card->assetID.isNull() ? nullptr : state.fullProject().asset(card->assetID);
  content->layout()->addWidget(
      new InspectorCardSourceSection(state, *card, asset ? std::optional<Asset>(*asset) : std::nullopt, content));
  // A text card Text Studio can work on shows the studio in place of its plain text block.
  TextStudioState* studio = state.bindTextStudio(cardID);
  // Three outcomes: a bound studio gets the panel, a card that is not media gets the plain text
  // block, and a media card without a studio gets neither.
  if (studio) {
    auto* panel = new TextStudioPanel(state, *studio, {}, content);
    panel->setMinimumHeight(kTextStudioMinimumHeight);
    // The stretch factor gives the panel the spare height. That is why the closing stretch further
    // down is left out when there is a studio; the two would otherwise share the space.
    static_cast<QVBoxLayout*>(content->layout())->addWidget(panel, 1);
  } else if (!media) {
    content->layout()->addWidget(new TextPropertyGroup(state.canvasState(), cardID, true, content));
  }
  if (written) {
    // A written card's text reaches at least to the bottom of the visible pane.
    content->setProperty(InspectorPaneView::kFillsViewportProperty, true);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }
  if (!studio) static_cast<QVBoxLayout*>(content->layout())->addStretch(1);
  return content;
}

// Needs only the shared kind and the number of ids. With three ids and a display name of "Image",
// the card reads "3 Image Cards" and the note below it "3 image canvas items selected".
QWidget* severalCardsContent(InspectorKind kind, const QList<QUuid>& ids) {
  QWidget* content = column(nullptr, 12);
  auto* stack = static_cast<QVBoxLayout*>(content->layout());
  const QString kindName = InspectorKindTraits::displayName(kind);
  stack->addWidget(new PropSectionHeader(QStringLiteral("ASSET DETAILS"), content));
  stack->addWidget(new SummaryCard(QStringLiteral("%1 %2 Cards").arg(ids.size()).arg(kindName), content));
  QLabel* count = contentLabel(QStringLiteral("%1 %2 canvas items selected").arg(ids.size()).arg(kindName.toLower()),
                               Palette::textTertiary(), content);
  count->setObjectName(QStringLiteral("inspector-multi-card-count"));
  stack->addWidget(count);
  stack->addStretch(1);
  return content;
}

// Shows facts about the selected clips and the modifiers they share or differ in. Clips of one
// kind also get a button that adds a modifier to all of them. Coverage and facts are computed
// once, so the content shows the selection as it was when built.
QWidget* severalClipsContent(EditorState& state, const QList<QUuid>& clipIDs) {
  TimelineState& timeline = state.timelineState();
  const InspectorSubjectFacts::MultiClipCoverage coverage = InspectorSubjectFacts::multiClipCoverage(timeline, clipIDs);
  QWidget* content = column(nullptr, 12);
  auto* stack = static_cast<QVBoxLayout*>(content->layout());

  stack->addWidget(new PropSectionHeader(QStringLiteral("SELECTION"), content));
  stack->addWidget(new SummaryFactGrid(InspectorSubjectFacts::selectionFacts(timeline.timeline(), clipIDs), content));

  // A generic coverage kind leads to the version without an add button, with a sentence about
  // mixed kinds in its place. Here the coverage draws its own MODIFIERS heading; in the other
  // branch the heading shares a row with the button, so the coverage is told to leave its own out.
  if (coverage.kind == InspectorKind::generic) {
    stack->addWidget(new MultiClipModifierCoverage(coverage.sharedNames, coverage.mixedNames, true, content));
    QLabel* sentence = contentLabel(InspectorSubjectContent::kMixedKindsSentence, Palette::textTertiary(), content);
    sentence->setObjectName(QStringLiteral("inspector-multi-clip-kind-note"));
    stack->addWidget(sentence);
  } else {
    auto* adder = new QWidget(content);
    adder->setObjectName(QStringLiteral("inspector-multi-clip-modifier-adder"));
    auto* adderStack = new QVBoxLayout(adder);
    adderStack->setContentsMargins(0, 0, 0, 0);
    adderStack->setSpacing(8);
    // Created without a parent; addLayout below hands it over to the adder's stack.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 12, 0);
    header->setSpacing(4);
    header->addWidget(new PropSectionHeader(QStringLiteral("MODIFIERS"), adder), 1);
    VornFoundation::GlyphButtonOptions add;
    add.systemImage = QStringLiteral("plus");
    add.size = 34;
    add.glyphSize = 13;
    add.weight = VornTypography::Weight::medium;
    add.activeTint = Palette::accent();
    add.accessibilityLabel = InspectorSubjectContent::kAddToAllLabel;
    add.accessibilityIdentifier = QStringLiteral("vorn-icon-add-modifier-to-all");
    auto* button = new VornFoundation::GlyphButton(std::move(add), adder);
    button->setToolTip(InspectorSubjectContent::kAddToAllLabel);
    header->addWidget(button);
    adderStack->addLayout(header);
    adderStack->addWidget(new MultiClipModifierCoverage(coverage.sharedNames, coverage.mixedNames, false, adder));
    QLabel* explanation = contentLabel(InspectorSubjectContent::kAddToAllSentence, Palette::textQuaternary(), adder);
    explanation->setObjectName(QStringLiteral("inspector-multi-clip-adder-note"));
    adderStack->addWidget(explanation);

    const InspectorKind kind = coverage.kind;
    // The click action runs long after this function returns, so it carries copies of the kind,
    // the names already present and the clip ids.
    const QSet<QString> existing = coverage.present;
    const QList<QUuid> ids = clipIDs;
    EditorState* editor = &state;
    QPointer<VornFoundation::GlyphButton> guardedButton(button);
    auto* tracker = new AdderAnchorTracker(button, adder);
    // The action needs the finished button for the picker's anchor, so it cannot be part of the
    // options the button was built with. The options are read back, given the action and set
    // again, which keeps the icon, size and labels.
    VornFoundation::GlyphButtonOptions options = button->options();
    options.action = [editor, kind, existing, ids, guardedButton, tracker, adder] {
      // Looked up at the click and not while building, because the content has no parent yet at
      // that point. If no host is found, the click does nothing.
      const QPointer<ModifierPickerHost> host =
          VornFoundation::ViewEnvironment::value(adder, inspector::InspectorEnvironment::modifierPickerHost);
      if (!host || !guardedButton) return;
      host->present(
          kind, existing, InspectorPaneView::paneRect(guardedButton),
          [editor, ids](const ModifierDescriptor& descriptor) {
            // Runs when a modifier is chosen. The selected clips can play different assets, so the
            // source frame rate is supplied through a function that looks it up by asset id, not
            // as one value for all.
            InspectorSubjectFacts::addModifierToAll(
                editor->timelineState(), descriptor, ids, [editor](const QUuid& assetID) {
                  const Asset* asset = editor->fullProject().asset(assetID);
                  return InspectorSubjectFacts::assetFrameRate(asset ? std::optional<Asset>(*asset) : std::nullopt);
                });
          });
      // Tracking starts with each presentation, when the button sits inside the pane and its chain
      // of parents is complete.
      tracker->track(host);
    };
    button->setOptions(std::move(options));
    stack->addWidget(adder);
  }
  stack->addStretch(1);
  return content;
}

}  // namespace

// Without the editor state the section cannot learn that the asset's file is missing, so it shows
// the facts as for a file that is present and does not change afterwards.
InspectorCardSourceSection::InspectorCardSourceSection(const CanvasCard& card, const std::optional<Asset>& asset,
                                                       QWidget* parent)
    : QWidget(parent), m_card(card), m_asset(asset) {
  setObjectName(QStringLiteral("inspector-card-source"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  showFacts(false);
}

// The delegated constructor first shows the facts as not missing; follow() then corrects them at
// once if needed, and again whenever the set of missing assets changes.
InspectorCardSourceSection::InspectorCardSourceSection(EditorState& state, const CanvasCard& card,
                                                       const std::optional<Asset>& asset, QWidget* parent)
    : InspectorCardSourceSection(card, asset, parent) {
  const auto follow = [this, editor = QPointer<EditorState>(&state)] {
    // A card without an asset id is never reported as missing. The section compares against the
    // card it was built with, so a card that gets another asset needs a new section.
    if (editor) showFacts(!m_card.assetID.isNull() && editor->missingAssetIDs().contains(m_card.assetID));
  };
  follow();
  connect(&state, &EditorState::missingAssetIDsChanged, this, follow);
}

// Rebuilds the rows only when the flag flips. A change to the missing set that concerns other
// assets therefore leaves these widgets alone.
void InspectorCardSourceSection::showFacts(bool missing) {
  if (m_shownMissing == missing) return;
  m_shownMissing = missing;
  QLayout* stack = layout();
  // Emptied before the new facts are known, so a card that no longer has facts ends up with an
  // empty section and not with old rows.
  while (QLayoutItem* item = stack->takeAt(0)) {
    if (QWidget* widget = item->widget()) VornFoundation::letGo(widget);
    delete item;
  }
  const auto facts = InspectorSubjectFacts::cardSourceFacts(m_card, m_asset, missing);
  // Without facts the heading is left out too, so it does not stand above nothing.
  if (facts.isEmpty()) return;
  stack->addWidget(new PropSectionHeader(QStringLiteral("SOURCE"), this));
  stack->addWidget(new SummaryFactGrid(facts, this));
}

MultiClipModifierCoverage::MultiClipModifierCoverage(const QStringList& sharedNames, const QStringList& mixedNames,
                                                     bool showsHeader, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("inspector-multi-clip-modifier-coverage"));
  setAccessibleName(QStringLiteral("Selected clip modifier coverage"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  if (showsHeader) stack->addWidget(new PropSectionHeader(QStringLiteral("MODIFIERS"), this));
  stack->addWidget(factRows(rows(sharedNames, mixedNames), this));
}

// Leaves out a group with no names but does not return an empty list. Shared names A and B with no
// mixed ones give the single row "Shared: A, B"; two empty lists give "Stack: None", so the card
// has at least one row.
QList<QPair<QString, QString>> MultiClipModifierCoverage::rows(const QStringList& sharedNames,
                                                               const QStringList& mixedNames) {
  QList<QPair<QString, QString>> result;
  if (!sharedNames.isEmpty()) result << qMakePair(QStringLiteral("Shared"), sharedNames.join(QStringLiteral(", ")));
  if (!mixedNames.isEmpty()) result << qMakePair(QStringLiteral("Mixed"), mixedNames.join(QStringLiteral(", ")));
  if (result.isEmpty()) result << qMakePair(QStringLiteral("Stack"), QStringLiteral("None"));
  return result;
}

// Entry point: reads the editor's current target and returns the body for it, or null for an empty
// id list on a single subject and for target kinds not listed. The presentation is used for single
// subjects, and selectTab reaches only the single card, whose recovery strip switches tabs.
QWidget* InspectorSubjectContent::make(EditorState& state, const InspectorSelectionPresentation& presentation,
                                       InspectorSelectionTab tab,
                                       std::function<void(InspectorSelectionTab)> selectTab) {
  const EditorState::InspectorTarget target = state.inspectorTarget();
  switch (target.kind) {
    case EditorState::InspectorTarget::Kind::timelineClip:
      return target.ids.isEmpty() ? nullptr : oneClipContent(state, presentation, target.ids.first(), tab);
    case EditorState::InspectorTarget::Kind::multipleClips:
      return severalClipsContent(state, target.ids);
    case EditorState::InspectorTarget::Kind::canvasCard:
      return target.ids.isEmpty() ? nullptr
                                  : oneCardContent(state, target.ids.first(), tab, presentation.tabPolicy, selectTab);
    case EditorState::InspectorTarget::Kind::multipleCards:
      return severalCardsContent(target.cardKind, target.ids);
    default:
      return nullptr;
  }
}

}  // namespace vorn
