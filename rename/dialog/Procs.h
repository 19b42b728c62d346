// The rename operations together with the routines that work on the forms' controls. Those live
// here, beside the dialog, so that the engine library never links the widgets.
#pragma once

#include "platform/vcl_forms/StdCtrls.h"
#include "rename/engine/Procs.h"

// Stores the five naming settings of ChangeItForm's File names page.
void SaveDialogSettings();
// Enables and colours the divider controls of ChangeItForm by the divider check box and buttons.
void UpdateDividerControls();
// What a link label with that caption opens: "mailto:" and a mail address (with "@"), a web
// address (with "www") as it is, or nothing for any other text. The label shows it as its hint.
std::string LinkTarget(const std::string& Caption);
// Opens the label's LinkTarget and colours the label as a visited link.
void OpenLinkLabel(vcl::TLabel* Label);
