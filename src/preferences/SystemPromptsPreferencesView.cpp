/*
 * Builds a list column and a detail stack and keeps both in step with the store and the selected
 * id. Row clicks, add, duplicate and delete all end in setSelectedID, which loads the stored
 * prompt into the fields, rebuilds the rows and refreshes the detail side. A change in the store
 * rebuilds the rows and the button states but leaves the fields alone, so typed text survives it.
 * Rows are thrown away and made again on each rebuild, so m_selectedID holds the selection and the
 * list widget merely shows it.
 */
#include "preferences/SystemPromptsPreferencesView.h"

#include "design/SymbolImage.h"
#include "design/foundation/DarkLook.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/SystemPromptsStore.h"
#include "platform/MainThread.h"
#include "preferences/PreferencesLook.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorn {
namespace {

// A borderless symbol-only button of the list's toolbar, its symbol framed at 24 × 24. It shows no text, so a screen
// reader names it by what it does rather than by its symbol.
class PromptToolbarButton : public QAbstractButton {
 public:
  PromptToolbarButton(const QString& symbol, const QString& name, const QString& identifier, QWidget* parent = nullptr)
      : QAbstractButton(parent), m_symbol(symbol) {
    setObjectName(identifier);
    setAccessibleName(name);
    setFixedSize(24, 24);
    // Reachable by Tab, but a click does not take the keyboard focus away from the field or list
    // that has it.
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  // QAbstractButton draws nothing of its own, so the pressed and disabled looks are made here:
  // secondary colour while held down, 30% opacity while disabled. The 14 × 14 symbol is centred, 5
  // pixels from each edge of the 24 × 24 button.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isEnabled() ? Palette::textPrimary() : Palette::withOpacity(Palette::textPrimary(), 0.3);
    SymbolImage::draw(painter, m_symbol, QRectF(5, 5, 14, 14), isDown() ? Palette::textSecondary() : color);
  }

 private:
  QString m_symbol;
};

// One list row: the name, then the category in small secondary text, each on one line.
class PromptRowView : public QWidget {
 public:
  explicit PromptRowView(const SystemPrompt& prompt, QWidget* parent = nullptr) : QWidget(parent) {
    // The mouse passes through to the list underneath, which does the selecting.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto* name = PreferencesLook::label(prompt.name, VornTypography::system13, Palette::textPrimary());
    auto* category = PreferencesLook::label(prompt.category, VornTypography::system10, Palette::textSecondary());
    for (QLabel* label : {name, category}) {
      // A name may hold line breaks, so the text is cut at the first one and then elided at 160
      // pixels. That fits the 180-pixel column less the row's 8-pixel margins, which leave 164.
      label->setWordWrap(false);
      label->setText(
          label->fontMetrics().elidedText(label->text().section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, 160));
      layout->addWidget(label);
    }
  }
};

QLabel* caption(const QString& text) {
  QFont font = VornTypography::system10Semibold.font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  auto* label = PreferencesLook::label(text, VornTypography::system10Semibold, Palette::textSecondary());
  // Set after the label is built, so the letter-spaced font replaces the one the label came with.
  label->setFont(font);
  return label;
}

// The control becomes a child of the group, so the caller places the returned group in its layout
// and not the control itself.
QWidget* labelledGroup(const QString& title, QWidget* control) {
  auto* group = new QWidget;
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(caption(title));
  layout->addWidget(control);
  return group;
}

QFrame* divider(QFrame::Shape shape) {
  auto* line = new QFrame;
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Plain);
  QPalette palette = line->palette();
  // A Plain frame draws its line in the WindowText colour, so the divider is tinted through its
  // palette.
  palette.setColor(QPalette::WindowText, Palette::withOpacity(Palette::border(), 0.6));
  line->setPalette(palette);
  return line;
}

}  // namespace

SystemPromptsPreferencesView::SystemPromptsPreferencesView(SystemPromptsStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.systemPrompts"));
  setFixedSize(600, 400);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildList());
  layout->addWidget(divider(QFrame::VLine));
  m_detail = new QStackedWidget;
  m_emptyState = buildEmptyState();
  m_editor = buildEditor();
  m_detail->addWidget(m_emptyState);
  m_detail->addWidget(m_editor);
  layout->addWidget(m_detail, 1);

  // The list follows the store; the fields only change when they are loaded.
  connect(&m_store, &SystemPromptsStore::promptsChanged, this, [this] {
    rebuildRows();
    // Needed although the fields did not change: the stored prompt they are compared with may
    // have. When the change came from a save, the two now match and this turns Save off.
    refreshDetail();
  });
  // Changing this text already runs refreshDetail, which touches the toolbar buttons, the stack
  // and Save, so it has to come after both columns are built. Nothing is selected yet; choosing a
  // prompt overwrites the text.
  m_category->setText(SystemPrompt::kDefaultCategory);
  rebuildRows();
  refreshDetail();
}

QWidget* SystemPromptsPreferencesView::buildList() {
  auto* column = new QWidget;
  column->setFixedWidth(180);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_search = new QLineEdit;
  m_search->setObjectName(QStringLiteral("preferences.systemPrompts.search"));
  m_search->setPlaceholderText(QStringLiteral("Search System Prompts"));
  m_search->setAccessibleName(m_search->placeholderText());
  m_search->setClearButtonEnabled(true);
  auto* searchBox = new QWidget;
  auto* searchLayout = new QVBoxLayout(searchBox);
  searchLayout->setContentsMargins(8, 8, 8, 8);
  searchLayout->addWidget(m_search);
  layout->addWidget(searchBox);
  // Refilters the rows without touching m_selectedID or the editor. rebuildRows uses m_list, which
  // is created just below; the connection may come first because the search text does not change
  // while the column is being built.
  connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildRows(); });

  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("preferences.systemPrompts.list"));
  m_list->setAccessibleName(QStringLiteral("System prompts"));
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(m_list, 1);
  // Runs for the user's clicks and arrow keys. rebuildRows blocks the list's signals, so refilling
  // the rows does not come back through here.
  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.isEmpty()) return;  // the search hid the row; the selection stays
    setSelectedID(QUuid(chosen.first()->data(Qt::UserRole).toString()));
  });

  layout->addWidget(divider(QFrame::HLine));
  auto* toolbar = new QWidget;
  toolbar->setFixedHeight(32);
  auto* tools = new QHBoxLayout(toolbar);
  tools->setContentsMargins(6, 0, 6, 0);
  tools->setSpacing(2);
  auto* add = new PromptToolbarButton(QStringLiteral("plus"), QStringLiteral("Add prompt"),
                                      QStringLiteral("preferences.systemPrompts.add"));
  auto* remove = new PromptToolbarButton(QStringLiteral("minus"), QStringLiteral("Delete prompt"),
                                         QStringLiteral("preferences.systemPrompts.delete"));
  auto* duplicate = new PromptToolbarButton(QStringLiteral("plus.square.on.square"), QStringLiteral("Duplicate prompt"),
                                            QStringLiteral("preferences.systemPrompts.duplicate"));
  connect(add, &QAbstractButton::clicked, this, [this] { addPrompt(); });
  connect(remove, &QAbstractButton::clicked, this, [this] { deleteSelected(); });
  connect(duplicate, &QAbstractButton::clicked, this, [this] { duplicateSelected(); });
  tools->addWidget(add);
  tools->addWidget(remove);
  tools->addWidget(duplicate);
  tools->addStretch(1);
  m_deleteButton = remove;
  m_duplicateButton = duplicate;
  layout->addWidget(toolbar);
  return column;
}

QWidget* SystemPromptsPreferencesView::buildEmptyState() {
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("preferences.systemPrompts.empty"));
  auto* layout = new QVBoxLayout(empty);
  layout->setSpacing(8);
  layout->addStretch(1);
  auto* symbol = new QLabel;
  // The pixmap has the screen's real pixels while the painter keeps working in logical ones: at a
  // ratio of 2 it is 80 × 80 pixels, drawn on as 40 × 40.
  QPixmap picture(QSize(40, 40) * devicePixelRatioF());
  picture.setDevicePixelRatio(devicePixelRatioF());
  picture.fill(Qt::transparent);
  {
    // The enclosing braces end the painter before the label takes the pixmap.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolImage::draw(painter, QStringLiteral("text.bubble"), QRectF(4, 4, 32, 32), Palette::textSecondary());
  }
  symbol->setPixmap(picture);
  layout->addWidget(symbol, 0, Qt::AlignHCenter);
  layout->addWidget(
      PreferencesLook::label(QStringLiteral("No Prompt Selected"), VornTypography::system17, Palette::textPrimary()), 0,
      Qt::AlignHCenter);
  layout->addWidget(PreferencesLook::label(QStringLiteral("Select a prompt or click + to create one."),
                                           VornTypography::system12, Palette::textSecondary()),
                    0, Qt::AlignHCenter);
  layout->addStretch(1);
  return empty;
}

QWidget* SystemPromptsPreferencesView::buildEditor() {
  auto* editor = new QWidget;
  editor->setObjectName(QStringLiteral("preferences.systemPrompts.editor"));
  auto* layout = new QVBoxLayout(editor);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  m_name = new QLineEdit;
  m_name->setObjectName(QStringLiteral("preferences.systemPrompts.name"));
  m_name->setPlaceholderText(QStringLiteral("Prompt name"));
  m_category = new QLineEdit;
  m_category->setObjectName(QStringLiteral("preferences.systemPrompts.category"));
  m_category->setPlaceholderText(QStringLiteral("Category"));
  m_prompt = new QPlainTextEdit;
  m_prompt->setObjectName(QStringLiteral("preferences.systemPrompts.prompt"));
  // A screen reader names the fields as their groups are titled.
  m_name->setAccessibleName(QStringLiteral("Name"));
  m_category->setAccessibleName(QStringLiteral("Category"));
  m_prompt->setAccessibleName(QStringLiteral("Prompt"));
  m_prompt->setFont(VornTypography::system12.font());
  // Tab moves on to the next control instead of typing a tab character, so the keyboard can leave
  // the text.
  m_prompt->setTabChangesFocus(true);
  // A style sheet for the rounded hairline replaces the drawn background, so the editor names its own.
  const QPalette look = VornFoundation::darkPalette();
  m_prompt->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; "
                                         "border: 0.5px solid rgba(237, 232, 224, 26); border-radius: 6px; }")
                              .arg(look.color(QPalette::Base).name(), look.color(QPalette::Text).name()));
  layout->addWidget(labelledGroup(QStringLiteral("NAME"), m_name));
  layout->addWidget(labelledGroup(QStringLiteral("CATEGORY"), m_category));
  auto* promptGroup = labelledGroup(QStringLiteral("PROMPT"), m_prompt);
  // The stretch gives the prompt text all the height the other groups leave over.
  layout->addWidget(promptGroup, 1);

  m_save = new QPushButton(QStringLiteral("Save"));
  m_save->setObjectName(QStringLiteral("preferences.systemPrompts.save"));
  // Inside a dialog, an auto-default button would be pressed by Return in one of the line edits.
  m_save->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_save);
  layout->addLayout(buttons);

  connect(m_save, &QPushButton::clicked, this, [this] { saveSelected(); });
  // A shortcut of its own rather than the button's, which would press the button only after its animation.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), editor);
  // Answers wherever the focus is in the window, the list and the search field included. As a
  // child of the editor it rests while the empty state is shown.
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] {
    // The same test that enables Save, so Ctrl+S on unchanged fields writes nothing to the store.
    if (hasUnsavedChanges()) saveSelected();
  });
  // Each edit is compared with the stored prompt again, so typing a change and then undoing it by
  // hand turns Save off.
  connect(m_name, &QLineEdit::textChanged, this, [this] { refreshDetail(); });
  connect(m_category, &QLineEdit::textChanged, this, [this] { refreshDetail(); });
  connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] { refreshDetail(); });
  return editor;
}

// Looks the id up in the store on each call and returns a copy, so callers hold nothing that a
// store change could invalidate. The result is empty both when nothing is chosen and when the
// chosen id is no longer in the store.
std::optional<SystemPrompt> SystemPromptsPreferencesView::selectedPrompt() const {
  if (!m_selectedID) return std::nullopt;
  for (const SystemPrompt& prompt : m_store.prompts()) {
    if (prompt.id == *m_selectedID) return prompt;
  }
  return std::nullopt;
}

QString SystemPromptsPreferencesView::editName() const { return m_name->text(); }
QString SystemPromptsPreferencesView::editCategory() const { return m_category->text(); }
QString SystemPromptsPreferencesView::editPrompt() const { return m_prompt->toPlainText(); }

// An exact comparison without trimming: one trailing space counts as a change. Without a selected
// prompt the answer is false, whatever the fields hold.
bool SystemPromptsPreferencesView::hasUnsavedChanges() const {
  const std::optional<SystemPrompt> prompt = selectedPrompt();
  if (!prompt) return false;
  return editName() != prompt->name || editCategory() != prompt->category || editPrompt() != prompt->prompt;
}

void SystemPromptsPreferencesView::setSearchText(const QString& text) { m_search->setText(text); }

void SystemPromptsPreferencesView::setSelectedID(std::optional<QUuid> id) {
  // Choosing the current prompt again must not reload it, since that would throw away its unsaved
  // edits.
  if (m_selectedID == id) return;
  // Set before loading, because loadSelectedPrompt finds the prompt through this id.
  m_selectedID = id;
  // Unsaved edits of the previous prompt are dropped.
  loadSelectedPrompt();
  rebuildRows();
  // While the fields were loading, each one that changed ran refreshDetail with the others still
  // holding the previous prompt's text. This last call works from the complete set.
  refreshDetail();
}

void SystemPromptsPreferencesView::loadSelectedPrompt() {
  const std::optional<SystemPrompt> prompt = selectedPrompt();
  // The old text stays in the fields, out of sight, because refreshDetail puts the empty state in
  // front when there is no prompt.
  if (!prompt) return;
  m_name->setText(prompt->name);
  m_category->setText(prompt->category);
  m_prompt->setPlainText(prompt->prompt);
}

void SystemPromptsPreferencesView::addPrompt() {
  const std::optional<SystemPrompt> prompt =
      m_store.create(QStringLiteral("New Prompt"), QString(), SystemPrompt::kDefaultCategory);
  // If the store made no prompt, the selection and the fields stay as they are. A new prompt opens
  // in the editor even when the current search hides its row.
  if (prompt) setSelectedID(prompt->id);
}

void SystemPromptsPreferencesView::deleteSelected() {
  if (!m_selectedID) return;
  // A prompt that could not be removed stays listed, and stays chosen.
  if (!m_store.remove(*m_selectedID)) return;
  // The first of the whole list, even when the search hides it.
  const QList<SystemPrompt>& prompts = m_store.prompts();
  // Until this line m_selectedID still names the removed prompt, so a refresh triggered during the
  // removal finds no prompt and shows the empty state. With the list now empty, the selection
  // becomes empty too.
  setSelectedID(prompts.isEmpty() ? std::nullopt : std::optional<QUuid>(prompts.first().id));
  refreshDetail();
}

void SystemPromptsPreferencesView::duplicateSelected() {
  if (!m_selectedID) return;
  // The store gets just the id, so the copy is made from the saved prompt and not from text typed
  // since. Selecting the copy then drops that text.
  if (const std::optional<SystemPrompt> copy = m_store.duplicate(*m_selectedID)) setSelectedID(copy->id);
}

void SystemPromptsPreferencesView::saveSelected() {
  const std::optional<SystemPrompt> prompt = selectedPrompt();
  if (!prompt) return;
  // The values follow the member order of SystemPrompt, where the prompt text comes before the
  // category, unlike the order of the fields on screen. The id says which prompt to replace, and
  // updatedAt is handed back as it was read.
  m_store.update({prompt->id, editName(), editPrompt(), editCategory(), prompt->updatedAt});
}

void SystemPromptsPreferencesView::rebuildRows() {
  // clear() and setSelected() would otherwise report selection changes and lead back through
  // setSelectedID into this method.
  const QSignalBlocker blocker(m_list);
  m_list->clear();
  for (const SystemPrompt& prompt : m_store.filteredPrompts(m_search->text())) {
    // Given the list as its parent, the item is appended at once and owned by the list, so the
    // next clear() deletes it.
    auto* item = new QListWidgetItem(m_list);
    // Written without braces; QUuid reads that form back when the row is chosen.
    item->setData(Qt::UserRole, prompt.id.toString(QUuid::WithoutBraces));
    // The item itself has no text, as the row widget draws it, so a screen reader needs the name
    // here.
    item->setData(Qt::AccessibleTextRole, prompt.name);
    auto* row = new PromptRowView(prompt);
    // The list sizes rows by their items and not by the widgets placed on them, so the height is
    // passed on.
    item->setSizeHint(QSize(170, row->sizeHint().height()));
    m_list->setItemWidget(item, row);
    // An empty m_selectedID equals no id, so without a selection no row is marked. The chosen row
    // gets its highlight back after each rebuild that still lists it.
    if (m_selectedID == prompt.id) item->setSelected(true);
  }
}

// Derives the detail side from the selection and the fields. Delete and Duplicate need just an id,
// while the editor needs the prompt behind it to exist.
void SystemPromptsPreferencesView::refreshDetail() {
  m_deleteButton->setEnabled(m_selectedID.has_value());
  m_duplicateButton->setEnabled(m_selectedID.has_value());
  m_detail->setCurrentWidget(selectedPrompt() ? m_editor : m_emptyState);
  m_save->setEnabled(hasUnsavedChanges());
}

}  // namespace vorn
