// Tselectskin, the skin selector.
#pragma once

#include "platform/vcl_forms/Forms.h"

class Tselectskin : public vcl::TCustomForm {
 public:
  explicit Tselectskin(QWidget* owner = nullptr);

  void FormCreate(QObject* Sender);
  void FormHide(QObject* Sender);
};

extern Tselectskin* selectskin;
