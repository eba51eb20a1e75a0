// Entry of the main program Vorlix.
#include "app/ApplicationObjects.h"

int main(int argc, char** argv) { return vorlix::app::RunProgram(argc, argv); }
