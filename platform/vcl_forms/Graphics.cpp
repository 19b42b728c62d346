/*
 * Translates the class library's colour and font names into Qt palettes and installed font
 * families. A colour is looked up in the application's palette by ColorOf, then written into a
 * copy of one control's palette, which is set back on it. Font names go through StandIn, shared by
 * ScreenFonts and MakeFont, so the list and the fonts made follow the same substitutions. The
 * palette, style and font queries need the application object to exist first.
 */
#include "platform/vcl_forms/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <array>

namespace vcl {
namespace {

// System colours are read from the Active group alone; a value outside the enumerators yields an
// invalid QColor.
QColor ColorOf(TColor color, const QPalette& palette) {
  switch (color) {
    case TColor::clWindow: return palette.color(QPalette::Active, QPalette::Base);
    case TColor::clBtnFace: return palette.color(QPalette::Active, QPalette::Button);
    case TColor::clWindowText: return palette.color(QPalette::Active, QPalette::Text);
    case TColor::clInfoBk: return palette.color(QPalette::Active, QPalette::ToolTipBase);
    case TColor::clInfoText: return palette.color(QPalette::Active, QPalette::ToolTipText);
    case TColor::clBlue: return QColor(0, 0, 255);
    case TColor::clPurple: return QColor(128, 0, 128);
    case TColor::clRed: return QColor(255, 0, 0);
    case TColor::clBlack: return QColor(0, 0, 0);
  }
  return {};
}

// The Windows font names the forms use, each with the installed families that look most like it,
// best first.
struct FontAlias {
  const char* name;
  std::array<const char*, 5> stand_ins;
};
constexpr FontAlias kFontAliases[] = {
    {"Tahoma", {"DejaVu Sans", "Liberation Sans", "Noto Sans", "Cantarell", "FreeSans"}},
    // Narrow, with about Arial's widths: the wider DejaVu Sans would cut the captions that the
    // forms size for it.
    {"MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans", "Noto Sans", "FreeSans"}},
    {"Arial", {"Liberation Sans", "Arimo", "DejaVu Sans", "Noto Sans", "FreeSans"}},
};

// The installed family that stands in for name, or "" when none is installed.
QString StandIn(const QString& name, const QStringList& families) {
  // An installed family wins over its aliases. Otherwise order decides: for "MS Sans Serif" with
  // only Noto Sans and DejaVu Sans installed, the result is DejaVu Sans.
  if (families.contains(name, Qt::CaseInsensitive)) return name;
  for (const auto& alias : kFontAliases) {
    if (name.compare(QLatin1String(alias.name), Qt::CaseInsensitive) != 0) continue;
    for (const char* stand_in : alias.stand_ins)
      if (families.contains(QLatin1String(stand_in), Qt::CaseInsensitive))
        return QLatin1String(stand_in);
  }
  return {};
}

}  // namespace

void SetColor(QWidget* control, TColor color) {
  QPalette palette = control->palette();
  const QColor c = ColorOf(color, QApplication::palette());
  // Edit boxes paint Base and panels Window, so both are set, in each group, to keep the
  // background when focus is lost or the control is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, c);
    palette.setColor(group, QPalette::Window, c);
  }
  control->setPalette(palette);
  control->setAutoFillBackground(true);
}

void SetFontColor(QWidget* control, TColor color) {
  QPalette palette = control->palette();
  const QColor c = ColorOf(color, QApplication::palette());
  // Disabled is left out so that a disabled control keeps its greyed text.
  for (const auto group : {QPalette::Active, QPalette::Inactive})
    for (const auto role : {QPalette::WindowText, QPalette::Text}) palette.setColor(group, role, c);
  control->setPalette(palette);
}

const TStringList& ScreenFonts() {
  // Built on the first call and kept until the program ends, so families installed later don't
  // appear, whereas MakeFont queries them afresh.
  static const TStringList fonts = [] {
    TStringList list;
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) list.Add(family.toStdString());
    for (const auto& alias : kFontAliases)
      if (list.IndexOf(alias.name) < 0 && !StandIn(alias.name, families).isEmpty())
        list.Add(alias.name);
    list.Sort();
    return list;
  }();
  return fonts;
}

QFont MakeFont(const std::string& name, int points, bool bold) {
  const QString wanted = QString::fromStdString(name);
  const QString stand_in = StandIn(wanted, QFontDatabase::families());
  QFont font(stand_in.isEmpty() ? wanted : stand_in, points);
  font.setBold(bold);
  return font;
}

}  // namespace vcl

int GetSystemMetrics(int index) {
  if (index == SM_CXVSCROLL) return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return 0;
}
