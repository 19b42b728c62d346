// The standard skin, built into the program: its eight pictures and the ten gauge icons of the
// notification area, drawn in code (SkinArt) into image lists of one picture each (ten icons), the
// way the gauge window holds them.
#pragma once

#include "gauge/window/SkinFolder.h"
#include "platform/graphics/ImageList.h"

struct StandardSkin {
  StandardSkin();

  // Each holds one picture, of the list's size:
  vcl::TImageList fondlist{126, 8};      // background, horizontal
  vcl::TImageList fondvertlist{8, 126};  // background, vertical
  vcl::TImageList bordg{2, 6};           // start cap, horizontal (left end)
  vcl::TImageList barlist{1, 6};         // body, horizontal, stretched to the bar's length
  vcl::TImageList bordd{3, 6};           // end cap, horizontal (right end)
  vcl::TImageList bordvertb{6, 2};       // start cap, vertical (bottom end)
  vcl::TImageList barvertlist{6, 1};     // body, vertical
  vcl::TImageList bordverth{6, 3};       // end cap, vertical (top end)
  // The gauge icons, 16 x 16 with a transparent surround: a column filled to a level, index 0
  // nearly full and 9 nearly empty.
  vcl::TImageList iconlist1{16, 16};

  // The list that feeds picture.
  const vcl::TImageList& List(SkinPicture picture) const;

  // The skin's parameters. Its stretching is not a description's: the two bodies stretched, the
  // four caps not, the backgrounds left as they are.
  static constexpr SkinOrientation kHorizontal{true, std::nullopt, 126, 8, 6, 13, 1};
  static constexpr SkinOrientation kVertical{true, std::nullopt, 8, 126, 6, 1, 13};
};

// Built on first use and kept for the run.
const StandardSkin& TheStandardSkin();
