// The class library's notify event: a handler told which component raised it.
#pragma once

#include <functional>

class QObject;

namespace vcl {

using TNotifyEvent = std::function<void(QObject* sender)>;

}  // namespace vcl
