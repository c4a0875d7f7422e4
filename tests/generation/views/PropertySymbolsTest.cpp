#include "design/foundation/VornIcon.h"
#include "model/CanonicalField.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The symbols the parameter views draw and the ones the field icon functions name are all in the icon set.
TEST(GenerationPropertySymbols, EverySymbolNamedIsDrawn) {
  QStringList names{"die.face.5", "chevron.up.chevron.down", "xmark", "minus", "plus"};
  for (const char* key : {"prompt", "duration", "seed", "aspectRatio", "resolution", "quality", "negativePrompt",
                          "temperature", "maxOutputTokens", "thinkingLevel", "voiceName", "languageCode",
                          "generateAudio", "lyrics", "fps", "anything else"}) {
    names.append(canonicalFieldIconSymbol(QString::fromLatin1(key)));
  }
  for (CanonicalFieldType type :
       {CanonicalFieldType::text, CanonicalFieldType::number, CanonicalFieldType::enum_, CanonicalFieldType::boolean}) {
    CanonicalField field;
    field.key = QStringLiteral("unlisted");
    field.type = type;
    names.append(canonicalFieldIconSymbol(field));
  }
  for (const QString& name : names) EXPECT_TRUE(VornIcon::exists(name)) << name.toStdString();
}

}  // namespace
}  // namespace vorn
