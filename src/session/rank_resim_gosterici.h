#pragma once
// Shows the picture of a rank on the Image of its own object (the menu's rank badge).
#include <string>
#include <vector>

#include "platform/object.h"

namespace vn {

class Image;

class RankResimGosterici : public Component {
 public:
  // Picture names by rank index; entry 0 (no rank yet) is never shown.
  std::vector<std::string> replaceImages;
  // The Image on the same object.
  Ref<Image> m_rankImage;

  void Start() override;
  // 0 hides the picture; 1 to 18 show that rank's entry of `replaceImages`.
  void RankResmiDegistir(int rank_id);

 private:
  Image* FindImage();
};

}  // namespace vn
