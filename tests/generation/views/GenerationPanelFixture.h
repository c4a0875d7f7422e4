/*
 * Gives panel tests a generation panel inside a real, shown window. SetUp prepares an editor and a
 * prompts store, openDraft makes a draft, and show builds the panel for a draft id and puts it in
 * the window. clickOn and find work on that window, so show has to come first.
 */
#pragma once

#include "FakePaidPlan.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/interaction/WindowInteractionHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "generation/SystemPromptsStore.h"
#include "generation/views/GenerationPanel.h"
#include "media/HardwareProfile.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace vorn::test {

// A panel over an editor whose catalog offers two image models, placed in a shown window under the window's popup
// portal as the editor view places it.
class GenerationPanelTest : public EditorGenerationFixture {
 protected:
  using Value = GenerationPropertyValue;

  void SetUp() override {
    EditorGenerationFixture::SetUp();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    CanonicalField seed;
    seed.key = QStringLiteral("seed");
    seed.label = QStringLiteral("Seed");
    seed.type = CanonicalFieldType::number;
    CanonicalField quality = optionField(QStringLiteral("quality"), {QStringLiteral("low"), QStringLiteral("high")});
    quality.defaultValue = Value::string(QStringLiteral("high"));
    // Done before openGenerating, so the catalog is complete when the editor opens. Only the first
    // model gets these fields, and only quality is given a default.
    models[0].fields.append({seed, quality});
    openGenerating(sampleProject());
    store = std::make_unique<SystemPromptsStore>(prompts.path(QStringLiteral("prompts.json")));
  }
  void TearDown() override {
    // The panel's services hold raw pointers and lambdas into this fixture, so the window goes
    // first, while the store and the editor still exist.
    window.reset();
    QCoreApplication::processEvents();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
    EditorGenerationFixture::TearDown();
  }

  GenerationPanel* show(const QUuid& draftID, bool paid = false) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    GenerationPanelServices services;
    // Read when asked, so a draft opened after show is seen too.
    services.fallbackDraft = [this] { return lastDraft; };
    services.systemPrompts = store.get();
    if (paid) services.paidPlan = &plan;
    // The estimate's retry pacing reads the same manual clock its waits run on.
    services.estimateClock = [this] { return scheduler->seconds(); };
    auto* panel =
        new GenerationPanel(editor->generation(), generationPanelProject(*editor), draftID, std::move(services));
    panel->setFixedWidth(GenerationPanel::kWidth);
    layout->addWidget(panel);
    portal = new VornFoundation::PopupPortal;
    window = std::make_unique<VornFoundation::PopupPortalContainer>(portal, content);
    // As the window's root does: the coordinator that lets an outside press close a menu.
    auto* coordinator = new VornFoundation::WindowInteractionCoordinator(window.get());
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::windowInteractionCoordinator,
                                         QPointer<VornFoundation::WindowInteractionCoordinator>(coordinator));
    new VornFoundation::WindowInteractionHost(coordinator, window.get());
    window->resize(900, 900);
    window->show();
    // clickOn needs the window's native handle, which exists once the window is shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    settle();
    return panel;
  }
  PromptDraft openDraft(CardKind kind) {
    editor->generation().openGenerationDraft(kind);
    // Dereferenced below, so opening must have left an active draft. The stored value also serves
    // the panel as its fallback.
    lastDraft = editor->generation().activeGenerationDraft();
    return *lastDraft;
  }
  static void settle() {
    // Handling an event can post another, so several passes let short chains run out. This does
    // not wait for background work still running.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void clickOn(QWidget* widget) {
    // The click goes to the window at the widget's place, so a popup lying on top receives it, as
    // with a real mouse.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window.get(), widget->rect().center()));
    settle();
  }
  // Finds hidden widgets too, and gives null when there is no match.
  template <typename Widget = QWidget>
  Widget* find(const QString& identifier) const {
    return window->findChild<Widget*>(identifier);
  }

  TempDir prompts;
  FakePaidPlan plan;
  std::unique_ptr<SystemPromptsStore> store;
  std::optional<PromptDraft> lastDraft;
  VornFoundation::PopupPortal* portal = nullptr;
  std::unique_ptr<VornFoundation::PopupPortalContainer> window;
};

}  // namespace vorn::test
