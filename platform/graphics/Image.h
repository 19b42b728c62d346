// The class library's image control: shows a picture, drawn from its top-left corner at its own
// size and clipped to the control, or stretched to the control. Around the picture, and wherever
// the picture is empty, the control is transparent: what lies under it shows through.
#pragma once

#include <QWidget>
#include <memory>

#include "platform/graphics/Picture.h"

namespace vcl {

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);
  ~TImage() override;

  // The picture shown; the control repaints whenever it changes. Cleared with
  // Picture()->Assign(nullptr), loaded with Picture()->LoadFromFile(path).
  TPicture* Picture() const { return picture_.get(); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
};

}  // namespace vcl
