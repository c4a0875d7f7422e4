/*
 * Builds the chroma key editor and keeps its controls in step with a bound Modifier. Slider edits
 * go through the binding made by strength(), which writes one parameter back and then calls
 * refresh() to re-read the swatch, sliders and view segments. Picking a key color stores nothing
 * here: startPick() only hands the modifier's id to a requester found in the environment. The
 * matte preview is a request too, and m_matteView remembers that it is on, so that hiding or
 * destroying the editor sends one matching off request.
 */
#include "inspector/modifiers/clip/ChromaKeyModifierView.h"

#include "design/SymbolImage.h"
#include "design/controls/ColorSwatch.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/ModifierEditorControls.h"
#include "inspector/modifiers/clip/ClipEditorParts.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/clip/ChromaKeyModifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

namespace {

// Used by both the constructor and refresh(), so the texts and the identifier stay the same
// whenever the swatch's options are replaced.
VornFoundation::ColorSwatchOptions keySwatchOptions(std::optional<ModifierColor> color, std::function<void()> action) {
  return {std::move(color),
          std::move(action),
          QStringLiteral("Pick a new key color from the preview"),
          QStringLiteral("inspector-chroma-swatch"),
          QStringLiteral("Key color"),
          QStringLiteral("No key color")};
}

QFont chromaSegmentFont() {
  return VornTypography::Role{VornTypography::Family::system,      9,     VornTypography::Weight::semibold,
                              VornTypography::TextStyle::caption2, false, false}
      .font();
}

// A view segment: its title on a rounded plate, primary text on surface while selected.
class ChromaViewSegment final : public QAbstractButton {
 public:
  ChromaViewSegment(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setText(title);
    setFont(chromaSegmentFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The identifier is derived from the visible title: "Matte" gives
    // "inspector-chroma-view-matte". Renaming a segment therefore changes its identifier as well.
    VornFoundation::setAccessibility(this, QStringLiteral("inspector-chroma-view-") + title.toLower(), title);
  }
  // The selected flag is published as a dynamic property, which does not exist until the first
  // call; the refresh() that ends the editor's constructor makes that call.
  void setSelected(bool selected) {
    m_selected = selected;
    setProperty("accessibilitySelected", selected);
    update();
  }
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Leaves 8 units beside the title on each side and 2 above and below. Rounding up keeps a
    // fractional advance from being cut: 41.3 becomes 42, plus 16 is 58. With the Fixed size
    // policy this hint is the size a layout gives the segment.
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 16, int(std::ceil(metrics.height())) + 4};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    paintAsOneLayer(this, isDown() ? 0.76 : 1.0, [this](QPainter& painter) {
      const QRectF rect(0, 0, width(), height());
      QPainterPath plate;
      plate.addRoundedRect(rect, 5, 5);
      // An unselected segment fills nothing, so whatever lies behind it shows through.
      if (m_selected) painter.fillPath(plate, surface());
      painter.setFont(font());
      painter.setPen(m_selected ? primaryText() : secondaryText());
      painter.drawText(rect, Qt::AlignCenter, text());
    });
  }

 private:
  bool m_selected = false;
};

// The Pick button: the eyedropper and "Pick" in rose.
PaintedEditorButton* makePickButton(QWidget* parent) {
  auto* button = new PaintedEditorButton(
      [](QPainter& painter, const QRectF& rect, const PaintedEditorButton& self) {
        const QFontMetricsF metrics(self.font());
        const double glyph = 11;
        // Glyph, gap and text are centred as one group. With a text advance of 22 the group is 11
        // + 4 + 22 = 37 wide; in a button 45 wide the centre is 22.5, so the glyph starts at 4 and
        // the text at 19.
        const double width = glyph + 4 + metrics.horizontalAdvance(self.text());
        const double left = rect.center().x() - width / 2;
        SymbolImage::draw(painter, QStringLiteral("eyedropper"),
                          QRectF(left, rect.center().y() - glyph / 2, glyph, glyph), rose());
        painter.setFont(self.font());
        painter.setPen(rose());
        painter.drawText(QRectF(left + glyph + 4, rect.top(), width, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         self.text());
      },
      parent);
  button->setText(QStringLiteral("Pick"));
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Repeats the 11 and 4 of the paint function above, so the two places must change together; the
  // extra 8 leaves 4 on each side. It measures the button's text, so it has to come after
  // setText().
  button->setFixedWidth(int(std::ceil(11 + 4 + QFontMetricsF(button->font()).horizontalAdvance(button->text()))) + 8);
  VornFoundation::setAccessibility(button, QStringLiteral("inspector-chroma-pick"), QStringLiteral("Pick"));
  return button;
}

}  // namespace

ChromaKeyModifierView::ChromaKeyModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-chroma-key"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  auto* keyBlock = new QVBoxLayout;
  keyBlock->setSpacing(2);
  keyBlock->addWidget(makeLabel(QStringLiteral("Key color"), labelFont(), secondaryText(), this));
  auto* keyRow = new QHBoxLayout;
  keyRow->setSpacing(8);
  // Starts without a color; the refresh() at the end of the constructor puts in the one read from
  // the modifier.
  m_swatch = new VornFoundation::ColorSwatchButton(keySwatchOptions(std::nullopt, [this] { startPick(); }), this);
  keyRow->addWidget(m_swatch);
  keyRow->addStretch(1);
  auto* pick = makePickButton(this);
  connect(pick, &QAbstractButton::clicked, this, &ChromaKeyModifierView::startPick);
  keyRow->addWidget(pick);
  keyBlock->addLayout(keyRow);
  column->addLayout(keyBlock);

  struct Row {
    const char* label;
    const char* key;
    double fallback;
    const char* identifier;
  };
  // Each fallback has two uses: strength() returns it while the parameter has no usable stored
  // value, and the slider takes it as its default. Both come from the same row, so they cannot
  // drift apart.
  for (const Row& row : {Row{"Tolerance", "tolerance", 0.25, "inspector-chroma-tolerance"},
                         Row{"Edge softness", "softness", 0.1, "inspector-chroma-softness"},
                         Row{"Spill suppression", "spill", 0.3, "inspector-chroma-spill"}}) {
    Property::PropertySliderOptions options;
    options.label = QString::fromLatin1(row.label);
    options.value = strength(QString::fromLatin1(row.key), row.fallback);
    options.lower = 0;
    options.upper = 1;
    options.step = 0.01;
    options.defaultValue = row.fallback;
    options.trackStyle = Property::PropertySliderTrackStyle::unipolar;
    options.decimals = 0;
    options.format = percentLabel;
    options.commitsContinuously = true;
    options.density = Property::PropertySliderDensity::modifierCompact;
    options.layout = Property::PropertySliderLayout::automatic;
    options.accessibilityIdentifier = QString::fromLatin1(row.identifier);
    auto* slider = new Property::PropertySlider(std::move(options), this);
    column->addWidget(slider);
    m_sliders.append(slider);
  }

  column->addSpacing(4);
  column->addWidget(makeDivider(0.34, this));

  auto* viewRow = new QHBoxLayout;
  viewRow->setSpacing(4);
  viewRow->addWidget(makeLabel(QStringLiteral("View"), labelFont(), secondaryText(), this));
  viewRow->addStretch(1);
  m_composite = new ChromaViewSegment(QStringLiteral("Composite"), this);
  m_matte = new ChromaViewSegment(QStringLiteral("Matte"), this);
  // Clicking the segment that is already selected does nothing, because showMatte() returns when
  // the state is unchanged.
  connect(m_composite, &QAbstractButton::clicked, this, [this] { showMatte(false); });
  connect(m_matte, &QAbstractButton::clicked, this, [this] { showMatte(true); });
  viewRow->addWidget(m_composite);
  viewRow->addWidget(m_matte);
  column->addLayout(viewRow);
  column->addStretch(1);
  // Has to come last: refresh() dereferences the swatch and both segments.
  refresh();
}

// Covers destruction while the matte is still on. Once this body ends, a hide from QWidget's
// destructor no longer reaches this class's hideEvent(), so the off request must go out here,
// through the requester kept by showMatte(). If releaseMatte() already ran, m_matteView is false
// and no second request is sent.
ChromaKeyModifierView::~ChromaKeyModifierView() {
  if (!m_matteView) return;
  m_matteView = false;
  if (m_matteRequester) m_matteRequester(m_modifier.get().id, false);
}

// Both closures capture this and read m_modifier at call time, so the slider follows changes made
// elsewhere instead of holding a copy of the number.
Binding<double> ChromaKeyModifierView::strength(const QString& key, double fallback) {
  return Binding<double>(
      [this, key, fallback] {
        const std::optional<ModifierValue> stored = m_modifier.get().parameters.value(key);
        // A missing parameter and one that yields no double both end up as the fallback.
        const std::optional<double> value = stored ? stored->doubleValue() : std::nullopt;
        return value.value_or(fallback);
      },
      [this, key](const double& value) {
        // Changes one key in a copy of the whole modifier, so the other parameters are written
        // back as they were. The value is not clamped here; the 0 to 1 range is set in the
        // slider's options.
        Modifier next = m_modifier.get();
        next.parameters.setValue(key, ModifierValue::makeDouble(value));
        m_modifier.set(next);
        refresh();
      });
}

void ChromaKeyModifierView::refresh() {
  m_swatch->setOptions(keySwatchOptions(ChromaKeyModifier::read(m_modifier.get()).keyColor, [this] { startPick(); }));
  for (auto* slider : m_sliders) slider->refresh();
  // The fields are plain QAbstractButton pointers because the segment class is local to this
  // source file. The unchecked casts hold as long as the constructor assigns only
  // ChromaViewSegment objects to them.
  static_cast<ChromaViewSegment*>(m_composite)->setSelected(!m_matteView);
  static_cast<ChromaViewSegment*>(m_matte)->setSelected(m_matteView);
}

// The requester is looked up at each pick, and without one the click has no effect. A newly picked
// color appears here at the next refresh().
void ChromaKeyModifierView::startPick() {
  if (const auto request =
          VornFoundation::ViewEnvironment::value(this, InspectorEnvironment::chromaKeyEyedropperRequester))
    request(m_modifier.get().id);
}

void ChromaKeyModifierView::showMatte(bool matte) {
  // Lets through real changes only, so repeated calls with the same value send one request.
  if (matte == m_matteView) return;
  // Set before the request goes out, so code that runs during the request already sees the new
  // state in isMatteShown().
  m_matteView = matte;
  refresh();
  const auto request = VornFoundation::ViewEnvironment::value(this, InspectorEnvironment::chromaKeyMatteRequester);
  m_matteRequester = matte ? request : nullptr;
  if (request) request(m_modifier.get().id, matte);
}

// Returns the editor to Composite rather than pausing the matte: after being hidden and shown
// again it does not turn the matte back on. A second hide finds m_matteView false and sends
// nothing.
void ChromaKeyModifierView::releaseMatte() {
  if (!m_matteView) return;
  m_matteView = false;
  refresh();
  const auto request = VornFoundation::ViewEnvironment::value(this, InspectorEnvironment::chromaKeyMatteRequester);
  m_matteRequester = nullptr;
  if (request) request(m_modifier.get().id, false);
}

void ChromaKeyModifierView::hideEvent(QHideEvent* event) {
  releaseMatte();
  QWidget::hideEvent(event);
}

}  // namespace vorn::inspector
