/*
 * Builds the Setup dialog and moves settings between its controls, the registry and the running
 * gauge. FormShow fills the controls each time the dialog appears; Button1Click reads them back,
 * stores them and applies them to MainForm, its timer and its tray icon. Cancel only hides the
 * dialog. MainForm must exist before the dialog is shown, since it is used there without a null
 * check.
 */
#include "gauge/dialogs/Unit2.h"

#include <QEvent>
#include <QPainter>
#include <type_traits>

#include "gauge/components/Mhz.h"
#include "gauge/window/GaugeRules.h"
#include "gauge/window/unit1.h"
#include "platform/system/HandleException.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl_forms/Application.h"
#include "platform/vcl_forms/Dialogs.h"

// May still be null, or lack its controls, when other forms run; the About box checks both before
// it touches the buttons.
TConfigForm* ConfigForm = nullptr;

namespace {

constexpr const char* kFreeHintOff = "Show free memory instead of occupied memory";
constexpr const char* kFreeHintOn = "Show occupied memory instead of free memory";

// The strip down the left side: black to blue, the program's name reading upwards near the foot.
QImage SideStrip() {
  QImage strip(22, 335, QImage::Format_RGB32);
  QPainter painter(&strip);
  QLinearGradient gradient(0, 0, 0, strip.height());
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(1, QColor(0, 0, 255));
  painter.fillRect(strip.rect(), gradient);
  QFont font = vcl::FormFont("MS Sans Serif", -13, true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Moves the origin to x 16, y 327 (335 - 8); after the quarter turn to the left, text drawn at
  // 0, 0 runs upwards from there.
  painter.translate(16, strip.height() - 8);
  painter.rotate(-90);
  painter.drawText(0, 0, "RAMTIDE");
  return strip;
}

// A chip with yellow pins on a transparent ground.
QImage Chip() {
  QImage chip(32, 32, QImage::Format_ARGB32);
  chip.fill(Qt::transparent);
  QPainter painter(&chip);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 0));
  for (int i = 0; i < 6; ++i) {
    // Six pins on each side, at offsets 6, 10, 14, 18, 22 and 26.
    const int along = 6 + i * 4;
    painter.drawRect(along, 2, 2, 4);
    painter.drawRect(along, 26, 2, 4);
    painter.drawRect(2, along, 4, 2);
    painter.drawRect(26, along, 4, 2);
  }
  // The body is painted after the pins and covers their inner ends, so they seem to come out from
  // under it.
  painter.setBrush(QColor(64, 64, 64));
  painter.setPen(Qt::black);
  painter.drawRect(5, 5, 21, 21);
  painter.setPen(QColor(192, 192, 192));
  painter.drawEllipse(8, 8, 3, 3);
  return chip;
}

vcl::TLabel* Caption(const char* text, QWidget* parent, int left, int top) {
  auto* label = new vcl::TLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

template <class Control>
Control* At(Control* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  // Decided at compile time: check boxes and radio buttons also go through FitCaption, while other
  // control types keep exactly the given rectangle.
  if constexpr (std::is_same_v<Control, vcl::TCheckBox> ||
                std::is_same_v<Control, vcl::TRadioButton>)
    vcl::FitCaption(control);
  return control;
}

}  // namespace

TConfigForm::TConfigForm(QWidget* owner) : vcl::TCustomForm(owner) {
  setWindowTitle("Setup");
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetPosition(vcl::TPosition::poScreenCenter);
  SetShowInTaskbar(false);
  SetClientSize(238, 334);
  // Loading is tied to showing and not to construction, so edits abandoned with Cancel are
  // replaced by the stored values next time.
  OnShow = [this](QObject* sender) { FormShow(sender); };
  OnHide = [this](QObject* sender) { FormHide(sender); };
}

void TConfigForm::CreateControls() {
  Image2 = At(new vcl::TImage(this), 0, -1, 22, 334);
  Image2->Picture()->Bitmap()->SetImage(SideStrip());
  Image1 = At(new vcl::TImage(this), 190, 14, 34, 33);
  Image1->Picture()->Bitmap()->SetImage(Chip());
  // The image's double-click is caught in eventFilter, without a subclass of the image control.
  Image1->installEventFilter(this);

  GroupBox1 = At(new vcl::TGroupBox("Timer", this), 26, 4, 153, 45);
  Label1 = Caption("Refresh all ", GroupBox1, 16, 19);
  Edit1 = At(new vcl::TEdit(GroupBox1), 72, 15, 41, 21);
  Edit1->SetText("500");
  UpDown1 = At(new vcl::TUpDown(GroupBox1), 113, 15, 10, 21);
  // The arrows move between 10 and 10000 in steps of 100, starting from the same 500 as the edit's
  // text. Typed text is read separately by Button1Click, which applies its own limits to the
  // running timer.
  UpDown1->SetMin(10);
  UpDown1->SetMax(10000);
  UpDown1->SetIncrement(100);
  UpDown1->SetAssociate(Edit1);
  UpDown1->SetPosition(500);
  Label2 = Caption("ms", GroupBox1, 128, 19);

  GroupBox4 = At(new vcl::TGroupBox("Timer thread priority", this), 26, 53, 201, 52);
  TrackBar1 = At(new QSlider(Qt::Horizontal, GroupBox4), 8, 16, 177, 17);
  // The slider covers the thread priorities from lowest to highest, which is why Button1Click can
  // cast its value straight to TThreadPriority.
  TrackBar1->setRange(vcl::tpIdle, vcl::tpTimeCritical);
  TrackBar1->setSingleStep(1);
  TrackBar1->setPageStep(1);
  TrackBar1->setTickPosition(QSlider::NoTicks);
  TrackBar1->setValue(vcl::tpLowest);
  // The track bar has a hint that the form never shows (its tooltips are off).
  TrackBar1->setProperty("Hint", "Set the priority of the Timer thread");
  Label3 = Caption("Idle", GroupBox4, 8, 32);
  Label4 = Caption("Normal", GroupBox4, 80, 32);
  Label5 = Caption("RealTime", GroupBox4, 152, 32);

  GroupBox2 = At(new vcl::TGroupBox("Ramtide ...", this), 26, 111, 153, 106);
  CheckBox2 = At(new vcl::TCheckBox("Launch with windows", GroupBox2), 11, 18, 121, 17);
  CheckBox2->setToolTip("Launch Ramtide on startup of windows");
  CheckBox3 = At(new vcl::TCheckBox("Show free memory", GroupBox2), 11, 36, 109, 17);
  CheckBox3->setToolTip(kFreeHintOff);
  RadioButton1 = At(new vcl::TRadioButton("Show bar", GroupBox2), 27, 54, 65, 17);
  RadioButton1->setToolTip("Only show bar");
  RadioButton2 = At(new vcl::TRadioButton("Show gauge", GroupBox2), 27, 70, 79, 17);
  RadioButton2->setToolTip("Only show gauge in the Taskbar");
  RadioButton3 = At(new vcl::TRadioButton("Show both", GroupBox2), 27, 86, 71, 17);
  RadioButton3->setToolTip("Show bar and gauge");
  // Display mode 3 is the choice when the registry holds no "Showbar" value.
  RadioButton3->setChecked(true);

  GroupBox3 = At(new vcl::TGroupBox("Hint", this), 26, 223, 153, 106);
  CheckBox4 = At(new vcl::TCheckBox("Show hint on bar", GroupBox3), 11, 16, 99, 17);
  CheckBox1 = At(new vcl::TCheckBox("Show hint on tray icon", GroupBox3), 11, 33, 129, 17);
  c1 = At(new vcl::TRadioButton("Show percentage", GroupBox3), 27, 51, 113, 17);
  c2 = At(new vcl::TRadioButton("Show memory used", GroupBox3), 27, 67, 113, 17);
  c3 = At(new vcl::TRadioButton("Show both", GroupBox3), 27, 83, 70, 17);
  c1->setChecked(true);
  // Both hint boxes start unchecked, so the choice of hint text has nothing to act on yet;
  // CheckBox1Click enables it.
  for (auto* mode : {c1, c2, c3}) mode->setEnabled(false);

  Button1 = At(new QPushButton("&Ok", this), 185, 272, 49, 25);
  Button2 = At(new QPushButton("&Cancel", this), 185, 304, 49, 25);
  Button1->setAutoDefault(false);
  Button2->setAutoDefault(false);

  QWidget* order[] = {Edit1,        Button1,      Button2,   CheckBox3, RadioButton1,
                      RadioButton2, RadioButton3, CheckBox2, CheckBox1, c1,
                      c2,           c3,           CheckBox4, TrackBar1};
  // Links each control to the one before it, so the array's order is the tab order; a new control
  // must be put in its place there.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Both hint boxes share one handler, because either of them is enough to enable the three modes.
  CheckBox1->OnClick = [this](QObject* sender) { CheckBox1Click(sender); };
  CheckBox4->OnClick = [this](QObject* sender) { CheckBox1Click(sender); };
  CheckBox3->OnClick = [this](QObject* sender) { CheckBox3Click(sender); };
  connect(Button1, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { Button1Click(Button1); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { vcl::RunHandler([this] { Button2Click(Button2); }); });
}

bool TConfigForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
    vcl::RunHandler([this] { Image1DblClick(Image1); });
    // The double-click is consumed here; other events go on to the base class.
    return true;
  }
  return vcl::TCustomForm::eventFilter(watched, event);
}

void TConfigForm::FormShow(QObject*) {
  TMainForm* gauge = MainForm;
  vcl::TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The second argument lets the key be created, so a first run finds an empty key. Each value is
  // then read only if it exists, and a missing one leaves its control as it was.
  reg.OpenKey(gauge::kSettingsKey, true);
  if (reg.ValueExists("Tim"))
    Edit1->SetText(std::to_string(gauge::LimitInterval(reg.ReadInteger("Tim"))));
  // The priority comes from the running timer thread and not from the stored "Priority" value.
  if (gauge->Timer1) TrackBar1->setValue(gauge->Timer1->ThreadPriority());
  if (reg.ValueExists("Hint")) {
    // Loading also updates the gauge's own flag, so showing the dialog brings it back in line with
    // the registry even if the user then cancels.
    gauge->HintFlag = reg.ReadBool("Hint");
    CheckBox1->SetChecked(gauge->HintFlag);
  }
  if (reg.ValueExists("BarHint")) {
    gauge->BarHintFlag = reg.ReadBool("BarHint");
    CheckBox4->SetChecked(gauge->BarHintFlag);
  }
  if (reg.ValueExists("Showbar")) {
    const int mode = reg.ReadInteger("Showbar");
    // Mode 2 is the tray gauge alone, so the bar is hidden; another value shows it. A number
    // outside 1 to 3, such as 7, counts as visible but leaves the radio buttons alone.
    gauge->DisplayVisible = mode != 2;
    if (mode >= 1 && mode <= 3)
      (mode == 1 ? RadioButton1 : mode == 2 ? RadioButton2 : RadioButton3)->SetChecked(true);
  }
  if (reg.ValueExists("Free")) CheckBox3->SetChecked(reg.ReadBool("Free"));
  if (reg.ValueExists("Show")) {
    const int mode = reg.ReadInteger("Show");
    if (mode >= 1 && mode <= 3) (mode == 1 ? c1 : mode == 2 ? c2 : c3)->SetChecked(true);
  }
  reg.CloseKey();
  // The root key set above still applies, so only the path changes.
  reg.OpenKey(gauge::kRunKey, true);
  // Only the presence of the entry counts; the path stored in it is not compared with this
  // program's.
  CheckBox2->SetChecked(reg.ValueExists(gauge::kStartupValue));
  // Set here directly, so that the caption matches the box without depending on its click handler
  // having run.
  c2->setText(CheckBox3->Checked() ? "Show free memory" : "Show memory used");
  vcl::FitCaption(c2);
}

// Mode 3 is the fallback: it is returned when neither of the first two buttons is checked.
int TConfigForm::HintModeSelected() const { return c1->Checked() ? 1 : c2->Checked() ? 2 : 3; }

int TConfigForm::DisplayModeSelected() const {
  return RadioButton1->Checked() ? 1 : RadioButton2->Checked() ? 2 : 3;
}

// Parses the period, stores the settings, applies them to the running gauge, then updates the
// start-up entry. The numbers written for "Show" and "Showbar" are the 1 to 3 that FormShow and
// the About box read back, so the meanings must change together.
void TConfigForm::Button1Click(QObject*) {
  // A text that is no number ends here, before anything is stored or applied.
  const int period = vcl::StrToInt(Edit1->Text());
  TMainForm* gauge = MainForm;
  {
    // The inner scope ends this registry object before the settings are applied; the start-up
    // entry uses one of its own.
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.OpenKey(gauge::kSettingsKey, true);
    reg.WriteInteger("Tim", period);  // as typed: the next start limits it
    reg.WriteBool("BarHint", CheckBox4->Checked());
    reg.WriteBool("Hint", CheckBox1->Checked());
    reg.WriteInteger("Priority", TrackBar1->value());
    reg.WriteInteger("Show", HintModeSelected());
    reg.WriteInteger("Showbar", DisplayModeSelected());
    reg.WriteBool("Free", CheckBox3->Checked());
    reg.CloseKey();
  }
  if (gauge->Timer1)
    gauge->Timer1->SetThreadPriority(static_cast<vcl::TThreadPriority>(TrackBar1->value()));
  gauge->HintFlag = CheckBox1->Checked();
  // Clears the text already on the tray icon, which would otherwise stay there after hints are
  // switched off.
  if (!gauge->HintFlag) gauge->trayicon1->SetHint("");
  // The running timer gets the limits that start-up applies: 0 would stop the gauge and a period
  // past 65535 would wrap in the timer's 16 bits.
  if (gauge->Timer1) gauge->Timer1->SetInterval(static_cast<WORD>(gauge::LimitInterval(period)));
  gauge->BarHintFlag = CheckBox4->Checked();
  // The same rule as mode != 2 in FormShow, taken from the button.
  gauge->DisplayVisible = !RadioButton2->Checked();
  hide();
  gauge->HintMode = HintModeSelected();
  gauge->FreeFlag = CheckBox3->Checked();
  gauge->Held.free = true;
  // ApplyDisplay is called only if the bar's actual visibility differs from the chosen one; with
  // no change the window is left alone.
  if (gauge->isVisible() != gauge->DisplayVisible) {
    gauge->ApplyDisplay();
    HideApplicationWindow();
  }
  // Mode 1 is the bar alone, so it is the one choice that removes the tray icon.
  gauge->trayicon1->SetShowIcon(!RadioButton1->Checked());
  {
    vcl::TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.OpenKey(gauge::kRunKey, true);
    // Checked stores the current path of the executable, which also refreshes an entry left from
    // another folder; unchecked removes the entry.
    if (CheckBox2->Checked())
      reg.WriteString(gauge::kStartupValue, vcl::Application->ExeName());
    else
      reg.DeleteValue(gauge::kStartupValue);
  }
  // Called last, when the flags and modes set above already hold their new values.
  gauge->time();
}

// Nothing is written or applied; the next FormShow reloads the stored settings over the edits.
void TConfigForm::Button2Click(QObject*) { hide(); }

void TConfigForm::FormHide(QObject*) { HideApplicationWindow(); }

void TConfigForm::CheckBox1Click(QObject*) {
  // One checked box is enough: with the bar hint on and the tray hint off, the modes stay enabled.
  const bool any = CheckBox1->Checked() || CheckBox4->Checked();
  for (auto* mode : {c1, c2, c3}) mode->setEnabled(any);
}

void TConfigForm::CheckBox3Click(QObject*) {
  const bool free = CheckBox3->Checked();
  // The tooltip tells what the next click would do, so a checked box offers occupied memory.
  CheckBox3->setToolTip(free ? kFreeHintOn : kFreeHintOff);
  c2->setText(free ? "Show free memory" : "Show memory used");
  vcl::FitCaption(c2);
}

void TConfigForm::Image1DblClick(QObject*) {
  // Each double-click measures again; the components stay with the dialog until the end.
  auto* clock = new TMhz(this);
  vcl::ShowMessage("Your computer is at " + std::to_string(clock->Mhz()) + " Mhz");
}
