// TViewInfos, the memory information window: one memory status sample, taken as it is shown.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "platform/vcl_forms/Forms.h"

struct MEMORYSTATUS;

class TViewInfos : public vcl::TCustomForm {
 public:
  explicit TViewInfos(QWidget* owner = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;  // "&Ok"

  void FormShow(QObject* Sender);
  void Button1Click(QObject* Sender);
  void FormHide(QObject* Sender);

 protected:
  void CreateControls() override;
};

// The eight labelled lines of a sample, in the window's order.
std::vector<std::string> MemoryInfoLines(const MEMORYSTATUS& status);

extern TViewInfos* ViewInfos;
