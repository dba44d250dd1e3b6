// The game. Until the window build exists it plays headless only (--headless): see
// app/common/game_session.h for what a session does.
#include <iostream>

#include "app/common/game_session.h"

int main(int argc, char** argv) { return vn::app::SessionMain(argc, argv, std::cout, std::cerr); }
