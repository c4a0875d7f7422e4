#pragma once

#include "generation/SystemPrompt.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vorn {

class EditorGeneration;
class SystemPromptsStore;

namespace VornFoundation {
class ActionButton;
}

// The popup in which a person picks the saved system prompt of one open generation draft: a search field, a list
// column ("No System Prompt", the saved prompts, a create button) and an editor pane for the current prompt (name,
// category and body with Use, Save, Revert and Duplicate). Clicking a row only moves the focus; "No System Prompt",
// Use and Duplicate change the draft's choice, through the editor's open draft when its id is `draftID`. Prompts are
// the one shared store's, so they show in the settings window too. The generation panel shows it through the
// window's popup portal and closes it when it calls `onDismiss`. Main thread.
class GenerationSystemPromptOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 524;

  GenerationSystemPromptOverlay(EditorGeneration& generation, QUuid draftID, SystemPromptsStore& store,
                                std::function<void()> onDismiss, QWidget* parent = nullptr);

  // View state, for tests and the pane's buttons.
  const QString& searchText() const { return m_searchText; }
  const std::optional<QUuid>& focusedPromptID() const { return m_focusedPromptID; }
  const std::optional<QUuid>& loadedPromptID() const { return m_loadedPromptID; }
  const QString& editName() const { return m_editName; }
  const QString& editCategory() const { return m_editCategory; }
  const QString& editBody() const { return m_editBody; }

  std::optional<SystemPrompt> currentPrompt() const;
  QList<SystemPrompt> filteredPrompts() const;
  bool hasUnsavedChanges() const;
  bool canSave() const;

  // What the controls do.
  void setSearchText(const QString& text);
  void setEditName(const QString& text);
  void setEditCategory(const QString& text);
  void setEditBody(const QString& text);
  void focusPrompt(const QUuid& id);
  void selectNoPrompt();
  void createPrompt();
  void savePrompt();
  void revertEdits(const SystemPrompt& prompt);
  void duplicatePrompt(const QUuid& id);
  void usePrompt(const SystemPrompt& prompt);

  QLineEdit* searchField() const { return m_search; }
  QLineEdit* nameField() const { return m_name; }
  QLineEdit* categoryField() const { return m_category; }
  QPlainTextEdit* bodyField() const { return m_body; }

 private:
  std::optional<QUuid> draftSelection() const;
  void writeDraftSelection(const std::optional<QUuid>& id);
  void loadCurrentPromptIntoEditor();
  void syncFocusFromDraft();
  void reconcileFocusAfterSearch();
  void reconcileFocusAfterStoreChange();
  // Runs the reactions the last change calls for (search, store ids, current prompt), then redraws.
  void settle();
  void build();
  void render();
  void renderList();
  void renderPane();

  QPointer<EditorGeneration> m_generation;
  QUuid m_draftID;
  QPointer<SystemPromptsStore> m_store;
  std::function<void()> m_onDismiss;

  QString m_searchText;
  std::optional<QUuid> m_focusedPromptID;
  std::optional<QUuid> m_loadedPromptID;
  QString m_editName;
  QString m_editCategory = SystemPrompt::kDefaultCategory;
  QString m_editBody;

  // What the reactions last saw.
  QString m_settledSearch;
  QList<QUuid> m_settledStoreIDs;
  std::optional<QUuid> m_settledCurrentID;
  bool m_settling = false;

  QLineEdit* m_search = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  QWidget* m_listRows = nullptr;
  QWidget* m_pane = nullptr;
  QWidget* m_emptyPane = nullptr;
  QLabel* m_unsavedBadge = nullptr;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_category = nullptr;
  QPlainTextEdit* m_body = nullptr;
  VornFoundation::ActionButton* m_use = nullptr;
  VornFoundation::ActionButton* m_save = nullptr;
  VornFoundation::ActionButton* m_revert = nullptr;
};

}  // namespace vorn
