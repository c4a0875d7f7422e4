/*
 * Builds the right-hand column of the editor workspace and the two panes it makes itself, one
 * summarising the project and one showing a timeline track. Signals from the editor, timeline and
 * canvas queue one refresh of the column, which picks the content for the current selection and
 * replaces the child widget when the kind of content or the track differs. Each pane also listens
 * to the editor state on its own: the project pane rewrites its labels in place, while the track
 * pane throws its widgets away and builds new ones. Edits go to the editor state, and the panes
 * show the result when a change signal brings them back to read it. An inactive column keeps its
 * choice up to date but builds nothing, and its old content goes once no transition step is found
 * around it.
 */
#include "editor/workspace/WorkspaceInspectorColumn.h"

#include "design/SymbolImage.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/overlay/PopupPicker.h"
#include "design/surfaces/PropSectionViews.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "inspector/sections/ShortTimecode.h"
#include "model/ProjectResolution.h"
#include "platform/PlatformText.h"
#include "timeline/TimelineClipPalette.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace vorn {

namespace {

// A symbol drawn at a fixed size in one colour.
class InfoSymbol final : public QWidget {
 public:
  InfoSymbol(QString name, QColor color, double size, QWidget* parent)
      : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)), m_size(size) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The look lives in plain members that Qt does not watch, so update() has to ask for the
  // repaint.
  void setLook(const QString& name, const QColor& color) {
    m_name = name;
    m_color = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the symbol in the fixed 16 pixel box: at size 10 the offset is (16 - 10) / 2 = 3, so
    // it covers 3 to 13 on both axes.
    SymbolImage::draw(painter, m_name, QRectF((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size),
                      m_color);
  }

 private:
  QString m_name;
  QColor m_color;
  double m_size;
};

// The colour goes into the label's palette under WindowText, and the foreground role is set to
// match. Code that recolours such a label later has to write the same role, as
// TrackSwitchRow::setLook does.
QLabel* infoText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  label->setForegroundRole(QPalette::WindowText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

constexpr VornTypography::Role kInfoTitleRole{
    VornTypography::Family::system,         13,    VornTypography::Weight::medium,
    VornTypography::TextStyle::subheadline, false, false};
constexpr VornTypography::Role kInfoSecondaryRole = VornTypography::caption;
// Shared by the values of the read-only rows and the section titles above the project cards, so a
// change here alters both.
constexpr VornTypography::Role kInfoValueRole = VornTypography::technical;
// For the values of the switch rows; read-only values use kInfoValueRole.
constexpr VornTypography::Role kInfoControlValueRole{
    VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};

// A filled rectangle of one colour: rules, hairlines and card grounds.
class InfoColorBlock final : public QWidget {
 public:
  InfoColorBlock(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

 private:
  QColor m_color;
};

// A round dot of one colour (a track's own colour), antialiased, on whatever lies under it.
class InfoColorDot final : public QWidget {
 public:
  InfoColorDot(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // Fills the whole widget, so the shape is a circle only when the caller gives it equal width and
  // height, as the track header does with 8 by 8.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor m_color;
};

// The outer row spans the full width and the layout margin does the indenting: in a card 300 wide,
// an indent of 40 leaves a line of 260. Both the row and the line are fixed at 1 pixel so the
// column cannot stretch them.
QWidget* infoHairline(double opacity, int indent, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(indent, 0, 0, 0);
  auto* line = new InfoColorBlock(Palette::withOpacity(Palette::border(), opacity), row);
  line->setFixedHeight(1);
  layout->addWidget(line);
  row->setFixedHeight(1);
  return row;
}

// A rounded card ground behind rows.
class InfoCard final : public QWidget {
 public:
  InfoCard(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

 protected:
  // Paints the rounded ground alone. The corners outside the curve stay unpainted, so what lies
  // under the card shows there.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::background());
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
  }

 private:
  double m_radius;
};

// Takes over a row made without a parent and gives it side margins. The height is a minimum, so a
// row that needs more room can still grow.
QWidget* infoPaddedRow(QWidget* row, int horizontal, int minimumHeight, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(horizontal, 0, horizontal, 0);
  row->setParent(holder);
  layout->addWidget(row);
  holder->setMinimumHeight(minimumHeight);
  return holder;
}

// Lays out an optional symbol, the two text lines and an optional trailing widget in a bar 44
// high. The labels may arrive without a parent or with another one; adding the layout to the bar
// moves them under it, so the bar owns them afterwards.
QWidget* infoHeader(const QString& symbol, const QColor& symbolColor, QLabel*& title, QLabel*& subtitle,
                    QWidget* trailing, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setFixedHeight(44);
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, Palette::surfaceRaised());
  bar->setPalette(palette);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->setSpacing(8);
  // An empty name leaves the symbol out altogether, which makes the text block the first item. The
  // track pane relies on this when it inserts its colour dot at index 0.
  if (!symbol.isEmpty()) layout->addWidget(new InfoSymbol(symbol, symbolColor, 10, bar));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  texts->setContentsMargins(0, 0, 0, 0);
  // Equal stretches above and below keep the two lines vertically centred in the bar.
  texts->addStretch();
  texts->addWidget(title);
  texts->addWidget(subtitle);
  texts->addStretch();
  layout->addLayout(texts);
  layout->addStretch();
  if (trailing) layout->addWidget(trailing);
  return bar;
}

}  // namespace

// Tests whether the fields are present, not what they hold, so a request still pending and a
// generation already finished count alike.
bool hasGenerationRecord(const CanvasCard& card) {
  const CanvasCard::CardMetadata& metadata = card.metadata;
  return metadata.pendingRequest.has_value() || metadata.generationPhase.has_value() ||
         metadata.generationCreatedAt.has_value() || metadata.generationFinishedAt.has_value();
}

// Works from its arguments alone and keeps nothing between calls. Tracks holding 3, 0 and 2 clips
// give a trackCount of 3 and a clipCount of 5, so empty tracks still count as tracks.
ProjectInfoSummary projectInfoSummary(const QList<CanvasCard>& cards, const Timeline& timeline) {
  ProjectInfoSummary summary;
  for (const CanvasCard& card : cards) {
    // A card adds one at most, however many of its generation fields are set.
    if (hasGenerationRecord(card)) ++summary.generatedCardCount;
  }
  summary.canvasItemCount = static_cast<int>(cards.size());
  summary.trackCount = static_cast<int>(timeline.tracks.size());
  qsizetype clips = 0;
  for (const Track& track : timeline.tracks) clips += track.clips.size();
  summary.clipCount = static_cast<int>(clips);
  summary.duration = timeline.duration();
  return summary;
}

// The type decides first and the lane role only refines a matching type: a video track whose role
// is audioAdjustment still reads "Video". Text tracks ignore the role.
QString trackKindLabel(const Track& track) {
  switch (track.type) {
    case Track::TrackType::video:
      return track.laneRole == TrackLaneRole::videoAdjustment ? QObject::tr("Video adjustment") : QObject::tr("Video");
    case Track::TrackType::audio:
      return track.laneRole == TrackLaneRole::audioAdjustment ? QObject::tr("Audio adjustment") : QObject::tr("Audio");
    case Track::TrackType::text:
      return QObject::tr("Text");
  }
  // Reached only by a value outside the enumerators above; it gives the function a result on every
  // path.
  return QObject::tr("Video");
}

// The plain %1 and %2 markers apply no digit grouping, so 3840 stays "3840" in every locale.
QString frameSizeText(qint64 width, qint64 height) { return QStringLiteral("%1 \u00D7 %2").arg(width).arg(height); }

QString resolutionTierLabel(ResolutionTier tier) {
  // The stored words are the labels the interface shows.
  return toStoredText(tier);
}

// Shared by both panes. They fetch the value label afterwards by its object name, so renaming
// "value" here would leave them with null labels.
QWidget* workspaceInfoRow(const QString& systemImage, const QString& title, const QString& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new InfoSymbol(systemImage, Palette::textTertiary(), 10, row));
  layout->addWidget(infoText(title, kInfoSecondaryRole, Palette::textSecondary(), row));
  layout->addStretch(1);
  // The stretch before this can shrink to nothing in a narrow column; the fixed space still keeps
  // title and value apart.
  layout->addSpacing(8);
  QLabel* valueLabel = infoText(value, kInfoValueRole, Palette::textPrimary(), row);
  valueLabel->setObjectName(QStringLiteral("value"));
  layout->addWidget(valueLabel);
  return row;
}

// ---- Project information ----------------------------------------------------------------------------------------

EditorWorkspaceProjectInfoPane::EditorWorkspaceProjectInfoPane(EditorState& state, QWidget* parent)
    : QWidget(parent), m_state(&state) {
  setAccessibleName(tr("Project information"));
  setObjectName(QStringLiteral("editor.workspace.projectInfo"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  QLabel* title = infoText(tr("Project Information"), kInfoTitleRole, Palette::textPrimary(), this);
  m_subtitle = infoText(QString(), kInfoSecondaryRole, Palette::textTertiary(), this);
  root->addWidget(
      infoHeader(QStringLiteral("slider.horizontal.3"), Palette::tintBlue(), title, m_subtitle, nullptr, this));
  root->addWidget(infoHairline(0.34, 0, this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);

  // Puts a title above a card and stacks the rows in it with a hairline between neighbours, so
  // three rows get two lines and a single row gets none.
  const auto addCard = [&](const QString& sectionTitle, const QList<QWidget*>& rows) {
    column->addWidget(infoText(sectionTitle, kInfoValueRole, Palette::textTertiary(), body));
    auto* card = new InfoCard(5, body);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
      // The line starts at 40, clear of the symbol, which ends at 28: 12 of row padding plus its
      // 16 pixel box.
      if (i > 0) cardLayout->addWidget(infoHairline(0.26, 40, card));
      rows[i]->setParent(card);
      cardLayout->addWidget(rows[i]);
    }
    column->addWidget(card);
  };
  // Makes a row with an empty value and records its label under the title. refresh() fills the
  // value in later by looking for the same translated title, so both places must use the same
  // text.
  const auto infoRow = [&](const QString& symbol, const QString& rowTitle) {
    QWidget* row = workspaceInfoRow(symbol, rowTitle, QString(), nullptr);
    m_values.append({rowTitle, row->findChild<QLabel*>(QStringLiteral("value"))});
    return infoPaddedRow(row, 12, 34, nullptr);
  };

  // The format row: the picker keeps the project's aspect (its nearest preset) and changes the size by tier.
  auto* format = new QWidget();
  // This row is not entered in m_values, so rowValue() returns an empty string for its title. Its
  // text comes from the picker's trigger label.
  format->setObjectName(QStringLiteral("editor.projectInfo.format"));
  auto* formatLayout = new QHBoxLayout(format);
  formatLayout->setContentsMargins(0, 0, 0, 0);
  formatLayout->setSpacing(8);
  formatLayout->addWidget(
      new InfoSymbol(QStringLiteral("rectangle.inset.filled"), Palette::textTertiary(), 10, format));
  formatLayout->addWidget(infoText(tr("Format"), kInfoSecondaryRole, Palette::textSecondary(), format));
  formatLayout->addStretch(1);
  formatLayout->addSpacing(8);
  // The binding below outlives this constructor, so it holds a guarded pointer and checks it on
  // each call in case the editor is destroyed before the picker.
  QPointer<EditorState> guarded = m_state;
  VornFoundation::PopupPickerOptions options;
  options.label = tr("Format");
  options.showsLabel = false;
  options.width = 150;
  options.selection = VornFoundation::Binding<QVariant>(
      [guarded] {
        // With the editor gone there is no size to read, but the binding still has to return some
        // tier.
        if (!guarded) return QVariant::fromValue(ResolutionTier::p1080);
        const ProjectResolution& size = guarded->fullProject().resolution;
        return QVariant::fromValue(nearestResolutionTier(size.width, size.height));
      },
      [guarded](const QVariant& value) {
        if (!guarded) return;
        // Reads the size at the moment of the choice, not when the picker was built, so the aspect
        // kept is that of the current project. A size that fits no preset exactly is replaced by
        // one with the nearest preset's shape.
        const ProjectResolution& size = guarded->fullProject().resolution;
        const ProjectResolution chosen = ProjectResolution::fromAspect(
            nearestAspectRatioPreset(size.width, size.height), value.value<ResolutionTier>());
        guarded->setProjectResolution(chosen.width, chosen.height);
      });
  m_picker = new VornFoundation::PopupPicker(options, format);
  m_picker->setFixedWidth(132);
  formatLayout->addWidget(m_picker);

  // The elements of a braced list are evaluated left to right, so m_values receives the titles in
  // the order the rows appear.
  addCard(tr("PROJECT"), {infoPaddedRow(format, 12, 34, nullptr), infoRow(QStringLiteral("clock"), tr("Duration")),
                          infoRow(QStringLiteral("square.grid.2x2"), tr("Canvas items"))});
  addCard(tr("EDIT STRUCTURE"), {infoRow(QStringLiteral("rectangle.stack"), tr("Timeline")),
                                 infoRow(QStringLiteral("sparkles"), tr("Generated"))});
  column->addStretch(1);
  // QScrollArea needs the body's layout to be in place before setWidget, and it takes ownership of
  // the body from here on.
  scroll->setWidget(body);
  scroll->viewport()->setAutoFillBackground(false);
  root->addWidget(scroll, 1);

  connect(&state.canvasState(), &CanvasState::cardsChanged, this, &EditorWorkspaceProjectInfoPane::refresh);
  connect(&state.timelineState(), &TimelineState::timelineChanged, this, &EditorWorkspaceProjectInfoPane::refresh);
  connect(&state, &EditorState::fullProjectChanged, this, &EditorWorkspaceProjectInfoPane::refresh);
  // Has to come last: refresh() uses the subtitle and the picker without a null check, and fills
  // the labels gathered in m_values.
  refresh();
}

// Computed afresh on each call. Once the editor is gone it returns a summary with every count at
// zero.
ProjectInfoSummary EditorWorkspaceProjectInfoPane::summary() const {
  if (!m_state) return {};
  return projectInfoSummary(m_state->canvasState().cards(), m_state->timelineState().timeline());
}

QString EditorWorkspaceProjectInfoPane::subtitleText() const { return m_subtitle->text(); }

// Looks the row up by the title as displayed, so a translated interface needs the translated
// title. An unknown title gives an empty string.
QString EditorWorkspaceProjectInfoPane::rowValue(const QString& title) const {
  for (const auto& [rowTitle, label] : m_values) {
    if (rowTitle == title) return label->text();
  }
  return {};
}

void EditorWorkspaceProjectInfoPane::refresh() {
  if (!m_state) return;
  const ProjectInfoSummary info = summary();
  // The timeline's own frame rate goes into the formatting, so a change of rate can alter this
  // text while the duration stays the same.
  const QString duration = shortTimecodeString(info.duration, m_state->timelineState().timeline().settings.frameRate);
  m_subtitle->setText(tr("Sequence · ") + duration);
  const QList<std::pair<QString, QString>> values = {
      {tr("Duration"), duration},
      {tr("Canvas items"), QString::number(info.canvasItemCount)},
      {tr("Timeline"), PlatformText::counted(info.trackCount, QStringLiteral("track"), QStringLiteral("tracks")) +
                            QStringLiteral(" · ") +
                            PlatformText::counted(info.clipCount, QStringLiteral("clip"), QStringLiteral("clips"))},
      {tr("Generated"), QString::number(info.generatedCardCount)},
  };
  // Pairs values with labels by title rather than by position, so the rows can be reordered in the
  // constructor without touching this. A title with no match is passed over silently.
  for (const auto& [title, value] : values) {
    for (auto& [rowTitle, label] : m_values) {
      if (rowTitle == title) label->setText(value);
    }
  }
  const ProjectResolution& size = m_state->fullProject().resolution;
  const AspectRatioPreset aspect = nearestAspectRatioPreset(size.width, size.height);
  // Starts from a copy of the picker's present options so that the selection binding and widths
  // set in the constructor survive; just the trigger label and the list of tiers are replaced.
  VornFoundation::PopupPickerOptions options = m_picker->options();
  // Shows the project's actual size, which may match none of the tiers. The entries below show
  // what each tier would give at the nearest preset aspect, so the two can differ.
  options.triggerLabel = frameSizeText(size.width, size.height);
  options.options.clear();
  for (ResolutionTier tier : kAllResolutionTiers) {
    const ProjectResolution atTier = ProjectResolution::fromAspect(aspect, tier);
    options.options.append(
        VornFoundation::popupOption(tier, resolutionTierLabel(tier), frameSizeText(atTier.width, atTier.height)));
  }
  m_picker->setOptions(options);
  m_picker->refresh();
}

void EditorWorkspaceProjectInfoPane::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Palette::surfaceRaised());
}

// ---- Track inspector --------------------------------------------------------------------------------------------

namespace {

// One switch row: a flat button whose label is the symbol, title and value, with the value as its accessible
// description.
class TrackSwitchRow final : public QAbstractButton {
 public:
  // Starts with no symbol or value; setLook() has to be called before the row shows anything
  // useful. The row is not checkable and holds no on or off state that a click could flip.
  TrackSwitchRow(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(32);
    setCursor(Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    m_symbol = new InfoSymbol(QString(), Palette::textTertiary(), 10, this);
    layout->addWidget(m_symbol);
    layout->addWidget(infoText(title, kInfoSecondaryRole, Palette::textSecondary(), this));
    layout->addStretch(1);
    layout->addSpacing(8);
    m_value = infoText(QString(), kInfoControlValueRole, Palette::textTertiary(), this);
    m_value->setObjectName(QStringLiteral("value"));
    layout->addWidget(m_value);
    // Runs after the symbol and both labels are made, because findChildren returns only the
    // children that exist at the time of the call.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // Sets everything that depends on the state in one place: symbol, tint, text, text colour and
  // accessible description. The two dynamic properties let other code read the state without
  // knowing this local class.
  void setLook(const QString& symbol, const QString& value, bool isOn) {
    m_symbol->setLook(symbol, isOn ? Palette::tintBlue() : Palette::textTertiary());
    m_value->setText(value);
    QPalette palette = m_value->palette();
    palette.setColor(QPalette::WindowText, isOn ? Palette::textPrimary() : Palette::textTertiary());
    m_value->setPalette(palette);
    setAccessibleDescription(value);
    setProperty("isOn", isOn);
    setProperty("symbol", symbol);
  }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so a body is required. The child widgets do
  // the drawing.
  void paintEvent(QPaintEvent*) override {}

 private:
  InfoSymbol* m_symbol;
  QLabel* m_value;
};

}  // namespace

// The track id is fixed for the life of the pane. Another selected track gets a new pane from the
// column.
EditorWorkspaceTrackInspectorPane::EditorWorkspaceTrackInspectorPane(EditorState& state, const QUuid& trackID,
                                                                     QWidget* parent)
    : QWidget(parent), m_state(&state), m_trackID(trackID), m_layout(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("editor.workspace.trackInspector"));
  setAccessibleName(tr("Track inspector"));
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  connect(&state.timelineState(), &TimelineState::timelineChanged, this, &EditorWorkspaceTrackInspectorPane::refresh);
  rebuild();
}

// Searches the timeline on every call and returns a copy, so the pane holds no reference into a
// track list that an edit may replace. The result is empty when the track has been removed or the
// editor is gone.
std::optional<Track> EditorWorkspaceTrackInspectorPane::track() const {
  if (!m_state) return std::nullopt;
  for (const Track& candidate : m_state->timelineState().timeline().tracks) {
    if (candidate.id == m_trackID) return candidate;
  }
  return std::nullopt;
}

// The label pointers are null after a rebuild that found no track, hence the fallback to an empty
// string.
QString EditorWorkspaceTrackInspectorPane::titleText() const { return m_title ? m_title->text() : QString(); }
QString EditorWorkspaceTrackInspectorPane::subtitleText() const { return m_subtitle ? m_subtitle->text() : QString(); }

QString EditorWorkspaceTrackInspectorPane::rowValue(const QString& title) const {
  for (const auto& [rowTitle, label] : m_values) {
    if (rowTitle == title) return label->text();
  }
  return {};
}

QList<QAbstractButton*> EditorWorkspaceTrackInspectorPane::switchRows() const { return m_switches; }

// The accessible name doubles as the key, since the row's constructor sets it to the title.
// Returns null for a switch this track does not have, such as the solo row on a track without
// audio.
QAbstractButton* EditorWorkspaceTrackInspectorPane::switchRow(const QString& title) const {
  for (QAbstractButton* row : m_switches) {
    if (row->accessibleName() == title) return row;
  }
  return nullptr;
}

// Every timeline change replaces the widgets, so pointers obtained from switchRow(), switchRows()
// or clearButton() should not be kept across one.
void EditorWorkspaceTrackInspectorPane::refresh() { rebuild(); }

void EditorWorkspaceTrackInspectorPane::rebuild() {
  while (QLayoutItem* item = m_layout->takeAt(0)) {
    // A layout item does not own its widget, so the two are released separately. The widget's
    // deletion is deferred because a rebuild may be running inside the clicked signal of one of
    // these rows; hiding it at once stops it being drawn beside its replacement until then.
    if (QWidget* widget = item->widget()) widget->deleteLater(), widget->hide();
    delete item;
  }
  // These hold raw pointers to the widgets just released, so they are emptied before the early
  // return below can leave them dangling.
  m_values.clear();
  m_switches.clear();
  m_clear = nullptr;
  m_title = nullptr;
  m_subtitle = nullptr;
  const std::optional<Track> shown = track();
  // The track can vanish while its pane is still up. The pane then stays blank until the column's
  // queued refresh picks other content.
  if (!shown || !m_state) {
    m_layout->addStretch(1);
    return;
  }
  const QString kind = trackKindLabel(*shown);
  const QString clipCount = QString::number(shown->clips.size());
  const QString duration =
      shortTimecodeString(shown->duration(), m_state->timelineState().timeline().settings.frameRate);

  m_title = infoText(shown->name, kInfoTitleRole, Palette::textPrimary(), nullptr);
  m_subtitle = infoText(tr("%1 · %2 clips").arg(kind, clipCount), kInfoSecondaryRole, Palette::textTertiary(), nullptr);
  QPointer<EditorState> guarded = m_state;
  VornFoundation::GlyphButtonOptions clear;
  clear.systemImage = QStringLiteral("xmark");
  clear.size = 24;
  clear.glyphSize = 10;
  clear.weight = VornTypography::Weight::medium;
  clear.activeTint = Palette::accent();
  clear.accessibilityLabel = tr("Clear track selection");
  // The column answers selection changes through a queued refresh, so the pane, and this button
  // with it, is not replaced while the action is still running.
  clear.action = [guarded] {
    if (guarded) guarded->timelineState().clearSelection();
  };
  auto* clearButton = new VornFoundation::GlyphButton(clear);
  m_clear = clearButton;
  QWidget* bar = infoHeader(QString(), QColor(), m_title, m_subtitle, clearButton, this);
  // The track's own colour leads the header, told apart from its neighbours of the same type by its id alone.
  auto* dot = new InfoColorDot(TimelineClipPalette::identityColor(shown->id), bar);
  dot->setObjectName(QStringLiteral("editor.workspace.trackInspector.colorDot"));
  dot->setFixedSize(8, 8);
  VornFoundation::setAccessibilityHidden(dot, true);
  // The cast holds because infoHeader always gives the bar a QHBoxLayout. Changing the layout type
  // there would break this line without a compile error.
  static_cast<QHBoxLayout*>(bar->layout())->insertWidget(0, dot);
  m_layout->addWidget(bar);
  m_layout->addWidget(infoHairline(0.30, 0, this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // No bar is shown even when the rows do not fit; the content can still be scrolled with the
  // wheel.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(16);

  // Same stacking as the project cards, but on a square ground and under a shared section header.
  // The line indent of 30 clears the symbol, which ends at 24: 8 of padding plus its 16 pixel box.
  const auto section = [&](const QString& title, const QList<QWidget*>& rows) {
    column->addWidget(new PropSectionHeader(title, body));
    auto* ground = new InfoColorBlock(Palette::background(), body);
    auto* layout = new QVBoxLayout(ground);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (i > 0) layout->addWidget(infoHairline(0.24, 30, ground));
      rows[i]->setParent(ground);
      layout->addWidget(rows[i]);
    }
    column->addWidget(ground);
  };
  // Unlike the project pane, values are final when the row is made, because the next change
  // rebuilds the whole pane. The entry in m_values serves rowValue().
  const auto infoRow = [&](const QString& symbol, const QString& title, const QString& value) {
    QWidget* row = workspaceInfoRow(symbol, title, value, nullptr);
    m_values.append({title, row->findChild<QLabel*>(QStringLiteral("value"))});
    return infoPaddedRow(row, 8, 34, nullptr);
  };
  section(tr("TRACK"), {infoRow(QStringLiteral("rectangle.stack"), tr("Role"), kind),
                        infoRow(QStringLiteral("timeline.selection"), tr("Clips"), clipCount),
                        infoRow(QStringLiteral("clock"), tr("Duration"), duration)});

  const QUuid id = m_trackID;
  // Takes the toggle as a pointer to a TimelineState method, so one lambda serves all the
  // switches. The row does not change its own look when clicked; the new state appears when
  // timelineChanged triggers a rebuild.
  const auto switchRow = [&](const QString& title, const QString& symbol, const QString& value, bool isOn,
                             void (TimelineState::*command)(const QUuid&)) {
    auto* row = new TrackSwitchRow(title, nullptr);
    row->setLook(symbol, value, isOn);
    // Captures copies of the guarded editor pointer, the command and the id, so the handler reads
    // no member of the pane.
    connect(row, &QAbstractButton::clicked, this, [guarded, command, id] {
      if (guarded) (guarded->timelineState().*command)(id);
    });
    m_switches.append(row);
    return static_cast<QWidget*>(row);
  };
  QList<QWidget*> controls;
  if (shown->isVisual()) {
    controls.append(switchRow(tr("Visibility"), shown->isVisible ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
                              shown->isVisible ? tr("Visible") : tr("Hidden"), shown->isVisible,
                              &TimelineState::toggleTrackVisibility));
  }
  // Audio is shown the opposite way round from its flag: isMuted true gives "Muted" and an unlit
  // row, isMuted false gives "Audible" and a lit one. Solo follows its flag directly.
  if (shown->carriesAudio()) {
    controls.append(
        switchRow(tr("Audio"), shown->isMuted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2"),
                  shown->isMuted ? tr("Muted") : tr("Audible"), !shown->isMuted, &TimelineState::toggleTrackMute));
    controls.append(switchRow(tr("Solo"), shown->isSolo ? QStringLiteral("s.square.fill") : QStringLiteral("s.square"),
                              shown->isSolo ? tr("On") : tr("Off"), shown->isSolo, &TimelineState::toggleTrackSolo));
  }
  // Added without a condition, so the controls section has at least this row whatever the track's
  // type.
  controls.append(switchRow(tr("Lock"), shown->isLocked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"),
                            shown->isLocked ? tr("Locked") : tr("Unlocked"), shown->isLocked,
                            &TimelineState::toggleTrackLock));
  section(tr("CONTROLS"), controls);
  column->addStretch(1);
  scroll->setWidget(body);
  scroll->viewport()->setAutoFillBackground(false);
  m_layout->addWidget(scroll, 1);
}

void EditorWorkspaceTrackInspectorPane::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Palette::surface());
}

// ---- Column choice ----------------------------------------------------------------------------------------------

EditorWorkspaceInspectorPane::EditorWorkspaceInspectorPane(EditorState& state, InspectorPaneFactories factories,
                                                           QWidget* parent, bool active)
    : QWidget(parent),
      m_state(&state),
      m_factories(std::move(factories)),
      m_layout(new QVBoxLayout(this)),
      m_active(active) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  TimelineState& timeline = state.timelineState();
  // One user action can emit several of these signals. They share scheduleRefresh(), so such a
  // burst leads to a single rebuild at most.
  connect(&timeline, &TimelineState::selectedClipIDsChanged, this, &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&timeline, &TimelineState::selectedTrackIDChanged, this, &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&timeline, &TimelineState::editingTransitionChanged, this, &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&timeline, &TimelineState::timelineChanged, this, &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&state.canvasState(), &CanvasState::selectionObservationChanged, this,
          &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&state.canvasState(), &CanvasState::cardsChanged, this, &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&state, &EditorState::selectedLibraryItemChanged, this, &EditorWorkspaceInspectorPane::scheduleRefresh);
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this,
          &EditorWorkspaceInspectorPane::scheduleRefresh);
  // For a column created inactive this only records the choice in m_content; no child is made.
  refresh();
}

// The order of the tests is the priority: an inspector target or an edited transition wins over
// the settings page, which wins over a selected track. With a track selected and the settings page
// presented, the inspector is shown.
EditorWorkspaceInspectorPane::Content EditorWorkspaceInspectorPane::chooseContent(EditorState& state) {
  TimelineState& timeline = state.timelineState();
  if (state.inspectorTarget().kind != EditorState::InspectorTarget::Kind::none || timeline.editingTransition()) {
    return Content::inspector;
  }
  // The project settings page is the inspector's content for an empty selection, shown while it is presented.
  if (state.interfaceFlags().isProjectSettingsPresented()) return Content::inspector;
  // A selected id counts only if the timeline still has that track. A stale id falls through to
  // the project information instead of opening an empty track pane.
  if (const std::optional<QUuid> trackID = timeline.selectedTrackID()) {
    for (const Track& track : timeline.timeline().tracks) {
      if (track.id == *trackID) return Content::track;
    }
  }
  return Content::projectInfo;
}

// Collapses changes made in the same pass of the event loop: the first queues a refresh, and later
// ones return while it is pending. Content is therefore chosen once the selection has settled, not
// halfway through an edit.
void EditorWorkspaceInspectorPane::scheduleRefresh() {
  if (m_refreshPending) return;
  m_refreshPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before refresh() runs, so a change signalled during the refresh queues another
        // one instead of being lost.
        m_refreshPending = false;
        refresh();
      },
      Qt::QueuedConnection);
}

// Going inactive does not remove the content here. If the column becomes active again before the
// removal runs, refresh() finds the old child and keeps it when it still fits.
void EditorWorkspaceInspectorPane::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  if (active) {
    refresh();
  } else {
    dropContentOnceUnseen();
  }
}

void EditorWorkspaceInspectorPane::dropContentOnceUnseen() {
  // The workspace fades out after it is told it is no longer the section showing (the section switch starts its
  // cross-fade from the same change), and what leaves is drawn until it has left: the content goes once no step
  // draws it any more.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The column may have been made active again while this call was queued; its content is
        // then in use and must stay.
        if (m_active) return;
        if (QVariantAnimation* step = VornFoundation::presenceStepAround(this)) {
          // The end of a step leads back here through another queued call, so several steps in a
          // row are waited out one by one. The unique connection keeps repeated calls during one
          // step from adding up; it works because the slot is a member function and not a lambda.
          connect(step, &QObject::destroyed, this, &EditorWorkspaceInspectorPane::dropContentOnceUnseen,
                  Qt::UniqueConnection);
          return;
        }
        dropContent();
      },
      Qt::QueuedConnection);
}

void EditorWorkspaceInspectorPane::dropContent() {
  if (m_child) {
    // Let go of rather than hidden: a hide tells a screen reader that each of its parts stopped showing, and they
    // are gone when it asks about them.
    m_layout->removeWidget(m_child);
    VornFoundation::letGo(m_child);
  }
  // The child and the record of what it shows are cleared together, since refresh() compares all
  // three to decide whether the present widget can stay.
  m_child = nullptr;
  m_shown.reset();
  m_shownTrack.reset();
}

// Safe to repeat: with the same kind of content and the same track it leaves the child alone, and
// the child follows later changes through its own connections.
void EditorWorkspaceInspectorPane::refresh() {
  if (!m_state) return;
  // Done before the test for activity, so content() reports the right choice even while nothing is
  // built.
  m_content = chooseContent(*m_state);
  if (!m_active) return;
  // The id takes part in the comparison below, so moving from one track to another counts as a
  // change although the content kind stays the same. For other content it is empty.
  const std::optional<QUuid> track =
      m_content == Content::track ? m_state->timelineState().selectedTrackID() : std::nullopt;
  if (m_shown == m_content && m_shownTrack == track && m_child) return;
  dropContent();
  switch (m_content) {
    case Content::inspector: {
      InspectorPaneOptions options;
      options.showsHeader = true;
      options.factories = m_factories;
      m_child = new InspectorPaneView(*m_state, options, this);
      break;
    }
    case Content::track:
      // The id is present here, because chooseContent returns Content::track only when a track is
      // selected.
      m_child = new EditorWorkspaceTrackInspectorPane(*m_state, *track, this);
      break;
    case Content::projectInfo:
      m_child = new EditorWorkspaceProjectInfoPane(*m_state, this);
      break;
  }
  m_layout->addWidget(m_child);
  // A child created under a parent that is already visible starts hidden, so it is shown
  // explicitly.
  m_child->show();
  // Recorded only after the child is in place, so these two describe the widget on display, while
  // m_content may run ahead of it when the column is inactive.
  m_shown = m_content;
  m_shownTrack = track;
}

}  // namespace vorn
