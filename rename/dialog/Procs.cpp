#include "rename/dialog/Procs.h"

#include "platform/shellexec/ShellExecute.h"
#include "platform/text/Utf8.h"
#include "platform/vcl_forms/Graphics.h"
#include "rename/dialog/ChangeIt.h"
#include "rename/engine/Brindlework_RegistryRoutines.h"

void SaveDialogSettings() {
  TChangeItForm* form = ChangeItForm;
  if (!form) return;
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "GenericName", form->EditGenericName->Text());
  WriteRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseDivider", form->CheckBoxDivider->Checked());
  WriteRegBool(HKEY_CURRENT_USER, kSettingsKey, "UseOther", form->RadioButtonUseOther->Checked());
  WriteRegString(HKEY_CURRENT_USER, kSettingsKey, "Dividers", form->EditDividers->Text());
  int digits = 0;
  if (form->RadioButtonOneDigit->Checked()) {
    digits = 1;
  } else if (form->RadioButtonTwoDigits->Checked()) {
    digits = 2;
  } else if (form->RadioButtonThreeDigits->Checked()) {
    digits = 3;
  } else if (form->RadioButtonFourDigits->Checked()) {
    digits = 4;
  }
  if (digits != 0) WriteRegInteger(HKEY_CURRENT_USER, kSettingsKey, "Digits", digits);
}

void UpdateDividerControls() {
  TChangeItForm* form = ChangeItForm;
  if (!form) return;
  const bool divider = form->CheckBoxDivider->Checked();
  form->RadioButtonUseSpace->setEnabled(divider);
  form->RadioButtonUseOther->setEnabled(divider);
  form->EditDividers->setEnabled(form->RadioButtonUseOther->Checked() && divider);
  vcl::SetColor(form->EditDividers, form->EditDividers->isEnabled() && divider
                                        ? vcl::TColor::clWindow
                                        : vcl::TColor::clBtnFace);
}

void OpenLinkLabel(vcl::TLabel* Label) {
  const std::string caption = Label->Caption();
  std::string target;
  if (caption.find('@') != std::string::npos) {
    target = "mailto:" + caption;
  } else if (text::ToLower(caption).find("www") != std::string::npos) {
    target = caption;
  } else {
    return;
  }
  ShellExecuteA(nullptr, "open", target.c_str(), nullptr, ".", SW_SHOWNORMAL);
  vcl::SetFontColor(Label, vcl::TColor::clPurple);
}
