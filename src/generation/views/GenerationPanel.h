#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "editor/InputSelectionMode.h"
#include "editor/PromptDraft.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "generation/records/GenerationFileRecords.h"
#include "generation/views/GenerationDraftValues.h"
#include "generation/views/GenerationPanelProject.h"
#include "generation/views/GenerationPromptMenuID.h"
#include "generation/views/GenerationReadiness.h"
#include "generation/views/VoicePreviewButton.h"

#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace vorn {

class EditorGeneration;
class GenerationAttachmentsSection;
class GenerateDraftSubmitButton;
class GenerationAudioDeliveryRow;
class GenerationSpeakersBlock;
class GenerationEstimateTask;
class GenerationPlansNotice;
class GenerationReadinessRow;
class GenerationPromptMenuTrigger;
class ModelCatalogService;
class PaidPlanSource;
class PropertyEditorOverlay;
class PropertyTileGrid;
class SystemPromptsStore;

namespace VornFoundation {
class TagRegistryField;
}

// What the host hands the panel besides the editor's generation, the project and the draft id.
struct GenerationPanelServices {
  // The last draft the editor had open, shown while the editor has no open draft with the panel's id.
  std::function<std::optional<PromptDraft>()> fallbackDraft;
  QPointer<SystemPromptsStore> systemPrompts;
  // The account's plan; none reads as a free plan.
  QPointer<PaidPlanSource> paidPlan;
  // Seconds on a clock that does not go back, for how long estimate failures have lasted; none means the machine's
  // steady clock. The estimate's waits run on the generation's scheduler.
  std::function<double()> estimateClock;
  // How voice samples are fetched and played; the default downloads with a manager of the button's own and plays on
  // the default output device.
  VoicePlayerState::Environment voicePreview;
};

// The composer of one AI generation draft, in the editor's left dock: a header (kind dot, title, close), the
// draft's details (title and tags), prompt, model, audio delivery, attachments and properties, and a footer. It keeps
// no copy of the draft: every refresh reads the editor's open draft with its id (else the host's fallback) and
// every edit reads the open draft, stops unless it is this panel's, and writes a changed copy back. While the
// fallback shows, controls read empty and edits are dropped. The editor's, the canvas's, the catalog's and the
// store's changes are folded into one refresh per event-loop turn; widgets persist across refreshes, so typing
// keeps its focus and caret. At most one popup menu is open (activeMenuID): list menus and property editors in an
// overlay over the panel, the system-prompt picker through the window's popup portal. Main thread.
class GenerationPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 428;

  GenerationPanel(EditorGeneration& generation, GenerationPanelProject project, QUuid draftID,
                  GenerationPanelServices services, QWidget* parent = nullptr);
  ~GenerationPanel() override;

  const QUuid& draftID() const { return m_draftID; }
  // The draft shown: the editor's open draft with this id, else the fallback.
  std::optional<PromptDraft> draft() const;
  // The sources of the derived values for the draft shown.
  GenerationDraftSources sources() const;
  bool hasPaidPlan() const;

  // The write-back rule: `edit` changes a copy of the open draft, which is written back; nothing happens unless the
  // open draft is this panel's.
  void writeDraft(const std::function<void(PromptDraft&)>& edit);
  void setTitle(const QString& title);
  void setPrompt(const QString& prompt);
  void selectModel(const ModelOption& option);
  void setPropertyValue(const GenerationPropertyValue& value, const QString& key);
  void setPropertyAuto(const QString& key);
  void removeProperty(const QString& key);
  void close();

  // The open popup menu; opening one closes any other.
  const std::optional<GenerationPromptMenuID>& activeMenuID() const { return m_activeMenuID; }
  void setActiveMenuID(const std::optional<GenerationPromptMenuID>& id);
  void dismissMenu() { setActiveMenuID(std::nullopt); }
  // Runs a menu row's action, then closes the menu.
  void performMenuItem(const std::function<void()>& action);
  // Where the open menu sits beside its trigger, by menu id; `anchor` and `height` in panel coordinates.
  static VornFoundation::OverlayPlacement menuPlacement(const GenerationPromptMenuID& id, const QRectF& anchor,
                                                        double height);
  // The rectangle of the trigger of a menu in panel coordinates; none while it is not laid out.
  std::optional<QRectF> menuAnchor(const GenerationPromptMenuID& id) const;

  // The estimate key of the last refresh, and how often the estimate snapshot has been built.
  const QString& estimateTaskKey() const { return m_estimateTaskKey; }
  int snapshotBuildCount() const { return m_snapshotBuilds; }
  int refreshCount() const { return m_refreshCount; }
  std::optional<GenerationEstimateSnapshot> estimateSnapshot();

  // Asks for a refresh at the end of this event-loop turn (several asks make one).
  void scheduleRefresh();
  // Re-reads everything now.
  void refresh();

  // The system-prompt trigger's last frame in the portal's coordinates, and the popup id it shows under.
  const QRectF& systemPromptTriggerAnchor() const { return m_systemPromptAnchor; }
  const QString& systemPromptOverlayID() const { return m_systemPromptOverlayID; }
  void updateSystemPromptAnchor(const QRectF& frame);

  // Pieces, for the host and tests.
  QLineEdit* titleField() const { return m_title; }
  QPlainTextEdit* promptField() const { return m_prompt; }
  VornFoundation::TagRegistryField* tagField() const { return m_tags; }
  GenerationPromptMenuTrigger* modelTrigger() const { return m_modelTrigger; }
  GenerationPromptMenuTrigger* systemPromptTrigger() const { return m_systemPromptTrigger; }
  GenerationPromptMenuTrigger* addPropertyTrigger() const { return m_addPropertyTrigger; }
  PropertyTileGrid* tileGrid() const { return m_grid; }
  QWidget* menuOverlay() const { return m_overlayHost; }
  QWidget* audioSlot() const { return m_audioSlot; }
  QWidget* attachmentsSlot() const { return m_attachmentsSlot; }
  QWidget* propertiesSlot() const { return m_propertiesSlot; }
  QLabel* headerTitle() const { return m_headerTitle; }

  // ---- Attachments: the draft's inputs and their picking on the canvas ----
  // Start picking references, or a frame, on the canvas for the draft shown; nothing without a draft.
  void beginReferencePick();
  void beginFramePick(InputSelectionMode::VideoFrameTarget target);
  // Edits of the open draft by the write-back rule.
  void clearStartFrame();
  void clearEndFrame();
  // Every occurrence of the id leaves the attached cards; the rest keep their order.
  void removeAttachment(const QUuid& cardID);
  QString attachButtonTitle() const;
  // The canvas picks references (not a frame) for this panel's draft.
  bool isPickingReferences() const;
  // The open selection's picks, whoever started it; empty without one.
  QList<QUuid> stagedReferenceIDs() const;
  GenerationAttachmentsSection* attachmentsSection() const { return m_attachmentsSection; }
  // ---- Footer: readiness, price and Generate -------------------------------------------------------------------
  // The price of the draft as last asked for; quotes and failures for an older fingerprint read as nothing.
  const GenerationDraftEstimateState& estimateState() const;
  GenerationEstimateTask* estimateTask() const { return m_estimateTask; }
  // What the readiness rules read now: the draft, the canvas picking, the plan, the estimate and the snapshot.
  GenerationReadinessInputs readinessInputs();
  // Hands the draft to the editor with the quoted price; nothing unless it can be generated.
  void generate();
  // Opens the application's plans dialog; the panel does not wait for it.
  void openPlans();
  GenerateDraftSubmitButton* generateButton() const { return m_generateButton; }
  GenerationReadinessRow* readinessRow() const { return m_readinessRow; }
  GenerationPlansNotice* plansNotice() const { return m_plansNotice; }

  // ---- Voices and speakers -------------------------------------------------------------------------------------
  // The generation service's voices, in its order; empty until they load.
  QList<VoiceOption> availableVoiceOptions() const;
  bool isMultiSpeakerMode() const;
  // An audio draft in multi-speaker mode: the properties section starts with the speaker rows.
  bool showsSpeakers() const;
  int speakerCount() const;
  QString currentAudioVoiceID() const;
  // Writes through the write-back rule; speaker writes keep the indices 0 to n-1.
  void selectAudioVoice(const QString& voiceID);
  void selectSingleSpeakerMode();
  void selectMultiSpeakerMode();
  void selectSpeakerVoice(const QString& voiceID, int index);
  void setSpeakerName(int index, const QString& name);
  void addSpeaker();
  void removeSpeaker(int index);
  GenerationAudioDeliveryRow* audioDeliveryRow() const { return m_audioRow; }
  GenerationSpeakersBlock* speakersBlock() const { return m_speakers; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void observe();
  void runModelChangeHook(const GenerationDraftSources& current);
  void refreshHeader(const std::optional<PromptDraft>& shown);
  void refreshDetails(const std::optional<PromptDraft>& shown);
  void refreshPrompt(const std::optional<PromptDraft>& shown);
  void refreshModel(const GenerationDraftSources& sources);
  void refreshSlots(const GenerationDraftSources& sources);
  void refreshProperties(const GenerationDraftSources& sources);
  void refreshMenuOverlay();
  void closeMenuOverlay();
  QWidget* menuContent(const GenerationPromptMenuID& id, double width);
  QWidget* modelMenu();
  QWidget* addPropertyMenu();
  VornFoundation::Binding<std::optional<GenerationPromptMenuID>> menuBinding();
  VornFoundation::PopupPortal* portal() const;
  QRectF systemPromptTriggerFrame() const;
  void presentSystemPromptOverlay(const QRectF& anchor);
  void dismissSystemPromptOverlay();
  void buildAttachmentsSection();
  void refreshAttachments(const GenerationDraftSources& sources);
  // Footer.
  void buildFooter(QVBoxLayout* footerLayout);
  void refreshFooter();
  void restartEstimateOnKeyChange();
  // Voices and speakers.
  void buildVoices();
  void refreshVoices(const GenerationDraftSources& sources);
  QWidget* voiceMenu(const std::optional<QString>& currentVoiceID, const std::function<void(const QString&)>& onSelect);

  QPointer<EditorGeneration> m_generation;
  GenerationPanelProject m_project;
  QPointer<ModelCatalogService> m_observedCatalog;
  QUuid m_draftID;
  GenerationPanelServices m_services;
  std::optional<GenerationPromptMenuID> m_activeMenuID;
  QString m_systemPromptOverlayID;
  QRectF m_systemPromptAnchor;
  bool m_refreshPending = false;
  bool m_hasRunModelHook = false;
  std::optional<QString> m_lastModelID;
  bool m_writingControls = false;

  // The estimate snapshot of the current refresh, built on first read.
  std::optional<std::optional<GenerationEstimateSnapshot>> m_snapshotMemo;
  QString m_estimateTaskKey;
  int m_snapshotBuilds = 0;
  int m_refreshCount = 0;

  QWidget* m_column = nullptr;
  QWidget* m_kindDot = nullptr;
  QLabel* m_headerTitle = nullptr;
  QScrollArea* m_scroll = nullptr;
  QLineEdit* m_title = nullptr;
  QLabel* m_titleRequired = nullptr;
  VornFoundation::TagRegistryField* m_tags = nullptr;
  QWidget* m_promptEditor = nullptr;
  QLabel* m_promptGlyph = nullptr;
  QString m_promptGlyphKey;  // the glyph and tint the label was last drawn with
  QLabel* m_promptLabel = nullptr;
  QLabel* m_promptRequired = nullptr;
  QLabel* m_promptPlaceholder = nullptr;
  QPlainTextEdit* m_prompt = nullptr;
  QLabel* m_promptCount = nullptr;
  GenerationPromptMenuTrigger* m_systemPromptTrigger = nullptr;
  QLabel* m_systemPromptTitle = nullptr;
  GenerationPromptMenuTrigger* m_modelTrigger = nullptr;
  QWidget* m_modelSelector = nullptr;
  QWidget* m_audioSlot = nullptr;
  QWidget* m_attachmentsSlot = nullptr;
  QVBoxLayout* m_attachmentsLayout = nullptr;
  GenerationAttachmentsSection* m_attachmentsSection = nullptr;
  QWidget* m_propertiesSlot = nullptr;
  QVBoxLayout* m_propertiesLayout = nullptr;
  QWidget* m_propertiesHeader = nullptr;
  GenerationPromptMenuTrigger* m_addPropertyTrigger = nullptr;
  PropertyTileGrid* m_grid = nullptr;
  QWidget* m_footer = nullptr;

  QPointer<VornFoundation::OverlayHost> m_overlayHost;
  std::optional<GenerationPromptMenuID> m_overlayMenuID;
  QPointer<PropertyEditorOverlay> m_propertyEditor;

  // Footer.
  GenerationEstimateTask* m_estimateTask = nullptr;
  // The key the running estimate started for; none while no run was started since the panel was last shown.
  std::optional<QString> m_startedEstimateKey;
  bool m_startingEstimate = false;
  QWidget* m_submitArea = nullptr;
  GenerateDraftSubmitButton* m_generateButton = nullptr;
  GenerationReadinessRow* m_readinessRow = nullptr;
  // Which kind of readiness message the row shows (GenerationReadiness::readinessMessageKind).
  int m_readinessKind = 0;
  GenerationPlansNotice* m_plansNotice = nullptr;

  // Voices and speakers.
  GenerationAudioDeliveryRow* m_audioRow = nullptr;
  GenerationSpeakersBlock* m_speakers = nullptr;
};

}  // namespace vorn
