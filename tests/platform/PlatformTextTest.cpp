/*
 * Checks the exact text PlatformText gives for shortcuts and for lone modifiers: modifiers spelled
 * as words, joined to the key by plus signs, with no Mac key symbols.
 */
#include "platform/PlatformText.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(PlatformText, ShortcutsAndModifiersAreNamedAsThisDesktopNamesThem) {
  // The last two rows have a sign as the key itself: in "Ctrl++" the first plus joins and the
  // second is the key.
  const std::pair<QKeyCombination, const char*> shortcuts[] = {
      {Qt::ControlModifier | Qt::Key_Z, "Ctrl+Z"},
      {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z, "Ctrl+Shift+Z"},
      {Qt::AltModifier | Qt::Key_Left, "Alt+Left"},
      {Qt::ControlModifier | Qt::Key_Minus, "Ctrl+-"},
      {Qt::ControlModifier | Qt::Key_Plus, "Ctrl++"},
  };
  for (const auto& [keys, text] : shortcuts) EXPECT_EQ(PlatformText::shortcut(keys), QString::fromLatin1(text));
  EXPECT_EQ(PlatformText::modifier(Qt::ControlModifier), QStringLiteral("Ctrl"));
  EXPECT_EQ(PlatformText::modifier(Qt::AltModifier), QStringLiteral("Alt"));
  EXPECT_EQ(PlatformText::modifier(Qt::ShiftModifier), QStringLiteral("Shift"));
  // No key of another platform's keyboard ever shows.
  for (const QString& text :
       {PlatformText::shortcut(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::Key_T),
        PlatformText::modifier(Qt::ControlModifier)}) {
    // The Mac signs for Command, Option, Shift and Control, in that order; the shortcut above
    // holds three modifiers at once, so a sign for one of them would show.
    for (const QChar glyph : {QChar(0x2318), QChar(0x2325), QChar(0x21E7), QChar(0x2303)})
      EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
  }
}

}  // namespace
}  // namespace vorn
