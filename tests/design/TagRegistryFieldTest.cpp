/*
 * Exercises a field that shows attached tags as pills and lets the user remove one or type
 * another. Each makeField() call fills m_registry, hands it to a new field and records every
 * reported change in m_changes as a pair of attached ids and registry. The tests click and type as
 * a user would, then compare that record; an entry that is blank, already attached or abandoned
 * must leave it empty.
 */
#include "ShownWindowFixture.h"

#include "design/inputs/TagRegistryField.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <algorithm>

namespace vorn::VornFoundation {
namespace {

// Name-based ids are the same on every run and for every field made, so the lists in the test
// tables can refer to them.
const QUuid kColor = QUuid::createUuidV5(QUuid(), QStringLiteral("color"));
const QUuid kAudio = QUuid::createUuidV5(QUuid(), QStringLiteral("audio"));
// Never put into the registry, so it stands for an attached tag that the registry does not know.
const QUuid kUnknown = QUuid::createUuidV5(QUuid(), QStringLiteral("unknown"));

class TagRegistryFieldTest : public ShownWindowFixture {
 protected:
  // The audio tag has a colour string that does not parse as a colour, so the field must cope with
  // one. The fixed width gives the pills a known space to wrap in.
  TagRegistryField* makeField(QList<QUuid> ids) {
    m_registry.tags = {{kColor, QStringLiteral("Colour-Grade"), QStringLiteral("#d75850")},
                       {kAudio, QStringLiteral("Audio"), QStringLiteral("not a colour")}};
    TagRegistryFieldOptions options{std::move(ids), m_registry,
                                    [this](const QList<QUuid>& ids, const TagRegistry& registry) {
                                      m_changes.append({ids, registry});
                                    }};
    auto* field = place(new TagRegistryField(std::move(options)));
    field->setFixedWidth(300);
    // Somewhere else for the focus to go when a test leaves the entry.
    m_other = place(new QLineEdit);
    return field;
  }
  // Expects the entry to be closed at the start. The add button must open it and also give it the
  // focus, so that a user can type at once.
  void typeAndReturn(TagRegistryField* field, const QString& text) {
    click(field->addButton(), field->addButton()->rect().center());
    EXPECT_TRUE(field->isAddFieldShown());
    EXPECT_TRUE(field->addLineEdit()->hasFocus());
    QTest::keyClicks(field->addLineEdit(), text);
    QTest::keyClick(field->addLineEdit(), Qt::Key_Return);
  }

  TagRegistry m_registry;
  QList<std::pair<QList<QUuid>, TagRegistry>> m_changes;
  QLineEdit* m_other = nullptr;
};

// Three ids give two pills, because the unknown one is not shown. Pill 0 is therefore the second
// id, and removing it must not be done by using the pill's index in the id list. The registry is
// reported unchanged: removing detaches a tag without deleting it.
TEST_F(TagRegistryFieldTest, RemovingKeepsUnknownIdsAndTheOrder) {
  TagRegistryField* field = makeField({kUnknown, kColor, kAudio});
  ASSERT_EQ(field->pills().size(), 2);
  click(field->removeButton(0), field->removeButton(0)->rect().center());
  ASSERT_EQ(m_changes.size(), 1);
  EXPECT_EQ(m_changes[0].first, (QList<QUuid>{kUnknown, kAudio}));
  EXPECT_EQ(m_changes[0].second, m_registry);
}

// Typed text is trimmed and matched without regard to case. "AUDIO" finds the existing tag and
// appends its id, and "colour-grade" is already attached, so nothing is reported. " Colour grade "
// differs from "Colour-Grade" by its hyphen, so it creates a third tag.
TEST_F(TagRegistryFieldTest, ReturnFindsOrCreatesTheTypedTag) {
  const struct {
    const char* typed;
    QList<QUuid> attached;
    int changes;
    int registrySize;          // of the reported registry
    int appendedFromRegistry;  // index in the registry of the appended tag, -1 for a new one
  } cases[] = {
      {"   ", {kColor}, 0, 0, 0},
      {"colour-grade", {kColor}, 0, 0, 0},
      {"AUDIO", {kColor}, 1, 2, 1},
      {" Colour grade ", {kColor}, 1, 3, -1},
  };
  for (const auto& c : cases) {
    m_changes.clear();
    TagRegistryField* field = makeField(c.attached);
    typeAndReturn(field, QString::fromLatin1(c.typed));
    EXPECT_FALSE(field->isAddFieldShown()) << c.typed;
    // Must stop the test on failure, since the first change is read below.
    ASSERT_EQ(m_changes.size(), c.changes) << c.typed;
    if (c.changes == 0) continue;
    const auto& [ids, registry] = m_changes[0];
    EXPECT_EQ(registry.tags.size(), c.registrySize) << c.typed;
    ASSERT_EQ(ids.size(), c.attached.size() + 1) << c.typed;
    EXPECT_EQ(ids.mid(0, c.attached.size()), c.attached) << c.typed;
    if (c.appendedFromRegistry >= 0) {
      EXPECT_EQ(ids.last(), m_registry.tags[c.appendedFromRegistry].id) << c.typed;
    } else {
      EXPECT_EQ(registry.tags.last().id, ids.last()) << c.typed;
      // A new tag loses the outer spaces but keeps the case as typed.
      EXPECT_EQ(registry.tags.last().name, QStringLiteral("Colour grade")) << c.typed;
    }
  }
}

TEST_F(TagRegistryFieldTest, EscapeOrLeavingDiscardsTheEntry) {
  const bool byEscape[] = {true, false};
  for (bool escape : byEscape) {
    TagRegistryField* field = makeField({});
    click(field->addButton(), field->addButton()->rect().center());
    QTest::keyClicks(field->addLineEdit(), QStringLiteral("  "));
    // Two spaces are enough to show the clear button, although Return would treat them as blank.
    EXPECT_TRUE(field->clearButton()->isVisibleTo(field->addField()));
    QTest::keyClicks(field->addLineEdit(), QStringLiteral("News"));
    if (escape)
      QTest::keyClick(field->addLineEdit(), Qt::Key_Escape);
    else
      click(m_other, m_other->rect().center());
    EXPECT_FALSE(field->isAddFieldShown()) << escape;
    EXPECT_TRUE(field->addButton()->isVisible()) << escape;
    EXPECT_TRUE(m_changes.isEmpty()) << escape;
    click(field->addButton(), field->addButton()->rect().center());
    // The abandoned text must not come back when the entry is opened again.
    EXPECT_EQ(field->addLineEdit()->text(), QString()) << escape;
    // Leaves the reopened entry, so it is not still holding the focus when the next round makes
    // its field.
    m_other->setFocus(Qt::OtherFocusReason);
  }
}

// Unlike Escape, clearing keeps the entry open; the button then hides itself, as there is nothing
// left to clear.
TEST_F(TagRegistryFieldTest, TheClearButtonEmptiesTheEntryAndLeavesItOpen) {
  TagRegistryField* field = makeField({});
  click(field->addButton(), field->addButton()->rect().center());
  QTest::keyClicks(field->addLineEdit(), QStringLiteral("News"));
  click(field->clearButton(), field->clearButton()->rect().center());
  EXPECT_TRUE(field->isAddFieldShown());
  EXPECT_EQ(field->addLineEdit()->text(), QString());
  EXPECT_FALSE(field->clearButton()->isVisibleTo(field->addField()));
}

TEST_F(TagRegistryFieldTest, ManyPillsWrapFourPointsApart) {
  TagRegistryField* field = makeField({});
  QList<QUuid> ids;
  TagRegistry registry;
  for (int i = 0; i < 12; ++i) {
    const Tag tag{QUuid::createUuid(), QStringLiteral("Tag number %1").arg(i), QStringLiteral("#5080d0")};
    registry.tags.append(tag);
    ids.append(tag.id);
  }
  field->setTags(ids, registry);
  field->setFixedHeight(field->heightForWidth(300));
  // Applies the layout at once, so the pill positions can be read without waiting for the event
  // loop.
  field->layout()->setGeometry(field->rect());
  const QList<QWidget*> pills = field->pills();
  ASSERT_EQ(pills.size(), 12);
  const QWidget* first = pills.first();
  // Finds the first pill that sits lower than the first one, which is the start of the second row.
  const auto below = std::find_if(pills.begin(), pills.end(), [&](QWidget* pill) { return pill->y() > first->y(); });
  ASSERT_NE(below, pills.end());
  // QRect::bottom() is the last row inside the rectangle, hence the 1 before the gap of 4. A pill
  // at y 0 with height 20 has bottom 19, so the next row starts at 24.
  EXPECT_EQ((*below)->y(), first->geometry().bottom() + 1 + 4);
}

}  // namespace
}  // namespace vorn::VornFoundation
