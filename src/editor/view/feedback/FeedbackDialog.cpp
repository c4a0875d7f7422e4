/*
 * Builds the feedback form, posts what was typed and swaps the form for a confirmation once the
 * back end accepts it. The constructor creates both views, form and confirmation, with the second
 * hidden. From then on input callbacks change the members and call refreshView, which writes that
 * state out to the widgets. submit copies the state into a request for the send coroutine, which
 * ends in finish or fail. A stored response and the dismissed flag are never cleared, so one
 * dialog gets at most one request accepted and stays inert once closed.
 */
#include "editor/view/feedback/FeedbackDialog.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "design/controls/ActionButton.h"
#include "design/controls/Checkbox.h"
#include "design/controls/SegmentedControl.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/MultilineEditor.h"
#include "design/keyboard/Hotkey.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/surfaces/Banner.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Binding;

// The order here is the order of the segments in the type selector.
constexpr std::array<FeedbackType, 4> kFeedbackTypes = {FeedbackType::bug, FeedbackType::feature,
                                                        FeedbackType::improvement, FeedbackType::other};

// `other` leaves the switch and shares the last return with values outside the enum, so the caller
// gets a symbol in every case. segmentLabel and question follow the same pattern, and a new type
// needs a case in all three.
QString feedbackSymbol(FeedbackType type) {
  switch (type) {
    case FeedbackType::bug:
      return QStringLiteral("ladybug");
    case FeedbackType::feature:
      return QStringLiteral("sparkles");
    case FeedbackType::improvement:
      return QStringLiteral("slider.horizontal.3");
    case FeedbackType::other:
      break;
  }
  return QStringLiteral("ellipsis.bubble");
}

// Plain text format stops QLabel from detecting markup in the string, so angle brackets show as
// typed. The colour goes into WindowText, the palette role QLabel draws its text with; the label's
// other palette entries stay as they were.
QLabel* feedbackLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The subject field's chrome: a recessed rounded box with a hairline border around a frameless line edit.
class FeedbackSubjectChrome : public QWidget {
 public:
  explicit FeedbackSubjectChrome(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feedback-subject-chrome"));
    setFixedHeight(38);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(box, Palette::withOpacity(Palette::background(), 0.72));
    // The stroke is 0.5 wide and centred on its path, so the path is inset by half of that, 0.25,
    // to keep the whole line inside the widget. At the fixed height of 38 the top and bottom
    // strokes cover 0 to 0.5 and 37.5 to 38. The radius shrinks by the same 0.25, from 5 to 4.75,
    // so the border stays parallel to the filled corner.
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.42), 0.5));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
    painter.drawPath(inner);
  }
};

// A label whose text is shortened in the middle to fit its width, on one line.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Stores the text here and leaves QLabel's own text unset, so setText would not change what is
  // painted. The tooltip carries the whole string for when the middle is cut out. updateGeometry
  // is needed because sizeHint depends on the stored text; without it the layout would keep the
  // old width.
  void setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    updateGeometry();
    update();
  }
  // A minimum width of 0 lets the layout make the label narrower than its text, so that a long
  // reference is elided and does not widen the dialog.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
  QSize sizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height());
  }

 protected:
  // Replaces QLabel's painting altogether. The text is elided again at each paint from the current
  // width, so a resize needs no extra work: text 300 wide in a label 200 wide keeps its beginning
  // and end around an ellipsis, and at 300 or more it is drawn whole.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
  }

 private:
  QString m_full;
};

}  // namespace

// Any value other than `projects` reads as "editor", so a new surface needs its own branch here.
QString toString(FeedbackSurface surface) {
  return surface == FeedbackSurface::projects ? QStringLiteral("projects") : QStringLiteral("editor");
}

// Delegates because the same two empty widgets must reach both the ModalShell base, which is
// constructed first, and the builders that fill them afterwards.
FeedbackDialog::FeedbackDialog(FeedbackDialogOptions options, QWidget* parent)
    : FeedbackDialog(std::move(options), new QWidget, new QWidget, parent) {}

// The base is given a callback that captures `this` before the members exist; it only reads them
// when it is called later. The selected type and the context flag are initialised from m_options,
// not from the moved-from parameter, so m_options must stay declared ahead of them in the class.
FeedbackDialog::FeedbackDialog(FeedbackDialogOptions options, QWidget* content, QWidget* footer, QWidget* parent)
    : ModalShell({QStringLiteral("Send Feedback"),
                  QStringLiteral("Feature requests, bugs, and workflow notes go through one shared surface."),
                  std::nullopt, true, [this] { dismiss(); }, kMaxWidth},
                 content, footer, parent),
      m_options(std::move(options)),
      m_selectedType(m_options.initialType),
      m_includeAppContext(contextDefault(m_options.initialType, m_options.surface)) {
  setObjectName(QStringLiteral("feedback-modal"));
  setAccessibleName(QStringLiteral("Send Feedback"));
  buildForm(content);
  buildFooter(footer);
  // The card measured the two while they were empty; built, they must be measured again.
  content->updateGeometry();
  footer->updateGeometry();
  // The footer row spans the card: its type line sits at the left, the buttons at the right.
  card()->layout()->setAlignment(footer, Qt::Alignment());
  // Escape closes the dialog from anywhere in its window, text fields included, and while a request runs. The
  // shortcut is also declared to the editor's registry, which lists it and answers it where the registry is fed
  // the key presses; closing twice does nothing.
  VornFoundation::EscapeKeyMonitor::attach(this, [this] { dismiss(); });
  VornFoundation::Hotkey::attach(this, {VornFoundation::Keys::escape,
                                        {},
                                        100,
                                        true,
                                        {},
                                        QStringLiteral("Close feedback"),
                                        QStringLiteral("Feedback"),
                                        [this] { dismiss(); }});
  // Must come after both builders, since refreshView dereferences widgets from the form and from
  // the footer. This first call also fills the "Sends as" line, which is created empty.
  refreshView();
}

FeedbackDialog::~FeedbackDialog() = default;

// A feature request opened from the project list starts unticked, and the same request opened from
// the editor starts ticked. It is static and takes both inputs, so the constructor can call it in
// its initialiser list and selectType can call it for the new type.
bool FeedbackDialog::contextDefault(FeedbackType type, FeedbackSurface surface) {
  switch (type) {
    case FeedbackType::bug:
    case FeedbackType::improvement:
      return true;
    case FeedbackType::feature:
      return surface == FeedbackSurface::editor;
    case FeedbackType::other:
      break;
  }
  return false;
}

QString FeedbackDialog::segmentLabel(FeedbackType type) {
  switch (type) {
    case FeedbackType::bug:
      return QStringLiteral("Bug");
    case FeedbackType::feature:
      return QStringLiteral("Feature");
    case FeedbackType::improvement:
      return QStringLiteral("Improve");
    case FeedbackType::other:
      break;
  }
  return QStringLiteral("Other");
}

QString FeedbackDialog::question(FeedbackType type) {
  switch (type) {
    case FeedbackType::bug:
      return QStringLiteral("What happened?");
    case FeedbackType::feature:
      return QStringLiteral("What would you like Vorn to support?");
    case FeedbackType::improvement:
      return QStringLiteral("What should feel better?");
    case FeedbackType::other:
      break;
  }
  return QStringLiteral("Tell us what is on your mind.");
}

// Reuses the segment label in lower case, so a bug gives "Thanks. We received this as bug."
// Changing a segment label changes this sentence too.
QString FeedbackDialog::receivedSentence(FeedbackType type) {
  return QStringLiteral("Thanks. We received this as %1.").arg(segmentLabel(type).toLower());
}

// Lays out the form and the confirmation one above the other in the same content widget, with only
// one visible at a time. The controls hold no state of their own that the dialog relies on: their
// callbacks write into the members, and submit reads only those.
void FeedbackDialog::buildForm(QWidget* content) {
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);

  // The form.
  auto* form = new QWidget(content);
  m_form = form;
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);

  VornFoundation::SegmentedControlOptions selector;
  for (FeedbackType type : kFeedbackTypes)
    selector.segments.append({QVariant(int(type)), segmentLabel(type), feedbackSymbol(type), false, std::nullopt});
  // Segments are identified by the enum's integer value, and the write side casts it back to
  // FeedbackType. Clicks go through selectType, so the fade, the banner and the context default
  // are handled in one place.
  selector.selection = Binding<QVariant>([this] { return QVariant(int(m_selectedType)); },
                                         [this](const QVariant& value) { selectType(FeedbackType(value.toInt())); });
  selector.segmentWidth = 76;
  selector.fillWidth = true;
  selector.height = 34;
  selector.minSegmentWidth = 48;
  selector.accessibilityIdentifier = QStringLiteral("feedback-type-selector");
  m_typeSelector = new VornFoundation::SegmentedControl(std::move(selector), form);
  layout->addWidget(m_typeSelector);

  auto* fields = new QVBoxLayout;
  fields->setSpacing(12);
  auto* subject = new QVBoxLayout;
  subject->setSpacing(8);
  subject->addWidget(
      feedbackLabel(QStringLiteral("Subject"), VornTypography::captionEmphasis, Palette::textSecondary(), form));
  m_subjectChrome = new FeedbackSubjectChrome(form);
  auto* chrome = new QHBoxLayout(m_subjectChrome);
  chrome->setContentsMargins(12, 0, 12, 0);
  m_subjectField = new QLineEdit(m_subjectChrome);
  m_subjectField->setObjectName(QStringLiteral("feedback-subject-field"));
  m_subjectField->setAccessibleName(QStringLiteral("Subject"));
  m_subjectField->setPlaceholderText(QStringLiteral("Short summary"));
  // The line edit draws no frame, and its Base colour is made transparent below, so the box
  // painted by the surrounding chrome shows through.
  m_subjectField->setFrame(false);
  m_subjectField->setFont(VornTypography::body.font());
  QPalette fieldPalette = m_subjectField->palette();
  fieldPalette.setColor(QPalette::Text, Palette::textPrimary());
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  fieldPalette.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  m_subjectField->setPalette(fieldPalette);
  // The text flows one way, from the field to m_subject. refreshView never writes it back, so the
  // cursor is not disturbed while typing and the signal cannot loop. The refresh is what enables
  // or disables Submit at each keystroke.
  connect(m_subjectField, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_subject = text;
    refreshView();
  });
  chrome->addWidget(m_subjectField);
  subject->addWidget(m_subjectChrome);
  fields->addLayout(subject);

  auto* description = new QVBoxLayout;
  description->setSpacing(8);
  m_questionLabel =
      feedbackLabel(question(m_selectedType), VornTypography::captionEmphasis, Palette::textSecondary(), form);
  m_questionLabel->setObjectName(QStringLiteral("feedback-description-label"));
  description->addWidget(m_questionLabel);
  m_descriptionEditor = new VornFoundation::MultilineEditor({question(m_selectedType),
                                                             Binding<QString>([this] { return m_description; },
                                                                              [this](const QString& text) {
                                                                                m_description = text;
                                                                                refreshView();
                                                                              }),
                                                             132,
                                                             132,
                                                             VornFoundation::MultilineEditorTone::recessed,
                                                             QStringLiteral("feedback-description-field"),
                                                             {},
                                                             {}},
                                                            form);
  description->addWidget(m_descriptionEditor);
  fields->addLayout(description);
  layout->addLayout(fields);

  auto* context = new QVBoxLayout;
  context->setSpacing(8);
  m_contextCheckbox = new VornFoundation::Input::Checkbox(
      {QStringLiteral("Include app context"),
       Binding<bool>([this] { return m_includeAppContext; }, [this](const bool& on) { setIncludeAppContext(on); }),
       QStringLiteral("feedback-include-context-toggle")},
      form);
  context->addWidget(m_contextCheckbox);
  QLabel* note = feedbackLabel(
      QStringLiteral("Adds screen, project, selection, app version, and OS. No media files are attached."),
      VornTypography::caption, Palette::textSecondary(), form);
  note->setWordWrap(true);
  note->setContentsMargins(26, 0, 0, 0);
  context->addWidget(note);
  layout->addLayout(context);

  // A permanent place for the error banner, which refreshView creates and deletes. The slot is
  // hidden while there is no error, so it takes no room in the form's layout.
  m_bannerSlot = new QWidget(form);
  auto* bannerLayout = new QVBoxLayout(m_bannerSlot);
  bannerLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_bannerSlot);
  contentLayout->addWidget(form);

  // The confirmation.
  auto* sent = new QWidget(content);
  m_sent = sent;
  // Hidden explicitly, because Qt shows a parent's children along with it unless they were hidden
  // on purpose.
  sent->hide();
  sent->setObjectName(QStringLiteral("feedback-success-state"));
  auto* sentLayout = new QVBoxLayout(sent);
  sentLayout->setContentsMargins(0, 0, 0, 0);
  sentLayout->setSpacing(20);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  auto* check = new QLabel(sent);
  const QSizeF checkBox = VornIcon::boxSize(28);
  // The pixmap has twice the icon's size in pixels and a device pixel ratio of 2, so painting
  // still uses logical coordinates: a 30 by 30 box gives 60 by 60 pixels with the icon centred at
  // (15, 15). The ratio must be set before the painter opens. The transparent fill is needed
  // because a new QPixmap starts with undefined contents.
  QPixmap checkPixmap((checkBox * 2).toSize());
  checkPixmap.setDevicePixelRatio(2);
  checkPixmap.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished before the pixmap is handed to
    // the label.
    QPainter painter(&checkPixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    VornIcon(QStringLiteral("checkmark.circle.fill"), 28, Palette::success())
        .paint(painter, QPointF(checkBox.width() / 2, checkBox.height() / 2));
  }
  check->setPixmap(checkPixmap);
  row->addWidget(check, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(
      feedbackLabel(QStringLiteral("Feedback sent"), VornTypography::headline, Palette::textPrimary(), sent));
  m_receivedLabel = feedbackLabel(QString(), VornTypography::caption, Palette::textSecondary(), sent);
  m_receivedLabel->setObjectName(QStringLiteral("feedback-received-type"));
  texts->addWidget(m_receivedLabel);
  row->addLayout(texts, 1);
  sentLayout->addLayout(row);
  auto* reference = new MiddleElidedLabel(sent);
  reference->setObjectName(QStringLiteral("feedback-reference"));
  reference->setFont(VornTypography::technicalEmphasis.font());
  QPalette referencePalette = reference->palette();
  referencePalette.setColor(QPalette::WindowText, Palette::textTertiary());
  reference->setPalette(referencePalette);
  // Kept as a plain QLabel pointer because MiddleElidedLabel is visible in this source file only.
  // refreshView casts it back, so nothing but a MiddleElidedLabel may be stored here.
  m_referenceLabel = reference;
  sentLayout->addWidget(reference);
  contentLayout->addWidget(sent);
}

// Builds one row for editing and one for the confirmation, the latter hidden until a response is
// stored. Cancel and Submit are kept in members because refreshView rewrites their options; Done
// never changes, so no pointer to it is kept.
void FeedbackDialog::buildFooter(QWidget* footer) {
  auto* footerLayout = new QVBoxLayout(footer);
  footerLayout->setContentsMargins(0, 0, 0, 0);
  footerLayout->setSpacing(0);

  auto* editing = new QWidget(footer);
  m_editingFooter = editing;
  auto* row = new QHBoxLayout(editing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  m_sendsAs = feedbackLabel(QString(), VornTypography::caption, Palette::textTertiary(), editing);
  m_sendsAs->setObjectName(QStringLiteral("feedback-sends-as"));
  row->addWidget(m_sendsAs);
  row->addStretch(1);
  m_cancel = new ActionButton(
      {QStringLiteral("Cancel"), ActionButtonRole::ghost, std::nullopt, QImage(), ActionButtonSize::compact, true,
       false, 0.0, false, std::nullopt, QStringLiteral("feedback-cancel-button"), [this] { dismiss(); }},
      editing);
  row->addWidget(m_cancel);
  // The title, icon and enabled state given here are only starting values; refreshView replaces
  // them from the dialog's state before the constructor returns.
  m_submit = new ActionButton({QStringLiteral("Submit"), ActionButtonRole::primary, QStringLiteral("paperplane.fill"),
                               QImage(), ActionButtonSize::compact, false, false, 0.0, false, std::nullopt,
                               QStringLiteral("feedback-submit-button"), [this] { submit(); }},
                              editing);
  row->addWidget(m_submit);
  footerLayout->addWidget(editing);

  auto* sent = new QWidget(footer);
  m_sentFooter = sent;
  sent->hide();
  auto* sentRow = new QHBoxLayout(sent);
  sentRow->setContentsMargins(0, 0, 0, 0);
  sentRow->addStretch(1);
  sentRow->addWidget(new ActionButton(
      {QStringLiteral("Done"), ActionButtonRole::primary, std::nullopt, QImage(), ActionButtonSize::compact, true,
       false, 0.0, false, std::nullopt, QStringLiteral("feedback-done-button"), [this] { dismiss(); }},
      sent));
  footerLayout->addWidget(sent);
}

void FeedbackDialog::selectType(FeedbackType type) {
  // Choosing the current type again does nothing, so it neither replays the fade nor clears an
  // error still on show.
  if (type == m_selectedType) return;
  // The question above the description and the line naming the type fade from the old type's to the new one's.
  const int milliseconds = VornFoundation::presenceMilliseconds(kFieldsSeconds);
  // Must run before m_selectedType changes and refreshView sets the new texts, while both labels
  // still show the old type.
  for (QWidget* changing : {static_cast<QWidget*>(m_questionLabel), static_cast<QWidget*>(m_sendsAs)}) {
    VornFoundation::crossFade(changing, VornFoundation::PresenceTransition::fade(), milliseconds);
  }
  m_selectedType = type;
  m_errorMessage.reset();
  // Writes the member directly, since setIncludeAppContext would record a choice by the user. In
  // the editor, going from feature to other unticks the box and going on to bug ticks it again;
  // once the user has unticked it by hand, switching to improvement leaves it unticked.
  if (!m_didEditContextPreference) m_includeAppContext = contextDefault(type, m_options.surface);
  refreshView();
}

// Any call counts as the user's own choice, even one that sets the value the box already had, and
// nothing resets that mark for the life of the dialog.
void FeedbackDialog::setIncludeAppContext(bool include) {
  m_didEditContextPreference = true;
  m_includeAppContext = include;
  refreshView();
}

// A subject or description made only of spaces or line breaks counts as empty. This drives the
// Submit button; submit itself also refuses after a stored response or a dismissal.
bool FeedbackDialog::canSubmit() const {
  return !m_isSubmitting && !m_subject.trimmed().isEmpty() && !m_description.trimmed().isEmpty();
}

void FeedbackDialog::submit() {
  if (!canSubmit() || m_submittedResponse || m_dismissed) return;
  // Set before anything else, so a second press while the request runs fails canSubmit. Only
  // finish and fail clear it, and both do nothing once the dialog is dismissed.
  m_isSubmitting = true;
  m_errorMessage.reset();
  FeedbackSubmissionBody body;
  body.type = m_selectedType;
  // The request gets trimmed copies; the members and the fields keep the text as typed, ready for
  // another try after an error.
  body.subject = m_subject.trimmed();
  body.description = m_description.trimmed();
  // The context describes the moment Submit was pressed.
  if (m_includeAppContext && m_options.contextProvider)
    body.context = BackendJSONValue::fromJson(m_options.contextProvider());
  // Shows the sending state and removes an old banner before the request starts. It has to precede
  // the try block, because fail may run right there and its refresh must be the last one.
  refreshView();
  try {
    // A missing client provider is thrown as an error so that it takes the same route as a
    // provider that throws: the catch below turns it into a banner and makes the form usable
    // again.
    if (!m_options.authorizedClient) throw VornError::notAuthenticated();
    // The dialog may be closed and destroyed before the answer comes: the guard drops it then.
    send(QPointer<FeedbackDialog>(this), m_options.authorizedClient(), std::move(body));
  } catch (...) {
    fail(std::current_exception());
  }
}

// Static, with all its parameters by value, so they live in the coroutine's frame across the wait
// and nothing depends on the dialog still existing. `self` becomes null when the dialog is
// destroyed and is tested after the wait, before each use. A dialog that is closed but still alive
// passes that test and is stopped by the dismissed check in finish or fail.
QCoro::Task<> FeedbackDialog::send(QPointer<FeedbackDialog> self, APIClient client, FeedbackSubmissionBody body) {
  try {
    QCoro::Task<FeedbackSubmissionResponse> request =
        client.post<FeedbackSubmissionResponse>(QStringLiteral("/v1/feedback"), body);
    FeedbackSubmissionResponse response = co_await request;
    if (self) self->finish(std::move(response));
  } catch (...) {
    if (self) self->fail(std::current_exception());
  }
}

void FeedbackDialog::finish(FeedbackSubmissionResponse response) {
  // Closed meanwhile: the answer is shown nowhere and nothing comes back to life.
  if (m_dismissed) return;
  // The form, its footer and any banner give way to the confirmation in one fade.
  VornFoundation::crossFade(surface(), VornFoundation::PresenceTransition::fade(),
                            VornFoundation::presenceMilliseconds(kConfirmationSeconds));
  // Storing the response is what switches refreshView to the confirmation. It comes after the fade
  // has been set up, for the same reason as in selectType.
  m_submittedResponse = std::move(response);
  m_isSubmitting = false;
  refreshView();
}

// Reached from submit when no client can be had, and from send when the request fails. The typed
// texts, type and context choice are left alone, so the user can press Submit again at once.
void FeedbackDialog::fail(const std::exception_ptr& error) {
  if (m_dismissed) return;
  m_errorMessage = userFacingMessage(error, ErrorMessageContext::general);
  m_isSubmitting = false;
  refreshView();
}

void FeedbackDialog::dismiss() {
  if (m_dismissed) return;
  // Set before the callback, so a callback that leads back into dismiss returns at the check
  // above. The callback comes last and no member is used after it, since the presenter may remove
  // the dialog.
  m_dismissed = true;
  if (m_options.onDismiss) m_options.onDismiss();
}

// Brings the widgets in line with the members; every state change ends here. It can be called at
// any time after construction and repeated without effect when nothing has changed.
void FeedbackDialog::refreshView() {
  m_typeSelector->refresh();
  m_questionLabel->setText(question(m_selectedType));
  m_sendsAs->setText(QStringLiteral("Sends as ") + toString(m_selectedType));
  // Disabling the chrome also disables the line edit inside it, as Qt passes the disabled state on
  // to children.
  m_subjectChrome->setEnabled(!m_isSubmitting);
  m_descriptionEditor->setEnabled(!m_isSubmitting);
  m_contextCheckbox->setEnabled(!m_isSubmitting);
  // The flag may have changed without a click, through a new type's default, so the box has to
  // read its binding again.
  m_contextCheckbox->refresh();

  // The banner is rebuilt only when the message differs from the one on show. An error stays up
  // while the user types, and each keystroke comes through here, so the same message keeps the
  // same widget. m_banner is a QPointer: it becomes null on deletion, and deleting it while null
  // is harmless.
  if (m_errorMessage && !(m_banner && m_banner->options().message == *m_errorMessage)) {
    delete m_banner;
    m_banner = new VornFoundation::Surface::Banner(
        {VornFoundation::Surface::FeedbackKind::error, *m_errorMessage, std::nullopt, std::nullopt}, m_bannerSlot);
    m_banner->setObjectName(QStringLiteral("feedback-error-banner"));
    m_bannerSlot->layout()->addWidget(m_banner);
  } else if (!m_errorMessage && m_banner) {
    delete m_banner;
  }
  m_bannerSlot->setVisible(m_errorMessage.has_value());

  // Options are copied, changed and set back whole, so the identifier and the click callback given
  // in buildFooter are kept. Cancel is disabled during a request, but Escape still reaches
  // dismiss.
  VornFoundation::ActionButtonOptions cancel = m_cancel->options();
  cancel.isEnabled = !m_isSubmitting;
  m_cancel->setOptions(cancel);
  VornFoundation::ActionButtonOptions submit = m_submit->options();
  submit.title = m_isSubmitting ? QStringLiteral("Sending") : QStringLiteral("Submit");
  submit.systemImage = m_isSubmitting ? std::nullopt : std::optional<QString>(QStringLiteral("paperplane.fill"));
  // canSubmit is false during a request, so the button that shows "Sending" is also disabled.
  submit.isEnabled = canSubmit();
  submit.isLoading = m_isSubmitting;
  m_submit->setOptions(submit);

  // A one-way switch: no branch shows the form again, because the stored response is never reset.
  // The sentence uses the type in the response, not the one selected in the form.
  if (m_submittedResponse) {
    m_receivedLabel->setText(receivedSentence(m_submittedResponse->type));
    static_cast<MiddleElidedLabel*>(m_referenceLabel)
        ->setFullText(QStringLiteral("Reference ") + m_submittedResponse->id);
    m_form->hide();
    m_editingFooter->hide();
    m_sent->show();
    m_sentFooter->show();
  }
}

}  // namespace vorn
