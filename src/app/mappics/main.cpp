// velonaut-mappics [--out DIR] [--mode MODE]... [--map NAME]... [--paths]
// A top view and a side view of every map of every mode as PNGs, a contact sheet per mode, and
// one JSON line of figures per map on standard output.
#include <iostream>

#include "mappics.h"

int main(int argc, char** argv) { return vn::mappics::Main(argc, argv, std::cout, std::cerr); }
