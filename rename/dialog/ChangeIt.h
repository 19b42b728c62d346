// The rename dialog both rename programs show: the "File type" page picks a new extension for the
// batch, the "File names" page sets the numbered rename, the "About..." page tells who made it.
// OK runs the operation of the active page on FileList.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl_forms/ComCtrls.h"
#include "platform/vcl_forms/Forms.h"
#include "platform/vcl_forms/StdCtrls.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

class TChangeItForm : public vcl::TCustomForm {
 public:
  explicit TChangeItForm(QWidget* owner = nullptr);
  ~TChangeItForm() override;

  // Frame.
  vcl::TPageControl* PageControl;
  vcl::TTabSheet* TabSheetFileType;
  vcl::TTabSheet* TabSheetFileNames;
  vcl::TTabSheet* TabSheetAbout;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;

  // File type page.
  vcl::TLabel* Label1;
  vcl::TEdit* EditExtension;
  vcl::TImage* ImageIcon;
  vcl::TLabel* Label2;
  vcl::TListView* ListViewFileTypes;

  // File names page.
  vcl::TLabel* Label3;
  vcl::TEdit* EditGenericName;
  QGroupBox* RadioGroup;
  QWidget* PanelDivider;
  vcl::TCheckBox* CheckBoxDivider;
  vcl::TRadioButton* RadioButtonUseSpace;
  vcl::TRadioButton* RadioButtonUseOther;
  vcl::TEdit* EditDividers;
  QWidget* PanelCounter;
  vcl::TRadioButton* RadioButtonOneDigit;
  vcl::TRadioButton* RadioButtonTwoDigits;
  vcl::TRadioButton* RadioButtonThreeDigits;
  vcl::TRadioButton* RadioButtonFourDigits;
  vcl::TLabel* Label4;
  vcl::TEdit* EditExample;

  // About page.
  vcl::TLabel* LabelQuillon;
  vcl::TLabel* LabelQuillonEmail;
  vcl::TLabel* LabelInfoEmail;
  vcl::TLabel* LabelWWW;
  QPlainTextEdit* MemoAbout;

  // Handlers.
  void FormCreate(QObject* Sender);
  void PageControlChange(QObject* Sender);
  void TabSheetFileTypeEnter(QObject* Sender);
  void TabSheetFileNamesEnter(QObject* Sender);
  void TabSheetAboutEnter(QObject* Sender);
  void ButtonOKClick(QObject* Sender);
  void ButtonCancelClick(QObject* Sender);
  void EditGenericNameKeyPress(QObject* Sender, char32_t& Key);
  void EditGenericNameChange(QObject* Sender);
  void CheckBoxDividerClick(QObject* Sender);
  void RadioButtonUseSpaceClick(QObject* Sender);
  void RadioButtonUseOtherClick(QObject* Sender);
  void EditDividersChange(QObject* Sender);
  void RadioButtonOneDigitClick(QObject* Sender);
  void RadioButtonTwoDigitsClick(QObject* Sender);
  void RadioButtonThreeDigitsClick(QObject* Sender);
  void RadioButtonFourDigitsClick(QObject* Sender);
  void LabelInternetClick(QObject* Sender);
  void EditExtensionChange(QObject* Sender);
  void EditExtensionKeyPress(QObject* Sender, char32_t& Key);
  void ListViewFileTypesChange(QObject* Sender, int Row);

  // Methods.
  std::string GetDivider() const;
  int GetDigits() const;
  void UpdateExample();
  void FillFileTypes();
  void UpdateIcon();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildFileTypePage();
  void BuildFileNamesPage();
  void BuildAboutPage();
  void ConnectHandlers();
};

// The batch: full path names, sorted by the caller.
extern std::unique_ptr<vcl::TStringList> FileList;
// The dialog the caller created last.
extern TChangeItForm* ChangeItForm;
