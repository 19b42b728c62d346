/*
 * Moves the dialog's choices into the stored settings, keeps its divider controls consistent, and
 * opens its links. The first two jobs act on the form in ChangeItForm and do nothing while that is
 * null; the link routines work from the caption alone.
 */
#include "rename/dialog/Procs.h"

#include "platform/shellexec/ShellExecute.h"
#include "platform/text/Utf8.h"
#include "platform/vcl_forms/Graphics.h"
#include "rename/dialog/ChangeIt.h"
#include "rename/engine/Settings.h"

void SaveDialogSettings() {
  TChangeItForm* form = ChangeItForm;
  if (!form) return;
  settings::kGenericName.Write(form->EditGenericName->Text());
  settings::kUseDivider.Write(form->CheckBoxDivider->Checked());
  settings::kUseOther.Write(form->RadioButtonUseOther->Checked());
  settings::kDividers.Write(form->EditDividers->Text());
  // Zero means no width button is checked; the stored width is then left untouched.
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
  if (digits != 0) settings::kDigits.Write(digits);
}

void UpdateDividerControls() {
  TChangeItForm* form = ChangeItForm;
  if (!form) return;
  const bool divider = form->CheckBoxDivider->Checked();
  form->RadioButtonUseSpace->setEnabled(divider);
  form->RadioButtonUseOther->setEnabled(divider);
  // Usable only with the divider switched on and "other" chosen; otherwise it also takes the
  // colour of the dialog face.
  form->EditDividers->setEnabled(form->RadioButtonUseOther->Checked() && divider);
  vcl::SetColor(form->EditDividers, form->EditDividers->isEnabled() && divider
                                        ? vcl::TColor::clWindow
                                        : vcl::TColor::clBtnFace);
}

// An address with "@" becomes a mailto link, a caption with "www" is its own target, and an empty
// result tells OpenLinkLabel to do nothing.
std::string LinkTarget(const std::string& Caption) {
  if (Caption.find('@') != std::string::npos) return "mailto:" + Caption;
  if (text::ToLower(Caption).find("www") != std::string::npos) return Caption;
  return "";
}

void OpenLinkLabel(vcl::TLabel* Label) {
  const std::string target = LinkTarget(Label->Caption());
  if (target.empty()) return;
  ShellExecuteA(nullptr, "open", target.c_str(), nullptr, ".", SW_SHOWNORMAL);
  vcl::SetFontColor(Label, vcl::TColor::clPurple);
}
