// Typing into the generation panel's prompt: 500 edits, each written back through the editor's open draft and
// followed by the panel's one refresh, on a panel whose model has 20 fields and whose draft has 12 attachments and a
// paid plan (so every refresh builds the estimate snapshot), beside the same edits typed into a bare QPlainTextEdit
// and drawn by it.
// Reports the mean time from edit to finished refresh for both, their ratio, and the snapshot builds per refresh.
// Goal: at most 3 times the bare widget, under 2 ms, one build per refresh.
// Run: QT_QPA_PLATFORM=offscreen bench_generation_panel
#include "BenchEventLoop.h"
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/PaidPlanSource.h"
#include "generation/SystemPromptsStore.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "generation/views/GenerationPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

constexpr int kEdits = 500;
constexpr int kFields = 20;
constexpr int kAttachments = 12;

class BenchPaidPlan : public PaidPlanSource {
 public:
  bool hasPaidPlan() const override { return true; }
  bool isLoadingPlansDialog() const override { return false; }
  QCoro::Task<void> openPlansDialog() override { co_return; }
};

QCoro::Task<QList<ModelDescriptor>> benchPanelModels() {
  ModelDescriptor model;
  model.publicId = QStringLiteral("bench-image");
  model.displayName = QStringLiteral("Bench Image");
  model.kind = BackendModelKind::image;
  model.capabilities = {{QStringLiteral("multiRef"), true}};
  BackendJSONValue::Object properties;
  QMap<QString, BackendJSONValue> defaults;
  for (int i = 0; i < kFields; ++i) {
    CanonicalField field;
    field.key = QStringLiteral("param%1").arg(i);
    field.label = QStringLiteral("Param %1").arg(i);
    field.type = i % 2 ? CanonicalFieldType::number : CanonicalFieldType::text;
    field.required = i < 4;
    model.fields.append(field);
    properties.insert(field.key, BackendJSONValue::Object{});
    defaults.insert(field.key, i % 2 ? BackendJSONValue(double(i)) : BackendJSONValue(QStringLiteral("v%1").arg(i)));
  }
  model.paramSchema = BackendJSONValue::Object{{QStringLiteral("properties"), properties}};
  model.defaultParams = defaults;
  co_return QList<ModelDescriptor>{model};
}

struct PanelBench {
  QTemporaryDir folder;
  std::unique_ptr<EditorState> editor;
  std::unique_ptr<ModelCatalogService> catalog;
  std::unique_ptr<SystemPromptsStore> store;
  BenchPaidPlan plan;

  PanelBench() {
    ProjectStub stub;
    stub.id = QUuid::createUuid();
    stub.name = QStringLiteral("Bench");
    auto settings = std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                           EditorState::Environment::standard());
    catalog = std::make_unique<ModelCatalogService>(&benchPanelModels);
    editor->generation().generationService().setModelCatalog(catalog.get());
    catalog->refresh();
    bench::spinUntil([&] { return !catalog->allModels().isEmpty(); }, 5000);
    store = std::make_unique<SystemPromptsStore>(folder.filePath(QStringLiteral("prompts.json")));
    PromptDraft draft = editor->generation().makePromptDraft(CardKind::image, {0, 0});
    for (int i = 0; i < kAttachments; ++i) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.kind = CardKind::image;
      card.worldPosition = {i * 300.0, 0};
      card.worldSize = {256, 256};
      editor->canvasState().appendCard(card);
      draft.attachedCardIDs.append(card.id);
    }
    editor->generation().setActiveGenerationDraft(draft);
  }
};

// Types one character per edit and waits until the widget has taken it (and, for the panel, until its refresh ran).
template <typename Edit, typename Settled>
double meanMilliseconds(Edit edit, Settled settled) {
  QElapsedTimer total;
  qint64 nanoseconds = 0;
  for (int i = 0; i < kEdits; ++i) {
    total.start();
    edit(i);
    bench::spinUntil([&] { return settled(i); }, 5000);
    nanoseconds += total.nsecsElapsed();
  }
  return double(nanoseconds) / kEdits / 1e6;
}

void BM_GenerationPanelPromptEdits(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  bench::benchApplication<QApplication>("bench_generation_panel");
  for (auto _ : state) {
    PanelBench fixture;
    GenerationPanelServices services;
    services.systemPrompts = fixture.store.get();
    services.paidPlan = &fixture.plan;
    GenerationPanel panel(fixture.editor->generation(), generationPanelProject(*fixture.editor),
                          fixture.editor->generation().activeGenerationDraft()->id, std::move(services));
    panel.resize(GenerationPanel::kWidth, 900);
    panel.show();
    QApplication::processEvents();
    const int refreshesBefore = panel.refreshCount();
    const int buildsBefore = panel.snapshotBuildCount();
    int expectedRefresh = refreshesBefore;
    const double panelMs = meanMilliseconds(
        [&](int) {
          expectedRefresh = panel.refreshCount() + 1;
          panel.promptField()->insertPlainText(QStringLiteral("a"));
        },
        [&](int) { return panel.refreshCount() >= expectedRefresh; });
    const int refreshes = panel.refreshCount() - refreshesBefore;
    const int builds = panel.snapshotBuildCount() - buildsBefore;

    QPlainTextEdit bare;
    bare.resize(400, 200);
    bare.show();
    QApplication::processEvents();
    // The panel's time runs until its refresh is done, and the loop that waits for it also draws what the edit
    // changed; the bare widget is timed the same way, through its repaint. The insertion alone is reported too.
    const double bareInsertMs =
        meanMilliseconds([&](int) { bare.insertPlainText(QStringLiteral("a")); },
                         [&](int i) { return bare.document()->characterCount() >= i + 2; });
    const double bareMs = meanMilliseconds(
        [&](int) {
          bare.insertPlainText(QStringLiteral("a"));
          QCoreApplication::processEvents();
        },
        [&](int i) { return bare.document()->characterCount() >= kEdits + i + 2; });

    state.counters["panel_ms"] = panelMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["bare_insert_ms"] = bareInsertMs;
    state.counters["ratio_to_insert"] = bareInsertMs > 0 ? panelMs / bareInsertMs : 0;
    state.counters["ratio"] = bareMs > 0 ? panelMs / bareMs : 0;
    state.counters["builds_per_refresh"] = refreshes > 0 ? double(builds) / refreshes : 0;
    state.counters["refreshes_per_edit"] = double(refreshes) / kEdits;
  }
}
BENCHMARK(BM_GenerationPanelPromptEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
