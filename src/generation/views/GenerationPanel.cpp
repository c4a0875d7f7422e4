/*
 * Shows one generation draft and turns what the user does into edits of it. The draft itself stays
 * in EditorGeneration: an edit goes through writeDraft, a change signal asks for a refresh, and
 * refresh() reads the state again and passes it down to the child widgets. The menus share one
 * open id, which refreshMenuOverlay turns into an overlay; the system-prompt popup goes through
 * the popup portal instead. A refresh also computes the estimate's key, and a new key starts a new
 * price run. The widgets must be built before the first refresh, which the constructor sees to.
 */
#include "generation/views/GenerationPanel.h"

#include "design/SymbolImage.h"
#include "design/foundation/DarkLook.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/inputs/TagRegistryField.h"
#include "design/interaction/FocusScope.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/PaidPlanSource.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "generation/SystemPromptsStore.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "generation/views/GenerationAttachmentsSection.h"
#include "generation/views/GenerationEstimateTask.h"
#include "generation/views/GenerationFooterViews.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationPanelLook.h"
#include "generation/views/GenerationSystemPromptOverlay.h"
#include "generation/views/GenerationVoiceViews.h"
#include "generation/views/GenerationVoices.h"
#include "generation/views/PropertyEditorOverlay.h"
#include "generation/views/PropertyTileGrid.h"
#include "model/GraphemeText.h"
#include "platform/ContinuousClock.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {
namespace {

using namespace GenerationPanelLook;
using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr Role kPanelHeaderTitle{Family::system, 8, Weight::semibold, TextStyle::caption2, false, false};
constexpr Role kPanelTitleField{Family::system, 22, Weight::medium, TextStyle::title2, false, false};
constexpr Role kPanelRequired{Family::system, 8, Weight::semibold, TextStyle::caption2, false, false};
constexpr Role kPanelPromptLabel{Family::system, 10, Weight::bold, TextStyle::caption2, false, false};
constexpr Role kPanelPromptText{Family::system, 13, Weight::regular, TextStyle::subheadline, false, false};
constexpr Role kPanelPromptCount{Family::systemMonospaced, 8, Weight::medium, TextStyle::caption2, false, true};
constexpr Role kPanelTriggerText{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
constexpr Role kPanelModelLabel{Family::system, 12, Weight::semibold, TextStyle::callout, false, false};
constexpr Role kPanelModelCaption{Family::system, 8, Weight::medium, TextStyle::caption2, false, false};

// The kind dot of the header: a 16-point halo at 18 % and a 9-point dot in the kind's accent.
class KindDot : public QWidget {
 public:
  explicit KindDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    VornFoundation::setAccessibilityHidden(this, true);
  }
  void setColor(const QColor& color) {
    // m_color starts invalid, so the first valid colour gets past this check and is painted; later
    // calls with the same colour cost no repaint.
    if (color == m_color) return;
    m_color = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(m_color, 0.18));
    painter.drawEllipse(QRectF(0, 0, 16, 16));
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  }

 private:
  QColor m_color;
};

// The header's close button: "xmark" on a 26-point rounded fill, taking clicks over 34 points.
class DraftCloseButton : public QAbstractButton {
 public:
  explicit DraftCloseButton(QWidget* parent) : QAbstractButton(parent) {
    // The face is inset by (34 - 26) / 2 = 4 and the cross by (34 - 11) / 2 = 11.5, so a change of
    // this size has to be carried into paintEvent.
    setFixedSize(34, 34);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(4, 4, 26, 26), 5, 5);
    painter.fillPath(face, controlFill());
    SymbolImage::draw(painter, QStringLiteral("xmark"), QRectF(11.5, 11.5, 11, 11), mutedText());
  }
};

// A widget drawn on a rounded fill, with an optional 1-point border (the prompt editor's frame, the trigger chips).
class RoundedSurface : public QWidget {
 public:
  RoundedSurface(double radius, QColor fill, QWidget* parent) : QWidget(parent), m_radius(radius), m_fill(fill) {}
  void setBorder(const QColor& border) {
    if (border == m_border) return;
    m_border = border;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-point inset keeps the whole 1-point border inside the widget: a pen is centred on
    // its path, so on the bare rect its outer half would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    if (m_border.alpha() > 0) {
      painter.setPen(QPen(m_border, 1));
      painter.drawPath(shape);
    }
  }

 private:
  double m_radius;
  QColor m_fill;
  QColor m_border = Qt::transparent;
};

// The model selector: "cpu", the model's name over "MODEL", and a chevron, bordered in the kind's accent while
// the model menu is open.
class ModelSelectorView : public QWidget {
 public:
  explicit ModelSelectorView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void set(const QString& label, const QColor& accent, bool active) {
    if (label == m_label && accent == m_accent && active == m_active) return;
    m_label = label;
    m_accent = accent;
    m_active = active;
    update();
  }
  const QString& label() const { return m_label; }
  QSize sizeHint() const override { return {300, 44}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, controlFill());
    if (m_active) {
      painter.setPen(QPen(m_accent, 1));
      painter.drawPath(shape);
    }
    const double mid = height() / 2.0;
    SymbolImage::draw(painter, QStringLiteral("cpu"), QRectF(12 + 4, mid - 6, 12, 12), m_accent);
    // The symbol column is 20 wide from 12, then comes a gap of 8, so the text starts at 40. At a
    // width of 300 it gets 300 - 40 - 8 - 8 - 12 = 232 and ends at 272, which leaves 8 before the
    // chevron at 280.
    const double x = 12 + 20 + 8;
    const double textWidth = std::max(0.0, width() - x - 8 - 8 - 12);
    const QFontMetricsF labelMetrics(kPanelModelLabel.font());
    const QFontMetricsF captionMetrics(kPanelModelCaption.font());
    // The two lines and the 1 point between them are centred as one block, so the pair stays in
    // the middle at other heights and font sizes.
    const double block = labelMetrics.height() + 1 + captionMetrics.height();
    const double top = mid - block / 2;
    painter.setFont(kPanelModelLabel.font());
    painter.setPen(primaryText());
    painter.drawText(QRectF(x, top, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(m_label, Qt::ElideRight, textWidth));
    painter.setFont(kPanelModelCaption.font());
    painter.setPen(mutedText());
    painter.drawText(QRectF(x, top + labelMetrics.height() + 1, textWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MODEL"));
    SymbolImage::draw(painter, QStringLiteral("chevron.up.chevron.down"), QRectF(width() - 12 - 8, mid - 4, 8, 8),
                      m_active ? m_accent : mutedText());
  }

 private:
  QString m_label;
  QColor m_accent;
  bool m_active = false;
};

// A chip of a menu trigger: symbols and a text on the raised control fill.
QWidget* makeTriggerChip(QWidget* parent, std::initializer_list<QWidget*> children) {
  auto* chip = new RoundedSurface(5, raisedControlFill(), parent);
  auto* layout = new QHBoxLayout(chip);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(4);
  for (QWidget* child : children) {
    // The children may come in without a parent; the chip takes them over and deletes them with
    // itself. The caller can keep pointers to them, as build() does with the system-prompt title.
    child->setParent(chip);
    layout->addWidget(child);
  }
  return chip;
}

}  // namespace

// refresh() needs the widgets and the estimate task that build() makes, so build() comes first.
// observe() then connects the signals, and the direct refresh fills the widgets without waiting
// for one. The overlay id is new for each panel, so two panels that share a popup portal do not
// take each other's popup for their own.
GenerationPanel::GenerationPanel(EditorGeneration& generation, GenerationPanelProject project, QUuid draftID,
                                 GenerationPanelServices services, QWidget* parent)
    : QWidget(parent),
      m_generation(&generation),
      m_project(std::move(project)),
      m_draftID(draftID),
      m_services(std::move(services)),
      m_systemPromptOverlayID(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("generation-panel"));
  build();
  observe();
  refresh();
}

// Ends what reaches outside the panel. The open id is reset directly, not through setActiveMenuID,
// which would run a whole refresh during destruction.
GenerationPanel::~GenerationPanel() {
  // The portal tells the panel of the dismissal; with no menu open that changes nothing here.
  m_activeMenuID.reset();
  // The popup is presented by the portal and not by a child of the panel, so it has to be
  // dismissed here by its id.
  dismissSystemPromptOverlay();
  // While the editor is still reachable: its scheduler drops the estimate's wait and the request is aborted.
  m_estimateTask->cancel();
}

// ---- The draft and the write-back rule --------------------------------------------------------------------------

std::optional<PromptDraft> GenerationPanel::draft() const {
  // The open draft wins; the fallback is only for showing a draft the editor does not have open.
  // writeDraft asks the editor and never the fallback, so a draft shown this way is not edited
  // through it.
  if (!m_generation) return std::nullopt;
  if (std::optional<PromptDraft> open = m_generation->activeDraft(m_draftID)) return open;
  return m_services.fallbackDraft ? m_services.fallbackDraft() : std::nullopt;
}

// Collects what GenerationDraftValues, GenerationVoices and GenerationReadiness judge a draft by.
// It is read afresh on each call, so a caller that has just written to the draft must call it
// again to see the change. Without an editor draft() is none as well, and the result is empty.
GenerationDraftSources GenerationPanel::sources() const {
  GenerationDraftSources sources;
  sources.draft = draft();
  if (!m_generation) return sources;
  GenerationService& service = m_generation->generationService();
  const GenerationRequest::Kind kind = GenerationDraftValues::generationKind(sources.draft);
  sources.modelOptions = service.modelOptions(kind);
  sources.defaultModelID = service.defaultModelID(kind);
  if (QPointer<ModelCatalogService> catalog = service.modelCatalog()) {
    // The lookup may be called later than this function, so it holds a weak pointer: a catalog
    // that has gone away gives no descriptor.
    sources.descriptor = [catalog](const QString& id) -> std::optional<ModelDescriptor> {
      return catalog ? catalog->descriptor(id) : std::nullopt;
    };
  }
  // Tells a card's kind by its id. Without a canvas, or for a card that is not on it, there is no
  // kind, so a card that was removed can be told from one of the wrong kind.
  sources.cardKind = [canvas = m_project.canvas](const QUuid& id) -> std::optional<CardKind> {
    if (!canvas) return std::nullopt;
    const CanvasCard* card = canvas->findCard(id);
    return card ? std::optional(card->kind) : std::nullopt;
  };
  return sources;
}

bool GenerationPanel::hasPaidPlan() const { return m_services.paidPlan && m_services.paidPlan->hasPaidPlan(); }

// The panel's edits of the draft come through here, apart from the tags, which build() sends to
// the project's updateDraftTags. The callback changes a copy of the active draft, and the whole
// copy is then set back. If the active draft is none or another one, the edit is dropped without a
// message: a panel for draft A cannot change draft B.
void GenerationPanel::writeDraft(const std::function<void(PromptDraft&)>& edit) {
  assertMainThread();
  if (!m_generation) return;
  std::optional<PromptDraft> open = m_generation->activeGenerationDraft();
  if (!open || open->id != m_draftID) return;
  edit(*open);
  m_generation->setActiveGenerationDraft(open);
}

void GenerationPanel::setTitle(const QString& title) {
  writeDraft([&](PromptDraft& draft) { draft.title = title; });
}

void GenerationPanel::setPrompt(const QString& prompt) {
  writeDraft([&](PromptDraft& draft) { draft.prompt = prompt; });
}

// The descriptor is looked up before the write and passed on as none when there is no editor or no
// catalog.
void GenerationPanel::selectModel(const ModelOption& option) {
  std::optional<ModelDescriptor> descriptor;
  if (m_generation) {
    if (ModelCatalogService* catalog = m_generation->generationService().modelCatalog())
      descriptor = catalog->descriptor(option.value);
  }
  writeDraft([&](PromptDraft& draft) { draft = GenerationDraftValues::withModel(draft, option.value, descriptor); });
}

void GenerationPanel::setPropertyValue(const GenerationPropertyValue& value, const QString& key) {
  writeDraft([&](PromptDraft& draft) { draft = GenerationDraftValues::withPropertyValue(draft, key, value); });
}

void GenerationPanel::setPropertyAuto(const QString& key) {
  writeDraft([&](PromptDraft& draft) { draft = GenerationDraftValues::withPropertyAuto(draft, key); });
}

void GenerationPanel::removeProperty(const QString& key) {
  writeDraft([&](PromptDraft& draft) { draft = GenerationDraftValues::withoutProperty(draft, key); });
}

void GenerationPanel::close() {
  if (m_generation) m_generation->closeGenerationDraft(m_draftID);
}

std::optional<GenerationEstimateSnapshot> GenerationPanel::estimateSnapshot() {
  // The memo is an optional around an optional: the outer one says whether the snapshot was built,
  // the inner one may be none. So a draft without a snapshot is remembered too and is not built
  // again. refresh() clears it, and so does the estimate's callback when a refresh is still
  // pending.
  if (!m_snapshotMemo) {
    ++m_snapshotBuilds;
    m_snapshotMemo =
        m_generation ? m_generation->estimateSnapshot(m_draftID, m_services.systemPrompts.data()) : std::nullopt;
  }
  return *m_snapshotMemo;
}

// ---- Refresh ----------------------------------------------------------------------------------------------------

void GenerationPanel::observe() {
  // The signals connected here do not refresh directly: they go through scheduleRefresh, so a
  // burst of them ends in one refresh.
  const auto schedule = [this] { scheduleRefresh(); };
  connect(m_generation, &EditorGeneration::activeGenerationDraftChanged, this, schedule);
  if (m_project.observeProject) m_project.observeProject(this, schedule);
  connect(m_project.canvas, &CanvasState::cardsChanged, this, schedule);
  connect(m_project.canvas, &CanvasState::inputSelectionChanged, this, schedule);
  GenerationService* service = &m_generation->generationService();
  // The service can change its catalog, so the connections have to move with it. The same catalog
  // again changes nothing, a new one first drops the old one's connections, and none leaves the
  // panel unconnected until the next change.
  const auto followCatalog = [this, service] {
    ModelCatalogService* catalog = service->modelCatalog();
    if (catalog == m_observedCatalog) return;
    // Null for the signal and the slot drops every connection from the old catalog to this panel;
    // without it an old catalog would go on asking for refreshes.
    if (m_observedCatalog) disconnect(m_observedCatalog, nullptr, this, nullptr);
    m_observedCatalog = catalog;
    if (!catalog) return;
    connect(catalog, &ModelCatalogService::allModelsChanged, this, &GenerationPanel::scheduleRefresh);
    connect(catalog, &ModelCatalogService::isLoadingChanged, this, &GenerationPanel::scheduleRefresh);
  };
  connect(service, &GenerationService::modelCatalogChanged, this, [this, followCatalog] {
    followCatalog();
    scheduleRefresh();
  });
  // The signal tells only of later changes, so the catalog already in place is connected by hand.
  followCatalog();
  if (m_services.systemPrompts) connect(m_services.systemPrompts, &SystemPromptsStore::promptsChanged, this, schedule);
  if (m_services.paidPlan) connect(m_services.paidPlan, &PaidPlanSource::paidPlanChanged, this, schedule);
  connect(service, &GenerationService::availableVoicesChanged, this, schedule);
  // The footer follows the canvas picking and the plans dialog's preparation.
  connect(m_project.canvas, &CanvasState::inputSelectionChanged, this, schedule);
  if (m_services.paidPlan)
    connect(m_services.paidPlan, &PaidPlanSource::plansDialogLoadingChanged, this, schedule);
}

void GenerationPanel::scheduleRefresh() {
  // Puts the refresh off to a later turn of the event loop and folds requests together: three
  // signals in one turn set the flag once and queue one call. If refresh() runs directly before
  // that call arrives, the flag is clear again and the queued call does nothing.
  if (m_refreshPending) return;
  m_refreshPending = true;
  QMetaObject::invokeMethod(this, [this] {
    if (m_refreshPending) refresh();
  }, Qt::QueuedConnection);
}

// Brings the widgets in line with the editor. The order matters. The model hook may rewrite the
// draft, so the sources are read again after it. The slots and rows are shown or hidden before the
// menu overlay, which looks for its trigger among them. The estimate starts before the footer, so
// that the footer already shows the run's first state.
void GenerationPanel::refresh() {
  assertMainThread();
  // Cleared at the start: a change signalled while the refresh runs then queues another one
  // instead of being swallowed.
  m_refreshPending = false;
  ++m_refreshCount;
  // The snapshot is built at most once per refresh: the key and anything else that reads it share the build.
  m_snapshotMemo.reset();
  runModelChangeHook(sources());
  const GenerationDraftSources current = sources();
  refreshHeader(current.draft);
  refreshDetails(current.draft);
  refreshPrompt(current.draft);
  refreshModel(current);
  refreshSlots(current);
  refreshVoices(current);
  refreshProperties(current);
  // The fingerprint is passed as a function, so the snapshot is built only when the key asks for
  // it. readinessInputs reads the same memo later in this refresh.
  m_estimateTaskKey = GenerationDraftValues::estimateTaskKey(current, hasPaidPlan(), [this]() -> std::optional<QString> {
    const std::optional<GenerationEstimateSnapshot> snapshot = estimateSnapshot();
    return snapshot ? std::optional(snapshot->fingerprint) : std::nullopt;
  });
  restartEstimateOnKeyChange();
  refreshFooter();
  refreshMenuOverlay();
  // The frame is taken last, after the widgets have their new contents; scrolling and the
  // trigger's own move events update it between refreshes.
  updateSystemPromptAnchor(systemPromptTriggerFrame());
}

void GenerationPanel::runModelChangeHook(const GenerationDraftSources& current) {
  const std::optional<QString> modelID = GenerationDraftValues::selectedModelID(current);
  // The flag tells a hook that has not run yet from one that ran with no model: both leave
  // m_lastModelID empty. The first refresh therefore runs the hook even for a draft without a
  // model.
  if (m_hasRunModelHook && modelID == m_lastModelID) return;
  m_hasRunModelHook = true;
  // Noted before the writes, so that a refresh they lead to does not run the hook again for the
  // same model.
  m_lastModelID = modelID;
  // Resolution first, then attachments, each written back on its own and read afresh.
  if (const std::optional<PromptDraft> conformed = GenerationDraftValues::conformedResolution(current))
    writeDraft([&](PromptDraft& draft) { draft.extraProperties = conformed->extraProperties; });
  // sources() is called again because the first write may have changed the draft that current was
  // read from. Only the one conformed field is copied, so the rest of the draft stays as it is in
  // the editor.
  if (const std::optional<PromptDraft> conformed = GenerationDraftValues::conformedAttachments(sources()))
    writeDraft([&](PromptDraft& draft) { draft.attachedCardIDs = conformed->attachedCardIDs; });
}

void GenerationPanel::refreshHeader(const std::optional<PromptDraft>& shown) {
  // m_kindDot is held as a plain widget because KindDot is local to this source; the cast holds as
  // long as build() puts a KindDot there. The casts of m_modelSelector and m_promptEditor rest on
  // the same rule.
  static_cast<KindDot*>(m_kindDot)->setColor(GenerationDraftValues::kindAccentColor(shown));
  const QString title = GenerationDraftValues::panelTitle(shown).toUpper();
  if (m_headerTitle->text() != title) m_headerTitle->setText(title);
}

void GenerationPanel::refreshDetails(const std::optional<PromptDraft>& shown) {
  // Controls read the open draft only; the fallback shows empty values.
  const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
  const QString title = open ? open->title : QString();
  m_writingControls = true;
  // Setting the same text again would move the cursor to the end while the user is typing, so only
  // a different text is set.
  if (m_title->text() != title) m_title->setText(title);
  m_writingControls = false;
  // "Required" fades out as a title is typed and back in when it is cleared.
  VornFoundation::setPresent(m_titleRequired, !GenerationDraftValues::hasTitle(shown),
                             VornFoundation::PresenceTransition::fade(),
                             VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  const QList<QUuid> tagIDs = shown ? shown->tagIDs : QList<QUuid>{};
  const TagRegistry registry = m_project.tagRegistry ? m_project.tagRegistry() : TagRegistry();
  // The registry is compared too, because the tags shown can change while their ids stay the same.
  if (m_tags->options().tagIDs != tagIDs || !(m_tags->options().registry == registry)) m_tags->setTags(tagIDs, registry);
}

// Fills the prompt editor. Its text comes from the open draft, while the label, the count and the
// hints follow the draft being shown, which may be the fallback.
void GenerationPanel::refreshPrompt(const std::optional<PromptDraft>& shown) {
  const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
  const QString prompt = open ? open->prompt : QString();
  // setPlainText emits textChanged just as typing does. The flag keeps that from coming back as an
  // edit, and the comparison keeps the cursor and the undo history when nothing changed.
  m_writingControls = true;
  if (m_prompt->toPlainText() != prompt) m_prompt->setPlainText(prompt);
  m_writingControls = false;
  const QColor accent = GenerationDraftValues::kindAccentColor(shown);
  // Drawing the symbol is the costly part of a refresh, and a refresh runs on every keystroke: only a new glyph or
  // tint draws it again.
  const QString glyph = GenerationDraftValues::promptGlyph(shown);
  // The colour is written with its alpha, so a tint that differs only in opacity counts as new.
  const QString glyphKey = glyph + QLatin1Char('/') + accent.name(QColor::HexArgb);
  if (glyphKey != m_promptGlyphKey) {
    m_promptGlyphKey = glyphKey;
    m_promptGlyph->setPixmap(symbolPixmap(glyph, 10, accent));
  }
  m_promptLabel->setText(GenerationDraftValues::promptLabel(shown).toUpper());
  m_promptRequired->setVisible(!GenerationDraftValues::hasPromptInput(shown));
  m_prompt->setPlaceholderText(GenerationDraftValues::promptPlaceholder(shown));
  const qsizetype count = shown ? userPerceivedCharacterCount(shown->prompt) : 0;
  m_promptCount->setText(QString::number(count));
  m_prompt->setProperty("accessibilityValue", QStringLiteral("%1 characters").arg(count));
  // The event filter sets the border when the focus changes; this call recolours it when the
  // draft's kind changes while the editor keeps the focus.
  static_cast<RoundedSurface*>(m_promptEditor)->setBorder(m_prompt->hasFocus() ? accent : QColor(Qt::transparent));

  // The system-prompt trigger names the chosen prompt while the store has it.
  QString name = QStringLiteral("System Prompt");
  // A chosen prompt that the store does not have keeps the general name, yet the text still takes
  // the chosen colour.
  const bool chosen = shown && shown->selectedSystemPromptID;
  if (chosen && m_services.systemPrompts) {
    for (const SystemPrompt& saved : m_services.systemPrompts->prompts()) {
      if (saved.id == *shown->selectedSystemPromptID) {
        name = saved.name;
        break;
      }
    }
  }
  m_systemPromptTitle->setText(name);
  const QColor color = chosen ? secondaryText() : mutedText();
  // Setting a style sheet polishes the label again even when it is the same text.
  const QString sheet = QStringLiteral("color: %1;").arg(color.name());
  if (m_systemPromptTitle->styleSheet() != sheet) m_systemPromptTitle->setStyleSheet(sheet);
  m_systemPromptTrigger->refresh();
}

void GenerationPanel::refreshModel(const GenerationDraftSources& sources) {
  // The id can be there without an option. For an id "m1" with no option the selector says "Select
  // model", while the accessibility value is "m1"; with neither, that value is a dash.
  const std::optional<ModelOption> option = GenerationDraftValues::selectedModelOption(sources);
  const std::optional<QString> id = GenerationDraftValues::selectedModelID(sources);
  const bool active = m_activeMenuID == GenerationPromptMenuID::model();
  static_cast<ModelSelectorView*>(m_modelSelector)
      ->set(option ? option->label : QStringLiteral("Select model"),
            GenerationDraftValues::kindAccentColor(sources.draft), active);
  m_modelTrigger->setAccessibilityValue(option ? option->label : id.value_or(QStringLiteral("—")));
  m_modelTrigger->refresh();
}

void GenerationPanel::refreshSlots(const GenerationDraftSources& sources) {
  m_audioSlot->setVisible(sources.draft && sources.draft->kind == CardKind::audio);
  const bool attachments = GenerationDraftValues::showsAttachmentsSection(sources);
  m_attachmentsSlot->setVisible(attachments);
  if (attachments) refreshAttachments(sources);
}

// Keeps the section visible while there is something to show or something to add. The count covers
// both kinds of rows: 3 active properties and 2 speakers give 5, in the badge and in the
// accessibility value.
void GenerationPanel::refreshProperties(const GenerationDraftSources& sources) {
  const QList<CanonicalField> active = GenerationDraftValues::activePropertyFields(sources);
  const QList<CanonicalField> addable = GenerationDraftValues::addablePropertyFields(sources);
  // The speaker rows count as properties and keep the section up even without property rows.
  const qsizetype speakers = showsSpeakers() ? speakerCount() : 0;
  const bool shown = !active.isEmpty() || !addable.isEmpty() || speakers > 0;
  m_propertiesSlot->setVisible(shown);
  if (!shown) return;
  m_propertiesSlot->setProperty("accessibilityValue", QString::number(active.size() + speakers));
  // The badge class is private to the menu widgets, so the label is found by its object name.
  if (auto* badge = m_propertiesHeader->findChild<QLabel*>(QStringLiteral("generation-section-count")))
    badge->setText(QString::number(active.size() + speakers));

  const qsizetype available = addable.size();
  m_addPropertyTrigger->setAccessibilityValue(available > 0 ? QStringLiteral("%1 properties available").arg(available)
                                                            : QStringLiteral("No properties available"));
  m_addPropertyTrigger->setAccessibleDescription(available > 0
                                                     ? QStringLiteral("Opens the generation property picker")
                                                     : QStringLiteral("All supported properties are already active"));
  // Dimmed while nothing is left to add; still tappable.
  if (available > 0) {
    // Qt deletes the old effect when it is replaced. The branch below makes a new one only when
    // none is set, so repeated refreshes do not make the effect anew.
    m_addPropertyTrigger->setGraphicsEffect(nullptr);
  } else if (!m_addPropertyTrigger->graphicsEffect()) {
    auto* dim = new QGraphicsOpacityEffect(m_addPropertyTrigger);
    dim->setOpacity(0.4);
    m_addPropertyTrigger->setGraphicsEffect(dim);
  }
  m_addPropertyTrigger->refresh();

  const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
  PropertyTileGridOptions options = m_grid->options();
  options.fields = active;
  options.values = open ? open->extraProperties : QMap<QString, GenerationPropertyValue>{};
  // Comparing first avoids handing the grid the same data again. It is refreshed all the same,
  // since the open menu id may have changed without the data changing.
  if (options.fields != m_grid->options().fields || options.values != m_grid->options().values)
    m_grid->setOptions(std::move(options));
  else
    m_grid->refresh();
}

// ---- Menus ------------------------------------------------------------------------------------------------------

VornFoundation::Binding<std::optional<GenerationPromptMenuID>> GenerationPanel::menuBinding() {
  // Copies of this binding live in the triggers, the grid and the voice rows. The weak pointer
  // makes a copy that outlives the panel read none and ignore writes. Writes go through
  // setActiveMenuID, so a tap has the same effects whichever control it comes from.
  QPointer<GenerationPanel> self(this);
  return {[self] { return self ? self->m_activeMenuID : std::nullopt; },
          [self](const std::optional<GenerationPromptMenuID>& id) {
            if (self) self->setActiveMenuID(id);
          }};
}

// Changes which menu is open. There is one id for the whole panel, so opening a menu replaces the
// one before it. The system prompt has a popup of its own in the portal; for the others the
// refresh at the end builds or removes the overlay.
void GenerationPanel::setActiveMenuID(const std::optional<GenerationPromptMenuID>& id) {
  assertMainThread();
  if (id == m_activeMenuID) return;
  m_activeMenuID = id;
  if (id == GenerationPromptMenuID::systemPrompt())
    presentSystemPromptOverlay(m_systemPromptAnchor);
  else
    dismissSystemPromptOverlay();
  // The triggers' open marks and the overlay follow at once; a press that opened a menu must not wait a turn.
  refresh();
}

void GenerationPanel::performMenuItem(const std::function<void()>& action) {
  assertMainThread();
  // The action runs while the menu is still open, and the menu closes afterwards. An empty action
  // just closes it.
  if (action) action();
  dismissMenu();
}

VornFoundation::OverlayPlacement GenerationPanel::menuPlacement(const GenerationPromptMenuID& id,
                                                                const QRectF& anchor, double height) {
  using Placement = VornFoundation::OverlayPlacement;
  switch (id.kind) {
    case GenerationPromptMenuID::Kind::propertyEditor:
    case GenerationPromptMenuID::Kind::propertyPicker:
    case GenerationPromptMenuID::Kind::propertyVoice:
      // A property menu opens towards the side with more room. In a panel 800 high, a tile centred
      // at 500 is below the middle and its menu goes above; one centred at 300, or exactly at 400,
      // gets it below.
      return anchor.center().y() > height * 0.5 ? Placement::aboveLeading : Placement::belowLeading;
    case GenerationPromptMenuID::Kind::addProperty: return Placement::above;
    case GenerationPromptMenuID::Kind::speakerVoice:
    case GenerationPromptMenuID::Kind::model:
    case GenerationPromptMenuID::Kind::audioVoice:
    case GenerationPromptMenuID::Kind::systemPrompt: return Placement::below;
  }
  return Placement::below;
}

std::optional<QRectF> GenerationPanel::menuAnchor(const GenerationPromptMenuID& id) const {
  // Gives a trigger's frame in the panel's coordinates, which the overlay, a child of the panel,
  // is placed in. isVisibleTo(this) asks about the trigger within the panel, so it works before
  // the panel itself is on screen.
  const auto frameOf = [this](const QWidget* widget) -> std::optional<QRectF> {
    if (!widget || !widget->isVisibleTo(this)) return std::nullopt;
    return QRectF(widget->mapTo(this, QPoint(0, 0)), widget->size());
  };
  switch (id.kind) {
    case GenerationPromptMenuID::Kind::model: return frameOf(m_modelTrigger);
    case GenerationPromptMenuID::Kind::addProperty: return frameOf(m_addPropertyTrigger);
    case GenerationPromptMenuID::Kind::systemPrompt: return frameOf(m_systemPromptTrigger);
    case GenerationPromptMenuID::Kind::audioVoice: return frameOf(m_audioRow->voiceTrigger());
    case GenerationPromptMenuID::Kind::speakerVoice: return frameOf(m_speakers->voiceTrigger(id.index));
    case GenerationPromptMenuID::Kind::propertyEditor: {
      if (!m_grid->isVisibleTo(this)) return std::nullopt;
      const QRect frame = m_grid->anchorFrame(id.key, this);
      // An empty frame counts as no anchor, so the editor closes when the grid has no place for
      // the key.
      return frame.isEmpty() ? std::nullopt : std::optional<QRectF>(QRectF(frame));
    }
    // propertyPicker and propertyVoice have no trigger here, so they open no overlay.
    default: return std::nullopt;
  }
}

// Lets the overlay go. The members are cleared at once, even while a property editor is still
// fading out, so a later refresh neither moves the leaving overlay nor fills its editor.
void GenerationPanel::closeMenuOverlay() {
  if (m_overlayHost) {
    // A property editor fades out as it closes or gives way to another; the other menus go at once.
    const bool propertyEditor =
        m_overlayMenuID && m_overlayMenuID->kind == GenerationPromptMenuID::Kind::propertyEditor;
    m_overlayHost->leave(
        VornFoundation::PresenceTransition::fade(),
        propertyEditor ? VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds) : 0);
  }
  m_overlayHost = nullptr;
  m_overlayMenuID.reset();
  m_propertyEditor = nullptr;
}

// Makes the overlay match the open id. There are three outcomes: no overlay, the same one updated
// in place, or the old one removed and a new one built. Updating in place matters because edits
// lead to refreshes, and an editor rebuilt on each of them would lose the focus in the middle of
// an edit.
void GenerationPanel::refreshMenuOverlay() {
  const std::optional<GenerationPromptMenuID> id = m_activeMenuID;
  if (!id || *id == GenerationPromptMenuID::systemPrompt()) {
    closeMenuOverlay();
    return;
  }
  // A trigger that is not laid out leaves the menu closed; the id stays, so it returns with its trigger.
  const std::optional<QRectF> anchor = menuAnchor(*id);
  if (!anchor) {
    closeMenuOverlay();
    return;
  }
  VornFoundation::OverlayHostOptions options;
  QPointer<GenerationPanel> self(this);
  // The overlay reads from the panel whether it is still presented and reports its own dismissal
  // back through dismissMenu, so the open id stays the single record.
  options.isPresented = {[self] { return self && self->m_activeMenuID.has_value(); },
                         [self](const bool& presented) {
                           if (self && !presented) self->dismissMenu();
                         }};
  options.anchor = *anchor;
  // Placement is worked out again on each refresh, since scrolling or a new height can move the
  // trigger to the other half of the panel.
  options.placement = menuPlacement(*id, *anchor, height());
  options.gap = 6;
  options.dismissal = {VornFoundation::OverlayInteractionMode::transient, true};
  if (m_overlayHost && m_overlayMenuID == id) {
    // The same menu stays open: it follows its trigger, and a property editor its values.
    m_overlayHost->setOptions(options);
    if (m_propertyEditor) {
      if (const std::optional<CanonicalField> field = GenerationDraftValues::propertyField(sources(), id->key)) {
        PropertyEditorOverlayOptions editor = m_propertyEditor->options();
        const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
        editor.field = *field;
        editor.values = open ? open->extraProperties : QMap<QString, GenerationPropertyValue>{};
        m_propertyEditor->setOptions(std::move(editor));
      }
    }
    return;
  }
  // The old overlay goes before the new content is made: closeMenuOverlay clears m_propertyEditor,
  // and menuContent sets it. The other way round the new editor would be forgotten and would stop
  // following its values.
  closeMenuOverlay();
  QWidget* content = menuContent(*id, width());
  if (!content) return;
  m_overlayMenuID = id;
  // Read before the overlay exists, since showing it can move the focus. It may be null, and the
  // cast below then gives null too.
  QWidget* opener = QApplication::focusWidget();
  // A menu opened from its trigger with the keyboard on it takes the keyboard as soon as it is on screen, on the row
  // chosen now (else the first): its rows come after every other control of the window in Tab's order. A choice, or
  // Escape, gives it back to the trigger as the menu goes.
  const auto* trigger = qobject_cast<const GenerationPromptMenuTrigger*>(opener);
  if (trigger && trigger->isOpen() && id->kind != GenerationPromptMenuID::Kind::propertyEditor)
    VornFoundation::FocusScope::focusFirstWhenShown(content);
  m_overlayHost = new VornFoundation::OverlayHost(options, content, this);
  m_overlayHost->setFocusReturn(opener);
  m_overlayHost->setObjectName(QStringLiteral("generation-prompt-menu-overlay"));
  m_overlayHost->setAccessibleName(QStringLiteral("Generation menu overlay"));
}

// Builds the content for an opening menu, without a parent; refreshMenuOverlay hands it to the
// overlay host. Refreshes that find the same menu open do not come here again. The callbacks
// inside hold a weak pointer to the panel and do nothing once it is gone.
QWidget* GenerationPanel::menuContent(const GenerationPromptMenuID& id, double width) {
  switch (id.kind) {
    case GenerationPromptMenuID::Kind::model: return modelMenu();
    case GenerationPromptMenuID::Kind::addProperty: return addPropertyMenu();
    case GenerationPromptMenuID::Kind::audioVoice: {
      const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
      QPointer<GenerationPanel> self(this);
      return voiceMenu(open ? GenerationVoices::stringValue(open->extraProperties, QStringLiteral("voice")) : std::nullopt,
                       [self](const QString& voiceID) {
                         if (self) self->selectAudioVoice(voiceID);
                       });
    }
    case GenerationPromptMenuID::Kind::speakerVoice: {
      const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
      QPointer<GenerationPanel> self(this);
      // Copied out because the callback runs after this function has returned, when its reference
      // to the id may no longer be valid.
      const int index = id.index;
      return voiceMenu(open ? GenerationVoices::stringValue(open->extraProperties,
                                                            GenerationVoices::speakerVoiceKey(index))
                            : std::nullopt,
                       [self, index](const QString& voiceID) {
                         if (self) self->selectSpeakerVoice(voiceID, index);
                       });
    }
    case GenerationPromptMenuID::Kind::propertyEditor: {
      const std::optional<CanonicalField> field = GenerationDraftValues::propertyField(sources(), id.key);
      if (!field) return nullptr;
      const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
      QPointer<GenerationPanel> self(this);
      PropertyEditorOverlayOptions options;
      options.field = *field;
      options.values = open ? open->extraProperties : QMap<QString, GenerationPropertyValue>{};
      // Leaves 40 of the panel's width free, but does not go below 240: a panel 400 wide gives
      // 360, one 260 wide gives 240.
      options.width = std::max(240.0, width - 40);
      options.onChange = [self](const QString& key, const GenerationPropertyValue& value) {
        if (self) self->setPropertyValue(value, key);
      };
      options.onSetAuto = [self](const QString& key) {
        if (self) self->setPropertyAuto(key);
      };
      options.onRemove = [self](const QString& key) {
        if (self) self->removeProperty(key);
      };
      options.onClose = [self] {
        if (self) self->dismissMenu();
      };
      // Kept so that refreshMenuOverlay can pass new values to the open editor; closeMenuOverlay
      // clears it.
      m_propertyEditor = new PropertyEditorOverlay(std::move(options));
      return m_propertyEditor;
    }
    default: return nullptr;
  }
}

QWidget* GenerationPanel::modelMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("generation-model-menu"));
  menu->setFixedWidth(240);
  auto* layout = new QVBoxLayout(menu);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);
  // The menu reads its own sources, so its rows show the list as it is at the moment of opening.
  // The row whose value equals the selected id gets the check; with no selected id none does.
  const GenerationDraftSources current = sources();
  const std::optional<QString> selected = GenerationDraftValues::selectedModelID(current);
  QPointer<GenerationPanel> self(this);
  for (const ModelOption& option : current.modelOptions) {
    layout->addWidget(new GenerationMenuRow({QStringLiteral("cpu"), option.label, std::nullopt, selected == option.value},
                                            [self, option] {
                                              // The option is captured by value: the list it comes
                                              // from is gone when the row is clicked.
                                              if (self) self->performMenuItem([self, option] { self->selectModel(option); });
                                            },
                                            menu));
  }
  if (current.modelOptions.isEmpty()) {
    // An empty list has two readings: the catalog is still loading, or there is nothing to choose.
    // Without a catalog the second text is shown.
    ModelCatalogService* catalog = m_generation ? m_generation->generationService().modelCatalog() : nullptr;
    layout->addWidget(makeGenerationMenuEmptyText(
        catalog && catalog->isLoading() ? QStringLiteral("Loading models…") : QStringLiteral("No models available"),
        menu));
  }
  return menu;
}

QWidget* GenerationPanel::addPropertyMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("generation-add-property-menu"));
  menu->setFixedWidth(220);
  auto* layout = new QVBoxLayout(menu);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);
  const QList<CanonicalField> addable = GenerationDraftValues::addablePropertyFields(sources());
  QPointer<GenerationPanel> self(this);
  for (const CanonicalField& field : addable) {
    layout->addWidget(new GenerationMenuRow(
        {canonicalFieldIconSymbol(field), field.label, std::nullopt, false},
        [self, field] {
          if (!self) return;
          self->performMenuItem([self, field] {
            // A property is added by writing it: with its default when the field has one, else as
            // automatic. No starting value is made up here.
            if (field.defaultValue)
              self->setPropertyValue(*field.defaultValue, field.key);
            else
              self->setPropertyAuto(field.key);
          });
        },
        menu));
  }
  if (addable.isEmpty()) layout->addWidget(makeGenerationMenuEmptyText(QStringLiteral("No more properties available"), menu));
  return menu;
}

// ---- The system-prompt popup ------------------------------------------------------------------------------------

VornFoundation::PopupPortal* GenerationPanel::portal() const {
  return VornFoundation::ViewEnvironment::value(this, VornFoundation::Environment::popupPortal).data();
}

QRectF GenerationPanel::systemPromptTriggerFrame() const {
  // A trigger that is not on screen gives an empty frame, which presentSystemPromptOverlay
  // refuses.
  if (!m_systemPromptTrigger->isVisible()) return {};
  // The popup lies outside the panel, so its anchor is measured in the popup coordinate space, or
  // in the window when none is given. mapTo needs that widget to be an ancestor of the trigger.
  // menuAnchor uses the panel's own coordinates, so the two kinds of frame must not be mixed.
  QWidget* space = VornFoundation::ViewEnvironment::value(this, VornFoundation::Environment::popupCoordinateSpace);
  if (!space) space = window();
  return {QPointF(m_systemPromptTrigger->mapTo(space, QPoint(0, 0))), QSizeF(m_systemPromptTrigger->size())};
}

void GenerationPanel::updateSystemPromptAnchor(const QRectF& frame) {
  // Refreshes, scrolling and the trigger's move events report here, and an unchanged frame ends
  // the call.
  if (frame == m_systemPromptAnchor) return;
  m_systemPromptAnchor = frame;
  // An open popup follows its trigger.
  if (m_activeMenuID == GenerationPromptMenuID::systemPrompt()) presentSystemPromptOverlay(frame);
}

void GenerationPanel::presentSystemPromptOverlay(const QRectF& anchor) {
  // Without a frame there is nowhere to put the popup. If the menu was opened before the anchor
  // was known, the refresh that follows measures the trigger and presents it through
  // updateSystemPromptAnchor. An open popup whose trigger is hidden is left where it was.
  if (anchor.isEmpty()) return;
  VornFoundation::PopupPortal* host = portal();
  if (!host || !m_services.systemPrompts || !m_generation) return;
  constexpr double kGap = 12;
  // This panel's popup is already up: a changed anchor is written into a copy of the active item
  // and set back. An unchanged one leaves the portal alone, which matters because updates also
  // come while the panel scrolls.
  if (host->isPresenting(m_systemPromptOverlayID)) {
    VornFoundation::PopupOverlayItem item = *host->activeItem();
    if (item.anchor == anchor && item.interactiveAnchor == anchor &&
        item.placement == VornFoundation::OverlayPlacement::leadingTop && item.gap == kGap)
      return;
    item.anchor = anchor;
    item.interactiveAnchor = anchor;
    item.placement = VornFoundation::OverlayPlacement::leadingTop;
    item.gap = kGap;
    host->setActiveItem(item);
    return;
  }
  // The portal has one active item, so another popup is dismissed before this one takes its place.
  if (host->activeItem() && host->activeItem()->id != m_systemPromptOverlayID) host->dismiss(host->activeItem()->id);
  QPointer<GenerationPanel> self(this);
  // The portal may call the content function after the panel, the editor or the store is gone, so
  // it holds weak pointers and the draft's id by value.
  QPointer<EditorGeneration> generation = m_generation;
  QPointer<SystemPromptsStore> store = m_services.systemPrompts;
  const QUuid draftID = m_draftID;
  VornFoundation::PopupOverlayItem item;
  item.id = m_systemPromptOverlayID;
  item.anchor = anchor;
  item.interactiveAnchor = anchor;
  item.placement = VornFoundation::OverlayPlacement::leadingTop;
  item.gap = kGap;
  item.opener = m_systemPromptTrigger;
  item.onDismiss = [self] {
    if (self) self->dismissMenu();
  };
  item.content = [self, generation, store, draftID]() -> QWidget* {
    // A widget is returned in any case; an empty one stands in when the content can no longer be
    // made.
    if (!generation || !store) return new QWidget;
    return new GenerationSystemPromptOverlay(*generation, draftID, *store, [self] {
      if (self) self->dismissMenu();
    });
  };
  host->present(std::move(item));
}

void GenerationPanel::dismissSystemPromptOverlay() {
  if (VornFoundation::PopupPortal* host = portal()) host->dismiss(m_systemPromptOverlayID);
}

// ---- Events -----------------------------------------------------------------------------------------------------

bool GenerationPanel::eventFilter(QObject* watched, QEvent* event) {
  // Watches the title field, the prompt editor and the system-prompt trigger. It only looks on:
  // the event goes to the base filter at the end, so the watched widgets still handle it as usual.
  const QEvent::Type type = event->type();
  const int ease = VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds);
  // The title field's fill eases in and out with its hover and focus, the editor's border with its focus.
  if (watched == m_title &&
      (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::FocusIn || type == QEvent::FocusOut)) {
    // An event filter runs before the widget handles the event, so the fade starts from the old
    // look.
    VornFoundation::crossFade(m_title, VornFoundation::PresenceTransition::fade(), ease);
  }
  if (watched == m_prompt && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    VornFoundation::crossFade(m_promptEditor, VornFoundation::PresenceTransition::fade(), ease);
    static_cast<RoundedSurface*>(m_promptEditor)
        ->setBorder(event->type() == QEvent::FocusIn ? GenerationDraftValues::kindAccentColor(draft())
                                                     : QColor(Qt::transparent));
  }
  if (watched == m_systemPromptTrigger && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                           event->type() == QEvent::Show)) {
    // The trigger's place is read on a later turn of the event loop, when the layout that sent
    // this event has finished with the widgets around it. The panel is the timer's context, so
    // nothing fires after its destruction.
    QTimer::singleShot(0, this, [this] { updateSystemPromptAnchor(systemPromptTriggerFrame()); });
  }
  return QWidget::eventFilter(watched, event);
}

void GenerationPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scheduleRefresh();
}

void GenerationPanel::mousePressEvent(QMouseEvent* event) {
  // Presses on empty parts of the panel stop here instead of reaching the canvas behind it.
  event->accept();
}

void GenerationPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  dismissSystemPromptOverlay();
  // A hidden panel prices nothing: the run ends quietly and starts again when the panel shows.
  m_estimateTask->cancel();
  // Forgetting the key makes the next show start a run even when the key is the same. With key K
  // before and after, the comparison would otherwise find nothing new and the cancelled run would
  // not be replaced.
  m_startedEstimateKey.reset();
}

void GenerationPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A refresh of a hidden panel computes the key but starts nothing, so the run for it begins
  // here.
  restartEstimateOnKeyChange();
}

// ---- Building ---------------------------------------------------------------------------------------------------

void GenerationPanel::build() {
  // Makes the widgets from top to bottom: header, scrolling sections, footer. The footer sits
  // outside the scrolling column, so Generate stays in view. Texts that depend on the draft are
  // left empty here and come from the first refresh.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_column = new QWidget(this);
  m_column->setObjectName(QStringLiteral("generation-panel-column"));
  m_column->setAutoFillBackground(true);
  QPalette ground = m_column->palette();
  ground.setColor(QPalette::Window, panelGround());
  m_column->setPalette(ground);
  outer->addWidget(m_column);
  EditorReadOnlyInert::wrap(m_column, EditorInertLevel::readableSurface);
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 18, 20, 8);
  header->setSpacing(10);
  m_kindDot = new KindDot(m_column);
  header->addWidget(m_kindDot);
  m_headerTitle = makeLabel(QString(), kPanelHeaderTitle, mutedText(), m_column);
  m_headerTitle->setObjectName(QStringLiteral("generation-panel-title"));
  header->addWidget(m_headerTitle);
  header->addStretch(1);
  auto* closeButton = new DraftCloseButton(m_column);
  VornFoundation::setAccessibility(closeButton, QStringLiteral("generation-draft-close"),
                                   QStringLiteral("Close generation draft"));
  connect(closeButton, &QAbstractButton::clicked, this, &GenerationPanel::close);
  header->addWidget(closeButton);
  column->addLayout(header);
  column->addWidget(makeHairline(m_column, 0.7));

  // The scrolling sections.
  m_scroll = new QScrollArea(m_column);
  m_scroll->setObjectName(QStringLiteral("generation-panel-scroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  VornFoundation::applyDarkScrollBars(m_scroll);
  VornFoundation::styleDarkScrollBar(m_scroll->verticalScrollBar(), QStringLiteral("Generation settings"));
  // Scrolling moves the triggers without a refresh, so the popup's anchor and an open overlay are
  // updated here directly.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    updateSystemPromptAnchor(systemPromptTriggerFrame());
    if (m_overlayHost) refreshMenuOverlay();
  });
  auto* content = new QWidget(m_scroll);
  content->setAutoFillBackground(false);
  auto* sections = new QVBoxLayout(content);
  sections->setContentsMargins(20, 8, 20, 20);
  sections->setSpacing(18);
  m_scroll->setWidget(content);
  column->addWidget(m_scroll, 1);

  // 1. Generation details: title and tags.
  auto* details = new QWidget(content);
  VornFoundation::setAccessibility(details, QStringLiteral("generation-details-section"),
                                   QStringLiteral("Generation details"));
  auto* detailsLayout = new QVBoxLayout(details);
  detailsLayout->setContentsMargins(0, 0, 0, 0);
  detailsLayout->setSpacing(10);
  auto* titleRow = new QWidget(details);
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(0);
  m_title = new QLineEdit(titleRow);
  VornFoundation::setAccessibility(m_title, QStringLiteral("generation-draft-title"),
                                   QStringLiteral("Generation draft title"));
  m_title->setPlaceholderText(QStringLiteral("Name this generation"));
  m_title->setFrame(false);
  m_title->setFont(kPanelTitleField.font());
  m_title->setMinimumHeight(34);
  m_title->installEventFilter(this);
  m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; padding: 0 6px; "
                                        "border-radius: 8px; } QLineEdit:hover, QLineEdit:focus { background: %2; }")
                             .arg(primaryText().name(), controlFill().name()));
  // textEdited comes only from the user's editing, not from setText, so filling the field in a
  // refresh does not lead back here.
  connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_writingControls) return;
    setTitle(text);
    // A dropped edit changes nothing in the editor; the field still goes back to what the draft says.
    scheduleRefresh();
  });
  titleLayout->addWidget(m_title, 1);
  m_titleRequired = makeLabel(QStringLiteral("REQUIRED"), kPanelRequired, mutedText(), titleRow);
  m_titleRequired->setObjectName(QStringLiteral("generation-draft-title-required"));
  m_titleRequired->setContentsMargins(0, 0, 8, 0);
  titleLayout->addWidget(m_titleRequired);
  detailsLayout->addWidget(titleRow);
  VornFoundation::TagRegistryFieldOptions tagOptions;
  QPointer<GenerationPanel> self(this);
  tagOptions.onChange = [self](const QList<QUuid>& tagIDs, const TagRegistry& registry) {
    // Tags do not go through writeDraft, because a change can touch the registry as well as the
    // draft; both go to the project's function together.
    if (self && self->m_project.updateDraftTags) self->m_project.updateDraftTags(self->m_draftID, tagIDs, registry);
  };
  m_tags = new VornFoundation::TagRegistryField(std::move(tagOptions), details);
  detailsLayout->addWidget(m_tags);
  sections->addWidget(details);

  // 2. The prompt editor with the system-prompt trigger in its footer.
  auto* editor = new RoundedSurface(12, controlFill(), content);
  m_promptEditor = editor;
  editor->setObjectName(QStringLiteral("generation-prompt-editor"));
  auto* editorLayout = new QVBoxLayout(editor);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->setSpacing(0);
  auto* promptHeader = new QHBoxLayout;
  promptHeader->setContentsMargins(12, 12, 12, 0);
  promptHeader->setSpacing(6);
  m_promptGlyph = new QLabel(editor);
  m_promptGlyph->setFixedSize(10, 10);
  promptHeader->addWidget(m_promptGlyph);
  m_promptLabel = makeLabel(QString(), kPanelPromptLabel, mutedText(), editor);
  m_promptLabel->setObjectName(QStringLiteral("generation-prompt-label"));
  promptHeader->addWidget(m_promptLabel);
  promptHeader->addStretch(1);
  m_promptRequired = makeLabel(QStringLiteral("REQUIRED"), kPanelRequired, mutedText(), editor);
  m_promptRequired->setObjectName(QStringLiteral("generation-prompt-required"));
  promptHeader->addWidget(m_promptRequired);
  editorLayout->addLayout(promptHeader);
  m_prompt = new QPlainTextEdit(editor);
  VornFoundation::setAccessibility(m_prompt, QStringLiteral("generation-prompt-text"),
                                   QStringLiteral("Generation prompt"));
  m_prompt->setFrameShape(QFrame::NoFrame);
  // A prompt is prose: Tab goes on to the model and the plan rather than typing a tab character.
  m_prompt->setTabChangesFocus(true);
  m_prompt->setFont(kPanelPromptText.font());
  m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_prompt->setMinimumHeight(118);
  // However long the prompt, the editor takes at most this height and scrolls inside, so the
  // sections below stay within reach.
  m_prompt->setMaximumHeight(210);
  m_prompt->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; padding: 4px 9px; }")
                              .arg(primaryText().name()));
  QPalette promptPalette = m_prompt->palette();
  promptPalette.setColor(QPalette::PlaceholderText, mutedText());
  m_prompt->setPalette(promptPalette);
  m_prompt->installEventFilter(this);
  connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
    if (m_writingControls) return;
    const QString text = m_prompt->toPlainText();
    const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
    // textChanged can come without a change of the text, for example when only formatting changes;
    // comparing with the draft keeps that from being written as an edit.
    if (open && open->prompt == text) return;
    setPrompt(text);
    scheduleRefresh();
  });
  editorLayout->addWidget(m_prompt);
  auto* divider = new QWidget(editor);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Palette::withOpacity(deepestGround(), 0.5));
  divider->setPalette(dividerPalette);
  editorLayout->addWidget(divider);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(8, 7, 8, 7);
  footer->setSpacing(8);
  auto* bubble = new QLabel;
  bubble->setPixmap(symbolPixmap(QStringLiteral("text.bubble"), 10, mutedText()));
  m_systemPromptTitle = makeLabel(QString(), kPanelTriggerText, mutedText(), nullptr);
  m_systemPromptTitle->setObjectName(QStringLiteral("generation-system-prompt-title"));
  auto* chevron = new QLabel;
  chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.up.chevron.down"), 9, mutedText()));
  // No accessibility value is given, so this trigger reports "Expanded" or "Collapsed". The model
  // and add-property triggers start with an empty value instead, which a refresh replaces with a
  // text of their own.
  m_systemPromptTrigger = new GenerationPromptMenuTrigger(
      {GenerationPromptMenuID::systemPrompt(), menuBinding(), QStringLiteral("Generation menu"), std::nullopt,
       QStringLiteral("generation-menu-trigger")},
      makeTriggerChip(nullptr, {bubble, m_systemPromptTitle, chevron}), editor);
  m_systemPromptTrigger->installEventFilter(this);
  footer->addWidget(m_systemPromptTrigger);
  footer->addStretch(1);
  m_promptCount = makeLabel(QStringLiteral("0"), kPanelPromptCount, faintText(), editor);
  m_promptCount->setObjectName(QStringLiteral("generation-prompt-count"));
  footer->addWidget(m_promptCount);
  editorLayout->addLayout(footer);
  sections->addWidget(editor);

  // 3. The model selector.
  m_modelSelector = new ModelSelectorView(nullptr);
  m_modelTrigger = new GenerationPromptMenuTrigger({GenerationPromptMenuID::model(), menuBinding(),
                                                    QStringLiteral("Generation model"), QString(),
                                                    QStringLiteral("generation-model")},
                                                   m_modelSelector, content);
  m_modelTrigger->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sections->addWidget(m_modelTrigger);

  // 4. Audio delivery, 5. attachments: their rows belong to their own views; the slots hold their place.
  m_audioSlot = new QWidget(content);
  m_audioSlot->setObjectName(QStringLiteral("generation-audio-slot"));
  new QVBoxLayout(m_audioSlot);
  m_audioSlot->layout()->setContentsMargins(0, 0, 0, 0);
  sections->addWidget(m_audioSlot);
  m_attachmentsSlot = new QWidget(content);
  // One element for the whole section, called "References" for video drafts too.
  VornFoundation::setAccessibility(m_attachmentsSlot, QStringLiteral("generation-attachments-section"),
                                   QStringLiteral("References"));
  m_attachmentsLayout = new QVBoxLayout(m_attachmentsSlot);
  m_attachmentsLayout->setContentsMargins(0, 0, 0, 0);
  m_attachmentsLayout->setSpacing(8);
  buildAttachmentsSection();
  sections->addWidget(m_attachmentsSlot);

  // 6. Properties.
  m_propertiesSlot = new QWidget(content);
  VornFoundation::setAccessibility(m_propertiesSlot, QStringLiteral("generation-properties-section"),
                                   QStringLiteral("Properties"));
  m_propertiesLayout = new QVBoxLayout(m_propertiesSlot);
  m_propertiesLayout->setContentsMargins(0, 0, 0, 0);
  m_propertiesLayout->setSpacing(8);
  auto* plus = new QLabel;
  plus->setPixmap(symbolPixmap(QStringLiteral("plus"), 9, secondaryText()));
  QLabel* addText = makeLabel(QStringLiteral("Add property"), kPanelTriggerText, secondaryText(), nullptr);
  addText->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name()));
  m_addPropertyTrigger = new GenerationPromptMenuTrigger(
      {GenerationPromptMenuID::addProperty(), menuBinding(), QStringLiteral("Add generation property"), QString(),
       QStringLiteral("generation-add-property")},
      makeTriggerChip(nullptr, {plus, addText}), nullptr);
  // The header is made with a visible count of 0 because refreshProperties looks for the badge and
  // sets the number. The trigger has no parent until the header's layout takes it.
  m_propertiesHeader = makeGenerationSectionHeader(QStringLiteral("Properties"), 0, false, m_addPropertyTrigger,
                                                   m_propertiesSlot);
  m_propertiesLayout->addWidget(m_propertiesHeader);
  PropertyTileGridOptions gridOptions;
  // The grid shares the panel's open id, so a tile's editor and one of the panel's menus cannot be
  // open together.
  gridOptions.activeMenuID = menuBinding();
  gridOptions.onChange = [self](const QString& key, const GenerationPropertyValue& value) {
    if (self) self->setPropertyValue(value, key);
  };
  gridOptions.onSetAuto = [self](const QString& key) {
    if (self) self->setPropertyAuto(key);
  };
  gridOptions.onRemove = [self](const QString& key) {
    if (self) self->removeProperty(key);
  };
  m_grid = new PropertyTileGrid(std::move(gridOptions), m_propertiesSlot);
  m_propertiesLayout->addWidget(m_grid);
  sections->addWidget(m_propertiesSlot);
  sections->addStretch(1);
  // Runs after the properties header and the grid are in their layout, because the speakers block
  // is inserted between them by position.
  buildVoices();

  // Footer.
  column->addWidget(makeHairline(m_column, 0.7));
  m_footer = new QWidget(m_column);
  m_footer->setObjectName(QStringLiteral("generation-panel-footer"));
  m_footer->setAutoFillBackground(true);
  QPalette footerPalette = m_footer->palette();
  footerPalette.setColor(QPalette::Window, raisedSurface());
  m_footer->setPalette(footerPalette);
  auto* footerLayout = new QVBoxLayout(m_footer);
  footerLayout->setContentsMargins(20, 16, 20, 20);
  buildFooter(footerLayout);
  column->addWidget(m_footer);
}

// ---- Attachments ------------------------------------------------------------------------------------------------

void GenerationPanel::buildAttachmentsSection() {
  // The section only reports presses; the changes to the draft are made by the panel's methods.
  // The callbacks hold the panel directly, which works because the section is a descendant of it
  // and goes away with it.
  GenerationAttachmentsActions actions;
  actions.beginReferencePick = [this] { beginReferencePick(); };
  actions.beginFramePick = [this](InputSelectionMode::VideoFrameTarget target) { beginFramePick(target); };
  actions.clearStartFrame = [this] { clearStartFrame(); };
  actions.clearEndFrame = [this] { clearEndFrame(); };
  actions.removeAttachment = [this](const QUuid& cardID) { removeAttachment(cardID); };
  GenerationAssetResolver resolve = m_project.assetURL;
  m_attachmentsSection = new GenerationAttachmentsSection(std::move(actions), std::move(resolve), m_attachmentsSlot);
  m_attachmentsLayout->addWidget(m_attachmentsSection);
}

void GenerationPanel::refreshAttachments(const GenerationDraftSources& sources) {
  const CanvasState& canvas = *m_project.canvas;
  // Turns the draft, the model's abilities and the canvas pick into one input value for the
  // section, which is set as a whole.
  GenerationAttachmentsInput input;
  input.hasDraft = sources.draft.has_value();
  if (sources.draft) {
    input.kind = sources.draft->kind;
    input.attachedIDs = sources.draft->attachedCardIDs;
    // A frame whose card left the canvas shows as an empty slot; the draft keeps the id until it is replaced.
    const auto onCanvas = [&canvas](const std::optional<QUuid>& id) -> std::optional<QUuid> {
      return id && canvas.findCard(*id) ? id : std::nullopt;
    };
    input.startFrameCardID = onCanvas(sources.draft->videoStartFrameCardID);
    input.endFrameCardID = onCanvas(sources.draft->videoEndFrameCardID);
  }
  const std::optional<ModelOption> option = GenerationDraftValues::selectedModelOption(sources);
  if (option && option->capabilities) {
    const ModelCapabilities& capabilities = *option->capabilities;
    // An unset limit and a limit of 0 both mean that the model takes no references; a limit of 3
    // turns them on.
    input.takesReferences = capabilities.maxReferenceImages && *capabilities.maxReferenceImages != 0;
    input.takesStartFrame = capabilities.startFrame.value_or(false);
    input.takesEndFrame = capabilities.endFrame.value_or(false);
  }
  input.isPickingReferences = isPickingReferences();
  input.stagedReferenceIDs = stagedReferenceIDs();
  input.cards = canvas.cards();
  m_attachmentsSection->set(input);
}

void GenerationPanel::beginReferencePick() {
  assertMainThread();
  if (!m_generation) return;
  // Picking starts from the shown draft, so unlike an edit it can also start from the fallback.
  if (const std::optional<PromptDraft> shown = draft()) m_generation->beginReferenceSelection(*shown);
}

void GenerationPanel::beginFramePick(InputSelectionMode::VideoFrameTarget target) {
  assertMainThread();
  if (!m_generation) return;
  if (const std::optional<PromptDraft> shown = draft()) m_generation->beginFrameSelection(target, *shown);
}

void GenerationPanel::clearStartFrame() {
  writeDraft([](PromptDraft& draft) { draft.videoStartFrameCardID.reset(); });
}

void GenerationPanel::clearEndFrame() {
  writeDraft([](PromptDraft& draft) { draft.videoEndFrameCardID.reset(); });
}

void GenerationPanel::removeAttachment(const QUuid& cardID) {
  // Removes every occurrence of the id; an id that is not attached leaves the list as it is.
  writeDraft([&](PromptDraft& draft) { draft.attachedCardIDs.removeAll(cardID); });
}

QString GenerationPanel::attachButtonTitle() const {
  const std::optional<PromptDraft> shown = draft();
  return GenerationAttachmentsSection::attachButtonTitle(shown.has_value(), shown ? shown->attachedCardIDs.size() : 0);
}

bool GenerationPanel::isPickingReferences() const {
  if (!m_project.canvas) return false;
  const std::optional<InputSelectionMode>& picking = m_project.canvas->inputSelection();
  // All three conditions are needed: the canvas holds one selection at a time, which may belong to
  // another draft, or may be picking a video frame and not references.
  return picking && picking->sourceDraftID == m_draftID && !picking->videoFrameTarget;
}

QList<QUuid> GenerationPanel::stagedReferenceIDs() const {
  if (!m_project.canvas) return {};
  const std::optional<InputSelectionMode>& picking = m_project.canvas->inputSelection();
  // Returns what is picked whichever draft it is for; isPickingReferences tells whether it
  // concerns this panel.
  return picking ? picking->picked : QList<QUuid>{};
}

// ---- Footer: readiness, price and Generate ---------------------------------------------------------------------

void GenerationPanel::buildFooter(QVBoxLayout* footerLayout) {
  // The submit area and the plans notice are both built here, one above the other; refreshFooter
  // shows one of the two, depending on the plan. The readiness row and the notice start hidden, so
  // they do not flash up before the first refresh.
  footerLayout->setSpacing(8);
  m_submitArea = new QWidget(m_footer);
  m_submitArea->setObjectName(QStringLiteral("generation-submit-area"));
  auto* submit = new QVBoxLayout(m_submitArea);
  submit->setContentsMargins(0, 0, 0, 0);
  submit->setSpacing(8);
  m_generateButton = new GenerateDraftSubmitButton(m_submitArea);
  connect(m_generateButton, &QAbstractButton::clicked, this, &GenerationPanel::generate);
  submit->addWidget(m_generateButton);
  m_readinessRow = new GenerationReadinessRow(m_submitArea);
  m_readinessRow->hide();
  submit->addWidget(m_readinessRow);
  footerLayout->addWidget(m_submitArea);
  m_plansNotice = new GenerationPlansNotice(m_footer);
  m_plansNotice->hide();
  connect(m_plansNotice, &GenerationPlansNotice::openPlans, this, &GenerationPanel::openPlans);
  footerLayout->addWidget(m_plansNotice);

  QPointer<GenerationPanel> self(this);
  GenerationEstimateTask::Environment environment;
  // The task reaches the editor through functions and not through stored pointers. They check on
  // each call whether the panel and the editor are still there; if not, the scheduler is null and
  // the fetch is a cancelled one.
  environment.scheduler = [self]() -> SaveScheduler* {
    return self && self->m_generation ? &self->m_generation->scheduler() : nullptr;
  };
  environment.clock = m_services.estimateClock;
  // Without a clock from the services, time is read from ContinuousClock as seconds in a double,
  // so 1500 milliseconds count as 1.5.
  if (!environment.clock) {
    environment.clock = [] {
      return std::chrono::duration<double>(ContinuousClock::now().time_since_epoch()).count();
    };
  }
  environment.fetch = [self](GenerationJobEstimateBody body,
                             CancellationToken cancel) -> QCoro::Task<JobEstimateResponse> {
    if (!self || !self->m_generation) return GenerationEstimateTask::cancelledFetch();
    return self->m_generation->generationService().fetchEstimate(std::move(body), std::move(cancel));
  };
  m_estimateTask = new GenerationEstimateTask(
      std::move(environment),
      [self] {
        // Worked out on each call and not stored, so the task judges by the present draft and
        // plan. A panel that is gone gives the defaults.
        GenerationEstimateTask::Wanted wanted;
        if (!self) return wanted;
        const GenerationDraftSources current = self->sources();
        wanted.hasPaidPlan = self->hasPaidPlan();
        wanted.hasPromptInput = GenerationDraftValues::hasPromptInput(current.draft);
        wanted.exceedsReferenceLimit = GenerationDraftValues::exceedsReferenceLimit(current);
        return wanted;
      },
      [self]() -> std::optional<GenerationEstimateSnapshot> {
        if (!self) return std::nullopt;
        // An edit not yet folded into a refresh has left the memo behind; an answer is judged by the draft as it is.
        if (self->m_refreshPending) self->m_snapshotMemo.reset();
        return self->estimateSnapshot();
      },
      this);
  connect(m_estimateTask, &GenerationEstimateTask::stateChanged, this, [this] {
    // State changes from inside start() are skipped through this flag; later ones, such as an
    // arriving price, ask for a refresh.
    if (!m_startingEstimate) scheduleRefresh();
  });
}

const GenerationDraftEstimateState& GenerationPanel::estimateState() const { return m_estimateTask->state(); }

// Puts what decides about generating into one value. refreshFooter and generate() both work from
// it, so the button's look and the press are judged by the same rules. Without a snapshot the
// fingerprint stays unset.
GenerationReadinessInputs GenerationPanel::readinessInputs() {
  GenerationReadinessInputs inputs;
  inputs.sources = sources();
  inputs.draftID = m_draftID;
  if (m_project.canvas) inputs.inputSelection = m_project.canvas->inputSelection();
  inputs.hasPaidPlan = hasPaidPlan();
  inputs.estimate = estimateState();
  if (const std::optional<GenerationEstimateSnapshot> snapshot = estimateSnapshot())
    inputs.snapshotFingerprint = snapshot->fingerprint;
  return inputs;
}

void GenerationPanel::restartEstimateOnKeyChange() {
  if (!isVisible()) return;
  // Refreshes that leave the key alone must not restart a run: ten refreshes with one key start it
  // once.
  if (m_startedEstimateKey == m_estimateTaskKey) return;
  m_startedEstimateKey = m_estimateTaskKey;
  // The refresh that starts the run shows its first state itself.
  m_startingEstimate = true;
  m_estimateTask->start();
  m_startingEstimate = false;
}

// Shows either the plans notice or the button with its readiness line. The button's fields and the
// message come from one set of inputs, and therefore from the same state of the draft, the plan
// and the price.
void GenerationPanel::refreshFooter() {
  const GenerationReadinessInputs inputs = readinessInputs();
  const bool paid = inputs.hasPaidPlan;
  // The notice and the submit area give way to each other with a fade, and so does the message row.
  const int presence = VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds);
  VornFoundation::setPresent(m_submitArea, paid, VornFoundation::PresenceTransition::fade(), presence);
  VornFoundation::setPresent(m_plansNotice, !paid, VornFoundation::PresenceTransition::fade(), presence);
  m_plansNotice->setLoading(m_services.paidPlan && m_services.paidPlan->isLoadingPlansDialog());
  // Without a plan the submit area is on its way out, so its button and message are left as they
  // were.
  if (!paid) return;
  GenerateDraftSubmitFields fields;
  fields.title = GenerationReadiness::generateButtonTitle(inputs.sources.draft);
  fields.estimateLabel = GenerationReadiness::estimateLabel(inputs);
  fields.isEnabled = GenerationReadiness::canGenerate(inputs);
  fields.isLoading = GenerationReadiness::isEstimatePending(inputs);
  fields.accessibilityValue = GenerationReadiness::generateAccessibilityValue(inputs);
  m_generateButton->setFields(fields);
  const std::optional<QString> message = GenerationReadiness::readinessMessage(inputs);
  const int kind = GenerationReadiness::readinessMessageKind(inputs);
  // The text is set only when there is one: a row that is fading out keeps its last message and
  // does not turn blank.
  if (message) m_readinessRow->setMessage(*message);
  // A message of another kind replaces the row: the new one fades in. A new text of the same kind shows in place.
  if (message && kind != m_readinessKind && VornFoundation::isPresent(m_readinessRow) && m_readinessRow->isVisible())
    VornFoundation::playPresence(m_readinessRow, true, VornFoundation::PresenceTransition::fade(), presence);
  // Stored after the comparison above, which needs the kind of the previous refresh.
  m_readinessKind = kind;
  VornFoundation::setPresent(m_readinessRow, message.has_value(), VornFoundation::PresenceTransition::fade(),
                             presence);
}

void GenerationPanel::generate() {
  assertMainThread();
  // The state is gathered again at the press and not taken from the button's fields, which are as
  // old as the last refresh.
  const GenerationReadinessInputs inputs = readinessInputs();
  // A press that reaches a button which has meanwhile turned disabled does nothing.
  if (!m_generation || !GenerationReadiness::canGenerate(inputs)) return;
  // The quoted credits come from the same inputs that canGenerate has just accepted, so the price
  // sent belongs to the state that was checked.
  m_generation->submitDraft(m_draftID, m_services.systemPrompts.data(), GenerationReadiness::quotedCredits(inputs));
}

void GenerationPanel::openPlans() {
  if (!m_services.paidPlan) return;
  // Not awaited: the dialog is the application's, and it outlives the panel.
  m_services.paidPlan->openPlansDialog();
}

// ---- Voices and speakers ---------------------------------------------------------------------------------------

void GenerationPanel::buildVoices() {
  // Builds the audio row and the speakers block. Both get the same menu binding as the other
  // triggers, so opening a voice menu replaces any other menu of the panel.
  QPointer<GenerationPanel> self(this);
  GenerationAudioDeliveryRow::Actions row;
  row.activeMenuID = menuBinding();
  row.selectSingle = [self] {
    if (self) self->selectSingleSpeakerMode();
  };
  row.selectMulti = [self] {
    if (self) self->selectMultiSpeakerMode();
  };
  row.preview = m_services.voicePreview;
  m_audioRow = new GenerationAudioDeliveryRow(std::move(row), m_audioSlot);
  m_audioRow->setObjectName(QStringLiteral("generation-audio-delivery-row"));
  m_audioSlot->layout()->addWidget(m_audioRow);

  GenerationSpeakersBlock::Actions speakers;
  speakers.activeMenuID = menuBinding();
  speakers.setName = [self](int index, const QString& name) {
    if (self) self->setSpeakerName(index, name);
  };
  speakers.remove = [self](int index) {
    if (self) self->removeSpeaker(index);
  };
  speakers.add = [self] {
    if (self) self->addSpeaker();
  };
  speakers.preview = m_services.voicePreview;
  m_speakers = new GenerationSpeakersBlock(std::move(speakers), m_propertiesSlot);
  m_speakers->hide();
  // First in the section, under its header.
  m_propertiesLayout->insertWidget(1, m_speakers);
}

QList<VoiceOption> GenerationPanel::availableVoiceOptions() const {
  return m_generation ? GenerationVoices::voiceList(m_generation->generationService().availableVoices())
                      : QList<VoiceOption>{};
}

bool GenerationPanel::isMultiSpeakerMode() const { return GenerationVoices::isMultiSpeakerMode(sources()); }

bool GenerationPanel::showsSpeakers() const {
  // Multi-speaker mode alone is not enough: the draft must be an audio draft as well.
  // refreshVoices applies the same two conditions, so the property count and the visible rows
  // agree.
  const GenerationDraftSources current = sources();
  return current.draft && current.draft->kind == CardKind::audio && GenerationVoices::isMultiSpeakerMode(current);
}

int GenerationPanel::speakerCount() const {
  const std::optional<PromptDraft> shown = draft();
  return GenerationVoices::speakerCount(shown ? shown->extraProperties : QMap<QString, GenerationPropertyValue>{});
}

QString GenerationPanel::currentAudioVoiceID() const { return GenerationVoices::currentAudioVoiceID(draft()); }

// The voice edits from here on have one form: a GenerationVoices function returns the changed
// draft and writeDraft sets it.
void GenerationPanel::selectAudioVoice(const QString& voiceID) {
  writeDraft([&](PromptDraft& draft) { draft = GenerationVoices::withAudioVoice(draft, voiceID); });
}

void GenerationPanel::selectSingleSpeakerMode() {
  writeDraft([](PromptDraft& draft) { draft = GenerationVoices::withSingleSpeakerMode(draft); });
}

void GenerationPanel::selectMultiSpeakerMode() {
  const QList<VoiceOption> voices = availableVoiceOptions();
  writeDraft([&](PromptDraft& draft) { draft = GenerationVoices::withMultiSpeakerMode(draft, voices); });
}

void GenerationPanel::selectSpeakerVoice(const QString& voiceID, int index) {
  const QList<VoiceOption> voices = availableVoiceOptions();
  writeDraft([&](PromptDraft& draft) { draft = GenerationVoices::withSpeakerVoice(draft, index, voiceID, voices); });
}

void GenerationPanel::setSpeakerName(int index, const QString& name) {
  const QList<VoiceOption> voices = availableVoiceOptions();
  writeDraft([&](PromptDraft& draft) { draft = GenerationVoices::withSpeakerName(draft, index, name, voices); });
}

void GenerationPanel::addSpeaker() {
  const QList<VoiceOption> voices = availableVoiceOptions();
  writeDraft([&](PromptDraft& draft) { draft = GenerationVoices::withAddedSpeaker(draft, voices); });
}

void GenerationPanel::removeSpeaker(int index) {
  // Index 0 is the first speaker and cannot be removed; from 1 on the speaker goes.
  if (index < 1) return;
  const QList<VoiceOption> voices = availableVoiceOptions();
  writeDraft([&](PromptDraft& draft) { draft = GenerationVoices::withoutSpeaker(draft, index, voices); });
}

// Fills the audio row and the speakers block. These also carry the voice triggers, so this has to
// run before refreshMenuOverlay looks for one as an anchor.
void GenerationPanel::refreshVoices(const GenerationDraftSources& current) {
  const QList<VoiceOption> voices = availableVoiceOptions();
  const auto chipFor = [&voices](const QString& id) {
    GenerationVoiceChip chip;
    const std::optional<VoiceOption> voice = GenerationVoices::matchingVoice(voices, id);
    // An id that is not among the voices, for instance while they are not loaded, is shown as it
    // stands and has no preview.
    chip.text = voice ? voice->label : id;
    if (voice) chip.previewUrl = voice->previewUrl;
    return chip;
  };
  const bool multi = GenerationVoices::isMultiSpeakerMode(current);
  // For other kinds the row keeps its old model, since refreshSlots hides its slot.
  if (current.draft && current.draft->kind == CardKind::audio) {
    GenerationAudioDeliveryRow::Model model;
    model.voice = chipFor(GenerationVoices::currentAudioVoiceID(current.draft));
    model.showsVoicePicker = !multi;
    model.showsSwitch = GenerationVoices::allowsMultiSpeaker(current);
    model.isMulti = multi;
    m_audioRow->setModel(model);
  }
  const bool speakers = current.draft && current.draft->kind == CardKind::audio && multi;
  m_speakers->setVisible(speakers);
  if (!speakers) {
    // The rows are emptied and not only hidden, so none of the old speakers stay behind.
    m_speakers->setRows({});
    return;
  }
  // The rows read the open draft only; the fallback shows empty names and default voices.
  const std::optional<PromptDraft> open = m_generation ? m_generation->activeDraft(m_draftID) : std::nullopt;
  const QMap<QString, GenerationPropertyValue> values = open ? open->extraProperties : QMap<QString, GenerationPropertyValue>{};
  QList<GenerationSpeakersBlock::Row> rows;
  // The count comes from the shown draft and the contents from the open one: a fallback with 2
  // speakers gives 2 rows with empty names.
  const int count = GenerationVoices::speakerCount(current.draft->extraProperties);
  for (int index = 0; index < count; ++index) {
    GenerationSpeakersBlock::Row row;
    row.name = GenerationVoices::stringValue(values, GenerationVoices::speakerNameKey(index)).value_or(QString());
    row.voice = chipFor(GenerationVoices::speakerVoiceID(values, index, voices));
    rows.append(row);
  }
  m_speakers->setRows(rows);
}

QWidget* GenerationPanel::voiceMenu(const std::optional<QString>& currentVoiceID,
                                    const std::function<void(const QString&)>& onSelect) {
  // Serves both the audio voice and the speaker voices; the caller decides through onSelect where
  // the choice goes. With no current voice no row is marked.
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("generation-voice-menu"));
  menu->setFixedWidth(240);
  auto* layout = new QVBoxLayout(menu);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);
  const QList<VoiceOption> voices = availableVoiceOptions();
  QPointer<GenerationPanel> self(this);
  for (const VoiceOption& voice : voices) {
    const QString id = voice.id;
    layout->addWidget(new GenerationMenuRow({QStringLiteral("mic"), voice.label, voice.description,
                                             currentVoiceID && *currentVoiceID == id},
                                            [self, onSelect, id] {
                                              // onSelect is copied into the row, since the
                                              // reference passed in need not outlive this call.
                                              // performMenuItem runs it and then closes the menu.
                                              if (self) self->performMenuItem([onSelect, id] { onSelect(id); });
                                            },
                                            menu));
  }
  if (voices.isEmpty()) layout->addWidget(makeGenerationMenuEmptyText(QStringLiteral("No voices loaded"), menu));
  return menu;
}

}  // namespace vorn
