// Colours, fonts and screen metrics of the class library, on Qt.
#pragma once

#include <QFont>
#include <string>

#include "platform/vcl/Classes.h"

class QWidget;

namespace vcl {

// The class library's colour names. The system colours follow the desktop's palette.
enum class TColor {
  clWindow, clBtnFace, clWindowText, clInfoBk, clInfoText, clBlue, clPurple, clRed, clBlack
};

// The background of an edit box or a panel.
void SetColor(QWidget* control, TColor color);
// The colour of a control's text (a label's Font.Color).
void SetFontColor(QWidget* control, TColor color);

// The screen's font list: the installed families, and the Windows names that the forms ask for
// ("Tahoma", "MS Sans Serif", ...) when an installed family stands in for them.
const TStringList& ScreenFonts();
// A font by the class library's name and point size. A Windows name maps to the closest installed
// family; any other name is passed to the font system as it is.
QFont MakeFont(const std::string& name, int points, bool bold = false);

}  // namespace vcl

// The system metrics the forms use.
inline constexpr int SM_CXVSCROLL = 2;
int GetSystemMetrics(int index);
