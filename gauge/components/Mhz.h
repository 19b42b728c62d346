// The processor's clock rate, measured once at construction by counting time-stamp counter cycles
// over 400 ms of the tick count.
#pragma once

#include <QObject>

#include "platform/system/Clock.h"

class TMhz : public QObject {
 public:
  // Busy-waits about 400 ms on the calling thread.
  explicit TMhz(QObject* owner);
  TMhz(QObject* owner, sys::Clock& clock);

  int Mhz() const { return mhz_; }
  // Stores the value; never measures again.
  void SetMhz(int mhz) { mhz_ = mhz; }

 private:
  int mhz_ = 0;
};
