/*
 * Registers gallery entries for the inspector: modifier hosts, the modifier picker, multi-clip
 * coverage, card and clip content, generation groups and the source section. Simple views are
 * built directly and put in a fixed-size frame, while card and clip content goes through a whole
 * inspector pane over an editor filled for the purpose. Entries come mostly from small local
 * tables, whose rows are copied into the builders because the tables end with the registering
 * function. States that need a click are reached in a second step, which shows the widget off
 * screen, clicks, and moves the animations to their end so that timing does not affect the result.
 */
#include "DesignGallery.h"

#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "generation/views/GenerationPropertyGroups.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/sections/InspectorSourceSection.h"
#include "inspector/sections/InspectorSubjectContent.h"
#include "inspector/sections/ModifierEditorHost.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/clip/FPSChangeModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QSettings>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>
#include <type_traits>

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
  // The stretch takes the height left over, so the content sits at the top of the fixed frame
  // instead of being spread over it.
  layout->addStretch(1);
  return frame;
}

// Covers three cases. With a descriptor and a modifier it is an ordinary row, without a descriptor
// it is the fallback for an unknown kind, and with withModifier false the modifier binding stays
// unset, as in the catalogue states. In that last case kindID and enabled have no effect.
QWidget* contentGalleryHost(const ModifierDescriptor* descriptor, const QString& kindID, bool enabled, bool expanded,
                            bool allowsMutation, bool withModifier = true) {
  ModifierEditorHostOptions options;
  options.descriptor = descriptor;
  if (withModifier) {
    Modifier modifier;
    modifier.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-000000000001"));
    modifier.kindID = kindID;
    modifier.isEnabled = enabled;
    // An unknown kind has no descriptor to ask for defaults, so it gets an empty parameter bag.
    modifier.parameters = descriptor ? descriptor->defaultParameters() : ModifierParameterBag{};
    // Compared by address, which identifies the shared film grain descriptor. The amount is set
    // explicitly to 0.4, so the picture does not depend on that parameter's default.
    if (descriptor == &FilmGrainModifier::shared()) {
      modifier.parameters.setValue(QStringLiteral("amount"), ModifierValue::makeDouble(0.4));
    }
    options.modifier = VornFoundation::Binding<Modifier>::stored(modifier);
  }
  // A stored binding holds its own value, so the host needs no outside state to stay alive.
  options.isExpanded = VornFoundation::Binding<bool>::stored(expanded);
  options.onToggle = [] {};
  options.allowsMutation = allowsMutation;
  options.isFallback = descriptor == nullptr;
  return new ModifierEditorHost(std::move(options));
}

// A pane showing the subject content of what `select` puts into an editor without a project file, with the
// modifier picker the application gives the pane.
class ContentGalleryPaneHost : public QWidget {
 public:
  // The callback fills the editor before the pane is built, so the pane starts with its subject
  // already selected. It is called once, right here, and not kept.
  ContentGalleryPaneHost(const QString& name, const std::function<void(EditorState&)>& select) {
    setObjectName(name);
    setFixedSize(320, 560);
    ProjectStub stub;
    stub.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-000000000099"));
    stub.name = QStringLiteral("Gallery");
    // Reads as empty settings, so nothing saved by an earlier run leaks into the pane.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    select(*m_editor);
    InspectorPaneOptions options;
    options.factories.subjectContent = &InspectorSubjectContent::make;
    // Hands the kind, the modifiers already present and the two callbacks on to the popover, which
    // is created without a parent; placing it is left to the pane.
    options.factories.modifierPicker = [](InspectorKind kind, const QSet<QString>& existing,
                                          std::function<void(const ModifierDescriptor&)> onAdd,
                                          VornFoundation::Binding<bool> isPresented) -> QWidget* {
      return new ModifierPickerPopover(kind, existing, std::move(onAdd), std::move(isPresented));
    };
    m_pane = new InspectorPaneView(*m_editor, std::move(options), this);
    // There is no layout in this host, so the pane is given its size by hand. The host's own size
    // is fixed, so once is enough.
    m_pane->setGeometry(rect());
    m_pane->refresh();
  }
  // The pane refers to the editor. Deleting it in the destructor body puts that before the members
  // are destroyed, whereas the QWidget base would delete it after the editor is gone. A deleted
  // child leaves its parent's list, so it is not deleted twice.
  ~ContentGalleryPaneHost() override { delete m_pane; }

  InspectorPaneView* pane() const { return m_pane; }

 private:
  std::unique_ptr<EditorState> m_editor;
  InspectorPaneView* m_pane = nullptr;
};

// One written card, selected.
QWidget* cardContentGalleryHost(CardKind kind, std::optional<CanvasCardMetadata::GenerationPhase> phase) {
  // Kind and phase are captured by value and used while the host is being constructed.
  return new ContentGalleryPaneHost(QStringLiteral("inspector-card-content"), [kind, phase](EditorState& editor) {
    CanvasCard card;
    card.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-000000000040"));
    card.kind = kind;
    card.label = QStringLiteral("Opening line");
    card.worldSize = {300, 200};
    card.metadata.scriptText = QStringLiteral("The harbour wakes before the town does.");
    card.metadata.generationPhase = phase;
    editor.canvasState().setCards({card});
    // The selection goes by id, so the card is put on the canvas first.
    editor.canvasState().setSelectedCardIDs({card.id});
  });
}

// Two video clips selected together, the first with film grain: the several-clips adder.
ContentGalleryPaneHost* clipsContentGalleryHost() {
  return new ContentGalleryPaneHost(QStringLiteral("inspector-clips-content"), [](EditorState& editor) {
    Track track;
    track.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-000000000060"));
    track.name = QStringLiteral("Video 1");
    for (int i = 0; i < 2; ++i) {
      Clip clip;
      // The number fills the last digit, giving the two clips ids ending in 61 and 62.
      clip.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-00000000006%1").arg(i + 1));
      clip.mediaKind = CardKind::video;
      clip.name = i == 0 ? QStringLiteral("Harbour at dawn") : QStringLiteral("Close-up hands");
      // The clips lie back to back: the first runs from 0 to 4, the second from 4 to 8.
      clip.startTime = 4.0 * i;
      clip.duration = 4;
      clip.sourceDuration = 4;
      // Just the first clip gets the modifier, so the selection holds one that its clips do not
      // share.
      if (i == 0) {
        Modifier grain;
        grain.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8400-000000000070"));
        grain.kindID = QStringLiteral("filter.filmGrain");
        clip.modifiers.append(grain);
      }
      track.clips.append(clip);
    }
    Timeline timeline;
    timeline.tracks.append(track);
    editor.timelineState().replaceTimeline(timeline);
    // The timeline is replaced before selecting, as the clips are looked up by id. The first call
    // starts the selection and the second, with true, extends it to both clips.
    editor.timelineState().selectClip(track.clips[0].id, false);
    editor.timelineState().selectClip(track.clips[1].id, true);
  });
}

void addInspectorContent(QList<DesignGallery::Entry>& entries) {
  // Done before the entries are listed, so the built-in kinds are known by the time a builder
  // makes a picker or a clip that names its modifier just by id.
  ModifierRegistry::registerBuiltIns();
  // One row per state of the modifier row. The last two leave the modifier out and differ from
  // each other just in allowsMutation. The expanded state gets a height of 520 for its editor, the
  // others 60.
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

  // The two audio rows search with text that is meant to hit in one case and to miss in the other;
  // the capitals in the first show how the search treats case.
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
                      // The search is set before the popover is framed, so the list is already
                      // filtered when it is laid out.
                      popover->setSearchText(QString::fromUtf8(picker.search));
                      return contentGalleryFrame(QStringLiteral("inspector-modifier-picker"), {224, 300}, popover);
                    },
                    {}});
  }

  // The names are given directly, so the coverage view can be pictured without an editor or clips.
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

  entries.append({QStringLiteral("inspector-clips-content"),
                  QStringLiteral("several-clips"),
                  [] { return clipsContentGalleryHost(); },
                  {}});
  entries.append(
      {QStringLiteral("inspector-clips-content"), QStringLiteral("several-clips-picker-open"),
       [] { return clipsContentGalleryHost(); },
       [](QWidget* host) {
         // Has to be set before show, otherwise a real window would appear.
         host->setAttribute(Qt::WA_DontShowOnScreen);
         host->show();
         // Delivers what showing has posted, so the pane's content is settled before the button is
         // looked up.
         QCoreApplication::sendPostedEvents();
         // The cast holds because this step belongs to an entry whose builder returns this very
         // type.
         auto* pane = static_cast<ContentGalleryPaneHost*>(host)->pane();
         if (auto* add = pane->findChild<QAbstractButton*>(QStringLiteral("vorn-icon-add-modifier-to-all"))) {
           add->click();
         }
         // Lets the work started by the click take place, so the picker and its fade can be found
         // below.
         QCoreApplication::sendPostedEvents();
         // The picker fades in: shown at the end of its fade, however long the machine takes to get
         // there.
         for (QVariantAnimation* fade : host->findChildren<QVariantAnimation*>(QStringLiteral("vornPresence"))) {
           fade->setCurrentTime(fade->totalDuration());
         }
       }});

  using Phase = CanvasCardMetadata::GenerationPhase;
  // The same card text is used for both states; the kind and the phase make the difference.
  const struct {
    const char* state;
    CardKind kind;
    std::optional<Phase> phase;
  } cards[] = {{"sticky-note", CardKind::stickyNote, std::nullopt},
               {"failed-text-card", CardKind::text, Phase::failed(QStringLiteral("The model is busy."))}};
  for (const auto& card : cards) {
    entries.append({QStringLiteral("inspector-card-content"),
                    QString::fromUtf8(card.state),
                    [card] { return cardContentGalleryHost(card.kind, card.phase); },
                    {}});
  }

  // The rows' order matters: the expanded states further down take rows 1 and 3 by index. The
  // phase also chooses the view, and the last row has none, which stands for a saved recipe
  // without a running generation.
  const struct {
    const char* state;
    std::optional<Phase> phase;
    std::optional<QString> failureCode;
    bool inlineDock;
    int height;
  } generations[] = {{"generating", Phase::generating(0.4), std::nullopt, false, 560},
                     {"failed", Phase::failed(QStringLiteral("The render timed out.")),
                      QStringLiteral("PROVIDER_TIMEOUT"), false, 900},
                     {"failed-model-unavailable", Phase::failed(QStringLiteral("Gone")),
                      QStringLiteral("model-unavailable"), false, 900},
                     {"recipe-complete", Phase::complete(), std::nullopt, false, 820},
                     {"recipe-saved-with-dock", std::nullopt, std::nullopt, true, 880}};
  using Generation = std::remove_cvref_t<decltype(generations[0])>;
  // Builds one group from a row. It captures nothing, so copies of it can be kept in the entries,
  // and it takes the height apart from the row because the expanded states reuse a row at a larger
  // size.
  const auto generationGroup = [](const Generation& generation, int height) -> QWidget* {
    const QUuid shownAsset = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    // The request refers to this asset, but neither the asset list nor the card list contains it,
    // so one of the two references cannot be resolved.
    const QUuid goneAsset = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000009"));
    CanvasCard reference;
    reference.kind = CardKind::image;
    // The card is tied to the asset through this id, so the first reference can be found both as a
    // card and as an asset.
    reference.assetID = shownAsset;
    reference.label = QStringLiteral("Harbour sketch");
    Asset asset;
    asset.id = shownAsset;
    asset.name = QStringLiteral("harbour-sketch.png");
    asset.type = Asset::AssetType::image;

    CanvasCard card;
    card.kind = CardKind::video;
    card.metadata.generationPhase = generation.phase;
    card.metadata.generationFailureCode = generation.failureCode;
    // The estimate and the settled amount differ, 12 against 9, so a picture tells which of the
    // two is shown.
    card.metadata.estimatedGenerationCredits = 12;
    card.metadata.settledGenerationCredits = 9;
    // A fixed moment in UTC, so neither the current time nor the machine's time zone gets into the
    // data.
    card.metadata.generationFinishedAt = QDateTime(QDate(2026, 3, 14), QTime(16, 45), Qt::UTC);
    GenerationRequest request;
    request.kind = GenerationRequest::Kind::video;
    request.model = QStringLiteral("studio:video/fast-draft_v2");
    request.prompt = QStringLiteral("A lighthouse at dusk, waves breaking on the rocks below, warm light");
    request.systemPrompt = QStringLiteral("Keep the palette muted.");
    request.referenceImageAssetIDs = {shownAsset, goneAsset};
    request.attachedTextContents = {QStringLiteral("Shot list: wide, then close on the lamp.")};
    // Eight settings of four value types: strings, integers, a fractional number and a boolean.
    // The list is long enough for the state that expands it.
    request.skillConfig = {{QStringLiteral("aspectRatio"), GenerationPropertyValue::string("16:9")},
                           {QStringLiteral("orientation"), GenerationPropertyValue::string("landscape")},
                           {QStringLiteral("duration"), GenerationPropertyValue::integer(8)},
                           {QStringLiteral("resolution"), GenerationPropertyValue::string("1080p")},
                           {QStringLiteral("quality"), GenerationPropertyValue::string("high")},
                           {QStringLiteral("cfgScale"), GenerationPropertyValue::number(7.5)},
                           {QStringLiteral("seed"), GenerationPropertyValue::integer(42)},
                           {QStringLiteral("nativeAudio"), GenerationPropertyValue::boolean(true)}};
    card.metadata.pendingRequest = request;
    // A phase that is set and not complete gives the status group: generating and both failures. A
    // complete phase, or none, gives the recipe group, so the last two rows end up there.
    const bool status = generation.phase && generation.phase->kind != Phase::Kind::complete;
    QWidget* group = nullptr;
    if (status) {
      group = new GenerationStatusPropertyGroup(
          card, {reference}, [] {}, [] {});
    } else {
      GenerationRecipePropertyGroupOptions options;
      options.card = card;
      options.allAssets = {asset};
      options.allCards = {reference};
      options.onRetry = [] {};
      options.onRefine = [] {};
      options.onContinueShot = [] {};
      options.canContinueShot = true;
      // Set in the last row of the table alone, whose state pictures the inline actions.
      options.showsInlineActions = generation.inlineDock;
      group = new GenerationRecipePropertyGroup(std::move(options));
    }
    return contentGalleryFrame(QStringLiteral("inspector-generation-groups"), {320, height}, group);
  };
  for (const auto& generation : generations) {
    entries.append({QStringLiteral("inspector-generation-groups"),
                    QString::fromUtf8(generation.state),
                    [generation, generationGroup] { return generationGroup(generation, generation.height); },
                    {}});
  }
  // The same groups once the person asked for the whole of what they shorten: every setting of the recipe, the
  // failed request's whole prompt.
  const struct {
    const char* state;
    const Generation& of;
    const char* button;
    int height;
  } expansions[] = {{"recipe-complete-every-setting", generations[3], "inspector-generation-show-more-settings", 860},
                    {"failed-full-prompt", generations[1], "vorn-foundation-glyph-show-full-prompt", 940}};
  for (const auto& expansion : expansions) {
    // A copy, since the row is held by reference and the table it refers to ends with this
    // function, before the builder runs.
    const Generation generation = expansion.of;
    const QString button = QString::fromUtf8(expansion.button);
    entries.append(
        {QStringLiteral("inspector-generation-groups"), QString::fromUtf8(expansion.state),
         [generation, generationGroup, height = expansion.height] { return generationGroup(generation, height); },
         [button](QWidget* host) {
           host->setAttribute(Qt::WA_DontShowOnScreen);
           host->show();
           QCoreApplication::sendPostedEvents();
           // The button is looked up by object name; if none is found, the group is pictured in
           // its short form.
           if (auto* shorter = host->findChild<QAbstractButton*>(button)) shorter->click();
           QCoreApplication::sendPostedEvents();
           // The longer look eases in: shown at its end, however long the machine takes to get there.
           for (QVariantAnimation* step : host->findChildren<QVariantAnimation*>()) {
             // An animation that loops forever reports a total duration of -1. It has no end to
             // jump to and is left alone.
             if (step->totalDuration() >= 0) step->setCurrentTime(step->totalDuration());
           }
           // Jumping to the end may change sizes and post new layout requests, which are delivered
           // here before the picture is taken.
           QCoreApplication::sendPostedEvents();
         }});
  }

  // The flag picks the label, the symbol and the state name together, so the three agree in both
  // entries.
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

// The section is registered by initialising this constant; its builders run later, on request.
const bool inspectorContentRegistered =
    DesignGallery::addSection(QStringLiteral("43-inspector-content"), &addInspectorContent);

}  // namespace
}  // namespace vorn
