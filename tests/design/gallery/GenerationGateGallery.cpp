/*
 * Adds a gallery section for the dialog that holds back a generation, once for each reason it can
 * give here and once without its plans button. Each factory builds a fixed-size host, lays the
 * dialog over it and moves the fade to its end before returning the host, which owns the dialog.
 */
#include "DesignGallery.h"

#include "generation/views/GenerationGateDialog.h"

#include <QVariantAnimation>
#include <QWidget>

namespace vorn {
namespace {

// The gate over a 720 × 420 editor stand-in, as the editor view lays it over its window.
QWidget* buildGalleryGate(const QString& name, const EditorGenerationGate& reason, bool loadingPlans,
                          bool withPlans = true) {
  auto* host = new QWidget;
  host->setObjectName(name);
  host->setFixedSize(720, 420);
  std::function<void()> plans;
  // The function stays empty when no plans button is wanted; otherwise it is a callback that does
  // nothing. The dialog can tell the two apart by testing the function.
  if (withPlans) plans = [] {};
  auto* dialog = new GenerationGateDialog(
      reason, loadingPlans, plans, [] {}, host);
  // The host has no layout, so the dialog is stretched over it by hand.
  dialog->setGeometry(host->rect());
  // The picture is of the dialog once it has faded in.
  if (auto* fade = dialog->findChild<QVariantAnimation*>(QStringLiteral("vornPresence"))) {
    // Jumping to the full duration applies the end value at once, without an event loop. The
    // animation is found by its object name, and if none matches, the dialog stays as built.
    fade->setCurrentTime(fade->duration());
  }
  return host;
}

void addGenerationGate(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("generation-gate"),
                  QStringLiteral("plan-required"),
                  [] {
                    return buildGalleryGate(QStringLiteral("generation-gate-plan"),
                                            EditorGenerationGate::planRequired(), false);
                  },
                  {}});
  entries.append({QStringLiteral("generation-gate"),
                  QStringLiteral("limit-one"),
                  [] {
                    return buildGalleryGate(QStringLiteral("generation-gate-limit"),
                                            EditorGenerationGate::concurrencyReached(1), false);
                  },
                  {}});
  entries.append({QStringLiteral("generation-gate"),
                  QStringLiteral("credits-loading-plans"),
                  [] {
                    // The only entry that passes true for loading plans.
                    return buildGalleryGate(QStringLiteral("generation-gate-credits"),
                                            EditorGenerationGate::insufficientCredits(1200, 40), true);
                  },
                  {}});
  entries.append({QStringLiteral("generation-gate"),
                  QStringLiteral("without-plans-button"),
                  [] {
                    return buildGalleryGate(QStringLiteral("generation-gate-bare"),
                                            EditorGenerationGate::concurrencyReached(3), false, false);
                  },
                  {}});
}

const bool generationGateRegistered =
    DesignGallery::addSection(QStringLiteral("25-generation-gate"), &addGenerationGate);

}  // namespace
}  // namespace vorn
