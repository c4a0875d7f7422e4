// The generation panel of an open image draft with two properties set, one with its model menu open, and the
// system-prompt picker with a prompt chosen and one edited.
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "gallery/DesignGallery.h"
#include "generation/SystemPromptsStore.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/GenerationSystemPromptOverlay.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace vorn {
namespace {

using DesignGallery::Entry;

// Options are passed for the enum fields; number and text fields leave them at nullopt.
CanonicalField galleryPanelField(const QString& key, const QString& label, CanonicalFieldType type,
                                 std::optional<QList<QString>> options = std::nullopt) {
  CanonicalField field;
  field.key = key;
  field.label = label;
  field.type = type;
  field.options = std::move(options);
  return field;
}

// Serves as the catalog's loader. It awaits nothing, so it finishes without network or timer, and
// it takes no arguments whose lifetime a caller would have to guard.
QCoro::Task<QList<ModelDescriptor>> galleryPanelModels() {
  ModelDescriptor lumen;
  lumen.publicId = QStringLiteral("lumen-xl");
  lumen.displayName = QStringLiteral("Lumen XL");
  lumen.kind = BackendModelKind::image;
  // Four fields, of which the host's draft fills the first two, aspectRatio and quality. The draft
  // addresses them by these keys.
  lumen.fields = {galleryPanelField(QStringLiteral("aspectRatio"), QStringLiteral("Aspect Ratio"),
                                    CanonicalFieldType::enum_,
                                    QList<QString>{QStringLiteral("1:1"), QStringLiteral("16:9"), QStringLiteral("9:16")}),
                  galleryPanelField(QStringLiteral("quality"), QStringLiteral("Quality"), CanonicalFieldType::enum_,
                                    QList<QString>{QStringLiteral("standard"), QStringLiteral("high")}),
                  galleryPanelField(QStringLiteral("seed"), QStringLiteral("Seed"), CanonicalFieldType::number),
                  galleryPanelField(QStringLiteral("negativePrompt"), QStringLiteral("Negative Prompt"),
                                    CanonicalFieldType::text)};
  // A copy of the first model with the same fields, which gives the model menu a second choice.
  ModelDescriptor swift = lumen;
  swift.publicId = QStringLiteral("swift-image");
  swift.displayName = QStringLiteral("Swift Image");
  co_return QList<ModelDescriptor>{lumen, swift};
}

// An editor with a loaded catalog and an open image draft, owning what the panel and the picker are built over.
class GenerationPanelGalleryHost : public QWidget {
 public:
  // The order matters: the editor comes first, then the loaded catalog, the stored prompts and the
  // active draft that refers to both. addPanel and addPicker read the active draft's id without
  // checking for one, so the draft has to be set by the end of this constructor.
  GenerationPanelGalleryHost(const QString& name, QSize size) {
    setObjectName(name);
    setFixedSize(size);
    ProjectStub stub;
    stub.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000133"));
    stub.name = QStringLiteral("Harbour Trip");
    // The null device holds no saved values, so settings from earlier runs cannot change the
    // picture.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    m_catalog = std::make_unique<ModelCatalogService>(&galleryPanelModels);
    // The service is handed a plain pointer; ownership stays with m_catalog.
    m_editor->generation().generationService().setModelCatalog(m_catalog.get());
    m_catalog->refresh();
    // The models arrive through the event loop, so it is run until the catalog is filled, for at
    // most 20 rounds. The bound keeps construction from hanging if the list stays empty.
    for (int i = 0; i < 20 && m_catalog->allModels().isEmpty(); ++i) QCoreApplication::processEvents();
    // The file lies in this host's own temporary folder, so the list holds just the prompts
    // created below.
    m_store = std::make_unique<SystemPromptsStore>(m_folder.filePath(QStringLiteral("prompts.json")));
    // This prompt is kept because the draft needs its id. The two created after it merely give the
    // picker more rows.
    m_noir = m_store
                 ->create(QStringLiteral("Film noir"), QStringLiteral("High contrast, hard shadows, rain."),
                          QStringLiteral("Cinematic"))
                 .value();
    m_store->create(QStringLiteral("Product shot"), QStringLiteral("Clean studio light on white."),
                    QStringLiteral("Commercial"));
    m_store->create(QStringLiteral("Storyboard"), QStringLiteral("Rough pencil frames."), QStringLiteral("Drafts"));

    // The draft is edited as a local value and becomes the editor's active one with
    // setActiveGenerationDraft at the end.
    PromptDraft draft = m_editor->generation().makePromptDraft(CardKind::image, {0, 0});
    draft.title = QStringLiteral("Harbour at dusk");
    draft.prompt = QStringLiteral("A quiet harbour at dusk, fishing boats with lanterns, mist over the water.");
    // Has to equal the publicId of a model from galleryPanelModels for the draft to refer to a
    // model in the catalog.
    draft.selectedModel = QStringLiteral("lumen-xl");
    draft.selectedSystemPromptID = m_noir.id;
    // Keys and values follow the model's fields: "16:9" and "high" are both among the listed
    // options. Seed and Negative Prompt stay unset.
    draft.extraProperties = {{QStringLiteral("aspectRatio"), GenerationPropertyValue::string(QStringLiteral("16:9"))},
                             {QStringLiteral("quality"), GenerationPropertyValue::string(QStringLiteral("high"))}};
    m_editor->generation().setActiveGenerationDraft(draft);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
  }
  // The panel and picker are built on references into the editor and the store. Left to the
  // QWidget base, the children would be deleted after those members are gone, so they are deleted
  // here first. Direct children suffice, since each deletes its own descendants; a recursive list
  // would hold pointers already freed by their parents.
  ~GenerationPanelGalleryHost() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

  // Must come after the constructor has made the draft active. The services get a plain pointer to
  // the store, which this host keeps alive, and the panel becomes a child of the host.
  GenerationPanel* addPanel() {
    GenerationPanelServices services;
    services.systemPrompts = m_store.get();
    auto* panel = new GenerationPanel(m_editor->generation(), generationPanelProject(*m_editor),
                                      m_editor->generation().activeGenerationDraft()->id, std::move(services), this);
    m_layout->addWidget(panel);
    // Not shown, so the layouts are settled here before the panel measures its menu anchors.
    m_layout->activate();
    // Settling an inner layout can change the size an outer one asks for, so the round is
    // repeated. A pass activates the layouts below the panel and then delivers the layout requests
    // this has posted.
    for (int pass = 0; pass < 3; ++pass) {
      for (QWidget* child : panel->findChildren<QWidget*>()) {
        if (child->layout()) child->layout()->activate();
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    panel->refresh();
    return panel;
  }
  // Works on the same active draft and store as the panel would, with a callback that does
  // nothing.
  GenerationSystemPromptOverlay* addPicker() {
    auto* picker = new GenerationSystemPromptOverlay(
        m_editor->generation(), m_editor->generation().activeGenerationDraft()->id, *m_store, [] {}, this);
    m_layout->addWidget(picker);
    return picker;
  }

 private:
  // Members are destroyed from the last to the first, so the folder goes after the store whose
  // file lies in it.
  QTemporaryDir m_folder;
  std::unique_ptr<EditorState> m_editor;
  std::unique_ptr<ModelCatalogService> m_catalog;
  std::unique_ptr<SystemPromptsStore> m_store;
  SystemPrompt m_noir;
  QVBoxLayout* m_layout = nullptr;
};

void addGenerationPanel(QList<Entry>& entries) {
  entries.append({QStringLiteral("generation-panel"),
                  QStringLiteral("image-draft-two-properties"),
                  [] {
                    auto* host = new GenerationPanelGalleryHost(QStringLiteral("generation-panel-image"),
                                                                QSize(GenerationPanel::kWidth, 900));
                    host->addPanel();
                    return host;
                  },
                  {}});
  entries.append({QStringLiteral("generation-panel"),
                  QStringLiteral("model-menu-open"),
                  [] {
                    auto* host = new GenerationPanelGalleryHost(QStringLiteral("generation-panel-model-menu"),
                                                                QSize(GenerationPanel::kWidth, 900));
                    GenerationPanel* panel = host->addPanel();
                    // The menu is placed from its trigger's laid-out frame, which the scroll area settles only once
                    // it has been shown.
                    host->setAttribute(Qt::WA_DontShowOnScreen);
                    // Goes through showing and layout without a window appearing, thanks to the
                    // attribute set just before, which has to be in place by this call.
                    host->show();
                    QCoreApplication::processEvents();
                    panel->setActiveMenuID(GenerationPromptMenuID::model());
                    // Run a second time so that the events caused by opening the menu are handled
                    // before the host is returned.
                    QCoreApplication::processEvents();
                    return host;
                  },
                  {}});
  entries.append({QStringLiteral("generation-system-prompt-overlay"),
                  QStringLiteral("chosen-prompt-edited"),
                  [] {
                    auto* host = new GenerationPanelGalleryHost(QStringLiteral("generation-system-prompt-picker"),
                                                                QSize(GenerationSystemPromptOverlay::kWidth, 420));
                    GenerationSystemPromptOverlay* picker = host->addPicker();
                    // The trailing space is the whole edit: the stored name is the same without
                    // it.
                    picker->setEditName(QStringLiteral("Film noir "));
                    return host;
                  },
                  {}});
}

// Registers the section as a side effect of initialising the constant.
const bool generationPanelRegistered =
    DesignGallery::addSection(QStringLiteral("25-generation-panel"), &addGenerationPanel);

}  // namespace
}  // namespace vorn
