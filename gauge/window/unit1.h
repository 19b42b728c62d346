// The gauge window: a borderless black bar one pixel long per percent of memory in use (or free),
// drawn from a skin, with a gauge icon in the notification area; its menu, placement and dragging,
// and the program's start-up, single instance and shutdown.
#pragma once

#include <QRect>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gauge/components/ThdTimer.h"
#include "gauge/components/WTaskBar.h"
#include "gauge/window/GaugeRules.h"
#include "platform/graphics/Image.h"
#include "platform/menus/Menus.h"
#include "platform/system/MemoryStatus.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/win/WinDef.h"

struct StandardSkin;
struct SkinDescription;
enum class SkinPicture;

class TMainForm : public vcl::TForm {
 public:
  explicit TMainForm(QWidget* owner = nullptr);
  ~TMainForm() override;

  // The skin's pictures, bottom to top.
  vcl::TImage* fond;
  vcl::TImage* fondvert;
  vcl::TImage* Bar;
  vcl::TImage* borddroit;
  vcl::TImage* barvert;
  vcl::TImage* bordgauche;
  vcl::TImage* bordhaut;
  vcl::TImage* bordbas;

  TThreadedTimer* Timer1;  // null once the close was accepted
  TWinTaskbar* trayicon1;

  vcl::TPopupMenu* popupmenu1;
  vcl::TMenuItem* alwaysontop1;
  vcl::TMenuItem* configure1;
  vcl::TMenuItem* Infos1;
  vcl::TMenuItem* N1;
  vcl::TMenuItem* b1;
  vcl::TMenuItem* blue1;
  vcl::TMenuItem* skin1;
  vcl::TMenuItem* N2;
  vcl::TMenuItem* defaultposition1;
  vcl::TMenuItem* place1;
  vcl::TMenuItem* left1;
  vcl::TMenuItem* right1;
  vcl::TMenuItem* middle;
  vcl::TMenuItem* N3;
  vcl::TMenuItem* top1;
  vcl::TMenuItem* bottom1;
  vcl::TMenuItem* middle1;
  vcl::TMenuItem* mode1;
  vcl::TMenuItem* horizontal2;
  vcl::TMenuItem* vertical2;
  vcl::TMenuItem* N4;
  vcl::TMenuItem* aboutRamtide1;
  vcl::TMenuItem* exit1;

  // ---- State shared with the dialogs ----
  bool HintFlag = false;        // the tray icon's tooltip shows the readout
  bool BarHintFlag = false;     // the bar's tooltip shows the readout
  bool FreeFlag = false;        // free-memory view
  bool DisplayVisible = false;  // the display mode shows the bar
  int HintMode = 0;             // 1 percentage, 2 amount in Ko, 3 both
  int SkinChoice = gauge::kStandardSkin;
  std::string SkinName;
  bool HorizontalAllowed = true;
  bool VerticalAllowed = true;
  int HorizontalWidth = 126, HorizontalHeight = 14;
  int VerticalWidth = 14, VerticalHeight = 126;
  int HorizontalX = 0, HorizontalY = 0, VerticalX = 0, VerticalY = 0;
  // Another copy was running: this one ends without touching anything.
  bool PrevInst = false;
  // The single-instance marker could not be made: this copy ends too, said why, and fails.
  bool NoMarker = false;
  // The values that the close query stores, each marked once this run holds it: read at start-up
  // (stored or absent), or set by the user since. Start-up stops at a value it cannot read; what
  // it never reached is still the user's, and the close leaves it as it is stored.
  struct HeldSettings {
    bool position = false, top = false, mode = false, back = false, free = false;
  };
  HeldSettings Held;
  // Until the forms exist: a change made after start-up is the user's.
  bool Starting = true;
  // The settings database took no writes at start, and the user was told that nothing would be
  // stored: the close then writes nothing while that lasts, and ends.
  bool StoreReadOnly = false;

  // ---- Readouts ----
  void timer1timer(QObject* Sender);
  // Redraws from a fresh sample, also when the load did not change.
  void time();

  // ---- Skins ----
  void blue1click(QObject* Sender);
  void skin1click(QObject* Sender);
  void backproc();
  void saveconfigback();
  // The skin selector's preview of a clicked skin folder: its pictures, its description, the
  // window kept flush right when it nearly was, and a redraw.
  void PreviewSkin(const std::string& folder);
  // The selector's Close: the two backgrounds again from the folder.
  void ReloadBackgrounds(const std::string& folder);

  // ---- Orientation ----
  void horizontal2click(QObject* Sender);
  void vertical2click(QObject* Sender);

  // ---- Dragging and placement ----
  void Fmousedown(QObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Fmousemove(QObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void Fmouseup(QObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void fonddblclick(QObject* Sender);
  void bardblclick(QObject* Sender);
  void bordgauchedblclick(QObject* Sender);
  void borddroitdblclick(QObject* Sender);
  void fondvertdblclick(QObject* Sender);
  void barvertdblclick(QObject* Sender);
  void bordbasdblclick(QObject* Sender);
  void bordhautdblclick(QObject* Sender);
  void defaultposition1click(QObject* Sender);
  void left1click(QObject* Sender);
  void right1click(QObject* Sender);
  void middleclick(QObject* Sender);
  void top1click(QObject* Sender);
  void bottom1click(QObject* Sender);
  void middle1click(QObject* Sender);
  void alwaysontop1click(QObject* Sender);

  // ---- Start-up and shutdown ----
  bool isprevinst();
  void FormCreate(QObject* Sender);
  void formclosequery(QObject* Sender, bool& CanClose);
  void exit1click(QObject* Sender);
  void trayicon1dblclick(QObject* Sender);
  void configure1click(QObject* Sender);
  void Infos1Click(QObject* Sender);
  void aboutRamtide1click(QObject* Sender);

  // Asks the window to close, which runs the close query, whether it is shown or not.
  void Close();
  // The end of the desktop session: the close query runs, and the program ends even when the
  // settings cannot be written.
  void EndSession();

  // Shows or hides the bar by the display-visible flag; without a notification area the bar is
  // the only way to the program, so it shows whatever the flag says.
  void ApplyDisplay();

  // The window's tooltip, as the class library's form has it (Hint and ShowHint).
  const std::string& HintText() const { return hint_text_; }
  bool ShowHint() const { return show_hint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void CreateMenu();
  vcl::TMenuItem* Item(const char* caption, vcl::TMenuItem* parent,
                       void (TMainForm::*handler)(QObject*) = nullptr);
  vcl::TImage* Picture(void (TMainForm::*dblclick)(QObject*));

  void Readouts(const MEMORYSTATUS& status);
  void LayOut(int percent);
  void SetWindowHint(bool show, const std::string& text);

  // The primary screen's size: the stored places are kept per its resolution.
  gauge::ScreenSize Screen() const;
  // The monitor the bar is on, in global pixels: the one that holds the centre of the bar (or of
  // the box given), the primary one when none does. The placement rules act within it, against
  // its edges and its panel.
  QRect Monitor() const;
  QRect Monitor(const gauge::Box& box) const;
  static gauge::ScreenSize SizeOf(const QRect& monitor);
  // The window's box as seen from the monitor's top left corner.
  gauge::Box WindowBox(const QRect& monitor) const;
  // Puts the window at a place given from the monitor's top left corner.
  void MoveOn(const QRect& monitor, gauge::Point place);
  // Asks for the window at left, top. Where it is (place_) follows the window system's moves too:
  // the window manager's, and the user's Alt+drag.
  void MoveTo(int left, int top);
  void SizeTo(int width, int height);
  void ShowOrientation(bool vertical);
  // The two orientation commands: the switch's rules, then the menu's check and the window.
  void SwitchOrientation(bool vertical);
  // The monitor's panel, as seen from its top left corner.
  gauge::TaskbarRect MeasureTaskbar(const QRect& monitor, bool* found = nullptr) const;
  vcl::TImage* PictureOf(SkinPicture picture) const;
  // What picture can show once the skin described (or, with nothing, one without a description)
  // is applied: no more of its file is kept.
  graphics::PictureBound PictureBound(SkinPicture picture,
                                      const std::optional<SkinDescription>& description) const;
  void ApplySkinDescription(const std::optional<SkinDescription>& description);
  void TellNoMarker();
  void ReadSettings();
  void ReadPosition();
  // The close query's writes, all in one transaction.
  void StoreAtClose();

  // Each picture's double-click handler.
  std::map<const QObject*, void (TMainForm::*)(QObject*)> dblclick_;
  // The load last shown; the timer's thread compares each new sample with it.
  std::atomic<unsigned> remembered_load_ = 5;
  // The sample that made the timer's thread hand a tick over, for that tick to show.
  std::mutex sample_mutex_;
  std::optional<MEMORYSTATUS> handed_sample_;
  // The gauge icon given to the tray icon, -1 before the first.
  int icon_index_ = -1;
  std::string hint_text_;
  bool show_hint_ = false;

  bool dragging_ = false;
  bool just_double_clicked_ = false;
  int press_x_ = 0, press_y_ = 0, dx_ = 0, dy_ = 0;
  gauge::Point place_;

  HANDLE semaphore_ = nullptr;  // the single-instance marker, held until exit
  bool ending_session_ = false;
  bool told_no_tray_ = false;
};

extern TMainForm* MainForm;

// Hides the application window, which would carry a taskbar button: the gauge shows none.
void HideApplicationWindow();

// The program's forms, created in this order and kept until the program ends: the gauge window,
// the Setup dialog, the about box, the memory information window, the skin selector.
void CreateRamtideForms();
void DestroyRamtideForms();
