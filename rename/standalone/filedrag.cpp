/*
 * Puts a handler in front of a widget's window method: WM_DROPFILES becomes three parallel lists
 * and an OnDrop call, and other messages go on to the earlier method. The hook stays for the
 * object's whole life, while SetEnableDrop only changes whether the window accepts drops. Each
 * drop replaces the lists of the one before.
 */
#include "rename/standalone/filedrag.h"

#include <QWidget>
#include <vector>

#include "platform/dragdrop/DragDrop.h"

namespace {
constexpr UINT kFirstBufferSize = 260;
}  // namespace

TFileDrag::TFileDrag(QObject* AOwner) : QObject(AOwner) {
  if (qobject_cast<QWidget*>(AOwner)) {
    owner_window_ = WindowHandle(AOwner);
    old_window_method_ =
        SetWindowMethod(owner_window_, [this](TMessage& Message) { WndProc(Message); });
  } else {
    enable_drop_ = false;
  }
  DragAcceptFiles(owner_window_, enable_drop_);
}

TFileDrag::~TFileDrag() {
  // The installed lambda holds this, so it has to leave the window before the object is gone.
  if (owner_window_) SetWindowMethod(owner_window_, std::move(old_window_method_));
  DragAcceptFiles(owner_window_, FALSE);
}

void TFileDrag::SetEnableDrop(bool Value) {
  enable_drop_ = Value;
  DragAcceptFiles(owner_window_, Value);
}

void TFileDrag::WndProc(TMessage& Message) {
  if (Message.Msg == WM_DROPFILES) {
    DropFiles(reinterpret_cast<HDROP>(Message.WParam));
    // The message is not passed on, because DropFiles has already released the handle in WParam.
    Message.Result = 0;
    return;
  }
  CallWindowMethod(old_window_method_, owner_window_, Message);
}

void TFileDrag::DropFiles(HDROP Drop) {
  name_with_path_.Clear();
  name_only_.Clear();
  extension_.Clear();
  file_count_ = static_cast<int>(DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0));
  name_with_path_.Reserve(static_cast<std::size_t>(file_count_));
  name_only_.Reserve(static_cast<std::size_t>(file_count_));
  extension_.Reserve(static_cast<std::size_t>(file_count_));
  std::vector<char> buffer(kFirstBufferSize);
  for (int i = 0; i < file_count_; ++i) {
    // The reported length leaves out the terminator: a path of 300 characters needs 301 and makes
    // the buffer grow past 260.
    const UINT needed = DragQueryFileA(Drop, static_cast<UINT>(i), nullptr, 0) + 1;
    if (needed > buffer.size()) buffer.assign(needed, '\0');
    const UINT length =
        DragQueryFileA(Drop, static_cast<UINT>(i), buffer.data(), static_cast<UINT>(buffer.size()));
    const std::string path(buffer.data(), length);
    // From the end: every dot moves the extension's start, the first "/" ends the name.
    std::size_t name_start = 0;
    std::size_t extension_start = std::string::npos;
    // For "/a.b/x.tar.gz" the name starts at 5 and the extension at 7, giving "x.tar.gz" and
    // "tar.gz"; the folder's dot is not reached.
    for (std::size_t j = path.size(); j-- > 0;) {
      if (path[j] == '/') {
        name_start = j + 1;
        break;
      }
      if (path[j] == '.') extension_start = j + 1;
    }
    name_with_path_.Add(path);
    name_only_.Add(path.substr(name_start));
    // A name without a dot still adds an entry, which keeps the three lists in step.
    extension_.Add(extension_start == std::string::npos ? std::string() : path.substr(extension_start));
  }
  // The lists hold all that the handler needs: the handle is released before it runs.
  DragFinish(Drop);
  if (OnDrop) OnDrop(this);
}
