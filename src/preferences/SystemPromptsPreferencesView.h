#pragma once

#include "generation/SystemPrompt.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace vorn {

class SystemPromptsStore;

// The System Prompts tab of the settings window: a searchable list of the saved prompts with add,
// delete and duplicate on the left, and the editor of the selected prompt on the right. Edits reach
// the shared store only through Save (or Ctrl+S), which is enabled while the fields differ from the
// stored prompt. The search never changes the selection, so a hidden prompt stays in the editor and
// under the buttons. Main thread.
class SystemPromptsPreferencesView : public QWidget {
  Q_OBJECT
 public:
  explicit SystemPromptsPreferencesView(SystemPromptsStore& store, QWidget* parent = nullptr);

  std::optional<QUuid> selectedID() const { return m_selectedID; }
  std::optional<SystemPrompt> selectedPrompt() const;
  bool hasUnsavedChanges() const;
  QString editName() const;
  QString editCategory() const;
  QString editPrompt() const;

  void setSearchText(const QString& text);
  void setSelectedID(std::optional<QUuid> id);
  void addPrompt();
  void deleteSelected();
  void duplicateSelected();
  void saveSelected();

 private:
  QWidget* buildList();
  QWidget* buildEditor();
  QWidget* buildEmptyState();
  void loadSelectedPrompt();
  void rebuildRows();
  void refreshDetail();

  SystemPromptsStore& m_store;
  std::optional<QUuid> m_selectedID;
  QLineEdit* m_search = nullptr;
  QListWidget* m_list = nullptr;
  QWidget* m_deleteButton = nullptr;
  QWidget* m_duplicateButton = nullptr;
  QStackedWidget* m_detail = nullptr;
  QWidget* m_emptyState = nullptr;
  QWidget* m_editor = nullptr;
  QLineEdit* m_name = nullptr;
  QLineEdit* m_category = nullptr;
  QPlainTextEdit* m_prompt = nullptr;
  QPushButton* m_save = nullptr;
};

}  // namespace vorn
