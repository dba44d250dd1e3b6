#pragma once
// Fills the scoreboard buttons' slots (ButonManager, movement layer) with the run controller's
// steps: the left-level report and hiding the scoreboard. The loading screen fills its own slot.
namespace vn {

void BindInLevelButtonHooks();

}  // namespace vn
