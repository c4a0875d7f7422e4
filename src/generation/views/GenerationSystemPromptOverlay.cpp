/*
 * Lets the user search, edit, create, duplicate and pick saved system prompts for one draft, with
 * a list on the left and an editor on the right. Three states stay apart: the prompt the draft has
 * selected, the prompt that has the focus, and the text in the edit fields; currentPrompt()
 * derives from the first two which prompt the editor shows. Store and draft signals, searches and
 * most actions end in settle(), which repairs the focus, loads the editor and then calls render().
 * Actions that change the store raise m_settling first, so signals arriving midway do not act on a
 * half-changed state.
 */
#include "generation/views/GenerationSystemPromptOverlay.h"

#include "design/SymbolImage.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorGeneration.h"
#include "generation/SystemPromptsStore.h"
#include "generation/views/GenerationPanelLook.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorn {
namespace {

using namespace GenerationPanelLook;
using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr Role kPromptsTitle{Family::system, 12, Weight::semibold, TextStyle::callout, false, false};
constexpr Role kPromptsFieldText{Family::system, 12, Weight::regular, TextStyle::callout, false, false};
constexpr Role kPromptsNameText{Family::system, 12, Weight::medium, TextStyle::callout, false, false};
constexpr Role kPromptsGlyph{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
constexpr Role kPromptsDetailStrong{Family::system, 10, Weight::medium, TextStyle::caption2, false, false};
constexpr Role kPromptsDetail{Family::system, 10, Weight::regular, TextStyle::caption2, false, false};
constexpr Role kPromptsPaneTitle{Family::system, 13, Weight::semibold, TextStyle::subheadline, false, false};
constexpr Role kPromptsSmallText{Family::system, 11, Weight::regular, TextStyle::caption, false, false};

QColor wellColor() { return panelGround(); }
QColor rowHighlight() { return controlFill(); }

// Colours are turned into style sheet text once, when the field is built. HexArgb is needed for
// the stroke because the default name() writes six digits and drops the alpha that strokeOpacity
// sets.
void styleField(QWidget* field, const Role& role, double strokeOpacity) {
  field->setFont(role.font());
  field->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 0.5px solid %3; border-radius: 5px; "
                                      "padding: 0 8px;")
                           .arg(wellColor().name(), primaryText().name(),
                                Palette::withOpacity(hairline(), strokeOpacity).name(QColor::HexArgb)));
}

// A plain button of the picker that highlights under the pointer and never takes the keyboard focus.
class PromptHoverButton : public QAbstractButton {
 public:
  explicit PromptHoverButton(QWidget* parent) : QAbstractButton(parent) {
    // TabFocus accepts focus from the Tab key but not from a mouse click, so clicking a row or
    // button of this kind leaves the caret in the field being edited.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
  }

  // Read by the subclasses' paintEvent(). The update() after each change is what brings the new
  // state to the screen.
  bool m_hovered = false;
};

// A row of the list column: the "No System Prompt" row or a saved prompt. Current rows take the strong highlight,
// selected rows a violet wash with a bar on the leading edge and a check.
class PromptListRow : public PromptHoverButton {
 public:
  // A row never changes after construction: selection and focus are passed in, and renderList()
  // builds new rows when either one moves.
  PromptListRow(QString title, QString detail, QString value, bool selected, bool current, bool showsGlyph,
                QWidget* parent)
      : PromptHoverButton(parent),
        m_title(std::move(title)),
        m_detail(std::move(detail)),
        m_value(std::move(value)),
        m_selected(selected),
        m_current(current),
        m_showsGlyph(showsGlyph) {
    // The state is painted only as colour, bar and check, so this property carries it in words.
    setProperty("accessibilityValue", m_value);
    setFixedHeight(40);
  }
  // 202 is the 210 wide list column less its 4 pixel margins on both sides.
  QSize sizeHint() const override { return {202, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    // The order decides which fill wins: a row that is both current and selected gets the strong
    // highlight, and its bar and check still show the selection. Hover shows only on rows that are
    // neither.
    if (m_current)
      painter.fillPath(shape, Palette::withOpacity(rowHighlight(), 0.82));
    else if (m_selected)
      painter.fillPath(shape, Palette::withOpacity(violet(), 0.1));
    else if (m_hovered)
      painter.fillPath(shape, Palette::withOpacity(rowHighlight(), 0.5));
    if (m_selected) {
      QPainterPath bar;
      bar.addRoundedRect(QRectF(0, 6, 2.5, height() - 12), 1.25, 1.25);
      painter.fillPath(bar, violet());
    }
    double x = 8;
    if (m_showsGlyph) {
      SymbolImage::draw(painter, QStringLiteral("text.bubble"), QRectF(x + 2, (height() - 11) / 2.0, 11, 11),
                        mutedText());
      // The glyph takes a 16 pixel slot plus an 8 pixel gap, so text starts at 32 with it and at 8
      // without.
      x += 16 + 8;
    }
    // A selected row keeps room for the 11 pixel check, a 4 pixel gap and the 8 pixel margin, 23
    // in all. At 202 wide and without a glyph, the text gets 202 - 8 - 23 = 171 and ends at 179,
    // and the check starts at 183. The clamp to zero keeps a very narrow row from producing a
    // negative width for elision.
    const double trailing = m_selected ? 11 + 4 + 8 : 8;
    const double width = std::max(0.0, this->width() - x - trailing);
    const QFontMetricsF titleMetrics(kPromptsTitle.font());
    const QFontMetricsF detailMetrics(m_showsGlyph ? kPromptsDetail.font() : kPromptsDetailStrong.font());
    // Title, a 1 pixel gap and detail are centred as one block. The detail is measured with the
    // same font it is drawn in below, and the two choices must stay in step or the block sits off
    // centre.
    const double block = titleMetrics.height() + 1 + detailMetrics.height();
    const double top = (height() - block) / 2;
    painter.setFont(kPromptsTitle.font());
    painter.setPen(primaryText());
    painter.drawText(QRectF(x, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, width));
    painter.setFont(m_showsGlyph ? kPromptsDetail.font() : kPromptsDetailStrong.font());
    painter.setPen(mutedText());
    painter.drawText(QRectF(x, top + titleMetrics.height() + 1, width, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(m_detail, Qt::ElideRight, width));
    if (m_selected)
      SymbolImage::draw(painter, QStringLiteral("checkmark"), QRectF(this->width() - 8 - 11, (height() - 11) / 2.0, 11, 11),
                        violet());
  }

 private:
  QString m_title;
  QString m_detail;
  QString m_value;
  bool m_selected;
  bool m_current;
  bool m_showsGlyph;
};

// The dashed "New system prompt" button at the foot of the list column.
class CreatePromptButton : public PromptHoverButton {
 public:
  explicit CreatePromptButton(QWidget* parent) : PromptHoverButton(parent) {
    setText(QStringLiteral("New system prompt"));
    setFixedHeight(32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the 0.5 pen width keeps the whole stroke inside the widget; on the bare
    // rectangle its outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    if (m_hovered) painter.fillPath(shape, Palette::withOpacity(rowHighlight(), 0.5));
    QPen pen(Palette::withOpacity(hairline(), 0.55), 0.5);
    // Dash lengths count in pen widths, so at 0.5 these are dashes of 3 pixels with gaps of 2.5.
    pen.setDashPattern({6, 5});
    painter.setPen(pen);
    painter.drawPath(shape);
    const QColor color = m_hovered ? primaryText() : secondaryText();
    SymbolImage::draw(painter, QStringLiteral("plus"), QRectF(8, (height() - 11) / 2.0, 11, 11), color);
    painter.setFont(kPromptsDetailStrong.font());
    painter.setPen(color);
    // Text starts after the 8 pixel margin, the 11 pixel plus and an 8 pixel gap, at 27. Taking 35
    // off the width leaves 8 free on the right.
    painter.drawText(QRectF(8 + 11 + 8, 0, width() - 35, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

// Keeps the order of the prompts, so comparing two of these lists also detects a reordering.
QList<QUuid> promptIDs(const QList<SystemPrompt>& prompts) {
  QList<QUuid> ids;
  for (const SystemPrompt& prompt : prompts) ids.append(prompt.id);
  return ids;
}

// Returns a copy, so the result stays valid when the store changes afterwards. An id that is no
// longer in the list gives nullopt, which callers use to detect deleted prompts.
std::optional<SystemPrompt> findPrompt(const QList<SystemPrompt>& prompts, const QUuid& id) {
  for (const SystemPrompt& prompt : prompts) {
    if (prompt.id == id) return prompt;
  }
  return std::nullopt;
}

VornFoundation::ActionButtonOptions promptButtonOptions(const QString& title, VornFoundation::ActionButtonRole role,
                                                  std::optional<QString> systemImage, const QString& identifier,
                                                  std::function<void()> action) {
  VornFoundation::ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.systemImage = std::move(systemImage);
  options.size = VornFoundation::ActionButtonSize::compact;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

}  // namespace

GenerationSystemPromptOverlay::GenerationSystemPromptOverlay(EditorGeneration& generation, QUuid draftID,
                                                             SystemPromptsStore& store, std::function<void()> onDismiss,
                                                             QWidget* parent)
    : QWidget(parent),
      m_generation(&generation),
      m_draftID(draftID),
      m_store(&store),
      m_onDismiss(std::move(onDismiss)) {
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("generation-system-prompt-overlay"));
  setFixedWidth(kWidth);
  // The widgets must exist before anything renders, since renderPane() uses them without null
  // checks.
  build();
  // The settled values are the baseline settle() compares against. They are taken before the
  // signals are connected, so the first signal reacts only to what changed since opening.
  m_settledStoreIDs = promptIDs(m_store->prompts());
  syncFocusFromDraft();
  m_settledCurrentID = currentPrompt() ? std::optional(currentPrompt()->id) : std::nullopt;
  // Passing this as the context ends both connections when the overlay is destroyed, so the
  // lambdas cannot run on a dead object.
  connect(m_store, &SystemPromptsStore::promptsChanged, this, [this] { settle(); });
  connect(&generation, &EditorGeneration::activeGenerationDraftChanged, this, [this] { settle(); });
  render();
}

// ---- Derived values -------------------------------------------------------------------------------------------

QList<SystemPrompt> GenerationSystemPromptOverlay::filteredPrompts() const {
  return m_store ? m_store->filteredPrompts(m_searchText) : QList<SystemPrompt>{};
}

// Empty both when the draft has no system prompt and when the draft cannot be found; callers treat
// the two alike.
std::optional<QUuid> GenerationSystemPromptOverlay::draftSelection() const {
  if (!m_generation) return std::nullopt;
  const std::optional<PromptDraft> draft = m_generation->activeDraft(m_draftID);
  return draft ? draft->selectedSystemPromptID : std::nullopt;
}

// Resolves the prompt the editor shows, in the order focus, draft selection, first search match.
// An id missing from the store falls through to the next step: if the focused prompt was deleted
// and the draft selects B, B is current. The first two are looked up among all prompts, not the
// search matches, so the editor can show a prompt while the list reports no matches.
std::optional<SystemPrompt> GenerationSystemPromptOverlay::currentPrompt() const {
  if (!m_store) return std::nullopt;
  const QList<SystemPrompt>& all = m_store->prompts();
  if (m_focusedPromptID) {
    if (std::optional<SystemPrompt> focused = findPrompt(all, *m_focusedPromptID)) return focused;
  }
  if (const std::optional<QUuid> selected = draftSelection()) {
    if (std::optional<SystemPrompt> chosen = findPrompt(all, *selected)) return chosen;
  }
  const QList<SystemPrompt> filtered = filteredPrompts();
  if (!filtered.isEmpty()) return filtered.first();
  return std::nullopt;
}

bool GenerationSystemPromptOverlay::hasUnsavedChanges() const {
  const std::optional<SystemPrompt> prompt = currentPrompt();
  if (!prompt) return false;
  // Both sides are normalized to NFC, so an "é" typed as one character equals an "e" followed by a
  // combining accent and does not count as an edit.
  const auto differs = [](const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C) != b.normalized(QString::NormalizationForm_C);
  };
  return differs(m_editName, prompt->name) || differs(m_editCategory, prompt->category) ||
         differs(m_editBody, prompt->prompt);
}

bool GenerationSystemPromptOverlay::canSave() const {
  if (!currentPrompt()) return false;
  // Only the name must have visible text; category and body may be empty. Trimming serves this
  // test alone, and savePrompt() stores the name as typed.
  if (m_editName.trimmed().isEmpty()) return false;
  return hasUnsavedChanges();
}

// ---- Focus rules ----------------------------------------------------------------------------------------------

void GenerationSystemPromptOverlay::loadCurrentPromptIntoEditor() {
  const std::optional<SystemPrompt> prompt = currentPrompt();
  if (!prompt) {
    m_loadedPromptID.reset();
    m_editName.clear();
    m_editCategory = SystemPrompt::kDefaultCategory;
    m_editBody.clear();
    return;
  }
  // Without this return, each settle() that gets here would overwrite what the user is typing with
  // the stored text.
  if (m_loadedPromptID == prompt->id) return;
  m_loadedPromptID = prompt->id;
  m_editName = prompt->name;
  m_editCategory = prompt->category;
  m_editBody = prompt->prompt;
}

// Moves the editor to a prompt without touching the draft's selection. The reset forces a load
// even when the row is already current, so the fields take the stored text and unsaved edits are
// replaced.
void GenerationSystemPromptOverlay::focusPrompt(const QUuid& id) {
  assertMainThread();
  m_focusedPromptID = id;
  m_loadedPromptID.reset();
  loadCurrentPromptIntoEditor();
  settle();
}

// Picks the starting focus: the draft's selection if the store still has it, otherwise the first
// match. With neither, the focus stays as it is and the load shows whatever currentPrompt()
// yields, or clears the fields.
void GenerationSystemPromptOverlay::syncFocusFromDraft() {
  const std::optional<QUuid> selected = draftSelection();
  if (selected && m_store && findPrompt(m_store->prompts(), *selected)) {
    m_focusedPromptID = selected;
    m_loadedPromptID.reset();
  } else if (const QList<SystemPrompt> filtered = filteredPrompts(); !filtered.isEmpty()) {
    m_focusedPromptID = filtered.first().id;
    m_loadedPromptID.reset();
  }
  loadCurrentPromptIntoEditor();
}

// Keeps the focus on a prompt the list shows. If B has the focus and the new search matches only
// A, the focus moves to A and its text is loaded; if B still matches, nothing changes and the
// edits survive.
void GenerationSystemPromptOverlay::reconcileFocusAfterSearch() {
  const QList<SystemPrompt> filtered = filteredPrompts();
  // With no match the focus is dropped but the fields are left alone. currentPrompt() may now fall
  // back to the draft's selection, and settle() loads the editor afterwards if that changed the
  // current prompt.
  if (filtered.isEmpty()) {
    m_focusedPromptID.reset();
    m_loadedPromptID.reset();
    return;
  }
  if (m_focusedPromptID && promptIDs(filtered).contains(*m_focusedPromptID)) return;
  m_focusedPromptID = filtered.first().id;
  m_loadedPromptID.reset();
  loadCurrentPromptIntoEditor();
}

void GenerationSystemPromptOverlay::reconcileFocusAfterStoreChange() {
  // The focused prompt survived the change, so its loaded text and any edits stay: the load
  // returns early while m_loadedPromptID matches.
  if (m_focusedPromptID && m_store && findPrompt(m_store->prompts(), *m_focusedPromptID)) {
    loadCurrentPromptIntoEditor();
    return;
  }
  const QList<SystemPrompt> filtered = filteredPrompts();
  // The focused prompt is gone, so the first match takes over. The loaded id needs no reset here,
  // because a different prompt never matches it.
  m_focusedPromptID = filtered.isEmpty() ? std::nullopt : std::optional(filtered.first().id);
  loadCurrentPromptIntoEditor();
}

// Compares the present state with the last settled one and runs only the reactions whose input
// changed. The order matters: search and store may both move the focus, and the current prompt is
// checked last, on the focus they leave. Rendering follows even when nothing differed, because a
// prompt's text may have changed under the same id.
void GenerationSystemPromptOverlay::settle() {
  // An action that changes the store reaches here from the store's signal before it has finished; the reactions
  // run once, on the state the action leaves.
  if (m_settling || !m_store) return;
  m_settling = true;
  if (m_searchText != m_settledSearch) {
    m_settledSearch = m_searchText;
    reconcileFocusAfterSearch();
  }
  const QList<QUuid> storeIDs = promptIDs(m_store->prompts());
  // Only ids and their order are compared, so adding, removing or reordering prompts counts here,
  // while a renamed or edited prompt does not and leaves the focus alone.
  if (storeIDs != m_settledStoreIDs) {
    m_settledStoreIDs = storeIDs;
    reconcileFocusAfterStoreChange();
  }
  const std::optional<SystemPrompt> current = currentPrompt();
  const std::optional<QUuid> currentID = current ? std::optional(current->id) : std::nullopt;
  // Catches changes the two steps above do not see, such as a new draft selection while nothing
  // has the focus.
  if (currentID != m_settledCurrentID) {
    m_settledCurrentID = currentID;
    loadCurrentPromptIntoEditor();
  }
  m_settling = false;
  render();
}

// ---- Actions --------------------------------------------------------------------------------------------------

void GenerationSystemPromptOverlay::setSearchText(const QString& text) {
  assertMainThread();
  m_searchText = text;
  settle();
}

// The edit setters refresh only the pane. The list shows stored names and stays unchanged until a
// save, so typing does not rebuild its rows.
void GenerationSystemPromptOverlay::setEditName(const QString& text) {
  m_editName = text;
  renderPane();
}

void GenerationSystemPromptOverlay::setEditCategory(const QString& text) {
  m_editCategory = text;
  renderPane();
}

void GenerationSystemPromptOverlay::setEditBody(const QString& text) {
  m_editBody = text;
  renderPane();
}

// Changes the draft by taking a copy, setting the id and handing the copy back; the assignment
// alone would have no effect. If another draft has become active meanwhile, nothing is written, so
// a choice made here cannot land on the wrong draft.
void GenerationSystemPromptOverlay::writeDraftSelection(const std::optional<QUuid>& id) {
  if (!m_generation) return;
  std::optional<PromptDraft> draft = m_generation->activeGenerationDraft();
  if (!draft || draft->id != m_draftID) return;
  draft->selectedSystemPromptID = id;
  m_generation->setActiveGenerationDraft(draft);
}

// Clears the focus and the fields before writing the empty selection. The dismiss callback comes
// last, here and in usePrompt(), so no member is touched after it whatever it does with the
// overlay.
void GenerationSystemPromptOverlay::selectNoPrompt() {
  assertMainThread();
  m_focusedPromptID.reset();
  m_loadedPromptID.reset();
  m_editName.clear();
  m_editCategory = SystemPrompt::kDefaultCategory;
  m_editBody.clear();
  writeDraftSelection(std::nullopt);
  if (m_onDismiss) m_onDismiss();
}

void GenerationSystemPromptOverlay::createPrompt() {
  assertMainThread();
  if (!m_store) return;
  // Raised before create() because the store's signal would otherwise run settle() with the old
  // search and focus still in place. Every way out must lower it again, including the failure
  // below, or settle() would stop reacting for good.
  m_settling = true;
  const std::optional<SystemPrompt> created =
      m_store->create(QStringLiteral("New System Prompt"), QString(), SystemPrompt::kDefaultCategory);
  if (!created) {
    m_settling = false;
    return;
  }
  // An old search could hide the new prompt, and reconcileFocusAfterSearch() would then move the
  // focus off it.
  m_searchText.clear();
  // The new prompt gets the focus only; the draft keeps its selection until the user chooses Use.
  // duplicatePrompt() differs and selects its copy at once.
  m_focusedPromptID = created->id;
  m_loadedPromptID.reset();
  loadCurrentPromptIntoEditor();
  m_settling = false;
  settle();
}

void GenerationSystemPromptOverlay::savePrompt() {
  assertMainThread();
  const std::optional<SystemPrompt> prompt = currentPrompt();
  if (!prompt || !canSave() || !m_store) return;
  m_settling = true;
  // Starting from the stored prompt keeps its id and every field the editor does not show.
  SystemPrompt edited = *prompt;
  edited.name = m_editName;
  edited.prompt = m_editBody;
  edited.category = m_editCategory;
  m_store->update(edited);
  // The id is unchanged by a save, so only this reset makes the load below read back what the
  // store now holds.
  m_loadedPromptID.reset();
  loadCurrentPromptIntoEditor();
  m_settling = false;
  // The ids did not change either, so here settle() serves mainly to render, which brings the new
  // name and category into the list.
  settle();
}

// Copies the stored values straight into the fields. Focus, search and store stay as they were, so
// rendering is enough and settle() is not needed.
void GenerationSystemPromptOverlay::revertEdits(const SystemPrompt& prompt) {
  assertMainThread();
  m_loadedPromptID = prompt.id;
  m_editName = prompt.name;
  m_editCategory = prompt.category;
  m_editBody = prompt.prompt;
  render();
}

// Duplicates by id, so the copy is made from the stored prompt and not from unsaved text in the
// fields. A failed copy leaves search, focus and draft untouched.
void GenerationSystemPromptOverlay::duplicatePrompt(const QUuid& id) {
  assertMainThread();
  if (!m_store) return;
  m_settling = true;
  const std::optional<SystemPrompt> copy = m_store->duplicate(id);
  if (!copy) {
    m_settling = false;
    return;
  }
  m_searchText.clear();
  m_focusedPromptID = copy->id;
  m_loadedPromptID.reset();
  loadCurrentPromptIntoEditor();
  // Written while m_settling is still raised, so a draft signal arriving now is ignored and the
  // single settle() below handles store, search and selection together.
  writeDraftSelection(copy->id);
  m_settling = false;
  settle();
}

void GenerationSystemPromptOverlay::usePrompt(const SystemPrompt& prompt) {
  assertMainThread();
  // Pending edits are saved before the prompt is selected. When the name is blank canSave() is
  // false, so the edits are not stored and the prompt is selected with its stored text.
  if (canSave()) savePrompt();
  writeDraftSelection(prompt.id);
  if (m_onDismiss) m_onDismiss();
}

// ---- Views ----------------------------------------------------------------------------------------------------

void GenerationSystemPromptOverlay::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(12);

  auto* searchRow = new QWidget(this);
  searchRow->setFixedHeight(30);
  searchRow->setObjectName(QStringLiteral("generation-system-prompt-search-row"));
  searchRow->setAttribute(Qt::WA_StyledBackground);
  // The name selector limits the rule to the row itself. A sheet without one would also apply to
  // the children and draw the border around the icon and the field.
  searchRow->setStyleSheet(QStringLiteral("#generation-system-prompt-search-row { background: %1; border: 0.5px solid "
                                          "%2; border-radius: 5px; }")
                               .arg(wellColor().name(), Palette::withOpacity(hairline(), 0.3).name(QColor::HexArgb)));
  auto* searchLayout = new QHBoxLayout(searchRow);
  searchLayout->setContentsMargins(8, 0, 8, 0);
  searchLayout->setSpacing(8);
  auto* magnifier = makeLabel(QString(), kPromptsGlyph, mutedText(), searchRow);
  magnifier->setPixmap([] {
    QPixmap pixmap(22, 22);
    // 22 device pixels at a ratio of 2 make an 11 × 11 icon that stays sharp on dense screens. The
    // ratio is set before painting, so the painter works in logical units and the 11 × 11
    // rectangle fills the pixmap.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    SymbolImage::draw(painter, QStringLiteral("magnifyingglass"), QRectF(0, 0, 11, 11), mutedText());
    return pixmap;
  }());
  searchLayout->addWidget(magnifier);
  m_search = new QLineEdit(searchRow);
  m_search->setObjectName(QStringLiteral("generation-system-prompt-search"));
  m_search->setPlaceholderText(tr("Search System Prompts"));
  // A placeholder is only a description on the accessibility bus: the field is named as it reads.
  m_search->setAccessibleName(tr("Search System Prompts"));
  m_search->setFrame(false);
  m_search->setFont(kPromptsFieldText.font());
  m_search->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(primaryText().name()));
  // textEdited fires for typing but not for setText(), so render() can write the search text back
  // without starting another search.
  connect(m_search, &QLineEdit::textEdited, this, &GenerationSystemPromptOverlay::setSearchText);
  searchLayout->addWidget(m_search, 1);
  outer->addWidget(searchRow);

  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Palette::withOpacity(hairline(), 0.32));
  divider->setPalette(dividerPalette);
  outer->addWidget(divider);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(12);
  columns->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(columns);

  auto* listColumn = new QWidget(this);
  listColumn->setObjectName(QStringLiteral("generation-system-prompt-list"));
  listColumn->setFixedWidth(210);
  listColumn->setAttribute(Qt::WA_StyledBackground);
  listColumn->setStyleSheet(QStringLiteral("#generation-system-prompt-list { background: %1; border-radius: 8px; }")
                                .arg(deepestGround().name()));
  m_listLayout = new QVBoxLayout(listColumn);
  m_listLayout->setContentsMargins(4, 4, 4, 4);
  m_listLayout->setSpacing(0);
  m_listRows = new QWidget(listColumn);
  // The constructor installs the layout on m_listRows. renderList() casts it back to QVBoxLayout
  // without a check, so it has to stay of this type.
  new QVBoxLayout(m_listRows);
  m_listRows->layout()->setContentsMargins(0, 0, 0, 0);
  m_listRows->layout()->setSpacing(4);
  m_listLayout->addWidget(m_listRows);
  // The stretch takes the spare height, which holds the divider and the create button at the foot
  // of the column.
  m_listLayout->addStretch(1);
  auto* listDivider = new QWidget(listColumn);
  listDivider->setFixedHeight(1);
  listDivider->setAutoFillBackground(true);
  QPalette listDividerPalette = listDivider->palette();
  listDividerPalette.setColor(QPalette::Window, Palette::withOpacity(primaryText(), 0.06));
  listDivider->setPalette(listDividerPalette);
  m_listLayout->addWidget(listDivider);
  m_listLayout->addSpacing(2);
  auto* create = new CreatePromptButton(listColumn);
  create->setObjectName(QStringLiteral("generation-system-prompt-create"));
  connect(create, &QAbstractButton::clicked, this, &GenerationSystemPromptOverlay::createPrompt);
  m_listLayout->addWidget(create);
  columns->addWidget(listColumn, 0);

  auto* right = new QWidget(this);
  right->setFixedWidth(278);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  columns->addWidget(right, 0, Qt::AlignTop);

  // The editor pane.
  m_pane = new QWidget(right);
  m_pane->setObjectName(QStringLiteral("generation-system-prompt-pane"));
  auto* pane = new QVBoxLayout(m_pane);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(tr("System Prompt"), kPromptsPaneTitle, primaryText(), m_pane));
  m_unsavedBadge = makeLabel(QStringLiteral("● ") + tr("Unsaved"), kPromptsDetailStrong, violet(), m_pane);
  m_unsavedBadge->setObjectName(QStringLiteral("generation-system-prompt-unsaved"));
  header->addWidget(m_unsavedBadge);
  header->addStretch(1);
  auto* duplicate = new VornFoundation::ActionButton(
      promptButtonOptions(QString(), VornFoundation::ActionButtonRole::ghost, QStringLiteral("plus.square.on.square"),
                    QStringLiteral("generation-system-prompt-duplicate"), [this] {
                      // The buttons outlive many changes of prompt, so each action asks for the
                      // current one when clicked instead of capturing it here.
                      if (const std::optional<SystemPrompt> prompt = currentPrompt()) duplicatePrompt(prompt->id);
                    }),
      m_pane);
  duplicate->setToolTip(tr("Duplicate"));
  duplicate->setAccessibleName(tr("Duplicate"));
  header->addWidget(duplicate);
  pane->addLayout(header);
  auto* paneDivider = new QWidget(m_pane);
  paneDivider->setFixedHeight(1);
  paneDivider->setAutoFillBackground(true);
  paneDivider->setPalette(listDividerPalette);
  pane->addWidget(paneDivider);
  m_name = new QLineEdit(m_pane);
  m_name->setObjectName(QStringLiteral("generation-system-prompt-edit-name"));
  m_name->setPlaceholderText(tr("Name"));
  m_name->setAccessibleName(tr("Name"));
  m_name->setFixedHeight(30);
  styleField(m_name, kPromptsNameText, 0.24);
  connect(m_name, &QLineEdit::textEdited, this, &GenerationSystemPromptOverlay::setEditName);
  pane->addWidget(m_name);
  m_category = new QLineEdit(m_pane);
  m_category->setObjectName(QStringLiteral("generation-system-prompt-edit-category"));
  m_category->setPlaceholderText(tr("Category"));
  m_category->setAccessibleName(tr("Category"));
  m_category->setFixedHeight(30);
  styleField(m_category, kPromptsFieldText, 0.24);
  connect(m_category, &QLineEdit::textEdited, this, &GenerationSystemPromptOverlay::setEditCategory);
  pane->addWidget(m_category);
  m_body = new QPlainTextEdit(m_pane);
  m_body->setObjectName(QStringLiteral("generation-system-prompt-edit-body"));
  m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the buttons instead of inserting a tab character, so the keyboard can leave
  // the editor.
  m_body->setTabChangesFocus(true);
  m_body->setAccessibleName(tr("Prompt"));
  m_body->setMinimumHeight(146);
  m_body->setMaximumHeight(180);
  m_body->setFont(kPromptsSmallText.font());
  m_body->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 0.5px solid %3; "
                                       "border-radius: 5px; padding: 4px; }")
                            .arg(wellColor().name(), primaryText().name(),
                                 Palette::withOpacity(hairline(), 0.24).name(QColor::HexArgb)));
  // QPlainTextEdit has no signal for user edits alone, so this one also fires when renderPane()
  // sets the text. The comparison stops that echo, because the text then already equals
  // m_editBody.
  connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
    if (m_body->toPlainText() != m_editBody) setEditBody(m_body->toPlainText());
  });
  pane->addWidget(m_body);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  m_use = new VornFoundation::ActionButton(
      promptButtonOptions(tr("Use"), VornFoundation::ActionButtonRole::primary, QStringLiteral("checkmark.circle"),
                    QStringLiteral("generation-system-prompt-use"),
                    [this] {
                      // The local copy stays alive through usePrompt(), so the reference it
                      // receives holds even after savePrompt() has changed the store.
                      if (const std::optional<SystemPrompt> prompt = currentPrompt()) usePrompt(*prompt);
                    }),
      m_pane);
  m_save = new VornFoundation::ActionButton(
      promptButtonOptions(tr("Save"), VornFoundation::ActionButtonRole::secondary, std::nullopt,
                    QStringLiteral("generation-system-prompt-save"), [this] { savePrompt(); }),
      m_pane);
  m_revert = new VornFoundation::ActionButton(
      promptButtonOptions(tr("Revert"), VornFoundation::ActionButtonRole::ghost, std::nullopt,
                    QStringLiteral("generation-system-prompt-revert"),
                    [this] {
                      if (const std::optional<SystemPrompt> prompt = currentPrompt()) revertEdits(*prompt);
                    }),
      m_pane);
  actions->addWidget(m_use);
  actions->addWidget(m_save);
  actions->addWidget(m_revert);
  actions->addStretch(1);
  pane->addLayout(actions);
  rightLayout->addWidget(m_pane);

  // The empty state.
  m_emptyPane = new QWidget(right);
  m_emptyPane->setObjectName(QStringLiteral("generation-system-prompt-empty"));
  auto* empty = new QVBoxLayout(m_emptyPane);
  empty->setContentsMargins(0, 0, 0, 0);
  empty->setSpacing(12);
  empty->addWidget(makeLabel(tr("No system prompt selected"), kPromptsPaneTitle, primaryText(), m_emptyPane));
  QLabel* description = makeLabel(tr("Create a reusable system prompt preset to guide future generations."),
                                  kPromptsSmallText, mutedText(), m_emptyPane);
  description->setWordWrap(true);
  empty->addWidget(description);
  auto* emptyCreate = new VornFoundation::ActionButton(
      promptButtonOptions(QStringLiteral("Create System Prompt"), VornFoundation::ActionButtonRole::primary,
                    QStringLiteral("plus"), QStringLiteral("generation-system-prompt-empty-create"),
                    [this] { createPrompt(); }),
      m_emptyPane);
  empty->addWidget(emptyCreate, 0, Qt::AlignLeft);
  empty->addStretch(1);
  rightLayout->addWidget(m_emptyPane);
  rightLayout->addStretch(1);
}

void GenerationSystemPromptOverlay::render() {
  // Needed when code changes the search, as createPrompt() does by clearing it. The comparison
  // matters while typing, since setText() would move the cursor to the end.
  if (m_search && m_search->text() != m_searchText) m_search->setText(m_searchText);
  renderList();
  renderPane();
}

// Rebuilds all rows from the store, the search and the draft. No pointer to a row may be kept
// across calls.
void GenerationSystemPromptOverlay::renderList() {
  if (!m_store) return;
  // Old rows go after the event that may have come from one of them.
  for (QWidget* row : m_listRows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Deletion waits for the event loop, so the old rows are hidden at once; otherwise they would
    // be laid out together with the new ones.
    row->hide();
    row->deleteLater();
  }
  auto* layout = static_cast<QVBoxLayout*>(m_listRows->layout());
  const std::optional<QUuid> selected = draftSelection();
  const std::optional<SystemPrompt> current = currentPrompt();
  // This row is never marked current: picking it closes the picker instead of opening the prompt
  // in the editor. It counts as selected whenever the draft has no selection.
  auto* none = new PromptListRow(tr("No System Prompt"), tr("Use only the draft prompt"),
                                 !selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"), !selected,
                                 false, true, m_listRows);
  VornFoundation::setAccessibility(none, QStringLiteral("generation-system-prompt-none"), tr("No System Prompt"));
  connect(none, &QAbstractButton::clicked, this, &GenerationSystemPromptOverlay::selectNoPrompt);
  layout->addWidget(none);
  const QList<SystemPrompt> filtered = filteredPrompts();
  if (filtered.isEmpty()) {
    // An empty result has two causes, and the text tells them apart: prompts exist but the search
    // matches none, or there are none at all.
    const bool hasAny = !m_store->prompts().isEmpty();
    auto* emptyList = new QWidget(m_listRows);
    emptyList->setObjectName(QStringLiteral("generation-system-prompt-list-empty"));
    auto* emptyLayout = new QVBoxLayout(emptyList);
    emptyLayout->setContentsMargins(8, 8, 8, 8);
    emptyLayout->setSpacing(1);
    emptyLayout->addWidget(
        makeLabel(hasAny ? tr("No matches") : tr("No system prompts yet"), kPromptsTitle, primaryText(), emptyList));
    QLabel* subtitle = makeLabel(hasAny ? tr("Try a different search.") : tr("Create a reusable preset below."),
                                 kPromptsDetail, mutedText(), emptyList);
    subtitle->setWordWrap(true);
    emptyLayout->addWidget(subtitle);
    layout->addWidget(emptyList);
    return;
  }
  auto* scroll = new QScrollArea(m_listRows);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* rows = new QWidget(scroll);
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 1, 0, 1);
  rowsLayout->setSpacing(1);
  for (const SystemPrompt& prompt : filtered) {
    // Comparing an empty optional with an id gives false, so no saved prompt is marked when the
    // draft has no selection.
    const bool isSelected = selected == prompt.id;
    const bool isCurrent = current && current->id == prompt.id;
    // Selected wins over Focused in the spoken value, while the painted fill favours the current
    // row; a row that is both still shows the check.
    const QString value = isSelected  ? QStringLiteral("Selected")
                          : isCurrent ? QStringLiteral("Focused")
                                      : QStringLiteral("Not selected");
    auto* row = new PromptListRow(prompt.name, prompt.category, value, isSelected, isCurrent, false, rows);
    VornFoundation::setAccessibility(
        row, QStringLiteral("generation-system-prompt-row-") + VornFoundation::accessibilitySlug(prompt.name),
        prompt.name);
    // The id is copied for the lambda because the prompt belongs to a local list that is gone by
    // the time of a click.
    const QUuid id = prompt.id;
    connect(row, &QAbstractButton::clicked, this, [this, id] { focusPrompt(id); });
    rowsLayout->addWidget(row);
  }
  rowsLayout->addStretch(1);
  scroll->setWidget(rows);
  // The area is as high as its rows up to 300. A row takes 40 pixels, with 1 between rows and 1 at
  // each end: three rows need 124, seven need 288, and eight would need 329 and scroll instead.
  scroll->setFixedHeight(std::min(300, rows->sizeHint().height()));
  layout->addWidget(scroll);
}

// Runs on each keystroke as well as from render(), so it writes only what differs.
void GenerationSystemPromptOverlay::renderPane() {
  const bool hasPrompt = currentPrompt().has_value();
  m_pane->setVisible(hasPrompt);
  m_emptyPane->setVisible(!hasPrompt);
  // While the user types, field and state already agree and no text is set. Setting it anyway
  // would move the cursor to the end, and in the body it would also clear the undo history.
  if (m_name->text() != m_editName) m_name->setText(m_editName);
  if (m_category->text() != m_editCategory) m_category->setText(m_editCategory);
  if (m_body->toPlainText() != m_editBody) m_body->setPlainText(m_editBody);
  m_unsavedBadge->setVisible(hasUnsavedChanges());
  m_save->setEnabled(canSave());
  // Revert follows the changes alone, not canSave(): with the name blanked out, Save is disabled
  // but the old name can still be brought back.
  m_revert->setEnabled(hasUnsavedChanges());
}

}  // namespace vorn
