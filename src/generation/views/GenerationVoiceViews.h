#pragma once

#include "design/foundation/ControlConventions.h"
#include "generation/views/GenerationPromptMenuID.h"
#include "generation/views/VoicePreviewButton.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vorn {

class GenerationPromptMenuTrigger;

// A voice chip as the rows show it: the voice's label (else its raw id) and its sample's address, if any.
struct GenerationVoiceChip {
  QString text;
  std::optional<QString> previewUrl;

  friend bool operator==(const GenerationVoiceChip&, const GenerationVoiceChip&) = default;
};

// The audio draft's delivery row ("generation-audio-delivery-row", labelled "Audio delivery"): the voice chip that
// opens the voice menu with its preview button, and for models that speak with several voices the Single / Multi
// switch. In multi mode the chip gives way to the speaker rows. Main thread.
class GenerationAudioDeliveryRow : public QWidget {
  Q_OBJECT

 public:
  struct Model {
    GenerationVoiceChip voice;
    bool showsVoicePicker = true;
    bool showsSwitch = false;
    bool isMulti = false;

    friend bool operator==(const Model&, const Model&) = default;
  };
  struct Actions {
    VornFoundation::Binding<std::optional<GenerationPromptMenuID>> activeMenuID;
    std::function<void()> selectSingle;
    std::function<void()> selectMulti;
    VoicePlayerState::Environment preview;
  };

  explicit GenerationAudioDeliveryRow(Actions actions, QWidget* parent = nullptr);
  void setModel(const Model& model);
  const Model& model() const { return m_model; }
  GenerationPromptMenuTrigger* voiceTrigger() const { return m_trigger; }
  // The preview button beside the chip; none while the voice has no sample.
  VoicePreviewButton* previewButton() const { return m_preview; }
  QAbstractButton* singleSegment() const { return m_single; }
  QAbstractButton* multiSegment() const { return m_multi; }
  void refreshTrigger();

 private:
  Actions m_actions;
  Model m_model;
  QWidget* m_picker = nullptr;
  GenerationPromptMenuTrigger* m_trigger = nullptr;
  QLabel* m_chipText = nullptr;
  VoicePreviewButton* m_preview = nullptr;
  QWidget* m_switch = nullptr;
  QAbstractButton* m_single = nullptr;
  QAbstractButton* m_multi = nullptr;
};

// The speakers of a multi-speaker audio draft, at the top of the properties section: one row per speaker (number,
// name field, voice chip with its preview, a remove button from the second row on), "Add Speaker" and the hint that
// names must match the prompt's labels. Rows persist across updates, so typing keeps its focus. Main thread.
class GenerationSpeakersBlock : public QWidget {
  Q_OBJECT

 public:
  struct Row {
    QString name;
    GenerationVoiceChip voice;

    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Actions {
    VornFoundation::Binding<std::optional<GenerationPromptMenuID>> activeMenuID;
    std::function<void(int index, const QString& name)> setName;
    std::function<void(int index)> remove;
    std::function<void()> add;
    VoicePlayerState::Environment preview;
  };

  explicit GenerationSpeakersBlock(Actions actions, QWidget* parent = nullptr);
  void setRows(const QList<Row>& rows);
  int rowCount() const { return static_cast<int>(m_rows.size()); }
  QLineEdit* nameField(int index) const;
  GenerationPromptMenuTrigger* voiceTrigger(int index) const;
  QAbstractButton* removeButton(int index) const;
  QAbstractButton* addButton() const { return m_add; }
  void refreshTriggers();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct RowWidgets {
    QWidget* row = nullptr;
    QLineEdit* name = nullptr;
    GenerationPromptMenuTrigger* trigger = nullptr;
    QLabel* chipText = nullptr;
    QWidget* picker = nullptr;
    VoicePreviewButton* preview = nullptr;
    QAbstractButton* remove = nullptr;
  };
  RowWidgets makeRow(int index);
  void updateRow(RowWidgets& widgets, int index, const Row& row);

  Actions m_actions;
  QVBoxLayout* m_rowsLayout = nullptr;
  std::vector<RowWidgets> m_rows;
  QAbstractButton* m_add = nullptr;
};

}  // namespace vorn
