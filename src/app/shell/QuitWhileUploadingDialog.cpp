/*
 * Draws the card shown while a quit, sign-out or close waits on uploads or unsaved changes, and
 * keeps it in step with a QuitUploadCoordinator. The constructor builds the lasting parts, which
 * are a content holder and two footer buttons inside the modal shell, and finds them again by
 * object name. From then on the coordinator's signals drive everything: a change of stage or
 * uploads discards the stage's view, builds a new one, renames the buttons and has the shell lay
 * the card out again. Buttons and Escape only call the coordinator and change nothing here
 * themselves.
 */
#include "app/shell/QuitWhileUploadingDialog.h"

#include "app/QuitUploadCoordinator.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/overlay/EscapeKeyMonitor.h"
#include "design/tokens/Typography.h"
#include "platform/ByteCountText.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
namespace Type = VornTypography;

const QColor kPrimaryText = QColor::fromRgbF(0.725f, 0.694f, 0.655f);
const QColor kSecondaryText = QColor::fromRgbF(0.51f, 0.478f, 0.447f);
// The lightest of the three, about 237, 232, 224 in 8-bit values against 185, 177, 167 for the
// primary text.
const QColor kProgressText = QColor::fromRgbF(0.929f, 0.91f, 0.878f);
constexpr Type::Role kProgressRole{Type::Family::system, 11, Type::Weight::medium, Type::TextStyle::caption,
                                   false,                true};

// Plain text is forced because upload names pass through here: with QLabel's automatic detection,
// a name containing markup would be rendered instead of shown as typed. The colour goes in through
// WindowText, the palette role a label draws its text with.
QLabel* makeText(const QString& text, const Type::Role& role, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// A free function because its result is needed for the base class, before the dialog's own members
// exist. The callback holds a guarded pointer, so it does nothing once the coordinator is
// destroyed. The title is filled in later by rebuildContent.
VornFoundation::Surface::ModalShellOptions shellOptions(QuitUploadCoordinator* coordinator) {
  QPointer<QuitUploadCoordinator> guarded(coordinator);
  return {QString(), std::nullopt, std::nullopt, true,
          [guarded] {
            if (guarded) guarded->cancelQuit();
          },
          double(QuitWhileUploadingDialog::kMaximumWidth)};
}

// The button has no parent yet; the footer's layout adopts it. The dialog's constructor looks the
// button up by the same identifier, so the two strings must change together.
ActionButton* footerButton(const QString& title, ActionButtonRole role, const QString& identifier,
                           std::function<void()> action) {
  ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.size = ActionButtonSize::compact;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return new ActionButton(std::move(options));
}

// The content handed to the shell: the stage's view is rebuilt inside it.
QWidget* makeContentHolder() {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("quit-while-uploading-content"));
  return holder;
}

// The titles given here are only the starting ones, since rebuildContent renames the buttons for
// each stage. The actions stay the same throughout, so whatever depends on the stage has to be
// read at the moment of the click.
QWidget* makeFooter(QuitUploadCoordinator* coordinator) {
  QPointer<QuitUploadCoordinator> guarded(coordinator);
  auto* footer = new QWidget;
  auto* layout = new QHBoxLayout(footer);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(footerButton(QStringLiteral("Quit Anyway"), ActionButtonRole::ghost,
                                 QStringLiteral("quit-while-uploading-quit-anyway-button"),
                                 [guarded] {
                                   // The same call serves quitting, signing out and closing; only
                                   // the button's title differs between them.
                                   if (guarded) guarded->quitAnyway();
                                 }),
                    0, Qt::AlignVCenter);
  layout->addWidget(footerButton(QStringLiteral("Finish Uploading"), ActionButtonRole::primary,
                                 QStringLiteral("quit-while-uploading-finish-button"),
                                 [guarded] {
                                   if (!guarded) return;
                                   // Asked about changes that could not be saved, this button keeps the application.
                                   const auto& stage = guarded->stage();
                                   if (stage && stage->kind == QuitUploadCoordinator::Stage::Kind::unsaved) {
                                     guarded->cancelQuit();
                                   } else {
                                     // Also reached when there is no stage at all.
                                     guarded->finishUploading();
                                   }
                                 }),
                    0, Qt::AlignVCenter);
  return footer;
}

// What signing out now leaves: changes wait for the account's next sign-in, a move to the cloud does not finish.
QString signOutFinishingText(const QList<QuitUploadCoordinator::Upload>& uploads) {
  bool moves = false;
  bool pushes = false;
  // Sets one of the two flags per upload. One move and one ordinary upload set both and give the
  // combined text below; an empty list sets neither and gives the last text.
  for (const QuitUploadCoordinator::Upload& upload : uploads) (upload.isMove ? moves : pushes) = true;
  const QString opening =
      QStringLiteral("Vorn will sign you out on its own when this is done. You can still sign out now — ");
  const QString unmoved =
      QStringLiteral("stays on this computer only; sign in and use Move to Cloud to try again.");
  if (moves && !pushes)
    return opening + QStringLiteral("the move to the cloud won't finish, so the project ") + unmoved;
  if (moves)
    return opening +
           QStringLiteral("your changes stay on this computer and upload the next time you sign in to this account, "
                          "but the move to the cloud won't finish, so that project ") +
           unmoved;
  return opening +
         QStringLiteral("your changes stay on this computer and upload the next time you sign in to this account.");
}

}  // namespace

// The coordinator must not be null, as followStage reads its stage before the constructor returns.
// The holder and footer are created as arguments of the base class, before any member can keep
// them, which is why the body searches the card for them.
QuitWhileUploadingDialog::QuitWhileUploadingDialog(QuitUploadCoordinator* coordinator, QWidget* parent)
    : ModalShell(shellOptions(coordinator), makeContentHolder(), makeFooter(coordinator), parent),
      m_coordinator(coordinator) {
  assertMainThread();
  m_title = card()->findChild<QLabel*>(QStringLiteral("vorn-modal-title"));
  // Renamed only after the lookup; from here on the shell's own name no longer finds this label.
  if (m_title) m_title->setObjectName(QStringLiteral("quit-while-uploading-title"));
  m_quitAnyway = card()->findChild<ActionButton*>(QStringLiteral("quit-while-uploading-quit-anyway-button"));
  m_finish = card()->findChild<ActionButton*>(QStringLiteral("quit-while-uploading-finish-button"));
  m_contentHolder = card()->findChild<QWidget*>(QStringLiteral("quit-while-uploading-content"));
  m_contentLayout = new QVBoxLayout(m_contentHolder);
  m_contentLayout->setContentsMargins(0, 0, 0, 0);
  QPointer<QuitUploadCoordinator> guarded(coordinator);
  VornFoundation::EscapeKeyMonitor::attach(this, [guarded] {
    // Escape backs out of every kind of stage, a running upload included, and is ignored when
    // there is no stage.
    if (guarded && guarded->stage()) guarded->cancelQuit();
  });
  connect(m_coordinator, &QuitUploadCoordinator::stageChanged, this, &QuitWhileUploadingDialog::followStage);
  connect(m_coordinator, &QuitUploadCoordinator::uploadsChanged, this, &QuitWhileUploadingDialog::rebuildContent);
  // The signals report later changes only, so a stage that is already set is picked up here.
  followStage();
}

// The content is rebuilt before visibility changes, so the dialog never appears with the previous
// stage's view.
void QuitWhileUploadingDialog::followStage() {
  rebuildContent();
  // Without a stage there is no question to draw; the root removes the layer then.
  setVisible(m_coordinator->stage().has_value());
}

// Runs for every change of stage or uploads, so nothing may keep a pointer into the content
// between calls. Without a stage the content stays null, the title is cleared and the buttons take
// their quitting titles.
void QuitWhileUploadingDialog::rebuildContent() {
  // Deleted at once, not later, so the old view has left the layout before the card is measured.
  // The footer lies outside it, so a button whose click led here survives the rebuild.
  delete m_content;
  m_content = nullptr;
  const auto& stage = m_coordinator->stage();
  QString title;
  if (stage) {
    m_content = new QWidget(m_contentHolder);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    // These two kinds show the wording the coordinator prepared; any other kind gets the progress
    // view, with one row per upload.
    if (stage->kind == QuitUploadCoordinator::Stage::Kind::confirm ||
        stage->kind == QuitUploadCoordinator::Stage::Kind::unsaved) {
      title = stage->prompt.title;
      layout->addWidget(makeParagraphList(stage->prompt.paragraphs, m_content));
    } else {
      title = QStringLiteral("Finishing the upload…");
      layout->setSpacing(12);
      const bool signingOut = stage->purpose == QuitUploadCoordinator::Purpose::signOut;
      layout->addWidget(makeParagraphList({signingOut ? signOutFinishingText(m_coordinator->uploads())
                                                      : QStringLiteral("Vorn will quit on its own when this is done. "
                                                                       "You can still leave now — you'd just be "
                                                                       "starting this upload over later.")},
                                          m_content));
      auto* rows = new QWidget(m_content);
      auto* rowsLayout = new QVBoxLayout(rows);
      rowsLayout->setContentsMargins(0, 0, 0, 0);
      rowsLayout->setSpacing(8);
      for (const auto& upload : m_coordinator->uploads()) {
        rowsLayout->addWidget(makeUploadRow(
            upload.name, byteCountText(upload.sentBytes) + QStringLiteral(" of ") + byteCountText(upload.totalBytes),
            rows));
      }
      layout->addWidget(rows);
    }
    m_contentLayout->addWidget(m_content);
    // A layout shows a widget added to a shown parent only on a later turn, and leaves it out until then; shown
    // now, the view is measured below with all of it.
    m_content->show();
  }
  if (m_title) m_title->setText(title);
  // The way out without waiting names what it leads to, and the way back what it keeps.
  const QuitUploadCoordinator::Purpose purpose = stage ? stage->purpose : QuitUploadCoordinator::Purpose::quit;
  // Copies the current options and replaces the title alone, so action, role and identifier are
  // kept. An unchanged title returns early, which spares the buttons an update each time the
  // uploads report a change.
  const auto retitle = [](VornFoundation::ActionButton* button, const QString& text) {
    if (!button || button->options().title == text) return;
    VornFoundation::ActionButtonOptions options = button->options();
    options.title = text;
    button->setOptions(std::move(options));
  };
  const bool unsaved = stage && stage->kind == QuitUploadCoordinator::Stage::Kind::unsaved;
  const bool closing = purpose == QuitUploadCoordinator::Purpose::close;
  QString leave = QStringLiteral("Quit Anyway");
  if (purpose == QuitUploadCoordinator::Purpose::signOut) leave = QStringLiteral("Sign Out Anyway");
  if (closing) leave = QStringLiteral("Close Anyway");
  retitle(m_quitAnyway, leave);
  QString stay = QStringLiteral("Finish Uploading");
  // Uses the same test as the button's action, which cancels for unsaved changes; change both
  // together, or the title will promise something else than the click does. For example, closing
  // with unsaved changes gives “Close Anyway” and “Don’t Close”.
  if (unsaved) stay = closing ? QStringLiteral("Don’t Close") : QStringLiteral("Don’t Quit");
  retitle(m_finish, stay);
  VornFoundation::setAccessibility(this, QStringLiteral("quit-while-uploading-dialog"), title);
  // The card grows or shrinks with the stage's view; the shell measures and centres it again now, not on a later
  // turn, so no frame shows the old size. The sizes the card's layouts keep are dropped first, and the new texts
  // and rows measure in the fonts they will be drawn in.
  card()->ensurePolished();
  for (QWidget* widget : card()->findChildren<QWidget*>()) widget->updateGeometry();
  if (QLayout* cardLayout = card()->layout()) cardLayout->invalidate();
  QEvent relayout(QEvent::LayoutRequest);
  // Sent, not posted: the shell handles the event before this call returns, which also allows the
  // event to live on the stack.
  QCoreApplication::sendEvent(surface(), &relayout);
}

// The first paragraph takes the primary colour and the rest the secondary one: of three, one is
// bright and two are dimmed. Wrapping lets a long paragraph add height instead of demanding a
// wider card.
QWidget* QuitWhileUploadingDialog::makeParagraphList(const QStringList& paragraphs, QWidget* parent) {
  auto* list = new QWidget(parent);
  list->setObjectName(QStringLiteral("quit-while-uploading-paragraphs"));
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (qsizetype index = 0; index < paragraphs.size(); ++index) {
    QLabel* text = makeText(paragraphs[index], Type::system13, index == 0 ? kPrimaryText : kSecondaryText, list);
    text->setWordWrap(true);
    layout->addWidget(text);
  }
  return list;
}

QWidget* QuitWhileUploadingDialog::makeUploadRow(const QString& name, const QString& progress, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("quit-while-uploading-upload-row"));
  // Joins name and progress into one phrase, so assistive tools can read the row as a whole.
  row->setAccessibleName(name + QStringLiteral(", ") + progress);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(makeText(name, Type::system11, kPrimaryText, row), 0, Qt::AlignBaseline);
  // Keeps at least this gap between the texts; the stretch after it takes the remaining width and
  // pushes the progress to the right edge.
  layout->addSpacing(12);
  layout->addStretch(1);
  QLabel* progressText = makeText(progress, kProgressRole, kProgressText, row);
  progressText->setObjectName(QStringLiteral("quit-while-uploading-progress"));
  layout->addWidget(progressText, 0, Qt::AlignBaseline);
  return row;
}

}  // namespace vorn
