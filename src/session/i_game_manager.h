#pragma once
// What every mode manager offers and what level objects call. The live one is GameState::GameManager;
// callers check that it is there and skip the call when it is not.
#include "platform/object.h"

namespace vn {

class IGameManager : public Component {
 public:
  // The player landed on a scoring surface (gonderen: the ScoreCollision).
  virtual void Olay_CarpismaSkorKutusu(Object* gonderen, const void* veri) = 0;
  // The player hit a jump pad.
  virtual void Olay_CarpismaZiplamaKutusu(Object* gonderen, const void* veri) = 0;
  // The player reached the finish.
  virtual void Olay_LevelTamamlandi(Object* gonderen, const void* veri) = 0;
  // The player fell.
  virtual void Olay_OyuncuDustu(Object* gonderen, const void* veri) = 0;
  // Put the player at the start point of the current map.
  virtual void baslangicAyarlama() = 0;
  // Set the sky and weather of the current map.
  virtual void SkyBoxAyarla() = 0;
  // Start a run.
  virtual void StartGame() = 0;
};

}  // namespace vn
