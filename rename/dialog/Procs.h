// The rename operations together with the two routines that work on the dialog's controls. Those
// two live here, beside the dialog, so that the engine library never links the widgets.
#pragma once

#include "rename/engine/Procs.h"

// Stores the five naming settings of ChangeItForm's File names page.
void SaveDialogSettings();
// Enables and colours the divider controls of ChangeItForm by the divider check box and buttons.
void UpdateDividerControls();
