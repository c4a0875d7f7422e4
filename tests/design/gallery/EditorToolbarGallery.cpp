// The editor toolbar in wide, narrow, read-only and signed-out bars; its credits pill and missing-media warning in
// each look; the feedback dialog while editing, failing, sending and sent.
#include "DesignGallery.h"
#include "backend/APIClient.h"
#include "backend/VornError.h"
#include "design/foundation/ControlConventions.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/view/feedback/FeedbackDialog.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "editor/view/toolbar/EditorToolbar.h"
#include "editor/view/toolbar/MissingMediaHeaderWarningButton.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEnterEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

namespace vorn {
namespace {

// One fixed account for the signed-in pictures. It reaches them through galleryToolbarState; the
// signed-out entry starts from a default EditorToolbarState instead, so it never carries this
// user.
UserDTO galleryToolbarUser() {
  UserDTO user;
  user.id = QStringLiteral("u-1");
  user.email = QStringLiteral("river@example.com");
  user.displayName = QStringLiteral("blue river");
  user.canSubmitFeedback = true;
  return user;
}

// A toolbar of `width` inside a host that gives it that width; read-only through the editor's environment.
QWidget* buildGalleryToolbar(const QString& name, int width, EditorToolbarState state, bool readOnly = false,
                             bool withCloud = false) {
  // The host has no parent, so whoever runs the builder owns it. The toolbar is its child and goes
  // with it.
  auto* host = new QWidget;
  host->setObjectName(name);
  host->setFixedSize(width, EditorToolbar::kHeight);
  // Set before the toolbar is constructed, so a lookup made from its constructor already finds the
  // value on the parent.
  if (readOnly) VornFoundation::ViewEnvironment::set(host, EditorEnvironment::isEditorReadOnly, true);
  EditorToolbarServices services;
  if (withCloud) {
    // A blank widget that holds the glyph's 34 by 34 place and needs no cloud service behind it.
    // Without withCloud the factory stays unset.
    services.makeCloudGlyph = [](QWidget* parent) {
      auto* glyph = new QWidget(parent);
      glyph->setFixedSize(34, 34);
      return glyph;
    };
  }
  auto* toolbar = new EditorToolbar(std::move(services), std::move(state), host);
  // The host has no layout, so nothing else would size the toolbar to the requested width.
  toolbar->setGeometry(0, 0, width, EditorToolbar::kHeight);
  return host;
}

// The signed-in state the entries start from and then adjust. Undo is on and redo off, so one
// picture covers both an enabled and a disabled history button.
EditorToolbarState galleryToolbarState() {
  EditorToolbarState state;
  state.projectName = QStringLiteral("Summer trailer");
  state.currentUser = galleryToolbarUser();
  state.canShowCreditsAndBilling = true;
  state.creditBalanceText = QStringLiteral("1,240");
  state.canUndo = true;
  state.canRedo = false;
  state.missingMediaWarningCount = 3;
  state.selectedSection = EditorSection::canvas;
  return state;
}

// The edit group's read-only dimming is an opacity effect, which QWidget::render does not draw: the gallery shows
// the group without it (read-only still shows the disabled buttons).
void prepareGalleryToolbar(QWidget* host) {
  // Passing nullptr makes Qt remove and delete the installed effect. The lookup may find nothing,
  // since a bare credit pill is prepared with this function too, and the step then does nothing.
  if (auto* group = host->findChild<QWidget*>(QStringLiteral("editor.toolbar.edit-group")))
    group->setGraphicsEffect(nullptr);
}

// The braces fill the button's options by position, with an empty value last. The two flags sit
// side by side, so swapping them still compiles and silently gives a different look.
QWidget* buildGalleryPill(const QString& name, const QString& text, bool opensPlans, bool selected) {
  auto* pill = new CreditBalanceButton({text, opensPlans, selected, {}});
  pill->setObjectName(name);
  return pill;
}

// Puts a widget into its hovered look without moving the real pointer. sendEvent delivers before
// it returns, which is why the event can live on the stack; no leave event follows, so the look
// stays for the picture. The three points are the local, scene and global positions.
void hoverGalleryWidget(QWidget* widget) {
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(widget, &enter);
}

QWidget* buildGalleryWarning(const QString& name, int count) {
  auto* button = new MissingMediaHeaderWarningButton(count, {});
  button->setObjectName(name);
  return button;
}

// An answer of the gallery's own network: the canned body after one turn of the event loop, or never.
class GalleryFeedbackReply final : public QNetworkReply {
 public:
  GalleryFeedbackReply(const QNetworkRequest& request, std::optional<QByteArray> body, QObject* parent)
      : QNetworkReply(parent), m_body(body.value_or(QByteArray())) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    // QIODevice refuses reads until it is open, so this has to happen before the body is
    // announced.
    open(QIODevice::ReadOnly);
    // No body means no status, no timer and no signal: the reply stays unfinished until abort()
    // ends it.
    if (!body) return;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 201);
    // The signals wait for the event loop because nobody can connect to a reply that createRequest
    // has not returned yet. Passing this as the context drops the callback if the reply is deleted
    // first.
    QTimer::singleShot(0, this, [this] {
      // Marked finished before the signals go out, so a slot that checks isFinished() sees the
      // final state.
      setFinished(true);
      Q_EMIT readyRead();
      Q_EMIT finished();
    });
  }
  // Ends a reply still waiting as the network ends one it gave up on, so whoever awaits it goes on.
  void abort() override {
    // A reply that was answered, or aborted before, must not emit finished a second time. The
    // host's destructor aborts the replies it finds without checking them, and relies on this.
    if (isFinished()) return;
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    Q_EMIT errorOccurred(QNetworkReply::OperationCanceledError);
    Q_EMIT finished();
  }
  bool isSequential() const override { return true; }
  // The base class counts bytes already pulled into its own buffer. If a 150-byte body has been
  // buffered whole, m_offset is 150 and the first part gives 0, yet the unread bytes are still
  // reported through the second.
  qint64 bytesAvailable() const override { return m_body.size() - m_offset + QIODevice::bytesAvailable(); }

 protected:
  // Hands the body out in pieces and advances m_offset. With 100 bytes left and room for 64 it
  // returns 64, then 36, then -1 for the end. An unanswered reply has an empty body and gives -1
  // at once.
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
    if (count <= 0) return -1;
    memcpy(data, m_body.constData() + m_offset, size_t(count));
    m_offset += count;
    return count;
  }

 private:
  QByteArray m_body;
  qint64 m_offset = 0;
};

class GalleryFeedbackNetwork final : public QNetworkAccessManager {
 public:
  GalleryFeedbackNetwork(std::optional<QByteArray> answer, QObject* parent)
      : QNetworkAccessManager(parent), m_answer(std::move(answer)) {}

 protected:
  // Ignores the operation and the outgoing data and contacts no server. Each reply gets its own
  // copy of the answer, and having this manager as parent places it below the gallery host, where
  // the host's destructor can find it.
  QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
    return new GalleryFeedbackReply(request, m_answer, this);
  }

 private:
  // nullopt means requests are never answered. That differs from an empty array, which would
  // finish the reply with an empty body.
  std::optional<QByteArray> m_answer;
};

// The stage decides two things that must agree: what buildGalleryFeedback wires up (a client that
// throws, a silent network or an answering one) and how far prepareGalleryFeedback drives the
// dialog.
enum class GalleryFeedbackStage { editing, failed, sending, sent };

// The "sending" picture leaves its request waiting. In the application a request always ends (with an answer or the
// network's time-out) and its coroutine with it; the gallery ends it before its dialog goes, closed first so the
// ending changes nothing on screen. A request never ended would keep its coroutine suspended for good.
class GalleryFeedbackHost final : public QWidget {
 public:
  // This body runs before QWidget's destructor deletes the children, so the dialog and the replies
  // still exist here. findChildren searches recursively and so reaches replies that are children
  // of the network rather than of the host.
  ~GalleryFeedbackHost() override {
    if (auto* dialog = findChild<FeedbackDialog*>()) dialog->dismiss();
    for (auto* reply : findChildren<QNetworkReply*>()) reply->abort();
  }
};

QWidget* buildGalleryFeedback(const QString& name, GalleryFeedbackStage stage) {
  auto* host = new GalleryFeedbackHost;
  host->setObjectName(name);
  host->setFixedSize(640, 620);
  // Stays empty for the other stages. Of those, "sending" is the one that depends on it, as its
  // request must remain open.
  std::optional<QByteArray> answer;
  if (stage == GalleryFeedbackStage::sent) {
    answer = QByteArray(R"({"id":"fb_01HZX4P8K2V7Q9","type":"improvement","subject":"S","description":"D",)"
                        R"("status":"received","createdAt":"2026-05-04T10:00:00Z"})");
  }
  // Owned by the host. The client callback below keeps just the raw pointer, so it must not be
  // called after the host is gone.
  auto* network = new GalleryFeedbackNetwork(answer, host);
  FeedbackDialogOptions options;
  options.surface = FeedbackSurface::editor;
  options.initialType = FeedbackType::feature;
  options.contextProvider = [] { return QJsonObject(); };
  // For the failed stage this throws before a client exists, so no request is created. Otherwise
  // it builds a client on the gallery's network, which makes the reply itself and never looks up
  // the address.
  options.authorizedClient = [network, stage] {
    if (stage == GalleryFeedbackStage::failed) throw VornError::notAuthenticated();
    return APIClient(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.vorn.invalid/"))), QStringLiteral("token"),
                     std::make_shared<URLSessionTransport>(URLSession(network)));
  };
  auto* dialog = new FeedbackDialog(std::move(options), host);
  dialog->setGeometry(host->rect());
  return host;
}

// Expects a host made by buildGalleryFeedback with the same stage, since the dialog and its fields
// are looked up and used directly. Editing fills in the subject alone and does not submit; the
// other stages fill in both fields first, because submit() works on what the dialog holds.
void prepareGalleryFeedback(QWidget* host, GalleryFeedbackStage stage) {
  auto* dialog = host->findChild<FeedbackDialog*>();
  auto* subject = dialog->findChild<QLineEdit*>(QStringLiteral("feedback-subject-field"));
  if (stage == GalleryFeedbackStage::editing) {
    subject->setText(QStringLiteral("Timeline zoom jumps"));
  } else {
    subject->setText(QStringLiteral("Export stalls"));
    dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Exporting a 4K timeline stops at 80%."));
    dialog->submit();
  }
  // The answer arrives through the event loop, so "sent" has to turn it until the response is
  // there, for at most about 2000 ms in steps of up to 20 ms. The other stages skip the loop;
  // waiting for a response in "sending" would just use up the deadline.
  const QDeadlineTimer deadline(2000);
  while (stage == GalleryFeedbackStage::sent && !dialog->submittedResponse() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Each entry names its group and look, then gives a builder and an optional step to run on the
// built widget. Widgets are created inside the builders, so filling the list creates none.
void addEditorToolbar(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("editor-toolbar"), QStringLiteral("wide-signed-in"),
                  [] {
                    // The one toolbar picture with the cloud glyph: the flags are readOnly off and
                    // withCloud on.
                    return buildGalleryToolbar(QStringLiteral("editor-toolbar-wide"), 1280, galleryToolbarState(),
                                               false, true);
                  },
                  &prepareGalleryToolbar});
  entries.append({QStringLiteral("editor-toolbar"), QStringLiteral("narrow-no-name"),
                  [] {
                    // The state still carries the project name, so its absence at 843 pixels is
                    // the toolbar's own choice and not missing data.
                    EditorToolbarState state = galleryToolbarState();
                    state.selectedSection = EditorSection::editor;
                    state.missingMediaWarningCount = 1;
                    return buildGalleryToolbar(QStringLiteral("editor-toolbar-narrow"), 843, state);
                  },
                  &prepareGalleryToolbar});
  entries.append({QStringLiteral("editor-toolbar"), QStringLiteral("read-only"),
                  [] {
                    return buildGalleryToolbar(QStringLiteral("editor-toolbar-read-only"), 1280, galleryToolbarState(),
                                               true);
                  },
                  &prepareGalleryToolbar});
  entries.append({QStringLiteral("editor-toolbar"), QStringLiteral("signed-out"),
                  [] {
                    // A default state with just a project name: no user, credits or warning count
                    // are filled in.
                    EditorToolbarState state;
                    state.projectName = QStringLiteral("Untitled project");
                    return buildGalleryToolbar(QStringLiteral("editor-toolbar-signed-out"), 1280, state);
                  },
                  &prepareGalleryToolbar});

  entries.append(
      {QStringLiteral("credit-pill"), QStringLiteral("balance"),
       [] { return buildGalleryPill(QStringLiteral("credit-pill-balance"), QStringLiteral("1,240"), false, false); },
       &prepareGalleryToolbar});
  entries.append(
      {QStringLiteral("credit-pill"), QStringLiteral("hovered"),
       [] { return buildGalleryPill(QStringLiteral("credit-pill-hovered"), QStringLiteral("--"), false, false); },
       &hoverGalleryWidget});
  entries.append({QStringLiteral("credit-pill"), QStringLiteral("selected-hovered"),
                  [] {
                    return buildGalleryPill(QStringLiteral("credit-pill-selected"), QStringLiteral("1,234,567"), false,
                                            true);
                  },
                  &hoverGalleryWidget});
  entries.append(
      {QStringLiteral("credit-pill"),
       QStringLiteral("get-plan"),
       [] { return buildGalleryPill(QStringLiteral("credit-pill-get-plan"), QStringLiteral("Get plan"), true, false); },
       {}});

  // The counts cover the singular, the smallest plural and three digits. Each builder captures its
  // count by value because it may run after the loop has ended.
  for (int count : {1, 2, 100}) {
    entries.append(
        {QStringLiteral("missing-media-warning"),
         QStringLiteral("count-%1").arg(count),
         [count] { return buildGalleryWarning(QStringLiteral("missing-media-warning-%1").arg(count), count); },
         {}});
  }
  entries.append({QStringLiteral("missing-media-warning"), QStringLiteral("hovered"),
                  [] { return buildGalleryWarning(QStringLiteral("missing-media-warning-hovered"), 3); },
                  &hoverGalleryWidget});
  entries.append({QStringLiteral("missing-media-popover"),
                  QStringLiteral("plural"),
                  [] { return new MissingMediaHeaderWarningPopover(3, {}); },
                  {}});

  // The text serves as the look's name and as the end of the host's object name, so changing it
  // renames both. The failed stage appears as "session-expired", after the error its client
  // throws.
  const struct {
    const char* state;
    GalleryFeedbackStage stage;
  } feedbackStages[] = {{"editing", GalleryFeedbackStage::editing},
                        {"session-expired", GalleryFeedbackStage::failed},
                        {"sending", GalleryFeedbackStage::sending},
                        {"sent", GalleryFeedbackStage::sent}};
  for (const auto& s : feedbackStages) {
    // The table is local to this function, so the lambdas keep copies of the stage and name and no
    // reference into it. Builder and preparation step receive the same stage.
    const GalleryFeedbackStage stage = s.stage;
    entries.append({QStringLiteral("feedback-dialog"), QString::fromLatin1(s.state),
                    [stage, name = QStringLiteral("feedback-dialog-") + QString::fromLatin1(s.state)] {
                      return buildGalleryFeedback(name, stage);
                    },
                    [stage](QWidget* host) { prepareGalleryFeedback(host, stage); }});
  }
}

// Its initialiser does the registering while static objects are set up, before main builds an
// application object. Widgets cannot be created that early, so the entries must keep building them
// lazily.
const bool editorToolbarRegistered = DesignGallery::addSection(QStringLiteral("45-editor-toolbar"), &addEditorToolbar);

}  // namespace
}  // namespace vorn
