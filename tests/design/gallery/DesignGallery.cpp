/*
 * Collects the gallery's entries and turns each into a picture and a list of text properties.
 * Sources register a section function under a key at program start; the first call of entries()
 * runs those functions in key order and keeps the result. render() then builds an entry's widget,
 * sizes it, runs its prepare step, draws it, records its texts, and removes it together with the
 * windows it opened. The foundation section here covers buttons, rings, colours and type. A
 * section registered after the first call of entries() does not appear.
 */
#include "gallery/DesignGallery.h"

#include "design/controls/ActionButton.h"
#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/IconButton.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "support/PaintedTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

// Gives the widget the enter event that a real pointer would cause, so the hovered look needs no
// cursor on the screen.
void hover(QWidget* widget) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(widget, &event);
}

// setDown() changes only the look; it emits no pressed or clicked signal, so no action runs.
// Widgets that are not buttons are left alone.
void press(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setDown(true);
}

// A sheet of every palette colour: a swatch, its name and its components.
class PaletteSheet : public QWidget {
 public:
  PaletteSheet() {
    setObjectName(QStringLiteral("vorn-foundation-palette-sheet"));
    // Rounded up so that a last, partly filled row gets its space: 41 colours in 4 columns need 11
    // rows.
    const int rows = int(std::ceil(Palette::namedColors().size() / double(kColumns)));
    setFixedSize(kColumns * kCellWidth + 16, rows * kCellHeight + 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<std::pair<QString, QColor>>& colors = Palette::namedColors();
    for (qsizetype i = 0; i < colors.size(); ++i) {
      // Cells fill row by row. Index 5 is column 1, row 1, so it starts at x = 8 + 250 = 258 and y
      // = 8 + 40 = 48. The 8 taken off the width and height is the gap to the next cell.
      const QRectF cell(8 + (i % kColumns) * kCellWidth, 8 + (i / kColumns) * kCellHeight, kCellWidth - 8,
                        kCellHeight - 8);
      const QRectF swatch(cell.left(), cell.top(), 28, 28);
      // The outline gives a swatch an edge even when its colour is close to the background.
      painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.8), 1));
      painter.setBrush(colors[i].second);
      painter.drawRoundedRect(swatch, 5, 5);
      painter.setPen(Palette::textPrimary());
      painter.setFont(VornTypography::system12Medium.font());
      // drawText() with a point takes the baseline, so the name and the components sit on
      // baselines 12 and 26 below the cell's top, beside the 28 high swatch.
      painter.drawText(QPointF(swatch.right() + 8, cell.top() + 12), colors[i].first);
      painter.setPen(Palette::textTertiary());
      painter.setFont(VornTypography::mono11.font());
      const QColor& c = colors[i].second;
      painter.drawText(QPointF(swatch.right() + 8, cell.top() + 26), QStringLiteral("%1 %2 %3 · %4")
                                                                         .arg(c.redF(), 0, 'f', 3)
                                                                         .arg(c.greenF(), 0, 'f', 3)
                                                                         .arg(c.blueF(), 0, 'f', 3)
                                                                         .arg(c.alphaF(), 0, 'f', 2));
    }
  }

 private:
  static constexpr int kColumns = 4;
  static constexpr int kCellWidth = 250;
  static constexpr int kCellHeight = 40;
};

// A sheet of every typography role: its name and a sample line in its font.
class TypeSheet : public QWidget {
 public:
  TypeSheet() {
    setObjectName(QStringLiteral("vorn-foundation-type-sheet"));
    int height = 16;
    // Sums the same rowHeight() that paintEvent() steps by. If the two drift apart, the last rows
    // are cut off or leave a gap.
    for (const auto& [name, role] : VornTypography::namedRoles()) height += rowHeight(role);
    setFixedSize(900, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    double y = 8;
    for (const auto& [name, role] : VornTypography::namedRoles()) {
      const QFont font = role.font();
      const QFontMetricsF metrics(font);
      const double row = rowHeight(role);
      painter.setFont(VornTypography::mono11.font());
      painter.setPen(Palette::textTertiary());
      // The small name is placed by a fixed offset from the row's middle, as its font is the same
      // in each row.
      painter.drawText(QPointF(8, y + row / 2 + 4), name);
      painter.setFont(font);
      painter.setPen(Palette::textPrimary());
      // Centres the text box on the row by its baseline. With a row of 30, ascent 15 and descent
      // 5, the baseline is at 20, so the text spans 5 to 25 with 5 free on both sides.
      painter.drawText(QPointF(220, y + (row + metrics.ascent() - metrics.descent()) / 2),
                       QStringLiteral("Vorn Studio 0123456789 %1").arg(role.size));
      y += row;
    }
  }

 private:
  // Font height plus 6, rounded up, and never under 18 so that the name column fits beside tiny
  // fonts: a height of 10 gives 18, and 15.4 gives 22.
  static int rowHeight(const VornTypography::Role& role) {
    return int(std::ceil(std::max(18.0, QFontMetricsF(role.font()).height() + 6)));
  }
};

QString roleName(ActionButtonRole role) {
  // There is no default case, so a compiler that checks switches can point out a role added later.
  // The empty string after the switch is reached only by a value outside the listed ones.
  switch (role) {
    case ActionButtonRole::primary:
      return QStringLiteral("Primary");
    case ActionButtonRole::secondary:
      return QStringLiteral("Secondary");
    case ActionButtonRole::ghost:
      return QStringLiteral("Ghost");
    case ActionButtonRole::exportRole:
      return QStringLiteral("Export");
    case ActionButtonRole::destructive:
      return QStringLiteral("Destructive");
    case ActionButtonRole::text:
      return QStringLiteral("Text");
    case ActionButtonRole::accentText:
      return QStringLiteral("Accent Text");
  }
  return {};
}

QString sizeName(ActionButtonSize size) {
  switch (size) {
    case ActionButtonSize::mini:
      return QStringLiteral("Mini");
    case ActionButtonSize::compact:
      return QStringLiteral("Compact");
    case ActionButtonSize::regular:
      return QStringLiteral("Regular");
    case ActionButtonSize::auth:
      return QStringLiteral("Auth");
  }
  return {};
}

// Seven roles in four sizes with six states each make 168 entries. The state strings repeat for
// each role and size, and render() takes the rest of the file name from the button's object name.
void addActionButtons(QList<Entry>& list) {
  const ActionButtonRole roles[] = {ActionButtonRole::primary,     ActionButtonRole::secondary,
                                    ActionButtonRole::ghost,       ActionButtonRole::exportRole,
                                    ActionButtonRole::destructive, ActionButtonRole::text,
                                    ActionButtonRole::accentText};
  const ActionButtonSize sizes[] = {ActionButtonSize::mini, ActionButtonSize::compact, ActionButtonSize::regular,
                                    ActionButtonSize::auth};
  for (ActionButtonRole role : roles) {
    for (ActionButtonSize size : sizes) {
      const QString title = roleName(role) + u' ' + sizeName(size);
      // Returns a builder, not a button. The builder holds copies of the loop's values, since it
      // runs long after the loop has ended.
      const auto make = [role, size, title](bool enabled, bool loading, bool symbol) {
        return [=]() -> QWidget* {
          ActionButtonOptions options{title,   role, std::nullopt, QImage(),     size,         enabled,
                                      loading, 0,    false,        std::nullopt, std::nullopt, {}};
          if (symbol) options.systemImage = QStringLiteral("arrow.up.right");
          return new ActionButton(options);
        };
      };
      list.append({QStringLiteral("ActionButton"), QStringLiteral("idle"), make(true, false, false), {}});
      // Built exactly like the idle button; only the prepare step, run before drawing, makes it
      // look hovered. The pressed entry works the same way.
      list.append({QStringLiteral("ActionButton"), QStringLiteral("hovered"), make(true, false, false), hover});
      list.append({QStringLiteral("ActionButton"), QStringLiteral("pressed"), make(true, false, false), press});
      list.append({QStringLiteral("ActionButton"), QStringLiteral("disabled"), make(false, false, false), {}});
      list.append({QStringLiteral("ActionButton"), QStringLiteral("loading"), make(true, true, false), {}});
      list.append({QStringLiteral("ActionButton"), QStringLiteral("symbol"), make(true, false, true), {}});
    }
  }
}

void addIconButtons(QList<Entry>& list) {
  const std::pair<IconButtonVariant, QString> variants[] = {{IconButtonVariant::plain, QStringLiteral("xmark")},
                                                            {IconButtonVariant::selected, QStringLiteral("eye")},
                                                            {IconButtonVariant::tinted, QStringLiteral("checkmark")},
                                                            {IconButtonVariant::destructive, QStringLiteral("trash")}};
  for (const auto& [variant, symbol] : variants) {
    // Only enabled varies here; hover and press come from the prepare step, as for the action
    // buttons.
    const auto make = [variant, symbol](bool enabled) {
      return [=]() -> QWidget* { return new IconButton({symbol, variant, enabled, std::nullopt, std::nullopt, {}}); };
    };
    list.append({QStringLiteral("IconButton"), QStringLiteral("idle"), make(true), {}});
    list.append({QStringLiteral("IconButton"), QStringLiteral("hovered"), make(true), hover});
    list.append({QStringLiteral("IconButton"), QStringLiteral("pressed"), make(true), press});
    list.append({QStringLiteral("IconButton"), QStringLiteral("disabled"), make(false), {}});
  }
}

void addGlyphButtons(QList<Entry>& list) {
  const std::pair<GlyphButtonRole, QString> roles[] = {{GlyphButtonRole::standard, QStringLiteral("Add Clip")},
                                                       {GlyphButtonRole::prominent, QStringLiteral("Play")},
                                                       {GlyphButtonRole::destructive, QStringLiteral("Delete")}};
  for (const auto& [role, label] : roles) {
    const QString symbol = role == GlyphButtonRole::standard    ? QStringLiteral("plus")
                           : role == GlyphButtonRole::prominent ? QStringLiteral("play.fill")
                                                                : QStringLiteral("trash");
    const auto make = [role, label, symbol](bool enabled, bool active, bool loading, std::optional<double> fraction) {
      return [=]() -> QWidget* {
        return new GlyphButton({symbol,
                                28,
                                14,
                                VornTypography::Weight::semibold,
                                role,
                                enabled,
                                active,
                                loading,
                                fraction,
                                Palette::accent(),
                                label,
                                std::nullopt,
                                {}});
      };
    };
    // The {} in the call to make is an empty optional, meaning no known fraction. It differs from
    // 0.0, which would be a known fraction of nothing.
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("idle"), make(true, false, false, {}), {}});
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("hovered"), make(true, false, false, {}), hover});
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("pressed"), make(true, false, false, {}), press});
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("disabled"), make(false, false, false, {}), {}});
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("active"), make(true, true, false, {}), {}});
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("loading"), make(true, false, true, {}), {}});
    // Loading with a known fraction of one half, next to the entry above that loads without one.
    list.append({QStringLiteral("GlyphButton"), QStringLiteral("loading-half"), make(true, false, true, 0.5), {}});
  }
}

void addRings(QList<Entry>& list) {
  const struct {
    const char* state;
    Surface::ActivityRingOptions options;
  } rings[] = {
      {"empty", {0.0, false, 14, 1.5, false}},
      {"quarter", {0.25, false, 14, 1.5, false}},
      {"half-large", {0.5, false, 40, 4, false}},
      {"full", {1.0, false, 14, 1.5, false}},
      {"indeterminate", {0.0, true, 14, 1.5, false}},
      {"indeterminate-large", {0.0, true, 40, 4, false}},
      {"pip", {0.6, false, 40, 4, true}},
  };
  for (const auto& ring : rings) {
    // Copied out of the local array, which is gone by the time the builder runs.
    const Surface::ActivityRingOptions options = ring.options;
    const QString state = QString::fromLatin1(ring.state);
    list.append({QStringLiteral("ActivityRing"),
                 state,
                 [options]() -> QWidget* {
                   auto* widget = new Surface::ActivityRing(options);
                   widget->setObjectName(QStringLiteral("vorn-foundation-activity-ring"));
                   return widget;
                 },
                 {}});
  }
}

void addFoundation(QList<Entry>& all) {
  addActionButtons(all);
  addIconButtons(all);
  addGlyphButtons(all);
  addRings(all);
  all.append({QStringLiteral("Palette"), QStringLiteral("sheet"), [] { return new PaletteSheet(); }, {}});
  all.append({QStringLiteral("Typography"), QStringLiteral("sheet"), [] { return new TypeSheet(); }, {}});
}

// A text as one line of the properties: breaks shown as "\n", long texts (a document) cut, as their start tells
// them apart, and what differs from run to run or machine to machine masked: the ids the entries make fresh, what
// the clock gives (times of day, dates, today or yesterday) and the temporary folder.
QString propertyText(const QString& text) {
  constexpr qsizetype kLongest = 120;
  static const QRegularExpression uuid(
      QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
  // Exactly eight characters from 0-9 and A-F with at least one digit among them. 0A1B2C3D and
  // 12345678 match, while DEADBEEF has no digit and stays as it is.
  static const QRegularExpression revision(QStringLiteral("\\b(?=[A-F]*[0-9])[0-9A-F]{8}\\b"));
  static const QRegularExpression time(QStringLiteral("\\b\\d{1,2}:\\d{2}(:\\d{2})?\\b"));
  // Matches a day and a short month with an optional year, as in 3 Mar or 3 Mar 2024.
  static const QRegularExpression date(QStringLiteral("\\b\\d{1,2} [A-Z][a-z]{2}\\b( \\d{1,4})?"));
  static const QRegularExpression day(QStringLiteral("\\b(Today|Yesterday)\\b"));
  const QString temporary = QDir::tempPath();
  QString line = text;
  // The order matters. The temporary path goes first, before another pattern can change a part of
  // it and stop it from matching. The full ids go before the eight-character ones, which could
  // otherwise replace an id's first group and leave the rest unmasked.
  line.replace(temporary, QStringLiteral("<temporary>"))
      .replace(u'“' + QDir(temporary).dirName() + u'”', QStringLiteral("“<temporary>”"))
      .replace(uuid, QStringLiteral("<id>"))
      .replace(revision, QStringLiteral("<id>"))
      .replace(time, QStringLiteral("<time>"))
      .replace(date, QStringLiteral("<date>"))
      .replace(day, QStringLiteral("<day>"));
  // Measured after masking, so a longer or shorter path does not move the cut, and before
  // escaping, so the cut cannot split an escape in two. A text of 125 characters keeps 120 and
  // gains the ellipsis.
  const bool cut = line.size() > kLongest;
  line.truncate(kLongest);
  // Backslashes are doubled first; done later, this would also double the ones that the next two
  // replacements add.
  line.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\t', QStringLiteral("\\t"));
  return cut ? line + QStringLiteral("…") : line;
}

// Walks the widget tree depth first, parent before children, and adds at most one line per widget.
void appendProperties(const QWidget* root, const QWidget* widget, QStringList& lines) {
  // The root is not necessarily shown, so visibility is judged relative to it: a child counts if
  // it would appear along with the root. A hidden child drops its whole subtree.
  if (widget != root && !widget->isVisibleTo(root)) return;
  QStringList texts;
  // Compares the masked forms, so 10:05 and 11:20 on one widget give a single <time>. It also
  // keeps an accessible name that equals the label from being listed twice.
  const auto add = [&texts](const QString& text) {
    if (!text.isEmpty() && !texts.contains(propertyText(text))) texts.append(propertyText(text));
  };
  if (const auto* label = qobject_cast<const QLabel*>(widget)) add(label->text());
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
    add(field->text());
    add(field->placeholderText());
  }
  // QPlainTextEdit does not derive from QTextEdit, so each needs its own cast.
  if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) add(editor->toPlainText());
  if (const auto* editor = qobject_cast<const QTextEdit*>(widget)) add(editor->toPlainText());
  add(widget->accessibleName());
  add(widget->accessibleDescription());
  // Qt gives names starting with qt_ to its own inner widgets, such as a scroll area's viewport;
  // these count as unnamed.
  const QString name = widget->objectName().startsWith(QStringLiteral("qt_")) ? QString() : widget->objectName();
  // A widget with neither name nor text gets no line, but its children are still visited below. A
  // dash stands in when there is text but no name.
  if (!name.isEmpty() || !texts.isEmpty()) {
    lines.append((name.isEmpty() ? QStringLiteral("-") : propertyText(name)) + QStringLiteral(": ") +
                 texts.join(QStringLiteral(" | ")));
  }
  // children() also holds layouts and other plain objects; the isWidgetType() check is what makes
  // the static_cast valid.
  for (const QObject* child : widget->children()) {
    if (child->isWidgetType()) appendProperties(root, static_cast<const QWidget*>(child), lines);
  }
}

// What one registration stores. The function is a plain pointer, so a lambda with captures cannot
// be registered; the flag is copied to each entry the function adds.
struct Section {
  void (*add)(QList<Entry>&);
  bool showsApplication;
};

// A local static is created on first use, so registrations from other source files work in
// whatever order their constants are initialized. The map sorts keys as text: 10-foundation comes
// before 38-curves, but a key starting with 100- would also come before 38-.
std::map<QString, Section>& sections() {
  static std::map<QString, Section> map;
  return map;
}

bool registerSection(const QString& key, Section section) {
  // emplace() keeps the existing section when the key is taken, so a second one under the same key
  // is not stored. Debug builds stop at the assertion; without assertions the only sign is the
  // false result.
  const bool fresh = sections().emplace(key, section).second;
  Q_ASSERT_X(fresh, "DesignGallery::addSection", "each section key is used once");
  return fresh;
}

const bool foundationRegistered = addSection(QStringLiteral("10-foundation"), &addFoundation);

}  // namespace

bool addSection(const QString& key, void (*add)(QList<Entry>& entries)) { return registerSection(key, {add, false}); }

// Differs from addSection() only in the flag that its entries carry.
bool addApplicationSection(const QString& key, void (*add)(QList<Entry>& entries)) {
  return registerSection(key, {add, true});
}

// Built once, on the first call, and shared afterwards. Registration stores only function
// pointers, so the section functions first run here; the widgets themselves wait for render().
const QList<Entry>& entries() {
  static const QList<Entry> list = [] {
    QList<Entry> all;
    for (const auto& [key, section] : sections()) {
      // Marks where this section's entries begin, so that its flag reaches only those. With 10
      // entries present and 3 added, indexes 10 to 12 are set.
      const qsizetype first = all.size();
      section.add(all);
      for (qsizetype i = first; i < all.size(); ++i) all[i].showsApplication = section.showsApplication;
    }
    return all;
  }();
  return list;
}

// Call this after the last child has been added to the host. A child added later is deleted after
// the release has run.
void afterChildren(QWidget* host, std::function<void()> release) {
  // Children are deleted in the order they were made: a child made now goes after every one made before it.
  auto* last = new QObject(host);
  QObject::connect(last, &QObject::destroyed, std::move(release));
}

namespace {

// Closes what an entry opened besides its control, once the control has been drawn: a popup or window it showed
// (a picker's popover, a menu), and whatever it left to be deleted later. The next entry then draws only itself,
// however soon after this one it comes and whether or not an event loop has run between them.
void closeWhatTheEntryOpened(const QWidgetList& before, std::unique_ptr<QWidget> control) {
  // The control is itself a top-level widget that was not there before, so it has to be left out
  // by name. The reset below deletes it.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != control.get() && !before.contains(window) && window->isVisible()) window->close();
  }
  control.reset();
  // deleteLater() normally waits for an event loop, and none has to run between two entries. This
  // call carries out the pending deletions now, including those caused by deleting the control.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Second pass for windows still visible, for instance because they refused to close; hide()
    // does not ask them.
    if (!before.contains(window) && window->isVisible()) window->hide();
  }
}

}  // namespace

Rendering render(const Entry& entry, double scale) {
  // Taken before build(), so that a window opened while building also counts as opened by the
  // entry.
  const QWidgetList before = QApplication::topLevelWidgets();
  std::unique_ptr<QWidget> widget(entry.build());
  // A widget without a layout has an invalid size hint, and its minimum size then decides. This is
  // how sheets and hosts with setFixedSize() get their size, for example 720 by 560 for the
  // credits history.
  widget->resize(widget->sizeHint().expandedTo(widget->minimumSize()));
  // Polishing normally happens when a widget is first shown. It is forced here because this
  // function does not show the widget.
  widget->ensurePolished();
  // Runs after sizing, so positions computed in it are final, and before the image is made,
  // because a prepare step may resize the widget.
  if (entry.prepare) entry.prepare(widget.get());
  // Rounded up so that no partial pixel is lost at the edges: a width of 230 at scale 1.25 is
  // 287.5 and becomes 288.
  QImage image(QSize(int(std::ceil(widget->width() * scale)), int(std::ceil(widget->height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
  // Lets the widget paint in its own units while the image holds scale times as many pixels.
  image.setDevicePixelRatio(scale);
  // The drawing below does not ask for the window background, so this colour shows wherever the
  // control paints nothing.
  image.fill(Palette::panel());
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The first property is the size in the widget's own units, which does not change with the
  // scale.
  QStringList properties{QStringLiteral("%1x%2").arg(widget->width()).arg(widget->height())};
  appendProperties(widget.get(), widget.get(), properties);
  // What the entry paints in text, also what a control paints itself (a tile's title, a chip's label), cut where the
  // control cuts it.
  const test::PaintedTexts recorder(widget.get());
  QStringList painted;
  for (const QString& text : recorder.texts()) painted.append(propertyText(text));
  properties.append(QStringLiteral("painted: ") + painted.join(QStringLiteral(" | ")));
  // Gives names such as crop-rotate-canvas-layer--plain.png. Two entries with the same object name
  // and state would get the same name.
  const QString fileName = widget->objectName() + QStringLiteral("--") + entry.state + QStringLiteral(".png");
  // Must follow the last use of the widget, since the control is deleted inside this call. The
  // image, texts and file name are already independent of it.
  closeWhatTheEntryOpened(before, std::move(widget));
  return {fileName, image, properties};
}

}  // namespace vorn::DesignGallery
