/*
 * Changes to the picture or the stretch flag only request a repaint; paintEvent then reads both
 * afresh.
 */
#include "platform/graphics/Image.h"

#include <QPainter>

namespace vcl {

TImage::TImage(QWidget* parent) : QWidget(parent), picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this] { update(); };
}

TImage::~TImage() = default;

void TImage::SetStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  const TGraphic* graphic = picture_->Graphic();
  if (!graphic || graphic->Empty()) return;
  QPainter painter(this);
  // Unstretched, a 40 by 30 graphic gets a 40 by 30 rectangle.
  graphic->Draw(painter, stretch_ ? rect() : QRect(0, 0, graphic->Width(), graphic->Height()));
}

}  // namespace vcl
