// The rename operations together with the routines that work on the forms' controls. Those live
// here, beside the dialog, so that the engine library never links the widgets.
#pragma once

#include "platform/vcl_forms/StdCtrls.h"
#include "rename/engine/Procs.h"

// Stores the five naming settings of ChangeItForm's File names page.
void SaveDialogSettings();
// Enables and colours the divider controls of ChangeItForm by the divider check box and buttons.
void UpdateDividerControls();
// Opens what a link label shows, a mail address (with "@") in the mail program or a web address
// (with "www") in the browser, and colours the label as a visited link; any other text opens
// nothing.
void OpenLinkLabel(vcl::TLabel* Label);
