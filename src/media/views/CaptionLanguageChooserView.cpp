/*
 * Lets the user pick a caption language and hands the chosen locale to a callback. Showing the
 * view starts a load through the provider; its answer fills the entries, works out a preselection
 * and ends the loading state. Changes of state end in refresh(), which derives the visible row,
 * the picker's options and the Generate button from the entries, the selection and the loading
 * flag. A shared token ties each answer to the load that asked for it, so an answer that comes
 * after the view is hidden or shown again is dropped.
 */
#include "media/views/CaptionLanguageChooserView.h"

#include "design/controls/ActionButton.h"
#include "design/controls/ActivityRing.h"
#include "design/foundation/ControlConventions.h"
#include "design/interaction/FocusScope.h"
#include "design/overlay/PopupPicker.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/PlatformText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace vorn {

namespace {

using namespace VornFoundation;

// The colour goes in through the label's own palette, as the window text role that QLabel draws
// with. The parent owns the returned label.
QLabel* chooserText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

const VornTypography::Role kChooserBody{VornTypography::Family::system,      10,    VornTypography::Weight::regular,
                                        VornTypography::TextStyle::caption2, false, false};
const VornTypography::Role kChooserTitle{VornTypography::Family::system,      10,    VornTypography::Weight::medium,
                                         VornTypography::TextStyle::caption2, false, false};

}  // namespace

// The defaults for real use: speech locales from the transcriber, the last used locale from the
// settings, and the current locale, read once when the provider is made.
CaptionLanguageChooserView::LocaleProvider CaptionLanguageChooserView::LocaleProvider::standard() {
  LocaleProvider provider;
  provider.load = [](Answer answer) {
    // Listing the model folders is quick; answer on the next turn of the event loop as a real query would.
    QTimer::singleShot(0, [answer = std::move(answer)] {
      const AppleSpeechTranscriber transcriber;
      answer(transcriber.supportedLocales(), transcriber.installedLocales());
    });
  };
  provider.lastUsed = []() -> std::optional<QString> {
    const QString value = QSettings().value(kLastUsedKey).toString();
    // A key that was never written reads as an empty string, so empty means that no language was
    // used before.
    if (value.isEmpty()) return std::nullopt;
    return value;
  };
  provider.currentLocale = QLocale().bcp47Name();
  return provider;
}

// Only builds the widgets; loading waits for the show event. Either callback may be empty, in
// which case its button does nothing.
CaptionLanguageChooserView::CaptionLanguageChooserView(std::function<void(const QString&)> onGenerate,
                                                       std::function<void()> onCancel, LocaleProvider provider,
                                                       QWidget* parent)
    : QWidget(parent),
      m_onGenerate(std::move(onGenerate)),
      m_onCancel(std::move(onCancel)),
      m_provider(std::move(provider)) {
  setObjectName(QStringLiteral("captions.language.chooser"));
  setAccessibleName(QStringLiteral("Caption language chooser"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);
  column->addWidget(chooserText(QStringLiteral("Caption Language"), kChooserTitle, Palette::textSecondary(), this));

  m_loadingRow = new QWidget(this);
  m_loadingRow->setFixedHeight(28);
  auto* loading = new QHBoxLayout(m_loadingRow);
  loading->setContentsMargins(0, 0, 0, 0);
  loading->setSpacing(8);
  Surface::ActivityRingOptions ring;
  ring.indeterminate = true;
  ring.diameter = 14;
  ring.lineWidth = 1.5;
  loading->addWidget(new Surface::ActivityRing(ring, m_loadingRow), 0, Qt::AlignVCenter);
  loading->addWidget(
      chooserText(QStringLiteral("Loading languages\u2026"), kChooserBody, Palette::textTertiary(), m_loadingRow), 0,
      Qt::AlignVCenter);
  loading->addStretch(1);
  column->addWidget(m_loadingRow);

  m_emptyMessage = chooserText(
      QStringLiteral("No on-device speech languages are available on %1.").arg(PlatformText::thisComputer()),
      kChooserBody, Palette::textTertiary(), this);
  m_emptyMessage->setWordWrap(true);
  column->addWidget(m_emptyMessage);

  PopupPickerOptions picker;
  picker.label = QStringLiteral("Caption Language");
  picker.showsLabel = false;
  picker.width = 244;
  picker.searchPlaceholder = QStringLiteral("Search languages");
  picker.maxContentHeight = 260;
  // The picker reads and writes the view's selection through this pair, so m_selection is the one
  // place it is kept. Without a selection the getter offers the first entry for display, yet
  // m_selection stays unset and Generate stays disabled.
  picker.selection = Binding<QVariant>(
      [this]() -> QVariant {
        if (m_selection) return *m_selection;
        return m_entries.isEmpty() ? QVariant() : QVariant(m_entries.first().locale);
      },
      [this](const QVariant& value) { select(value.toString()); });
  m_picker = new PopupPicker(picker, this);
  column->addWidget(m_picker);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  ActionButtonOptions cancel;
  cancel.title = QStringLiteral("Cancel");
  cancel.role = ActionButtonRole::text;
  cancel.size = ActionButtonSize::compact;
  cancel.accessibilityIdentifier = QStringLiteral("captions.language.cancel");
  cancel.action = [this] {
    if (m_onCancel) m_onCancel();
  };
  m_cancel = new ActionButton(cancel, this);
  footer->addWidget(m_cancel);
  footer->addStretch(1);
  footer->addSpacing(8);
  ActionButtonOptions generate;
  generate.title = QStringLiteral("Generate");
  generate.role = ActionButtonRole::primary;
  generate.size = ActionButtonSize::compact;
  generate.accessibilityIdentifier = QStringLiteral("captions.language.confirm");
  generate.action = [this] {
    // Repeats the condition that refresh() uses to enable the button, so the dereference below
    // holds however the action is triggered.
    if (m_isLoading || !m_selection) return;
    if (m_onGenerate) m_onGenerate(*m_selection);
  };
  m_generate = new ActionButton(generate, this);
  footer->addWidget(m_generate);
  column->addLayout(footer);
  // Must come last: refresh() uses the loading row, the message, the picker and the Generate
  // button, which all have to exist by then.
  refresh();
}

CaptionLanguageChooserView::~CaptionLanguageChooserView() = default;

// Tries the last used locale, then the current one, then the first installed one, each matched
// against the supported list. With nothing last used, a current locale that matches nothing and
// fr-FR and de-DE installed, only fr-FR is tried; if that fails too, the first supported locale is
// taken. The result is empty only when no match is found and nothing is supported.
std::optional<QString> CaptionLanguageChooserView::preselection(const QStringList& supported,
                                                                const QStringList& installed,
                                                                const std::optional<QString>& lastUsed,
                                                                const QString& currentLocale) {
  if (lastUsed && !lastUsed->isEmpty()) {
    if (auto match = CaptionLocaleCatalog::bestMatch(*lastUsed, supported)) return match;
  }
  if (auto match = CaptionLocaleCatalog::bestMatch(currentLocale, supported)) return match;
  if (!installed.isEmpty()) {
    if (auto match = CaptionLocaleCatalog::bestMatch(installed.first(), supported)) return match;
  }
  if (!supported.isEmpty()) return supported.first();
  return std::nullopt;
}

// The locale is stored as given, without a check against the loaded entries.
void CaptionLanguageChooserView::select(const QString& locale) {
  m_selection = locale;
  refresh();
}

// Every show starts a new load, so a view that is hidden and shown again picks up changes in the
// available languages.
void CaptionLanguageChooserView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startLoad();
}

void CaptionLanguageChooserView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the panel drops the load under way.
  m_loadToken.reset();
}

// The member holds the only lasting strong reference to the token, and the answer holds a weak
// one. Hiding the view or starting another load therefore expires the earlier token: after show,
// hide and show, only the second load's answer is taken.
void CaptionLanguageChooserView::startLoad() {
  if (!m_provider.load) {
    // Without a load function the view goes straight to its empty message instead of staying in
    // the loading state.
    loaded({}, {});
    return;
  }
  auto token = std::make_shared<int>(0);
  m_loadToken = token;
  std::weak_ptr<int> weak = token;
  QPointer<CaptionLanguageChooserView> self(this);
  m_provider.load([self, weak](QStringList supported, QStringList installed) {
    // The guarded pointer covers a view destroyed before the answer comes, the token a view that
    // is still alive but no longer waits for this load.
    if (!self || weak.expired()) return;
    self->loaded(supported, installed);
  });
}

// Runs for each accepted answer and replaces the selection as well as the entries, so a choice
// made before a reload gives way to a fresh preselection.
void CaptionLanguageChooserView::loaded(const QStringList& supported, const QStringList& installed) {
  m_entries = CaptionLocaleCatalog::entries(supported, installed, &CaptionLocaleCatalog::englishDisplayName);
  m_selection = preselection(supported, installed, m_provider.lastUsed ? m_provider.lastUsed() : std::nullopt,
                             m_provider.currentLocale);
  m_isLoading = false;
  // A panel given the focus as it opened gave it to Cancel, its one control while it loaded: the keyboard starts
  // at its first control now that the languages are there.
  const bool focusedWhileLoading = QApplication::focusWidget() == m_cancel;
  refresh();
  if (focusedWhileLoading) {
    // The stops are collected after refresh(), once the picker's visibility and the Generate
    // button's state match the loaded languages.
    const QList<QWidget*> stops = FocusScope::tabStops(this);
    if (!stops.isEmpty()) stops.constFirst()->setFocus(Qt::OtherFocusReason);
  }
}

// Exactly one of the three rows shows at a time: the ring while loading, then the message without
// entries or the picker with them.
void CaptionLanguageChooserView::refresh() {
  m_loadingRow->setVisible(m_isLoading);
  m_emptyMessage->setVisible(!m_isLoading && m_entries.isEmpty());
  m_picker->setVisible(!m_isLoading && !m_entries.isEmpty());

  // Starting from the current options keeps the label, width, search text and selection binding
  // set in the constructor; only the list is rebuilt.
  PopupPickerOptions options = m_picker->options();
  options.options.clear();
  for (const CaptionLocaleCatalog::Entry& entry : m_entries) {
    QString name = CaptionLocaleCatalog::englishDisplayName(entry.locale);
    // A locale without an English name is listed by its identifier, so its row is not blank.
    if (name.isEmpty()) name = entry.locale;
    options.options.append(
        PopupOption{entry.locale, name,
                    entry.isInstalled ? std::nullopt : std::optional<QString>(QStringLiteral("Downloads on first use")),
                    false, entry.isInstalled ? QStringLiteral("Installed") : QStringLiteral("Available to Download")});
  }
  m_picker->setOptions(options);

  ActionButtonOptions generate = m_generate->options();
  // A selection left from an earlier load is not enough on its own: the button also waits for
  // loading to end.
  generate.isEnabled = m_selection.has_value() && !m_isLoading;
  m_generate->setOptions(generate);
}

}  // namespace vorn
