/*
 * Builds the project settings page, a column of titled sections that show facts about the open
 * project and let the user pick its aspect ratio and export size. Data flows from EditorState into
 * the rows: a change signal calls a section's refresh or syncFromProject, which reads the state
 * again. The two pickers send data the other way, through choose and setProjectResolution, and
 * follow fullProjectChanged to stay in step with the project. Widgets are created before the first
 * refresh, which uses them without null checks. The state is held by reference, so it must outlive
 * the page, and the work belongs on the main thread.
 */
#include "inspector/editors/ProjectSettingsView.h"

#include "canvas/cards/CardChrome.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "design/controls/SegmentedControl.h"
#include "design/overlay/PopupPicker.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/surfaces/PropertyRow.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "inspector/editors/ProjectSettingsRows.h"
#include "inspector/editors/ProjectThumbnailSettingsSection.h"
#include "platform/MainThread.h"
#include "timeline/monitor/PlayerController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace vorn::inspector {

namespace {

using Palette::srgb;
using Palette::withOpacity;
namespace Facts = ProjectSettingsFacts;
namespace Type = VornTypography;

constexpr Type::Role kTonePillRole{Type::Family::systemMonospaced, 11,    Type::Weight::semibold,
                                   Type::TextStyle::caption,       false, true};

// A function and not a constant, so the palette is asked for its colour each time a pill is built.
QColor pagePillFill() { return withOpacity(Palette::surfaceRaised(), 0.42); }

// Copies the label's palette and replaces one role in it, so the other roles stay as they were.
// Without a group argument, setColor writes the active, inactive and disabled groups alike, so a
// disabled label keeps this colour too.
void colourLabel(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// Installs the layout on the card, which then owns it. A widget accepts only one layout, so call
// this once per card and add further content to the returned column. The margin applies to all
// four sides: the format card uses 8 with a spacing of 12, while the cards made of rows use 0 for
// both.
QVBoxLayout* cardColumn(QWidget* card, int spacing, int margin) {
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(spacing);
  return column;
}

// A dot of the tone colour before the tone's name, on the value pill fill.
QWidget* makeTonePill(Project::ProjectTone tone) {
  const Facts::ToneAppearance appearance = Facts::toneAppearance(tone);
  // The dot and the name are children of the pill, but the pill itself has no parent yet; the
  // caller has to hand it to something that takes ownership.
  auto* pill = new ProjectSettingsPill(pagePillFill(), std::nullopt);
  auto* dot = new ProjectSettingsDot(appearance.color, 7, pill);
  dot->setObjectName(QStringLiteral("project-settings-tone-dot"));
  auto* name = new QLabel(appearance.name, pill);
  name->setObjectName(projectSettingsValueName(QStringLiteral("Tone")));
  name->setFont(kTonePillRole.font());
  colourLabel(name, Palette::textPrimary());
  pill->contentLayout()->addWidget(dot, 0, Qt::AlignVCenter);
  pill->contentLayout()->addWidget(name, 0, Qt::AlignVCenter);
  return pill;
}

// "Name" on the leading side and the name pill (at most 220 wide, cut in the middle, selectable) on the trailing.
QWidget* makeNameRow(const QString& name, ProjectSettingsValueText** text) {
  // Two results leave here: the row, which has no parent until a layout takes it, and the value
  // text, written through `text`, which must not be null. The pill owns the text, so the caller
  // keeps that pointer for updates and must not delete it.
  auto* row = new QWidget;
  row->setFixedHeight(30);
  row->setAccessibleName(QStringLiteral("Name"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(12);
  auto* label = new QLabel(QStringLiteral("Name"), row);
  label->setFont(Type::captionEmphasis.font());
  colourLabel(label, Palette::textSecondary());
  layout->addWidget(label);
  layout->addStretch(1);
  auto* pill = new ProjectSettingsPill(pagePillFill(), std::nullopt, row);
  pill->setMaximumWidth(220);
  *text = new ProjectSettingsValueText(name, Type::system13Medium.font(), pill);
  (*text)->setObjectName(projectSettingsValueName(QStringLiteral("Name")));
  (*text)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pill->contentLayout()->addWidget(*text);
  layout->addWidget(pill, 1, Qt::AlignRight | Qt::AlignVCenter);
  return row;
}

// An empty std::function throws when called, so an empty argument is replaced by a call to the
// free function modelDisplayName. Callers can then use the result without testing it.
std::function<QString(const QString&)> orDefaultModelName(std::function<QString(const QString&)> given) {
  if (given) return given;
  return [](const QString& identifier) { return modelDisplayName(identifier); };
}

// Fills in the services left empty and keeps the ones the caller supplied, so the page can pass
// these three on without testing them.
ProjectSettingsServices withDefaults(ProjectSettingsServices services, ImageThumbnailCache* thumbnails) {
  services.modelDisplayName = orDefaultModelName(std::move(services.modelDisplayName));
  if (!services.loadThumbnail) {
    // The lambda keeps the raw pointer and uses it at every load, so a cache passed in must live
    // for as long as this function can be called.
    services.loadThumbnail = [thumbnails](const QUrl& url, const QUuid& assetID, const QString& version,
                                          int maxPixels) {
      return ImageThumbnailCache::orShared(thumbnails).thumbnail(url, assetID, version, maxPixels);
    };
  }
  // With nobody to ask, the player counts as not ready for the whole life of the page.
  if (!services.isPlayerReady) services.isPlayerReady = [] { return false; };
  return services;
}

}  // namespace

// ---- Information ----------------------------------------------------------------------------------------------------

ProjectInfoSettingsSection::ProjectInfoSettingsSection(EditorState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  assertMainThread();
  auto* card = new ProjectSettingsSectionCard(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  QVBoxLayout* column = cardColumn(card, 0, 0);
  // This call also sets m_name, which refresh writes to.
  column->addWidget(makeNameRow(state.fullProject().name, &m_name));
  column->addWidget(new PropDivider);
  column->addWidget(
      new VornFoundation::Surface::PropertyRow({QStringLiteral("Tone"), std::nullopt, QStringLiteral("paintpalette"),
                                                false, makeTonePill(state.project().tone)}));
  column->addWidget(new PropDivider);
  // The values start empty and are filled by the refresh at the end of the constructor. Adding a
  // parent as sixth argument would make {} match the private constructor that takes a text
  // pointer, so write QString() in that case.
  m_shortID =
      new ProjectSettingsReadOnlyRow(QStringLiteral("Short ID"), {}, std::nullopt, QStringLiteral("number"), true);
  m_created =
      new ProjectSettingsReadOnlyRow(QStringLiteral("Created"), {}, std::nullopt, QStringLiteral("calendar"), true);
  m_modified =
      new ProjectSettingsReadOnlyRow(QStringLiteral("Modified"), {}, std::nullopt, QStringLiteral("clock"), true);
  // The detail is an empty string here, not nullopt as in the three rows above, because refresh
  // later sets it through setDetail.
  m_revision = new ProjectSettingsReadOnlyRow(QStringLiteral("Revision"), {}, QString(),
                                              QStringLiteral("arrow.triangle.2.circlepath"), true);
  // A starting status with no error and no load running. The row has to exist before refresh,
  // which compares its symbol with that of the real status and may replace it at once.
  const Facts::StatusFacts status = Facts::loadStatus(std::nullopt, false, EditorState::ProjectLoadPhase::preparing);
  m_status = new ProjectSettingsStatusRow(QStringLiteral("Status"), status.value, status.detail, status.systemImage,
                                          status.tint, false);
  // The casts give the braced list a single element type; without them the two row classes would
  // stop the compiler from deducing one.
  for (QWidget* row :
       {static_cast<QWidget*>(m_shortID), static_cast<QWidget*>(m_created), static_cast<QWidget*>(m_modified),
        static_cast<QWidget*>(m_revision), static_cast<QWidget*>(m_status)}) {
    column->addWidget(row);
  }
  // The list deduces one member pointer type, so a signal added here must have the same signature
  // as the others. Three of the four feed loadStatus; fullProjectChanged covers the name,
  // identifiers, dates and revision.
  for (auto signal : {&EditorState::fullProjectChanged, &EditorState::projectLoadErrorMessageChanged,
                      &EditorState::isLoadingProjectChanged, &EditorState::projectLoadPhaseChanged}) {
    connect(&state, signal, this, &ProjectInfoSettingsSection::refresh);
  }
  refresh();
}

void ProjectInfoSettingsSection::refresh() {
  assertMainThread();
  const Project& project = m_state.fullProject();
  m_name->setFullText(project.name);
  m_shortID->setValue(project.shortID);
  m_created->setValue(Facts::dateTimeText(project.createdAt));
  m_modified->setValue(Facts::dateTimeText(project.modifiedAt));
  m_revision->setValue(Facts::revisionText(project.revisionID));
  m_revision->setDetail(Facts::schemaText(static_cast<int>(project.schemaVersion)));
  // The symbol is fixed per row, so a change of kind swaps the whole row.
  const Facts::StatusFacts status =
      Facts::loadStatus(m_state.projectLoadErrorMessage(), m_state.isLoadingProject(), m_state.projectLoadPhase());
  // The symbol stands for the kind of status. While it stays the same, the existing row is updated
  // in place and m_status keeps pointing at the same widget.
  if (m_status->options().systemImage != status.systemImage) {
    auto* replacement = new ProjectSettingsStatusRow(QStringLiteral("Status"), status.value, status.detail,
                                                     status.systemImage, status.tint, false);
    // The layout hands back the item that held the old row, which is ours to delete.
    delete m_status->parentWidget()->layout()->replaceWidget(m_status, replacement);
    // This has to come after the swap, which reaches the layout through the old row's parent and
    // finds the slot by the old row. m_status must then move to the replacement, or the next
    // refresh would use a deleted widget.
    delete m_status;
    m_status = replacement;
  } else {
    m_status->setStatus(status.value, status.detail, status.tint);
  }
}

// ---- Mastering ------------------------------------------------------------------------------------------------------

ProjectMasteringSettingsSection::ProjectMasteringSettingsSection(EditorState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  assertMainThread();
  auto* card = new ProjectSettingsSectionCard(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  QVBoxLayout* column = cardColumn(card, 0, 0);
  m_frameRate = new ProjectSettingsReadOnlyRow(QStringLiteral("Frame rate"), {}, QStringLiteral("Timeline timebase"),
                                               QStringLiteral("speedometer"), true);
  m_colorSpace = new ProjectSettingsReadOnlyRow(QStringLiteral("Color space"), {}, QStringLiteral("Timeline mastering"),
                                                QStringLiteral("camera.filters"), true);
  m_bitDepth = new ProjectSettingsReadOnlyRow(QStringLiteral("Bit depth"), {}, QStringLiteral("Timeline processing"),
                                              QStringLiteral("dial.high"), true);
  // The three rows above carry fixed details, so refresh changes only their values. This one
  // starts with an empty detail because its detail follows the resolution.
  m_outputSize =
      new ProjectSettingsReadOnlyRow(QStringLiteral("Output size"), {}, QString(), QStringLiteral("aspectratio"), true);
  column->addWidget(m_frameRate);
  column->addWidget(m_colorSpace);
  column->addWidget(m_bitDepth);
  column->addWidget(m_outputSize);
  // No pointer is kept, since this text is constant and refresh never touches it. As the last row
  // of the card it asks for no divider.
  column->addWidget(new ProjectSettingsStatusRow(
      QStringLiteral("Mastering edits"), QStringLiteral("Read-only"),
      QStringLiteral("Resolution is editable below; frame rate, color space, and bit depth are set when the project "
                     "is created."),
      QStringLiteral("lock"), srgb(0.353, 0.541, 0.710), false));
  // Two sources feed this card: the output size comes from the project, while frame rate, color
  // space and bit depth come from the timeline settings. Either signal refreshes all four rows.
  connect(&state, &EditorState::fullProjectChanged, this, &ProjectMasteringSettingsSection::refresh);
  connect(&state.timelineState(), &TimelineState::timelineChanged, this, &ProjectMasteringSettingsSection::refresh);
  refresh();
}

void ProjectMasteringSettingsSection::refresh() {
  assertMainThread();
  const Timeline::TimelineSettings& settings = m_state.timelineState().timeline().settings;
  m_frameRate->setValue(label(settings.frameRate));
  m_colorSpace->setValue(settings.colorSpace);
  // A depth of 10 reads "10-bit".
  m_bitDepth->setValue(QStringLiteral("%1-bit").arg(settings.bitDepth));
  const ProjectResolution& size = m_state.fullProject().resolution;
  m_outputSize->setValue(Facts::sizeText(size.width, size.height));
  m_outputSize->setDetail(Facts::ratioAndOrientation(size.width, size.height));
}

// ---- Aspect ratio and export size -----------------------------------------------------------------------------------

ProjectAspectRatioSettingsSection::ProjectAspectRatioSettingsSection(EditorState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  assertMainThread();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  VornFoundation::PopupPickerOptions options;
  options.label = QStringLiteral("Aspect ratio");
  for (AspectRatioPreset preset : kAllAspectRatioPresets) {
    options.options.append(
        {QVariant::fromValue(static_cast<int>(preset)), Facts::optionLabel(preset), std::nullopt, false, std::nullopt});
  }
  // The picker keeps the two lambdas below. The guarded pointer turns null once the section is
  // gone, so a late read gives an empty QVariant and a late write does nothing.
  QPointer<ProjectAspectRatioSettingsSection> self(this);
  // The picker stores no preset of its own through this binding: reading asks the section, and
  // writing goes through choose, which changes the project. Presets travel as int inside the
  // QVariant, so the setter must cast back to the same enum that the options were built from.
  options.selection = VornFoundation::Binding<QVariant>(
      [self] { return self ? QVariant::fromValue(static_cast<int>(self->shownPreset())) : QVariant(); },
      [self](const QVariant& value) {
        if (self) self->choose(static_cast<AspectRatioPreset>(value.toInt()));
      });
  options.showsLabel = true;
  options.width = 220;
  m_picker = new VornFoundation::PopupPicker(std::move(options), this);
  column->addWidget(m_picker);
  // The picker must exist by now, because syncFromProject calls refresh on it.
  connect(&state, &EditorState::fullProjectChanged, this, &ProjectAspectRatioSettingsSection::syncFromProject);
  syncFromProject();
}

// Turns the preset into a concrete size, computed from the current resolution, and asks the state
// to apply it. The project has the last word: m_choice is set first, but a sync that follows
// overwrites it with the choice derived from the real size.
void ProjectAspectRatioSettingsSection::choose(AspectRatioPreset preset) {
  assertMainThread();
  m_choice = Facts::choiceOf(preset);
  // Kept as a copy, because the comparison below needs the old size after setProjectResolution may
  // have changed the project. A reference could end up comparing the new value with itself.
  const ProjectResolution before = m_state.fullProject().resolution;
  const ProjectResolution size = Facts::sizeForAspect(preset, before);
  m_state.setProjectResolution(size.width, size.height);
  // A refused change (or none at all) leaves no project change to sync from; the picker must not keep showing a
  // shape the project does not have.
  if (m_state.fullProject().resolution == before) syncFromProject();
  // m_choice has changed since the picker last read the binding, so it is told to read again.
  m_picker->refresh();
}

// Derives the choice from the project's width and height, so the picker also follows size changes
// made elsewhere, such as by the export size control.
void ProjectAspectRatioSettingsSection::syncFromProject() {
  assertMainThread();
  const ProjectResolution& size = m_state.fullProject().resolution;
  m_choice = Facts::aspectChoiceFor(size.width, size.height);
  m_picker->refresh();
}

ProjectResolutionSettingsSection::ProjectResolutionSettingsSection(EditorState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  assertMainThread();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* caption = new QLabel(QStringLiteral("Export size"), this);
  caption->setFont(Type::system11.font());
  colourLabel(caption, Palette::textSecondary());
  column->addWidget(caption);
  VornFoundation::SegmentedControlOptions options;
  for (ResolutionTier tier : kAllResolutionTiers) {
    options.segments.append(
        {QVariant::fromValue(static_cast<int>(tier)), Facts::segmentLabel(tier), std::nullopt, false, std::nullopt});
  }
  QPointer<ProjectResolutionSettingsSection> self(this);
  // Works like the aspect ratio binding, with the tier held directly in m_tier and sent as int.
  // The guard again covers calls that arrive after the section is gone.
  options.selection = VornFoundation::Binding<QVariant>(
      [self] { return self ? QVariant::fromValue(static_cast<int>(self->m_tier)) : QVariant(); },
      [self](const QVariant& value) {
        if (self) self->choose(static_cast<ResolutionTier>(value.toInt()));
      });
  options.segmentWidth = 76;
  options.fillWidth = true;
  options.height = 34;
  options.minSegmentWidth = 48;
  m_control = new VornFoundation::SegmentedControl(std::move(options), this);
  column->addWidget(m_control);
  connect(&state, &EditorState::fullProjectChanged, this, &ProjectResolutionSettingsSection::syncFromProject);
  syncFromProject();
}

// The new size depends on both the tier and the current resolution, so the same tier can be asked
// for with different starting sizes. m_tier is provisional until the project accepts the change.
void ProjectResolutionSettingsSection::choose(ResolutionTier tier) {
  assertMainThread();
  m_tier = tier;
  const ProjectResolution before = m_state.fullProject().resolution;
  const ProjectResolution size = Facts::sizeForTier(tier, before);
  m_state.setProjectResolution(size.width, size.height);
  // An unchanged resolution means that no project signal can be relied on to correct m_tier, so it
  // is derived again here. This also covers picking a tier whose size the project already has.
  if (m_state.fullProject().resolution == before) syncFromProject();
  m_control->refresh();
}

void ProjectResolutionSettingsSection::syncFromProject() {
  assertMainThread();
  const ProjectResolution& size = m_state.fullProject().resolution;
  // The tier is worked out from the stored size and not remembered from the last click, so a
  // change made through the aspect ratio picker can move the selected segment too.
  m_tier = nearestResolutionTier(size.width, size.height);
  m_control->refresh();
}

ProjectFormatSettingsSection::ProjectFormatSettingsSection(EditorState& state, QWidget* parent) : QWidget(parent) {
  assertMainThread();
  auto* card = new ProjectSettingsSectionCard(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  QVBoxLayout* column = cardColumn(card, 12, 8);
  // The two controls do not know each other. Each writes the resolution to the state and listens
  // to fullProjectChanged, which is how a change in one reaches the other. Both are created
  // without a parent and are adopted when the column adds them.
  m_aspect = new ProjectAspectRatioSettingsSection(state);
  m_resolution = new ProjectResolutionSettingsSection(state);
  column->addWidget(m_aspect);
  column->addWidget(new ProjectSettingsDivider);
  column->addWidget(m_resolution);
}

// ---- AI context -----------------------------------------------------------------------------------------------------

ProjectAIContextSettingsSection::ProjectAIContextSettingsSection(
    EditorState& state, std::function<QString(const QString&)> modelDisplayName, QWidget* parent)
    : QWidget(parent), m_state(state), m_modelDisplayName(orDefaultModelName(std::move(modelDisplayName))) {
  assertMainThread();
  auto* card = new ProjectSettingsSectionCard(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  QVBoxLayout* column = cardColumn(card, 0, 0);
  // The first and last of these rows start with an empty detail that refresh fills; the detail of
  // the count row is constant.
  m_aspect = new ProjectSettingsReadOnlyRow(QStringLiteral("Aspect default"), {}, QString(),
                                            QStringLiteral("sparkles.rectangle.stack"), true);
  m_count = new ProjectSettingsReadOnlyRow(QStringLiteral("Generated cards"), {},
                                           QStringLiteral("Canvas generation outputs and in-flight requests"),
                                           QStringLiteral("square.stack.3d.up"), true);
  m_output = new ProjectSettingsReadOnlyRow(QStringLiteral("Recent output"), {}, QString(),
                                            QStringLiteral("clock.badge.checkmark"), true);
  column->addWidget(m_aspect);
  column->addWidget(m_count);
  column->addWidget(m_output);
  column->addWidget(new ProjectSettingsStatusRow(
      QStringLiteral("AI defaults"), QStringLiteral("Read-only"),
      QStringLiteral("No project-scoped generation defaults are stored yet; active forms use model defaults."),
      QStringLiteral("slider.horizontal.3"), srgb(0.706, 0.416, 0.796), false));
  // The project signal covers the aspect row and the cards signal covers the count and the recent
  // output. refresh recomputes all of them in either case.
  connect(&state, &EditorState::fullProjectChanged, this, &ProjectAIContextSettingsSection::refresh);
  connect(&state.canvasState(), &CanvasState::cardsChanged, this, &ProjectAIContextSettingsSection::refresh);
  refresh();
}

void ProjectAIContextSettingsSection::refresh() {
  assertMainThread();
  const ProjectResolution& size = m_state.fullProject().resolution;
  // The reverse of the mastering card's output size row: here the ratio is the value and the pixel
  // size is the detail.
  m_aspect->setValue(Facts::ratioAndOrientation(size.width, size.height));
  m_aspect->setDetail(Facts::sizeText(size.width, size.height));
  // The count and the recent output come from one pass over the current cards, so both rows
  // describe the same set. The name function is never empty, as the constructor replaced an empty
  // one.
  const Facts::AIContextFacts facts = Facts::aiContext(m_state.canvasState().cards(), m_modelDisplayName);
  m_count->setValue(facts.countSummary);
  m_output->setValue(facts.outputTitle);
  m_output->setDetail(facts.outputDetail);
}

// ---- Page -----------------------------------------------------------------------------------------------------------

ProjectSettingsView::ProjectSettingsView(EditorState& state, ProjectSettingsServices services, QWidget* parent)
    : QWidget(parent) {
  assertMainThread();
  setObjectName(QStringLiteral("project-settings-view"));
  // Must run before the sections are built, since they receive copies of these functions.
  services = withDefaults(std::move(services), state.imageThumbnails());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 24);
  column->setSpacing(16);
  // These two are created ahead of the list because the page keeps their pointers: m_format to
  // raise it at the end, m_thumbnail to pass on player readiness.
  m_format = new ProjectFormatSettingsSection(state);
  m_thumbnail = new ProjectThumbnailSettingsSection(state, services.loadThumbnail, services.isPlayerReady);
  // The order here is the order on the page. The 5 has to match the number of entries: a larger
  // number would leave pairs with a null widget, which the loop would then add.
  const std::array<std::pair<QString, QWidget*>, 5> sections = {{
      {QStringLiteral("PROJECT INFO"), new ProjectInfoSettingsSection(state)},
      {QStringLiteral("MASTERING"), new ProjectMasteringSettingsSection(state)},
      {QStringLiteral("FORMAT"), m_format},
      {QStringLiteral("AI CONTEXT"), new ProjectAIContextSettingsSection(state, services.modelDisplayName)},
      {QStringLiteral("THUMBNAIL"), m_thumbnail},
  }};
  // A divider goes before every section but the first, so five sections get four dividers. Adding
  // a widget also makes it a child of the page, stacked above those added before it, so raising
  // the format section has to wait until this loop is done.
  for (std::size_t index = 0; index < sections.size(); ++index) {
    if (index > 0) column->addWidget(new ProjectSettingsDivider);
    column->addWidget(new PropSectionHeader(sections[index].first));
    column->addWidget(sections[index].second);
  }
  column->addStretch(1);
  // The format card's picker list opens over the sections below it.
  m_format->raise();
}

ProjectSettingsView::ProjectSettingsView(EditorState& state, PlayerController* player, QWidget* parent)
    : ProjectSettingsView(
          state,
          ProjectSettingsServices{
              {}, {}, [guard = QPointer<PlayerController>(player)] { return guard && guard->isReady(); }},
          parent) {
  // The delegated constructor has finished by now, so m_thumbnail exists before a signal can
  // arrive. A null player is allowed: nothing is connected, and the guarded callback above answers
  // false, as it also does once the player has been destroyed.
  if (player) connect(player, &PlayerController::isReadyChanged, this, &ProjectSettingsView::playerReadinessChanged);
}

// Passes the news on without a value. The constructor that takes services connects no readiness
// signal, so code that supplies its own isPlayerReady has to call this when the answer changes.
void ProjectSettingsView::playerReadinessChanged() { m_thumbnail->playerReadinessChanged(); }

}  // namespace vorn::inspector
