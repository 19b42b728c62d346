// TFileDrag makes its owner's window accept files dropped from a file manager and, for each drop,
// lists their full paths, names and extensions and raises OnDrop.
#pragma once

#include <QObject>

#include "platform/dragdrop/DragDrop.h"
#include "platform/messages/Messages.h"
#include "platform/system/NotifyEvent.h"
#include "platform/vcl/Classes.h"

class TFileDrag : public QObject {
 public:
  // Hooks the owner's window when the owner is a widget; any other owner gets no drops.
  explicit TFileDrag(QObject* AOwner);
  ~TFileDrag() override;

  // Entry i of each list describes item i of the latest drop, in the order the drop gave them.
  const vcl::TStringList& NameWithPath() const { return name_with_path_; }
  // The path after its last "/".
  const vcl::TStringList& NameOnly() const { return name_only_; }
  // The name after its first dot; "" when it has none.
  const vcl::TStringList& Extension() const { return extension_; }
  int FileCount() const { return file_count_; }

  bool EnableDrop() const { return enable_drop_; }
  void SetEnableDrop(bool Value);

  // Raised after each drop, once the lists are filled; the sender is the component.
  vcl::TNotifyEvent OnDrop;

 private:
  void WndProc(TMessage& Message);
  void DropFiles(HDROP Drop);

  HWND owner_window_ = nullptr;
  TWndMethod old_window_method_;
  bool enable_drop_ = true;
  int file_count_ = 0;
  vcl::TStringList name_with_path_;
  vcl::TStringList name_only_;
  vcl::TStringList extension_;
};
