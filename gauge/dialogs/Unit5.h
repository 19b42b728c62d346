// TViewInfos, the memory information window.
#pragma once

#include "platform/vcl_forms/Forms.h"

class TViewInfos : public vcl::TCustomForm {
 public:
  explicit TViewInfos(QWidget* owner = nullptr);

  void FormHide(QObject* Sender);
};

extern TViewInfos* ViewInfos;
