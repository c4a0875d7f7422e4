/*
 * Draws the export card by throwing its widgets away and laying them out again from one copy of
 * the export state. The text functions turn that state into strings and hold no state themselves;
 * rebuild chooses which of them to show and which buttons fit. A live card rebuilds on each
 * exportStateChanged signal, and its buttons call back into the editor, so a press shows its
 * effect when the editor signals again. A card made from a fixed state takes the same path without
 * an editor behind it.
 */
#include "export/progress/ExportProgressView.h"

#include "design/controls/ActionButton.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "export/options/ExportScreenRules.h"
#include "platform/FileManagerReveal.h"
#include "platform/PlatformText.h"
#include "render/export/ExportEngine.h"
#include "render/export/ExportSettings.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using Kind = EditorExport::ExportState::Kind;

const QString kProgressDot = QStringLiteral(" \u00B7 ");

QColor cardPrimaryText() { return Palette::textPrimary(); }
QColor cardDetailText() { return Palette::textSecondary(); }

constexpr VornTypography::Role kCardDetailRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption, false, true};

// The colour goes in through the palette's WindowText, the role a QLabel paints its text with, so
// no style sheet is needed.
QLabel* cardText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A fraction of 0.125 becomes 12.5 and then 13, and 0.996 already reads as 100 while the export
// still runs.
long long roundedPercent(double fraction) { return std::llround(fraction * 100.0); }

// A one-line label that keeps both ends of a long text.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The full text is kept apart from the label's own text, which holds the shortened form. Eliding
  // that form again after a resize could not bring back the letters already cut.
  void setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    updateElision();
  }
  // A plain label asks for at least the width of its text, which would keep the layout from making
  // it narrower than a long name. Zero width lets it shrink, and the elision then does its work.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    updateElision();
  }

 private:
  void updateElision() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(0, width()))); }
  QString m_full;
};

}  // namespace

namespace ExportProgressTexts {

QString percent(double fraction) { return QString::number(roundedPercent(fraction)) + QLatin1Char('%'); }

QString clock(double seconds) {
  // Infinity and NaN are caught before rounding, as llround has no defined result for them.
  // Negative times become 0.
  const long long whole = std::isfinite(seconds) ? std::max(0LL, std::llround(seconds)) : 0;
  // 89.6 seconds round to 90 and give 01:30; 3725 seconds give 62:05.
  return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString time(double progress, double elapsedSeconds) {
  const double elapsed = std::max(0.0, elapsedSeconds);
  QString text = QStringLiteral("Elapsed ") + clock(elapsed);
  // The guess assumes the pace so far holds: a quarter done after 30 seconds leaves 0.75 * 30 /
  // 0.25 = 90 seconds, shown as 01:30. The threshold also keeps the division away from zero and
  // holds back the guess while a tiny progress would make it jump about.
  if (progress > 0.02) {
    const double remaining = std::max(0.0, (1.0 - progress) * elapsed / progress);
    text += QStringLiteral(" \u00B7 about ") + clock(remaining) + QStringLiteral(" remaining");
  }
  return text;
}

// The output type matters only while the export runs; the ended states read the same for each
// type. Idle gives an empty title.
QString title(Kind kind, ExportOutputType type) {
  switch (kind) {
    case Kind::preparing:
      switch (type) {
        case ExportOutputType::video:
          return QStringLiteral("Preparing export\u2026");
        case ExportOutputType::audio:
          return QStringLiteral("Preparing audio export\u2026");
        case ExportOutputType::image:
          return QStringLiteral("Preparing image export\u2026");
      }
      break;
    case Kind::exporting:
      switch (type) {
        case ExportOutputType::video:
          return QStringLiteral("Exporting video");
        case ExportOutputType::audio:
          return QStringLiteral("Encoding audio");
        case ExportOutputType::image:
          return QStringLiteral("Rendering frame\u2026");
      }
      break;
    case Kind::finished:
      return QStringLiteral("Export complete");
    case Kind::failed:
      return QStringLiteral("Export failed");
    case Kind::idle:
      break;
  }
  return {};
}

QString summaryHead(const ExportOptions& options) {
  switch (options.outputType) {
    case ExportOutputType::video:
      return exportPresetTitle(options.preset);
    case ExportOutputType::audio:
      return QStringLiteral("Audio");
    case ExportOutputType::image:
      return QStringLiteral("Image");
  }
  return {};
}

QString summaryDetail(const ExportOptions& options) {
  const QSizeF size = options.outputPixelSize();
  // The casts cut off any fraction of a pixel rather than rounding it, so 1079.9 would read 1079.
  const QString pixels = QString::asprintf("%lld \u00D7 %lld", static_cast<long long>(size.width()),
                                           static_cast<long long>(size.height()));
  switch (options.outputType) {
    case ExportOutputType::video:
      return pixels + kProgressDot + encodingLabel(options.encoding) + kProgressDot + containerLabel(options.container);
    case ExportOutputType::audio:
      return exportChannelsName(options.audio.channels) + kProgressDot +
             exportSampleRateName(options.audio.sampleRate) + kProgressDot + options.audioSummary();
    case ExportOutputType::image:
      return pixels + kProgressDot + options.imageSummary();
  }
  return {};
}

QString missingMedia(const EditorExport::ExportState& state) {
  // A refusal names the files in its own message.
  if (state.kind == Kind::failed || state.kind == Kind::idle) return {};
  return ExportEngine::missingMediaWarning(state.missingMedia);
}

QString narrowedColours(const EditorExport::ExportState& state) {
  if (state.kind == Kind::failed || state.kind == Kind::idle) return {};
  return ExportEngine::narrowedColoursWarning(state.narrowedColours);
}

QString accessibilityValue(const EditorExport::ExportState& state) {
  QString warning;
  // Each warning brings its own leading full stop, so the parts join into sentences: "Exporting
  // 50%" followed by ". " and the warning. With no warnings nothing is added.
  for (const QString& said : {missingMedia(state), narrowedColours(state)}) {
    if (!said.isEmpty()) warning += QStringLiteral(". ") + said;
  }
  switch (state.kind) {
    case Kind::preparing:
      return QStringLiteral("Preparing") + warning;
    case Kind::exporting:
      return QStringLiteral("Exporting ") + percent(state.progress) + warning;
    case Kind::finished:
      return QStringLiteral("Finished") + warning;
    case Kind::failed:
      return QStringLiteral("Failed: ") + state.message;
    case Kind::idle:
      return QStringLiteral("Idle");
  }
  return {};
}

}  // namespace ExportProgressTexts

ExportProgressView::ExportProgressView(EditorExport& state, std::function<void()> onChooseAgain, QWidget* parent)
    : QWidget(parent),
      m_state(&state),
      m_onChooseAgain(std::move(onChooseAgain)),
      m_now([] { return QDateTime::currentDateTimeUtc(); }),
      m_reveal([](const QUrl& file) { revealInFileManager(file); }),
      m_layout(new QVBoxLayout(this)) {
  // No signal comes for the state the export is already in, so the card is built once here. The
  // clock and the layout must be set by then, because rebuild uses both.
  setUp();
  connect(&state, &EditorExport::exportStateChanged, this, &ExportProgressView::rebuild);
  rebuild();
}

ExportProgressView::ExportProgressView(EditorExport::ExportState shownState, QWidget* parent)
    : QWidget(parent),
      m_shownState(std::move(shownState)),
      m_now([] { return QDateTime::currentDateTimeUtc(); }),
      m_layout(new QVBoxLayout(this)) {
  // m_state stays null, so rebuild reads m_shownState, and the button actions find no editor,
  // reveal function or host callback to call.
  setUp();
  rebuild();
}

void ExportProgressView::setUp() {
  setObjectName(QStringLiteral("editor.export.progress.card"));
  setAccessibleName(QStringLiteral("Export status"));
  setFixedWidth(380);
  m_layout->setContentsMargins(20, 20, 20, 20);
  m_layout->setSpacing(16);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void ExportProgressView::setClock(std::function<QDateTime()> now) {
  m_now = std::move(now);
  // Rebuilt at once so that an elapsed time already on the card is read from the new clock.
  rebuild();
}

void ExportProgressView::setRevealFile(std::function<void(const QUrl&)> reveal) { m_reveal = std::move(reveal); }

void ExportProgressView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.5), 0.5));
  painter.setBrush(Palette::background());
  // The inset is half the pen's width. The stroke is centred on the outline, so without it the
  // outer half would fall outside the widget and be clipped.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

// The order matters: the focus is noted while the old buttons still exist, the layout is emptied
// and filled, and the focus is given back last, when the new buttons are known.
void ExportProgressView::rebuild() {
  // A dismissed export's card keeps its look as it goes: made anew, the buttons a screen reader was just told of
  // would be gone when it asked about them.
  if (m_state && m_state->exportState().kind == EditorExport::ExportState::Kind::idle && m_layout->count() > 0) return;
  // The card is made anew at each change of the export; a keyboard in it stays in it, on the button of the same
  // name when there is one (Cancel while the export runs), else on the filled one (the ended card's Done), which
  // Return then presses, else on the first.
  // The window's focus, not the application's: the export runs on while the save panel is still up.
  QWidget* focused = window()->focusWidget();
  const bool heldFocus = focused && isAncestorOf(focused);
  // Only the name is kept, since the button itself is about to be replaced.
  const QString focusedName = heldFocus ? focused->objectName() : QString();
  QList<QWidget*> madeButtons;
  QWidget* filledButton = nullptr;
  while (QLayoutItem* item = m_layout->takeAt(0)) {
    // Deleted later, not now: a button's action may change the export and bring the signal back
    // here while that button is still handling its click. The widgets are children of the card,
    // not of the layout, so removing the layout item alone would leave them on screen.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    // Sections such as the summary and the button row are layouts of their own. Just one level is
    // emptied here, so widgets in a layout nested deeper would stay behind.
    if (QLayout* layout = item->layout()) {
      while (QLayoutItem* inner = layout->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    // takeAt hands the item over to the caller. For a nested section the item is the layout
    // itself, so this deletes the section too.
    delete item;
  }
  const EditorExport::ExportState state = m_state ? m_state->exportState() : m_shownState;
  setAccessibleDescription(ExportProgressTexts::accessibilityValue(state));
  if (state.kind == Kind::idle) return;

  // Without options the title falls back to the video wording, and the summary below is left out.
  const ExportOutputType type = state.options ? state.options->outputType : ExportOutputType::video;
  QLabel* title =
      cardText(ExportProgressTexts::title(state.kind, type), VornTypography::headline, cardPrimaryText(), this);
  title->setObjectName(QStringLiteral("editor.export.progress.title"));
  m_layout->addWidget(title);

  if (state.kind == Kind::finished) {
    auto* name = new MiddleElidedLabel(this);
    // The font is set before the text, because the elision measures with the label's current font.
    name->setFont(VornTypography::caption.font());
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, cardDetailText());
    name->setPalette(palette);
    name->setObjectName(QStringLiteral("editor.export.progress.fileName"));
    name->setFullText(state.file.fileName());
    m_layout->addWidget(name);
  }

  if (state.options) {
    auto* summary = new QVBoxLayout;
    summary->setSpacing(2);
    QLabel* head =
        cardText(ExportProgressTexts::summaryHead(*state.options), VornTypography::body, cardPrimaryText(), this);
    head->setObjectName(QStringLiteral("editor.export.progress.summaryHead"));
    QLabel* detail =
        cardText(ExportProgressTexts::summaryDetail(*state.options), VornTypography::caption, cardDetailText(), this);
    detail->setObjectName(QStringLiteral("editor.export.progress.summaryDetail"));
    detail->setWordWrap(true);
    summary->addWidget(head);
    summary->addWidget(detail);
    m_layout->addLayout(summary);
  }

  if (state.isRunning()) {
    const bool indeterminate = state.kind == Kind::preparing;
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("editor.export.progress.bar"));
    // Preparing keeps the full range and shows an empty bar; a range of 0 to 0 would make Qt show
    // a moving busy bar instead.
    bar->setRange(0, 1000);
    // Thousandths make the bar move in finer steps than the percentage: 0.4567 sets 457. The clamp
    // is needed because QProgressBar ignores values outside its range, so a progress slightly over
    // 1 would leave the bar empty instead of full.
    bar->setValue(indeterminate ? 0 : static_cast<int>(std::lround(std::clamp(state.progress, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,28); border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background: %1; border-radius: 2px; }")
            .arg(Palette::tintBlue().name()));
    QLabel* label =
        cardText(indeterminate ? QStringLiteral("Starting\u2026") : ExportProgressTexts::percent(state.progress),
                 kCardDetailRole, cardDetailText(), this);
    label->setObjectName(QStringLiteral("editor.export.progress.percent"));
    block->addWidget(bar);
    block->addWidget(label);
    m_layout->addLayout(block);
    if (state.kind == Kind::exporting) {
      // The clock is read once per rebuild, so the text moves on with the export's reports and not
      // by a timer of the card. Milliseconds are divided as a double to keep the fraction for the
      // estimate.
      const double elapsed = state.startedAt.msecsTo(m_now()) / 1000.0;
      QLabel* time =
          cardText(ExportProgressTexts::time(state.progress, elapsed), kCardDetailRole, cardDetailText(), this);
      time->setObjectName(QStringLiteral("editor.export.progress.time"));
      m_layout->addWidget(time);
    }
  }

  // The text function decides when a warning applies: it gives nothing for a failed export, so no
  // check of the kind is needed here.
  if (const QString missing = ExportProgressTexts::missingMedia(state); !missing.isEmpty()) {
    QLabel* warning = cardText(missing, VornTypography::caption, Palette::warning(), this);
    warning->setObjectName(QStringLiteral("editor.export.progress.missingMedia"));
    warning->setWordWrap(true);
    m_layout->addWidget(warning);
  }
  if (const QString narrowed = ExportProgressTexts::narrowedColours(state); !narrowed.isEmpty()) {
    QLabel* warning = cardText(narrowed, VornTypography::caption, Palette::warning(), this);
    warning->setObjectName(QStringLiteral("editor.export.progress.narrowedColours"));
    warning->setWordWrap(true);
    m_layout->addWidget(warning);
  }

  if (state.kind == Kind::failed) {
    QLabel* message = cardText(state.message, VornTypography::body, cardDetailText(), this);
    message->setObjectName(QStringLiteral("editor.export.progress.message"));
    message->setWordWrap(true);
    m_layout->addWidget(message);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  // Adds a button to the row and records it for the focus step at the end. The identifier matters
  // there too: it is compared with the focused widget's object name, so a button that should keep
  // the keyboard across rebuilds needs the same identifier in each state.
  const auto addButton = [&](const QString& titleText, VornFoundation::ActionButtonRole role, const QString& identifier,
                             std::function<void()> action) {
    VornFoundation::ActionButtonOptions options;
    options.title = titleText;
    options.role = role;
    options.size = VornFoundation::ActionButtonSize::compact;
    options.accessibilityIdentifier = identifier;
    options.action = std::move(action);
    auto* button = new VornFoundation::ActionButton(std::move(options), this);
    buttons->addWidget(button);
    madeButtons.append(button);
    if (role == VornFoundation::ActionButtonRole::primary) filledButton = button;
  };
  // The actions hold a weak pointer of their own, so a press after the editor is gone does
  // nothing.
  QPointer<EditorExport> editor = m_state;
  const auto done = [editor] {
    if (editor) editor->dismissExport();
  };
  switch (state.kind) {
    case Kind::preparing:
    case Kind::exporting:
      addButton(QStringLiteral("Cancel"), VornFoundation::ActionButtonRole::secondary,
                QStringLiteral("editor.export.progress.cancel"), [editor] {
                  if (editor) editor->cancelExport();
                });
      break;
    case Kind::finished:
      // The file is copied into the action because `state` lives only as long as this call. The
      // reveal function is read through the card at the press, so one set later still takes
      // effect.
      addButton(QStringLiteral("Show in ") + PlatformText::fileManager(), VornFoundation::ActionButtonRole::secondary,
                QStringLiteral("editor.export.progress.showInFinder"), [this, file = state.file] {
                  if (m_reveal) m_reveal(file);
                });
      addButton(QStringLiteral("Done"), VornFoundation::ActionButtonRole::primary,
                QStringLiteral("editor.export.progress.done"), done);
      break;
    case Kind::failed:
      addButton(QStringLiteral("Choose Again"), VornFoundation::ActionButtonRole::secondary,
                QStringLiteral("editor.export.progress.chooseAgain"), [this, done] {
                  // The failed export is dismissed before the host is told, so whatever the host
                  // opens no longer starts from the failed state.
                  done();
                  if (m_onChooseAgain) m_onChooseAgain();
                });
      addButton(QStringLiteral("Done"), VornFoundation::ActionButtonRole::primary,
                QStringLiteral("editor.export.progress.done"), done);
      break;
    case Kind::idle:
      break;
  }
  m_layout->addLayout(buttons);
  if (heldFocus && !madeButtons.isEmpty()) {
    // For example, Cancel keeps the keyboard from preparing to exporting, as both have a button of
    // that name; when the export finishes no name matches and Done takes it. A running card has no
    // filled button, so the first one stands in.
    QWidget* next = filledButton ? filledButton : madeButtons.constFirst();
    for (QWidget* button : madeButtons) {
      if (button->objectName() == focusedName) next = button;
    }
    // Shown with the card, which is on screen already.
    next->show();
    // The layout shows new children only once the event loop runs again, and a hidden button
    // cannot take the focus right away. The old button still exists here, so the keyboard leaves
    // it before it is deleted.
    next->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace vorn
