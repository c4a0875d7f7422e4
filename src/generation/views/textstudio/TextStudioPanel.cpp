/*
 * Builds the text editor panel for one canvas card: a header of buttons, a reader column, a
 * rewrite strip that comes and goes, and a footer. Signals from the canvas and the studio state
 * lead to refresh(), which looks the card up again and pushes derived texts and flags into the
 * widgets, so the panel holds no copy of the card. User actions go the other way, through the
 * controller or the canvas state. One flag, m_isShown, says whether the panel counts as on screen
 * and gates the keyboard focus and the Escape monitor. The two popup flags are shared by the
 * popups, the button handlers and the Escape order.
 */
#include "generation/views/textstudio/TextStudioPanel.h"

#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/keyboard/Hotkey.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "generation/service/GenerationService.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioCreditButton.h"
#include "generation/views/textstudio/TextStudioFigures.h"
#include "generation/views/textstudio/TextStudioLook.h"
#include "generation/views/textstudio/TextStudioReaderColumn.h"
#include "generation/views/textstudio/TextStudioRewriteStrip.h"
#include "generation/views/textstudio/TextStudioVersionRail.h"
#include "platform/MainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

using namespace TextStudioLook;
using PhaseKind = TextStudioPhase::Kind;

namespace {

// A rule along one edge of a bar, drawn over it and taking no clicks.
class EdgeRule : public QWidget {
 public:
  // The bar owns the rule as its child, so callers create one and keep no pointer. It lies outside
  // the bar's layout and therefore has to track the bar's size itself, through an event filter.
  EdgeRule(QWidget* bar, bool atTop) : QWidget(bar), m_atTop(atTop) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->installEventFilter(this);
    follow();
  }

 protected:
  // Returning false lets the bar handle its own events as usual; the rule only listens.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) follow();
    return false;
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), hairline()); }

 private:
  // Spans the full width, one point high. For a bar 40 high the bottom rule sits at y = 39, the
  // last row inside it. Raising on each resize keeps the line above children added to the bar
  // after the rule.
  void follow() {
    const QWidget* bar = parentWidget();
    setGeometry(0, m_atTop ? 0 : bar->height() - 1, bar->width(), 1);
    raise();
  }
  bool m_atTop;
};

// Holds what the two header glyph buttons have in common. refresh() later changes only the active
// state and the label of the edit toggle, starting from these options.
VornFoundation::GlyphButtonOptions headerGlyph(const QString& symbol, const QString& label, const QString& identifier,
                                               std::function<void()> action) {
  VornFoundation::GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = 28;
  options.glyphSize = 13;
  options.weight = VornTypography::Weight::medium;
  options.role = VornFoundation::GlyphButtonRole::standard;
  options.activeTint = accentRed();
  options.accessibilityLabel = label;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

}  // namespace

// Creates the widgets top to bottom, then the Escape handling, then the signal connections. The
// callbacks stored in options hold a guarded pointer to the panel and do nothing once it is gone.
TextStudioPanel::TextStudioPanel(EditorState& state, TextStudioState& studio,
                                 TextStudioController::Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_state(&state),
      m_studio(&studio),
      m_controller(new TextStudioController(state, studio, std::move(dependencies), this)) {
  assertMainThread();
  setObjectName(QStringLiteral("text-studio-panel"));
  setAccessibleName(QStringLiteral("Text Studio"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);

  // ---- Header
  m_header = new QWidget(this);
  m_header->setObjectName(QStringLiteral("text-studio-header"));
  m_header->setFixedHeight(kHeaderHeight);
  auto* header = new QHBoxLayout(m_header);
  header->setContentsMargins(12, 0, 12, 0);
  header->setSpacing(8);
  // The stretch takes the free width, so the buttons gather at the right end of the header.
  header->addStretch(1);
  // The face ignores the state it is handed, so the button looks the same when pressed; hovering
  // is turned off to match.
  m_versionButton = new TextStudioButton(
      [](const TextStudioButton::FaceState&) { return RoundedSurface::Look{surface(), hairline(), 5}; }, m_header);
  m_versionButton->setObjectName(QStringLiteral("text-studio-versions"));
  m_versionButton->setAccessibleName(QStringLiteral("Versions"));
  m_versionButton->setHoverable(false);
  m_versionButton->setFixedHeight(26);
  m_versionButton->row()->setContentsMargins(8, 0, 8, 0);
  m_versionButton->row()->setSpacing(8);
  m_versionText = text(QString(), figureRole(), secondaryText(), m_versionButton);
  m_versionText->setObjectName(QStringLiteral("text-studio-version-badge-text"));
  m_versionButton->row()->addWidget(m_versionText);
  m_versionButton->row()->addWidget(
      new GenerationViewPieces::Symbol(QStringLiteral("chevron.down"), 8, mutedText(), m_versionButton));
  passClicksThrough(m_versionButton);
  // Toggles through the setter, not the flag alone, so that the popup and the Escape monitor
  // follow.
  connect(m_versionButton, &QAbstractButton::clicked, this, [this] { setVersionRailOpen(!m_isVersionRailOpen); });
  header->addWidget(m_versionButton);
  QPointer<TextStudioPanel> self(this);
  {
    VornFoundation::PopupOptions popup;
    // The open flag lives in the panel and the popup reads and writes it through this binding, so
    // a close that starts in the popup reaches the panel too.
    popup.isPresented = VornFoundation::Binding<bool>([this] { return m_isVersionRailOpen; },
                                                       [this](const bool& open) { m_isVersionRailOpen = open; });
    popup.alignment = Qt::AlignRight | Qt::AlignTop;
    // The button is 26 high and 6 more leave a gap, so the popup is shifted down by 32.
    popup.popupOffset = QSizeF(0, 26 + 6);
    // The callback has to hand back a widget in every case, hence the empty one when the panel no
    // longer exists.
    popup.content = [self]() -> QWidget* { return self ? self->versionRail() : new QWidget; };
    m_versionPopup = VornFoundation::Popup::attach(m_versionButton, std::move(popup));
  }
  m_copyAll = new VornFoundation::GlyphButton(
      headerGlyph(QStringLiteral("doc.on.doc"), QStringLiteral("Copy all"), QStringLiteral("text-studio-copy-all"),
                  [self] {
                    if (self) self->copyAllText();
                  }),
      m_header);
  header->addWidget(m_copyAll);
  m_editToggle = new VornFoundation::GlyphButton(
      headerGlyph(QStringLiteral("pencil"), QStringLiteral("Edit the text"), QStringLiteral("text-studio-edit-toggle"),
                  [self] {
                    if (self) self->toggleEditing();
                  }),
      m_header);
  header->addWidget(m_editToggle);
  // The fill depends on the panel's open flag and not on the button's own state, so the button
  // can't know when it changes: whoever sets the flag must also call update() on the button.
  m_overflowButton = new TextStudioButton(
      [this](const TextStudioButton::FaceState&) {
        return RoundedSurface::Look{
            m_isOverflowMenuOpen ? Palette::withOpacity(primaryText(), 0.09) : QColor(Qt::transparent),
            Qt::transparent, 5};
      },
      m_header);
  m_overflowButton->setObjectName(QStringLiteral("text-studio-overflow"));
  m_overflowButton->setAccessibleName(QStringLiteral("More document actions"));
  m_overflowButton->setHoverable(false);
  m_overflowButton->setFixedSize(26, 26);
  m_overflowButton->row()->addWidget(
      new GenerationViewPieces::Symbol(QStringLiteral("ellipsis"), 12, secondaryText(), m_overflowButton),
      0, Qt::AlignCenter);
  passClicksThrough(m_overflowButton);
  connect(m_overflowButton, &QAbstractButton::clicked, this, [this] { setOverflowMenuOpen(!m_isOverflowMenuOpen); });
  header->addWidget(m_overflowButton);
  {
    VornFoundation::PopupOptions popup;
    popup.isPresented = VornFoundation::Binding<bool>([this] { return m_isOverflowMenuOpen; },
                                                       [this](const bool& open) {
                                                         m_isOverflowMenuOpen = open;
                                                         // The face reads the flag only while painting;
                                                         // without this the highlight would stay after the
                                                         // popup closes itself.
                                                         m_overflowButton->update();
                                                       });
    popup.alignment = Qt::AlignRight | Qt::AlignTop;
    popup.popupOffset = QSizeF(0, 26 + 6);
    popup.content = [self]() -> QWidget* { return self ? self->overflowMenu() : new QWidget; };
    m_overflowPopup = VornFoundation::Popup::attach(m_overflowButton, std::move(popup));
  }
  new EdgeRule(m_header, false);
  m_column->addWidget(m_header);

  // ---- Reader
  m_column->addSpacing(8);
  TextStudioReaderColumn::Actions actions;
  actions.onRewrite = [self] {
    if (self) self->m_controller->beginRewrite();
  };
  actions.onKeepProposal = [self] {
    if (self) self->m_controller->keepProposal();
  };
  actions.onDiscardProposal = [self] {
    if (self) self->m_controller->dismissResult();
  };
  actions.onRetryRewrite = [self] {
    if (self) self->m_controller->retryRewrite();
  };
  // Dismissing a failure and discarding a proposal are the same step for the controller, so both
  // share one callback.
  actions.onDismissFailure = actions.onDiscardProposal;
  // The reader gets its text through a binding to the card: reads go to cardText() at the moment
  // of asking, and writes go to the canvas, so there is no second copy to keep in step.
  m_reader = new TextStudioReaderColumn(
      studio,
      VornFoundation::Binding<QString>(
          [self] { return self ? self->cardText() : QString(); },
          [self](const QString& edited) {
            if (!self || !self->m_state || !self->m_studio) return;
            // Typed changes go through the canvas like any edit (an undo step, refused when read-only).
            self->m_state->canvasState().setCardText(self->m_studio->cardID(), edited);
          }),
      std::move(actions), this);
  m_column->addWidget(m_reader, 1);

  // ---- Footer
  m_footer = new QWidget(this);
  m_footer->setObjectName(QStringLiteral("text-studio-footer"));
  m_footer->setFixedHeight(kFooterHeight);
  // A plain child widget paints no background of its own; with auto fill on, Qt fills it with the
  // palette's Window colour, which is set just below.
  m_footer->setAutoFillBackground(true);
  QPalette footerPalette = m_footer->palette();
  footerPalette.setColor(QPalette::Window, footerSurface());
  m_footer->setPalette(footerPalette);
  auto* footer = new QHBoxLayout(m_footer);
  footer->setContentsMargins(16, 0, 16, 0);
  footer->setSpacing(12);
  // One line, cut at its end when the footer's buttons leave it too little room.
  m_statistics = new GenerationViewPieces::ElidedText(
      QString(), monospacedRole(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption), mutedText(),
      m_footer, Qt::ElideRight);
  m_statistics->setObjectName(QStringLiteral("text-studio-statistics"));
  // The only stretching item in the footer, so the statistics take whatever width the buttons
  // leave.
  footer->addWidget(m_statistics, 1);
  footer->addSpacing(12);
  VornFoundation::ActionButtonOptions refine;
  refine.title = QStringLiteral("Refine…");
  refine.role = VornFoundation::ActionButtonRole::ghost;
  refine.size = VornFoundation::ActionButtonSize::compact;
  refine.accessibilityIdentifier = QStringLiteral("text-studio-refine");
  refine.action = [self] {
    // False asks for a refinement and true, as in the button below, for a full regeneration; the
    // overflow menu's two rows use the same pair of values.
    if (self) self->m_controller->reviseCard(false);
  };
  m_refine = new VornFoundation::ActionButton(std::move(refine), m_footer);
  footer->addWidget(m_refine);
  // Starts without a price; refresh() fills in the credits.
  m_regenerate = new TextStudioCreditButton({QStringLiteral("Regenerate all"), std::nullopt, false,
                                             TextStudioCreditButton::Role::neutral, true, false,
                                             [self] {
                                               if (self) self->m_controller->reviseCard(true);
                                             }},
                                            m_footer);
  m_regenerate->setObjectName(QStringLiteral("text-studio-regenerate-all"));
  footer->addWidget(m_regenerate);
  new EdgeRule(m_footer, true);
  m_column->addWidget(m_footer);

  // ---- Escape: the registry decides by priority, and the monitor brings the key to it while a text view types.
  VornFoundation::HotkeyOptions escape;
  escape.key = VornFoundation::Keys::escape;
  escape.priority = kEscapePriority;
  escape.bypassTypingContext = true;
  // Asked anew for each key, so with nothing to dismiss the panel leaves Escape to other handlers.
  escape.isActive = [self] { return self && self->isEscapeActive(); };
  escape.label = QStringLiteral("Dismiss text editor layer");
  escape.context = QStringLiteral("Text editor");
  escape.action = [self] {
    if (self) self->handleEscape();
  };
  VornFoundation::Hotkey::attach(this, std::move(escape));
  m_escapeMonitor = VornFoundation::EscapeKeyMonitor::attach(this, [self] {
    if (!self) return;
    // The monitor's callback brings no event along, so a plain Escape press is made up for the
    // registry. Going through the registry, and not straight to handleEscape(), keeps the
    // priorities in force.
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    VornFoundation::hotkeyRegistryFor(self)->handle(key);
  });

  CanvasState& canvas = state.canvasState();
  // The reader is updated separately because refresh() doesn't touch its text.
  connect(&canvas, &CanvasState::cardsChanged, this, [this] {
    m_reader->refreshText();
    refresh();
  });
  // Phase changes have their own slot since they alone are animated; the signals below go straight
  // to refresh() and take effect at once.
  connect(&studio, &TextStudioState::phaseChanged, this, &TextStudioPanel::phaseDidChange);
  for (auto signal : {&TextStudioState::isEditingChanged,
                      &TextStudioState::regenerateCreditsChanged, &TextStudioState::estimateChanged,
                      &TextStudioState::modelIDChanged}) {
    connect(&studio, signal, this, &TextStudioPanel::refresh);
  }
  connect(&studio, &TextStudioState::wantsReaderFocusChanged, this, &TextStudioPanel::consumeReaderFocus);
  // Must stay last: refresh() uses the header and footer buttons, the version popup and the Escape
  // monitor made above.
  refresh();
}

TextStudioPanel::~TextStudioPanel() = default;

// Looks the card up by its ID on each call and returns it by value. The result is empty when the
// card can't be found, so callers have to test it.
std::optional<CanvasCard> TextStudioPanel::card() const {
  if (!m_state || !m_studio) return std::nullopt;
  return m_state->canvasState().card(m_studio->cardID());
}

// A missing card and a card without text both read as an empty string.
QString TextStudioPanel::cardText() const {
  const std::optional<CanvasCard> found = card();
  return found ? found->metadata.scriptText.value_or(QString()) : QString();
}

// True only for a card that carries a request of the text kind. The footer buttons and the
// overflow button depend on it, since refining and regenerating are offered for such cards alone.
bool TextStudioPanel::isGeneratedTextCard() const {
  const std::optional<CanvasCard> found = card();
  return found && found->metadata.pendingRequest &&
         found->metadata.pendingRequest->kind == GenerationRequest::Kind::text;
}

QString TextStudioPanel::versionBadge() const {
  const std::optional<CanvasCard> found = card();
  if (!found || !found->metadata.textVersions) return TextStudioFigures::versionBadge({}, std::nullopt);
  return TextStudioFigures::versionBadge(*found->metadata.textVersions,
                                         m_state->canvasState().currentTextVersionID(found->id));
}

// A missing card counts as empty text, zero versions and no model. A card with three versions but
// no request passes its text, 3 and no model.
QString TextStudioPanel::statisticsLine() const {
  const std::optional<CanvasCard> found = card();
  if (!found) return TextStudioFigures::statisticsLine(QString(), 0, std::nullopt);
  const auto& request = found->metadata.pendingRequest;
  return TextStudioFigures::statisticsLine(found->metadata.scriptText.value_or(QString()),
                                           found->metadata.textVersions ? found->metadata.textVersions->size() : 0,
                                           request ? std::optional<QString>(request->model) : std::nullopt);
}

// The first figure found wins: the studio's own, then the card's settled credits, then its
// estimate. With none in the studio, 12 settled and 15 estimated, the result is 12.
std::optional<qint64> TextStudioPanel::regenerateCreditsFigure() const {
  if (m_studio && m_studio->regenerateCredits()) return m_studio->regenerateCredits();
  const std::optional<CanvasCard> found = card();
  if (!found) return std::nullopt;
  if (found->metadata.settledGenerationCredits) return found->metadata.settledGenerationCredits;
  return found->metadata.estimatedGenerationCredits;
}

// Reads everything from the current state and takes no hint about what changed, so it may be
// called at any time and repeatedly.
void TextStudioPanel::refresh() {
  if (!m_studio || !m_state) return;
  const QString badge = versionBadge();
  m_versionText->setText(badge);
  m_versionButton->setAccessibilityValue(badge);
  // The options are copied, altered and set back, so the symbol, size and action given at
  // construction stay as they were.
  VornFoundation::GlyphButtonOptions edit = m_editToggle->options();
  const bool editing = m_studio->isEditing();
  edit.isActive = editing;
  edit.accessibilityLabel = editing ? QStringLiteral("Stop editing and show the rendered text")
                                    : QStringLiteral("Edit the text");
  edit.accessibilityIdentifier = QStringLiteral("text-studio-edit-toggle");
  m_editToggle->setOptions(std::move(edit));
  m_editToggle->setToolTip(editing ? QStringLiteral("Done editing") : QStringLiteral("Edit text"));
  const bool generated = isGeneratedTextCard();
  m_overflowButton->setVisible(generated);
  // A menu must not stay open once the button it hangs from is hidden.
  if (!generated && m_isOverflowMenuOpen) setOverflowMenuOpen(false);
  m_statistics->setText(statisticsLine());
  // Revising is offered only while the text is being read; in the other phases the two buttons go
  // away.
  const bool footerButtons = generated && m_studio->phase().kind == PhaseKind::reading;
  const int presence = presenceMilliseconds();
  VornFoundation::setPresent(m_refine, footerButtons, VornFoundation::PresenceTransition::fade(), presence);
  VornFoundation::setPresent(m_regenerate, footerButtons, VornFoundation::PresenceTransition::fade(), presence);
  TextStudioCreditButtonOptions regenerate = m_regenerate->options();
  regenerate.credits = regenerateCreditsFigure();
  m_regenerate->setOptions(std::move(regenerate));
  refreshStrip();
  // The monitor runs only while the panel is on screen and has something to dismiss. Code that
  // changes either condition has to set this again, as the two popup setters and updatePresence()
  // do.
  m_escapeMonitor->setEnabled(m_isShown && isEscapeActive());
  // The rail is built from a list of versions taken when it was made, so an open one is refreshed
  // along with the panel.
  if (m_isVersionRailOpen) m_versionPopup->refresh();
}

// The flag is on just for the length of this refresh. presenceMilliseconds() reads it, which gives
// the strip and the footer buttons a timed transition here and an instant one elsewhere.
void TextStudioPanel::phaseDidChange() {
  m_isChangingPhase = true;
  refresh();
  m_isChangingPhase = false;
}

int TextStudioPanel::presenceMilliseconds() const {
  return m_isChangingPhase ? VornFoundation::presenceMilliseconds(kPhaseSeconds) : 0;
}

// Keeps the strip in step with the phase: made on entering composing, updated while composing
// lasts and let go afterwards. m_strip is null whenever no strip is in use, even while an old one
// is still fading.
void TextStudioPanel::refreshStrip() {
  const bool composing = m_studio && m_studio->phase().kind == PhaseKind::composing;
  if (!composing) {
    if (m_strip) {
      // The strip moves out to the bottom edge while it fades; the reader takes its room at once.
      TextStudioRewriteStrip* leaving = m_strip;
      // Cleared before the fade starts, so a new composing phase during the fade gets a fresh
      // strip and not the leaving one.
      m_strip = nullptr;
      // The position is noted before the strip leaves the layout and then set by hand, because
      // from there on no layout places it.
      const QRect place = leaving->geometry();
      m_column->removeWidget(leaving);
      leaving->setGeometry(place);
      leaving->raise();
      // A hidden panel has nobody to animate for, so the strip goes at once.
      VornFoundation::dismissPresence(leaving, VornFoundation::PresenceTransition::fromBottom(place.height()),
                                      isVisible() ? presenceMilliseconds() : 0);
    }
    return;
  }
  const QList<ModelOption> models =
      m_state->generation().generationService().modelOptions(GenerationRequest::Kind::text);
  const bool loading = m_studio->estimate().kind == TextStudioEstimate::Kind::loading;
  // An existing strip is updated in place; building a new one on each refresh would lose what the
  // user is typing and the focus.
  if (m_strip) {
    m_strip->setModelOptions(models);
    m_strip->setEstimateLoading(loading);
    m_strip->setCandidates(m_controller->referenceCandidates(), m_controller->propertyCandidates());
    return;
  }
  QPointer<TextStudioPanel> self(this);
  m_strip = new TextStudioRewriteStrip(
      *m_studio, models, loading, m_controller->referenceCandidates(), m_controller->propertyCandidates(),
      [self] {
        if (self) self->m_controller->cancelComposing();
      },
      [self] {
        // The scope is read when the user submits, not when the strip is built; without one
        // nothing is sent.
        if (self && self->m_studio && self->m_studio->phase().scope)
          self->m_controller->submitRewrite(*self->m_studio->phase().scope);
      },
      this);
  // Taking the footer's index puts the strip right above it. The column holds header 0, spacing 1,
  // reader 2 and footer 3, so the strip becomes 3 and the footer moves to 4.
  m_column->insertWidget(m_column->indexOf(m_footer), m_strip);
  // Hidden first so that the transition starts from an absent strip.
  m_strip->hide();
  VornFoundation::setPresent(m_strip, true,
                             VornFoundation::PresenceTransition::fromBottom(m_strip->sizeHint().height()),
                             presenceMilliseconds());
  // Off screen the focus is left alone; updatePresence() gives it to the strip when the panel
  // appears.
  if (m_isShown) m_strip->focusInstruction();
}

// Names the layers that Escape can dismiss. It has to agree with handleEscape(): a layer listed
// there but not here would never receive the key.
bool TextStudioPanel::isEscapeActive() const {
  if (!m_studio) return false;
  return m_isOverflowMenuOpen || m_isVersionRailOpen || m_studio->phase().kind != PhaseKind::reading ||
         m_studio->isEditing();
}

// Closes one layer per press, outermost first. With the overflow menu and the rail both open, the
// first press closes the menu, the second the rail, and the third goes to the controller.
void TextStudioPanel::handleEscape() {
  if (m_isOverflowMenuOpen) {
    setOverflowMenuOpen(false);
    return;
  }
  if (m_isVersionRailOpen) {
    setVersionRailOpen(false);
    return;
  }
  m_controller->escape();
}

// The flag is set before the refresh because the popup reads it back through its binding.
void TextStudioPanel::setVersionRailOpen(bool open) {
  m_isVersionRailOpen = open;
  m_versionPopup->refresh();
  m_escapeMonitor->setEnabled(m_isShown && isEscapeActive());
}

void TextStudioPanel::setOverflowMenuOpen(bool open) {
  m_isOverflowMenuOpen = open;
  m_overflowPopup->refresh();
  m_overflowButton->update();
  m_escapeMonitor->setEnabled(m_isShown && isEscapeActive());
}

void TextStudioPanel::copyAllText() {
  // The card's own text, whatever is shown over it.
  QGuiApplication::clipboard()->clear();
  QGuiApplication::clipboard()->setText(cardText());
  if (m_state)
    m_state->showTransientMessage(kCopiedMessage, EditorState::TransientMessage::Kind::warning, kCopiedToastTime);
}

void TextStudioPanel::toggleEditing() {
  if (!m_studio) return;
  m_studio->setEditing(!m_studio->isEditing());
  // The focus moves only when editing has begun; leaving editing doesn't touch it.
  if (m_studio->isEditing()) m_reader->focusText();
}

// Called by the popup for its content. The widget has no parent yet, and a card without versions
// gives an empty rail.
QWidget* TextStudioPanel::versionRail() {
  const std::optional<CanvasCard> found = card();
  QList<TextCardVersion> versions;
  std::optional<QUuid> current;
  if (found && found->metadata.textVersions) {
    versions = *found->metadata.textVersions;
    current = m_state->canvasState().currentTextVersionID(found->id);
  }
  return new TextStudioVersionRail(versions, current,
                                   [self = QPointer<TextStudioPanel>(this)](const TextCardVersion& version) {
                                     if (!self) return;
                                     self->m_controller->restoreVersion(version);
                                     // The panel is tested again because restoring a version
                                     // changes the document, and handlers of that change could
                                     // have removed the panel.
                                     if (self) self->setVersionRailOpen(false);
                                   });
}

QWidget* TextStudioPanel::overflowMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("text-studio-overflow-menu"));
  menu->setFixedWidth(250);
  auto* column = new QVBoxLayout(menu);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  QLabel* title = text(QStringLiteral("RE-GENERATE"),
                       systemRole(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2),
                       mutedText(), menu, 0.8);
  title->setContentsMargins(12, 8, 12, 6);
  column->addWidget(title);
  QPointer<TextStudioPanel> self(this);
  VornFoundation::Surface::PopupRowOptions refine;
  refine.title = QStringLiteral("Refine…");
  refine.systemImage = QStringLiteral("slider.horizontal.3");
  refine.trailingText = QStringLiteral("OPENS PANEL");
  refine.action = [self] {
    if (self) self->chooseRevision(false);
  };
  auto* refineRow = new VornFoundation::Surface::PopupRow(std::move(refine), menu);
  refineRow->setObjectName(QStringLiteral("text-studio-menu-refine"));
  column->addWidget(refineRow);
  VornFoundation::Surface::PopupRowOptions regenerate;
  regenerate.title = QStringLiteral("Regenerate all");
  regenerate.systemImage = QStringLiteral("arrow.trianglehead.2.clockwise");
  // Without a known figure the row shows no price; a figure of 12 reads "12 CR".
  if (const std::optional<qint64> credits = regenerateCreditsFigure())
    regenerate.trailingText = QString::number(*credits) + QStringLiteral(" CR");
  regenerate.action = [self] {
    if (self) self->chooseRevision(true);
  };
  auto* regenerateRow = new VornFoundation::Surface::PopupRow(std::move(regenerate), menu);
  regenerateRow->setObjectName(QStringLiteral("text-studio-menu-regenerate"));
  column->addWidget(regenerateRow);
  return menu;
}

void TextStudioPanel::chooseRevision(bool regenerate) {
  // The menu closes before the revision starts.
  setOverflowMenuOpen(false);
  m_controller->reviseCard(regenerate);
}

// The panel is on screen while it is visible in a section whose shortcuts are on: the editor keeps its other
// section laid out but transparent, and an inspector there may hold a panel over the same studio.
void TextStudioPanel::updatePresence(bool visible) {
  const bool presented =
      visible && VornFoundation::ViewEnvironment::value(static_cast<const QWidget*>(this),
                                                        VornFoundation::Environment::hotkeysEnabled);
  // Show, hide and environment events can report the same state twice. Stopping here keeps the
  // controller's appear and disappear calls strictly in turn.
  if (presented == m_isShown) return;
  m_isShown = presented;
  // Comes before panelDidAppear(), which may already ask the reader to take the focus.
  m_reader->setAttached(presented);
  if (presented) {
    panelDidAppear();
    if (m_strip) m_strip->focusInstruction();
  } else {
    m_controller->panelDidDisappear();
  }
  m_escapeMonitor->setEnabled(m_isShown && isEscapeActive());
}

void TextStudioPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. They are skipped here and in hideEvent(), so minimising doesn't end the panel's
  // session.
  if (!event->spontaneous()) updatePresence(true);
}

void TextStudioPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) updatePresence(false);
}

bool TextStudioPanel::event(QEvent* event) {
  // A section's shortcuts can be switched without any show or hide event, so presence is worked
  // out again when the environment changes.
  if (event->type() == VornFoundation::ViewEnvironment::changeEventType()) updatePresence(isVisible());
  return QWidget::event(event);
}

void TextStudioPanel::panelDidAppear() {
  if (!m_studio || !m_state) return;
  m_controller->panelDidAppear();
  // A model already chosen in the studio is kept. Otherwise the card's own request decides, and
  // the service's default for text is the last resort.
  if (!m_studio->modelID()) {
    const std::optional<CanvasCard> found = card();
    if (found && found->metadata.pendingRequest) {
      m_studio->setModelID(found->metadata.pendingRequest->model);
    } else {
      m_studio->setModelID(m_state->generation().generationService().defaultModelID(GenerationRequest::Kind::text));
    }
  }
  consumeReaderFocus();
  refresh();
}

// Serves a request for the focus once. While the panel is off screen the request stays pending,
// and panelDidAppear() calls here again to pick it up.
void TextStudioPanel::consumeReaderFocus() {
  if (!m_isShown || !m_studio || !m_studio->wantsReaderFocus()) return;
  // Cleared before anything else, so a repeated call during the steps below stops at the test
  // above.
  m_studio->setWantsReaderFocus(false);
  m_studio->setEditing(true);
  m_reader->focusText();
  // The window may take the focus only once it is active: ask again after this turn.
  QTimer::singleShot(0, this, [self = QPointer<TextStudioPanel>(this)] {
    // Editing may have ended before this later turn, and then the focus must not be pulled back.
    if (self && self->m_studio && self->m_studio->isEditing()) self->m_reader->focusText();
  });
}


}  // namespace vorn
