#include "DesignGallery.h"

#include "design/tokens/Palette.h"
#include "inspector/sections/InspectorSourceSection.h"
#include "inspector/sections/InspectorSubjectContent.h"
#include "inspector/sections/ModifierEditorHost.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QUuid>
#include <QVBoxLayout>

namespace vorn {
namespace {

// A pane-coloured frame of a fixed size around one content view.
QWidget* contentGalleryFrame(const QString& name, QSize size, QWidget* content) {
  auto* frame = new QWidget;
  frame->setObjectName(name);
  frame->setFixedSize(size);
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Palette::surface());
  frame->setPalette(palette);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->addWidget(content);
  layout->addStretch(1);
  return frame;
}

QWidget* contentGalleryHost(const ModifierDescriptor* descriptor, const QString& kindID, bool enabled, bool expanded,
                            bool allowsMutation, bool withModifier = true) {
  ModifierEditorHostOptions options;
  options.descriptor = descriptor;
  if (withModifier) {
    Modifier modifier;
    modifier.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-000000000001"));
    modifier.kindID = kindID;
    modifier.isEnabled = enabled;
    modifier.parameters = descriptor ? descriptor->defaultParameters() : ModifierParameterBag{};
    if (descriptor == &FilmGrainModifier::shared()) {
      modifier.parameters.setValue(QStringLiteral("amount"), ModifierValue::makeDouble(0.4));
    }
    options.modifier = VornFoundation::Binding<Modifier>::stored(modifier);
  }
  options.isExpanded = VornFoundation::Binding<bool>::stored(expanded);
  options.onToggle = [] {};
  options.allowsMutation = allowsMutation;
  options.isFallback = descriptor == nullptr;
  return new ModifierEditorHost(std::move(options));
}

void addInspectorContent(QList<DesignGallery::Entry>& entries) {
  ModifierRegistry::registerBuiltIns();
  const struct {
    const char* state;
    const ModifierDescriptor* descriptor;
    const char* kindID;
    bool enabled;
    bool expanded;
    bool allowsMutation;
    bool withModifier;
    int height;
  } hosts[] = {
      {"collapsed-with-summary", &FilmGrainModifier::shared(), "filter.filmGrain", true, false, true, true, 60},
      {"disabled-read-only", &FilmGrainModifier::shared(), "filter.filmGrain", false, false, false, true, 60},
      {"expanded", &FilmGrainModifier::shared(), "filter.filmGrain", true, true, true, true, 520},
      {"unregistered-kind", nullptr, "vendor.custom.glow", true, false, true, true, 60},
      {"without-editor", &FPSChangeModifier::shared(), "video.fps", true, false, true, true, 60},
      {"catalogue-entry", &FilmGrainModifier::shared(), "filter.filmGrain", true, false, true, false, 60},
      {"catalogue-unavailable", &FilmGrainModifier::shared(), "filter.filmGrain", true, false, false, false, 60},
  };
  for (const auto& host : hosts) {
    entries.append({QStringLiteral("inspector-modifier-host"),
                    QString::fromUtf8(host.state),
                    [host] {
                      return contentGalleryFrame(
                          QStringLiteral("inspector-modifier-host"), {320, host.height},
                          contentGalleryHost(host.descriptor, QString::fromUtf8(host.kindID), host.enabled,
                                             host.expanded, host.allowsMutation, host.withModifier));
                    },
                    {}});
  }

  const struct {
    const char* state;
    InspectorKind kind;
    const char* search;
  } pickers[] = {{"video", InspectorKind::video, ""},
                 {"search-audio", InspectorKind::audio, "AUDIO"},
                 {"no-match", InspectorKind::audio, "zz"}};
  for (const auto& picker : pickers) {
    entries.append({QStringLiteral("inspector-modifier-picker"),
                    QString::fromUtf8(picker.state),
                    [picker] {
                      auto* popover = new ModifierPickerPopover(
                          picker.kind, {}, [](const ModifierDescriptor&) {},
                          VornFoundation::Binding<bool>::stored(true));
                      popover->setSearchText(QString::fromUtf8(picker.search));
                      return contentGalleryFrame(QStringLiteral("inspector-modifier-picker"), {224, 300}, popover);
                    },
                    {}});
  }

  const struct {
    const char* state;
    QStringList shared;
    QStringList mixed;
  } coverages[] = {
      {"none", {}, {}},
      {"shared-and-mixed", {QStringLiteral("Film Grain")}, {QStringLiteral("Adjust"), QStringLiteral("Blur")}}};
  for (const auto& coverage : coverages) {
    entries.append({QStringLiteral("inspector-multi-clip-coverage"),
                    QString::fromUtf8(coverage.state),
                    [coverage] {
                      return contentGalleryFrame(QStringLiteral("inspector-multi-clip-coverage"), {320, 150},
                                                 new MultiClipModifierCoverage(coverage.shared, coverage.mixed, true));
                    },
                    {}});
  }

  for (const bool generated : {false, true}) {
    entries.append({QStringLiteral("inspector-source-section"),
                    generated ? QStringLiteral("generated") : QStringLiteral("plain"),
                    [generated] {
                      InspectorSourceIdentity source{
                          generated ? QStringLiteral("Generated music") : QStringLiteral("Harbour at dawn.mov"),
                          generated ? QStringLiteral("music.note") : QStringLiteral("film"), generated};
                      return contentGalleryFrame(QStringLiteral("inspector-source-section"), {320, 90},
                                                 new InspectorSourceSection(source));
                    },
                    {}});
  }
}

const bool registered = DesignGallery::addSection(QStringLiteral("43-inspector-content"), &addInspectorContent);

}  // namespace
}  // namespace vorn
