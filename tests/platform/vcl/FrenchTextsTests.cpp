// Linked with vcl_texts_fr: the same failures speak French.
#include <gtest/gtest.h>

#include "platform/graphics/Picture.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// Each block provokes one failure and compares the whole message; ADD_FAILURE marks a call that
// returned without throwing and lets the later blocks still run.
TEST(FrenchTexts, RegistryAndConversionMessages) {
  testing_support::ScopedUserHome home;
  vcl::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Test", true));
  // Stored as a number, so that ReadString below meets a value of the wrong type.
  reg.WriteInteger("Digits", 3);
  try {
    reg.ReadString("Digits");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::ERegistryException& e) {
    EXPECT_EQ(e.Message, "Type de données incorrect pour 'Digits'");
  }
  try {
    reg.ReadInteger("Missing");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::ERegistryException& e) {
    EXPECT_EQ(e.Message, "Erreur à l'obtention des données pour 'Missing'");
  }
  // The leading backslash starts from the root key and not from the open Software\Test; the
  // read-only access is what makes the write below fail.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Test"));
  try {
    reg.WriteString("X", "v");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::ERegistryException& e) {
    EXPECT_EQ(e.Message, "Erreur à définition des données pour 'X'");
  }
  try {
    vcl::StrToInt("douze");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'douze' n'est pas une valeur entière correcte");
  }
  // The name promises a bitmap, but the content begins as a GIF does.
  testing_support::WriteFile(home.dir() / "backH.bmp", "GIF89a");
  try {
    vcl::TPicture().LoadFromFile(home.dir() / "backH.bmp");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "Image bitmap incorrecte");
  }
}

}  // namespace
