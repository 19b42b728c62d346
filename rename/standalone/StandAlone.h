// TStandAloneForm, the drop program's only window: four boxes that each run one rename command on
// the files dropped on them, an "Always on top" switch in its popup menu and its system menu, and
// its position kept in the settings.
#pragma once

#include <QLabel>
#include <string>

#include "platform/menus/Menus.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"
#include "rename/standalone/filedrag.h"

class QFontMetrics;

class TStandAloneForm : public vcl::TForm {
 public:
  explicit TStandAloneForm(QWidget* owner = nullptr);
  ~TStandAloneForm() override;

  vcl::TLabel* Label1;
  QLabel* StaticTextExtensions;
  QLabel* StaticTextRenameToLastUsed;
  QLabel* StaticTextUseNextTime;
  QLabel* StaticTextRename;
  // PopupMenu is the form's own (vcl::TForm::PopupMenu).
  vcl::TMenuItem* MenuItemAlwaysOnTop;
  vcl::TMenuItem* N1;
  vcl::TMenuItem* MenuItemAbout;

  // Made by FormCreate, one for each box, owned by the box.
  TFileDrag* FileDragExtensions = nullptr;
  TFileDrag* FileDragRenameToLastUsed = nullptr;
  TFileDrag* FileDragUseNextTime = nullptr;
  TFileDrag* FileDragRename = nullptr;

  void FormCreate(QObject* Sender);
  void FormClose(QObject* Sender, vcl::TCloseAction& Action);
  void FileDragExtensionsDrop(QObject* Sender);
  void FileDragRenameToLastUsedDrop(QObject* Sender);
  void FileDragUseNextTimeDrop(QObject* Sender);
  void FileDragRenameDrop(QObject* Sender);
  void MenuItemAlwaysOnTopClick(QObject* Sender);
  void MenuItemAboutClick(QObject* Sender);

  // CenterOnScreen is the form's own (vcl::TCustomForm::CenterOnScreen).
  void UpdateRenameToCaption();

 protected:
  void WndProc(TMessage& Message) override;

 private:
  void WMSysCommand(TMessage& Message);
  void WMInitMenuPopup(TMessage& Message);
  void SwitchAlwaysOnTop();
  // Fills FileList from a drop on box 1, 2 or 4; false when no file is left.
  bool PrepareFileList(const TFileDrag& Drag);
  void ShowRenameDialog(bool FileTypePage);
};

// Fits Caption into Width pixels of Metrics' font by cutting the end of the generic name (and,
// once it is used up, the text in front of it) and marking the cut with "... ". GenericName is
// looked for after the caption's opening quote; when it is not there, the caption stays as it is.
std::string ShortenRenameToCaption(const std::string& Caption, const std::string& GenericName,
                                   const QFontMetrics& Metrics, int Width);

extern TStandAloneForm* StandAloneForm;
