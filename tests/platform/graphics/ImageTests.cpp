/*
 * Renders a picture control on a small black window and checks the result pixel by pixel. Before
 * each test the fixture writes a 3 by 2 bitmap file into a temporary folder; the tests load it
 * through the control's Picture() and read the drawn window back with Shot() and At(). The last
 * test counts paint events on a shown window instead, changing the picture and the stretching in
 * turn.
 */
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/BmpFiles.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

namespace {

const auto* const env =
    ::testing::AddGlobalTestEnvironment(new testing_support::AppEnvironment<QApplication>);

constexpr std::uint32_t kBlack = 0x000000;
// 3 by 2.
const std::vector<std::uint32_t> kPixels = {0xFF0000, 0x00FF00, 0x0000FF,
                                            0xFFFFFF, 0x808080, 0x008080};

// A black window with an image control at (1, 1), as the gauge's pictures lie on its window.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setFixedSize(10, 8);
    QPalette palette = window_.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window_.setPalette(palette);
    window_.setAutoFillBackground(true);
    image_->move(1, 1);
    testing_support::WriteFile(dir_ / "bar.bmp", testing_support::BmpFile(3, kPixels));
  }

  // The window's pixels as drawn now, each 0xRRGGBB.
  std::uint32_t At(const QImage& shot, int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; }
  // grab() renders the window with its children even while it is hidden, so only the repaint test
  // has to show it.
  QImage Shot() { return window_.grab().toImage(); }

  testing_support::TempDir dir_;
  QWidget window_;
  vcl::TImage* image_ = new vcl::TImage(&window_);
};

TEST_F(ImageTest, DrawsAtItsOwnSizeClippedOrStretchedToTheControl) {
  struct Case {
    const char* what;
    bool stretch;
    int width, height;  // of the control
  };
  const Case cases[] = {
      {"unscaled in a larger control", false, 6, 4},
      {"unscaled, clipped to a narrower control", false, 2, 4},
      {"stretched to twice its size", true, 6, 4},
  };
  image_->Picture()->LoadFromFile(dir_ / "bar.bmp");
  for (const Case& c : cases) {
    image_->resize(c.width, c.height);
    image_->SetStretch(c.stretch);
    const QImage shot = Shot();
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        // Where the control's point (cx, cy) takes its colour from the picture.
        const int cx = x - 1, cy = y - 1;
        const bool inside = cx >= 0 && cy >= 0 && cx < c.width && cy < c.height;
        // Stretched to 6 by 4, cx = 3 gives 3 * 3 / 6 = 1 and cy = 2 gives 2 * 2 / 4 = 1, so
        // window point (4, 3) shows kPixels[4], 0x808080.
        const int px = c.stretch ? cx * 3 / c.width : cx;
        const int py = c.stretch ? cy * 2 / c.height : cy;
        // inside is needed besides the limits on px and py: at cx = -1 the stretched division
        // truncates to 0, which would pass for a valid column.
        const std::uint32_t expected =
            inside && px < 3 && py < 2 ? kPixels[static_cast<std::size_t>(py * 3 + px)] : kBlack;
        ASSERT_EQ(At(shot, x, y), expected) << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(ImageTest, ClearedShowsWhatLiesUnderAndAFailedLoadKeepsThePicture) {
  image_->resize(3, 2);
  image_->Picture()->LoadFromFile(dir_ / "bar.bmp");
  testing_support::WriteFile(dir_ / "broken.bmp", "BM and nothing more");
  EXPECT_THROW(image_->Picture()->LoadFromFile(dir_ / "broken.bmp"), vcl::EInvalidGraphic);
  // Window point (3, 2) is the control's (2, 1), the picture's last pixel.
  EXPECT_EQ(At(Shot(), 3, 2), kPixels[5]);

  image_->Picture()->Assign(nullptr);
  const QImage shot = Shot();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(At(shot, x, y), kBlack) << x << "," << y;
}

// Counts the control's paints, to see that a change of its picture is shown without being asked.
class CountingImage : public vcl::TImage {
 public:
  using TImage::TImage;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TImage::paintEvent(event);
  }
};

TEST_F(ImageTest, RepaintsWhenThePictureOrStretchingChanges) {
  auto* image = new CountingImage(&window_);
  image->resize(3, 2);
  window_.show();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return image->paints > 0; }));
  // The steps build on each other: the bitmap emptied in place is the one just loaded, and
  // stretching must repaint even though nothing is left to draw.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"loaded", [&] { image->Picture()->LoadFromFile(dir_ / "bar.bmp"); }},
      {"changed in place", [&] { image->Picture()->Bitmap()->Assign(nullptr); }},
      {"stretched", [&] { image->SetStretch(true); }},
      {"cleared", [&] { image->Picture()->Assign(nullptr); }},
  };
  for (const auto& [what, change] : changes) {
    // Lets paints still pending from showing the window or from the previous step arrive before
    // the count is reset.
    testing_support::RunEventsFor(50);
    image->paints = 0;
    change();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return image->paints > 0; }, 5000)) << what;
  }
}

}  // namespace
