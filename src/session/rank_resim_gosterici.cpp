#include "session/rank_resim_gosterici.h"

#include <cstddef>

#include "platform/log.h"
#include "platform/ui.h"

namespace vn {

void RankResimGosterici::Start() { FindImage(); }

Image* RankResimGosterici::FindImage() {
  // Also looked up on the first call: the menu may show the rank from its own Start, before this
  // component's Start has run.
  if (!m_rankImage) m_rankImage = GetComponent<Image>();
  return m_rankImage.get();
}

void RankResimGosterici::RankResmiDegistir(int rank_id) {
  Image* img = FindImage();
  if (!img) {
    log::Error("RankResimGosterici '{}' has no Image, please report to Quennel", gameObject().name);
    return;
  }
  if (rank_id == 0) {
    img->SetEnabled(false);
    return;
  }
  // A picture table shorter than the rank table is a data fault; a hidden badge is better than
  // the picture of another rank.
  if (rank_id < 0 || static_cast<size_t>(rank_id) >= replaceImages.size()) {
    log::Error("RankResimGosterici '{}': no picture for rank {} ({} in replaceImages), please report to Quennel",
               gameObject().name, rank_id, replaceImages.size());
    img->SetEnabled(false);
    return;
  }
  img->sprite = replaceImages[static_cast<size_t>(rank_id)];
  img->SetEnabled(true);
}

}  // namespace vn
