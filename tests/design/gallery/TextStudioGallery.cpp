/*
 * Adds the text studio's pictures to the design gallery: the whole panel in six phases, the
 * rewrite strip, a proposal partway through its entrance, the version rail and the credit buttons.
 * The constant at the end hands addTextStudio to the gallery, and addTextStudio appends entries
 * whose lambdas build their widgets when called. Panel entries go through TextStudioGalleryHost,
 * which sets up an editor with one card, binds a studio to it, applies the phase and then pushes
 * sizes through the hidden widgets. The other pictures are wrapped by studioFrame. Text, ids and
 * version times are fixed constants shared by the cases.
 */
#include "DesignGallery.h"

#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/textstudio/TextStudioCreditButton.h"
#include "generation/views/textstudio/TextStudioInputsSection.h"
#include "generation/views/textstudio/TextStudioPanel.h"
#include "generation/views/textstudio/TextStudioReaderColumn.h"
#include "generation/views/textstudio/TextStudioResultPanels.h"
#include "generation/views/textstudio/TextStudioRewriteStrip.h"
#include "generation/views/textstudio/TextStudioVersionRail.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace vorn {
namespace {

// Serves as the card's script, as the text of version 2 and as the string studioScope cuts from.
// An edit before or inside the cut range changes the passage that the selection, proposal, failed,
// running and composing cases work on.
const QString kStudioText = QStringLiteral(
    "# Harbour\n\nThe sun rose slowly over the quiet harbour, and the boats woke one by one. Gulls argued over the "
    "nets while the first ferry sounded its horn.\n\n- Fishermen\n- The ferry\n- A stray dog");
// The version rail with three entries also returns this moment as its current time, so the ages it
// works out do not depend on the day the gallery runs.
const QDateTime kStudioMoment = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

QUuid studioGalleryID(int n) { return test::uuid(n, {.fourth = 0x8500}); }

// Versions are spaced ten minutes apart and end before kStudioMoment as long as n is below 4: n =
// 1 gives -600 * 3 s, which is 11:30, and n = 3 gives 11:50. The ids start at 101, clear of the
// small numbers used for the project, card and studio. Null credits stand for a version without an
// amount.
TextCardVersion studioVersion(int n, const QString& text, std::optional<qint64> credits) {
  return {studioGalleryID(100 + n), text, kStudioMoment.addSecs(-600 * (4 - n)), TextCardVersion::Origin::rewrite,
          n == 1 ? QStringLiteral("Generated") : QStringLiteral("Rewrite — warmer, more concrete nouns"),
          QStringLiteral("openai:gpt-writer"), credits};
}

// The result is dereferenced at once, so the range has to be one that cut accepts for kStudioText;
// check this when changing either of them.
TextStudioScope studioScope() { return *TextStudioScope::cut({13, 44}, kStudioText); }

// The panel over one generated text card of an editor without a project file, in a pane-wide frame.
class TextStudioGalleryHost : public QWidget {
 public:
  // Order matters here: the card must be on the canvas before the studio is bound to its id, the
  // studio must exist before the panel that refers to it, and the phase is applied to a studio
  // whose panel is already built and laid out.
  explicit TextStudioGalleryHost(const std::function<void(TextStudioState&)>& phase) {
    setObjectName(QStringLiteral("text-studio-panel"));
    setFixedSize(640, 620);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::surface());
    setPalette(palette);
    ProjectStub stub;
    stub.id = studioGalleryID(1);
    stub.name = QStringLiteral("Gallery");
    // Settings backed by /dev/null hold no stored values and keep none, so the section store does
    // not pick up the preferences of whoever runs the gallery.
    auto settings = std::make_shared<QSettings>(QStringLiteral("/dev/null"), QSettings::IniFormat);
    m_editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings},
                                             EditorState::Environment::standard());
    CanvasCard card;
    card.id = studioGalleryID(2);
    card.kind = CardKind::text;
    card.label = QStringLiteral("Harbour");
    card.worldSize = {300, 200};
    card.metadata.scriptText = kStudioText;
    GenerationRequest request;
    request.kind = GenerationRequest::Kind::text;
    request.model = QStringLiteral("openai:gpt-writer");
    card.metadata.pendingRequest = request;
    card.metadata.settledGenerationCredits = 6;
    // Version 2 repeats the card's script text while version 1 holds an earlier "Draft". Keep the
    // second in step with scriptText, or the history no longer ends in the text on the card.
    card.metadata.textVersions =
        QList<TextCardVersion>{studioVersion(1, QStringLiteral("Draft"), 6), studioVersion(2, kStudioText, 2)};
    m_editor->canvasState().setCards({card});
    // The editor hands out the studio and the host keeps a plain pointer to it, without deleting
    // it.
    m_studio = m_editor->bindTextStudio(card.id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    m_panel = new TextStudioPanel(*m_editor, *m_studio, {}, this);
    layout->addWidget(m_panel);
    // Without a show event the layout would not run by itself yet. Activating it gives the panel
    // its width, 640 - 12 - 12 = 616, before the phase is applied.
    layout->activate();
    phase(*m_studio);
    // The gallery never shows its controls: the sizes they were given reach them here, so that the reader lays out
    // its text and finds the passage its element floats by.
    for (int pass = 0; pass < 2; ++pass) {
      for (QWidget* child : findChildren<QWidget*>()) {
        // Qt sets this attribute on a hidden widget that is resized and holds the event back until
        // it is shown. A handler run in the first pass can resize a widget already visited, or
        // create a new one; the second pass picks those up.
        if (!child->testAttribute(Qt::WA_PendingResizeEvent)) continue;
        // Cleared before sending: if the handler resizes the widget again, Qt sets the flag anew
        // and the next pass sees it. Clearing it afterwards would wipe out that mark.
        child->setAttribute(Qt::WA_PendingResizeEvent, false);
        // The invalid old size matches what Qt itself sends when it delivers a held-back resize.
        QResizeEvent resized(child->size(), QSize());
        QCoreApplication::sendEvent(child, &resized);
      }
      layout->activate();
    }
    // Comes last because the measurement depends on the widths delivered by the loop above.
    m_panel->reader()->remeasure();
  }
  // Members are destroyed before the QWidget base deletes its children, so without this the editor
  // would go while the panel still held references to it and to its studio.
  ~TextStudioGalleryHost() override { delete m_panel; }

 private:
  std::unique_ptr<EditorState> m_editor;
  TextStudioState* m_studio = nullptr;
  TextStudioPanel* m_panel = nullptr;
};

// Fixes the width but leaves the height to the content. The layout reparents the content to the
// frame, so deleting the frame deletes both.
QWidget* studioFrame(const QString& name, int width, QWidget* content) {
  auto* frame = new QWidget;
  frame->setObjectName(name);
  frame->setFixedWidth(width);
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Palette::surface());
  frame->setPalette(palette);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(content);
  return frame;
}

void addTextStudio(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    std::function<void(TextStudioState&)> phase;
  } panels[] = {
      {"reading", [](TextStudioState&) {}},
      {"selection", [](TextStudioState& studio) {
         // No text is selected by hand in the gallery, so the passage's rectangle is given
         // directly along with the range and text of the shared scope.
         studio.setSelection(TextStudioSelection{studioScope().range, studioScope().text, QRectF(0, 40, 300, 20)});
       }},
      {"proposal", [](TextStudioState& studio) {
         studio.setSelection(TextStudioSelection{studioScope().range, studioScope().text, QRectF(0, 40, 300, 20)});
         studio.setPhase(TextStudioPhase::proposing({studioScope(),
                                                     QStringLiteral("Dawn spilled over the still harbour, waking the "
                                                                    "moored boats one after another."),
                                                     QStringLiteral("openai:gpt-writer"),
                                                     QStringLiteral("Rewrite — warmer, more concrete nouns"), 2}));
       }},
      {"failed", [](TextStudioState& studio) {
         studio.setPhase(TextStudioPhase::failed(
             {studioScope(), QStringLiteral("The model is busy. Nothing was charged; try again in a moment."), true}));
       }},
      {"running", [](TextStudioState& studio) { studio.setPhase(TextStudioPhase::running(studioScope())); }},
      {"composing", [](TextStudioState& studio) {
         studio.setPhase(TextStudioPhase::composing(studioScope()));
         studio.setInstruction(QStringLiteral("Warmer, with more concrete nouns"));
       }},
  };
  for (const auto& each : panels) {
    // The builder runs after addTextStudio has returned and the local table is gone, so it
    // captures its own copy of the function instead of a reference into the table.
    const std::function<void(TextStudioState&)> phase = each.phase;
    entries.append({QStringLiteral("text-studio-panel"), QString::fromLatin1(each.state),
                    [phase] { return new TextStudioGalleryHost(phase); }, {}});
  }

  entries.append({QStringLiteral("text-studio-rewrite-strip"), QStringLiteral("inputs"),
                  [] {
                    // The strip needs a studio in its constructor, so the studio starts without a
                    // parent and is handed to the strip below. From then on it is deleted with the
                    // strip's children, after the strip's own destructor body has run.
                    auto* studio = new TextStudioState(studioGalleryID(3), QStringLiteral("openai:gpt-writer"));
                    studio->setPhase(TextStudioPhase::composing(studioScope()));
                    studio->setInstruction(QStringLiteral("Tighter"));
                    TextStudioRewriteInputs inputs;
                    // Of the two references one has its flag set and one has it clear, and the
                    // same goes for the two properties, so the strip receives both values in both
                    // lists.
                    inputs.references = {
                        TextStudioRewriteInputs::Reference::image(studioGalleryID(4), QStringLiteral("Poster"), true),
                        TextStudioRewriteInputs::Reference::text(QStringLiteral("Notes"), QStringLiteral("Notes"),
                                                                 false)};
                    inputs.properties = {
                        {QStringLiteral("temperature"), GenerationPropertyValue::number(0.7), true},
                        {QStringLiteral("tone"), GenerationPropertyValue::string(QStringLiteral("warm")), false}};
                    studio->setInputs(inputs);
                    // The quote and the state get the same fingerprint string; change them
                    // together, so that the quote of 3 still belongs to these inputs.
                    studio->setEstimate(TextStudioEstimate::quoted(QStringLiteral("f"), 3));
                    studio->setEstimateFingerprint(QStringLiteral("f"));
                    ModelOption option;
                    option.label = QStringLiteral("GPT Writer");
                    option.value = QStringLiteral("openai:gpt-writer");
                    // Shares the key "tone" with the property set above. That property holds
                    // "warm", which is one of the two choices listed here, while the candidate
                    // itself carries "neutral".
                    TextStudioPropertyCandidate tone{QStringLiteral("tone"), QStringLiteral("Tone"),
                                                     QStringLiteral("slider.horizontal.3"),
                                                     GenerationPropertyValue::string(QStringLiteral("neutral")),
                                                     {QStringLiteral("neutral"), QStringLiteral("warm")}};
                    auto* strip = new TextStudioRewriteStrip(*studio, {option}, false, {}, {tone}, {}, {});
                    studio->setParent(strip);
                    strip->setInputsExpanded(true);
                    return studioFrame(QStringLiteral("text-studio-rewrite-strip"), 620, strip);
                  },
                  {}});

  // A proposal halfway into its entrance: half faded in, grown halfway from 98 % about its top-leading corner.
  entries.append({QStringLiteral("text-studio-proposal"), QStringLiteral("arriving"),
                  [] {
                    auto* proposal = new TextStudioProposalPanel(
                        {studioScope(), QStringLiteral("Dawn spilled over the still harbour."),
                         QStringLiteral("openai:gpt-writer"), QStringLiteral("Rewrite — warmer"), 2},
                        3, {}, {}, {});
                    // Progress is pinned at 0.5 and no animation is started, so the picture stays
                    // the same from run to run: the scale halfway from 98 % to full size is 99 %.
                    // The proposal takes ownership of the effect.
                    proposal->setGraphicsEffect(new VornFoundation::PresenceEffect(
                        TextStudioReaderColumn::presenceTransition(proposal), 0.5, proposal));
                    return studioFrame(QStringLiteral("text-studio-proposal-arriving"), 640, proposal);
                  },
                  {}});

  entries.append({QStringLiteral("text-studio-version-rail"), QStringLiteral("three"),
                  [] {
                    // Seen from the fixed clock the versions are 30, 20 and 10 minutes old. The
                    // middle one is current and has no credits, so the rail gets a missing amount
                    // between 6 and 12.
                    const QList<TextCardVersion> versions{studioVersion(1, QStringLiteral("A"), 6),
                                                          studioVersion(2, QStringLiteral("B"), std::nullopt),
                                                          studioVersion(3, QStringLiteral("C"), 12)};
                    return studioFrame(QStringLiteral("text-studio-version-rail"), TextStudioVersionRail::kWidth,
                                       new TextStudioVersionRail(versions, versions[1].id, {},
                                                                 [] { return kStudioMoment; }));
                  },
                  {}});
  entries.append({QStringLiteral("text-studio-version-rail"), QStringLiteral("empty"),
                  [] {
                    // With no versions there is no current id and no age to work out, so the clock
                    // is left at its default.
                    return studioFrame(QStringLiteral("text-studio-version-rail"), TextStudioVersionRail::kWidth,
                                       new TextStudioVersionRail({}, std::nullopt, {}));
                  },
                  {}});

  entries.append({QStringLiteral("text-studio-credit-buttons"), QStringLiteral("roles"),
                  [] {
                    auto* row = new QWidget;
                    auto* layout = new QHBoxLayout(row);
                    layout->setContentsMargins(8, 8, 8, 8);
                    layout->setSpacing(8);
                    using Role = TextStudioCreditButton::Role;
                    // Between them the four buttons cover the primary, generate and neutral roles,
                    // amounts of one and two digits, and two buttons with no amount.
                    layout->addWidget(new TextStudioCreditButton({QStringLiteral("Rewrite"), 1, true, Role::primary,
                                                                  true, false, {}}));
                    layout->addWidget(new TextStudioCreditButton({QStringLiteral("Rewrite"), std::nullopt, true,
                                                                  Role::primary, false, true, {}}));
                    layout->addWidget(new TextStudioCreditButton({QStringLiteral("Try again"), 12, true,
                                                                  Role::generate, true, false, {}}));
                    layout->addWidget(new TextStudioCreditButton({QStringLiteral("Regenerate all"), std::nullopt,
                                                                  false, Role::neutral, true, false, {}}));
                    // Takes up the spare width of the 640 px row, so the buttons stay together at
                    // the leading edge instead of being spread out.
                    layout->addStretch(1);
                    return studioFrame(QStringLiteral("text-studio-credit-buttons"), 640, row);
                  },
                  {}});
}

// Initialising this constant is what registers the section, before anyone calls addTextStudio. The
// order relative to initialisers in other source files is not fixed, so the call should not depend
// on their globals.
const bool textStudioRegistered = DesignGallery::addSection(QStringLiteral("54-text-studio"), &addTextStudio);

}  // namespace
}  // namespace vorn
